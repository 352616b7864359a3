#include "TwoGuiComputers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QThread>

namespace {

constexpr int kStartMs = 90000;
constexpr int kStepMs = 30000;
// Connecting takes both trust prompts and the client's next attempt after its core restarted.
constexpr int kConnectMs = 90000;
// A start that ended (at first, while the microphone permission was asked) is tried again after this.
constexpr int kStartAgainMs = 2000;

// A script string literal of the text.
QString literal(const QString &text)
{
  QString quoted = text;
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

TwoGuiComputers::TwoGuiComputers()
{
  if (!m_namespaces.ok()) {
    m_error = m_namespaces.error();
    return;
  }
  m_ok = m_namespaces.link({0, QStringLiteral("tvdesk"), {QStringLiteral("10.78.0.1/24")}},
                           {1, QStringLiteral("tvlaptop"), {QStringLiteral("10.78.0.2/24")}});
  if (!m_ok) {
    m_error = m_namespaces.error();
    return;
  }
  m_desk =
      std::make_unique<GuiComputer>(QStringLiteral("desk"), m_namespaces, 0, QStringLiteral("10.78.0.1"));
  m_laptop =
      std::make_unique<GuiComputer>(QStringLiteral("laptop"), m_namespaces, 1, QStringLiteral("10.78.0.2"));
  for (GuiComputer *computer : {m_desk.get(), m_laptop.get()}) {
    // The first start's question about checking for updates: no (Escape is its rejecting answer).
    computer->answer(QString(), QStringLiteral("Escape"));
    computer->answer(QStringLiteral("Tolvane"), QStringLiteral("Escape"));
    // Both trust the other's certificate (Alt+Y is the trust dialog's Yes).
    computer->answer(QStringLiteral("New client connecting"), QStringLiteral("alt+y"));
    computer->answer(QStringLiteral("Connecting to a new server"), QStringLiteral("alt+y"));
    // The server's note that the new client was accepted and belongs in the layout.
    computer->answer(QStringLiteral("Tolvane - New Client"), QStringLiteral("Return"));
    // The notes on the first start of a server and the first connection.
    computer->answer(QStringLiteral("Tolvane Server"), QStringLiteral("Return"));
    computer->answer(QStringLiteral("Tolvane Connected"), QStringLiteral("Return"));
  }
}

TwoGuiComputers::~TwoGuiComputers()
{
  // The programs end before their namespaces go.
  m_desk.reset();
  m_laptop.reset();
}

bool TwoGuiComputers::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
  const QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    m_desk->tend();
    m_laptop->tend();
    if (condition()) {
      return true;
    }
    if (deadline.hasExpired()) {
      return false;
    }
    QThread::msleep(100);
  }
}

bool TwoGuiComputers::shows(GuiComputer &computer, const QString &text, int timeoutMs)
{
  if (waitUntil([&] { return computer.page().shows(text, 0); }, timeoutMs)) {
    return true;
  }
  m_error = QStringLiteral("%1's page does not show \"%2\"; it shows:\n%3")
                .arg(computer.name(), text, computer.page().text());
  return false;
}

bool TwoGuiComputers::click(GuiComputer &computer, const QString &label, int timeoutMs)
{
  if (waitUntil([&] { return computer.page().click(label, 0); }, timeoutMs)) {
    return true;
  }
  m_error = QStringLiteral("%1's page has no enabled button \"%2\"; it shows:\n%3")
                .arg(computer.name(), label, computer.page().text());
  return false;
}

bool TwoGuiComputers::fill(GuiComputer &computer, const QString &field, const QString &text, int timeoutMs)
{
  if (waitUntil([&] { return computer.page().fill(field, text, 0); }, timeoutMs)) {
    return true;
  }
  m_error = QStringLiteral("%1's page has no field \"%2\"").arg(computer.name(), field);
  return false;
}

bool TwoGuiComputers::start(const QString &program)
{
  for (GuiComputer *computer : {m_desk.get(), m_laptop.get()}) {
    if (!computer->start(program, kStartMs)) {
      m_error = computer->error() + QStringLiteral("\n") + computer->logTail(30);
      return false;
    }
  }
  return nameComputers();
}

bool TwoGuiComputers::nameComputers()
{
  return named(*m_desk) && named(*m_laptop);
}

bool TwoGuiComputers::named(GuiComputer &computer)
{
  // Both programs run on one machine and would take its name: each person names their computer.
  return shows(computer, QStringLiteral("Not running"), kStartMs) &&
         click(computer, QStringLiteral("Edit computer name"), kStepMs) &&
         fill(computer, QStringLiteral("Computer name"), computer.name(), kStepMs) &&
         click(computer, QStringLiteral("Save computer name"), kStepMs) &&
         waitUntil(
             [&] {
               return computer.page()
                   .evaluate(
                       QStringLiteral("!document.querySelector('[aria-label=\"Save computer name\"]') && "
                                      "document.body.innerText.includes(%1)")
                           .arg(literal(computer.name())))
                   .toBool();
             },
             kStepMs);
}

bool TwoGuiComputers::mistypeTheAddress(GuiComputer &computer)
{
  // The person types a sentence on the keyboard where the address goes: it is refused where it
  // is typed, with the rule, and no computer of that name appears.
  const QString typo = QStringLiteral("no such host!");
  const QString field = QStringLiteral("document.getElementById('server-address')");
  if (!waitUntil([&] { return computer.page().evaluate(field + QStringLiteral(".focus(); true")).toBool(); },
                 kStepMs) ||
      !computer.type(typo)) {
    m_error =
        QStringLiteral("%1: cannot type into the server address: %2").arg(computer.name(), computer.error());
    return false;
  }
  if (!waitUntil(
          [&] { return computer.page().evaluate(field + QStringLiteral(".value")).toString() == typo; },
          kStepMs)) {
    m_error = QStringLiteral("%1: the server address holds \"%2\" after typing \"%3\"")
                  .arg(computer.name(), computer.page().evaluate(field + QStringLiteral(".value")).toString(),
                       typo);
    return false;
  }
  if (!click(computer, QStringLiteral("Save address"), kStepMs) ||
      !shows(
          computer,
          QStringLiteral("Enter a host name (letters, digits, hyphens and dots) or an IP address, optionally "
                         "followed by a colon and a port."),
          kStepMs)) {
    return false;
  }
  if (computer.page().text().contains(QStringLiteral("Server: ") + typo)) {
    m_error = QStringLiteral("%1: the mistyped address was saved").arg(computer.name());
    return false;
  }
  return true;
}

bool TwoGuiComputers::shareKeyboardAndMouse()
{
  GuiComputer &desk = *m_desk;
  GuiComputer &laptop = *m_laptop;
  if (!click(desk, QStringLiteral("Share this keyboard & mouse"), kStepMs) ||
      !click(desk, QStringLiteral("Start sharing"), kStepMs) ||
      !shows(desk, QStringLiteral("Waiting for computers"), kStepMs)) {
    return false;
  }
  if (!click(laptop, QStringLiteral("Use another computer"), kStepMs) || !mistypeTheAddress(laptop)) {
    return false;
  }
  if (!fill(laptop, QStringLiteral("Server address"), desk.address(), kStepMs) ||
      !click(laptop, QStringLiteral("Save address"), kStepMs) ||
      !click(laptop, QStringLiteral("Connect"), kStepMs)) {
    return false;
  }
  // Once both have trusted the other, the desk's page opens its layout with the new client's
  // name ready to add (or the person opens it once the client shows as connected).
  const QString layoutOpen = QStringLiteral("Arrange computers");
  const bool connected = waitUntil(
      [&] {
        const QString text = desk.page().text();
        return text.contains(layoutOpen) || text.contains(QStringLiteral("1 connected computer"));
      },
      kConnectMs);
  if (!connected) {
    m_error = QStringLiteral("the laptop did not connect to the desk; the desk's page shows:\n%1")
                  .arg(desk.page().text());
    return false;
  }
  if (!desk.page().text().contains(layoutOpen) && !click(desk, QStringLiteral("Configure server"), kStepMs)) {
    return false;
  }
  if (!fill(desk, QStringLiteral("New computer name"), laptop.name(), kStepMs) ||
      !click(desk, QStringLiteral("Add computer"), kStepMs)) {
    return false;
  }
  // The laptop goes right of the desk: dragged onto the empty place there.
  const QString rightOfDesk =
      desk.page()
          .evaluate(
              QStringLiteral("(() => { const cells = [...document.querySelector('.layout-grid').children];"
                             " const named = (c) => c.getAttribute('aria-label') ||"
                             "   c.innerText.replace(/\\s+/g, ' ').trim();"
                             " const at = cells.findIndex((c) => named(c) === %1);"
                             " const next = cells[at + 1];"
                             " return next ? named(next) : ''; })()")
                  .arg(literal(desk.name() + QStringLiteral(" This computer"))))
          .toString();
  // A computer's cell is named by what it shows: the name and "Remote".
  const QString laptopCell = laptop.name() + QStringLiteral(" Remote");
  if (rightOfDesk != laptopCell) {
    if (!rightOfDesk.startsWith(QStringLiteral("Empty position")) ||
        !desk.page().drag(laptopCell, rightOfDesk, kStepMs)) {
      m_error = QStringLiteral("the place right of the desk is \"%1\": the laptop cannot go there")
                    .arg(rightOfDesk);
      return false;
    }
  }
  // Saving goes back to the workspace.
  if (!click(desk, QStringLiteral("Save changes"), kStepMs) ||
      !shows(desk, QStringLiteral("Set up your computers to match your desk."), kStepMs)) {
    return false;
  }
  // The saved layout shows the laptop connected, on both pages.
  const bool placed = waitUntil(
      [&] {
        return desk.page()
            .evaluate(QStringLiteral("[...document.querySelectorAll('.device.online')].some((d) =>"
                                     " d.innerText.includes(%1))")
                          .arg(literal(laptop.name())))
            .toBool();
      },
      kConnectMs);
  if (!placed) {
    m_error = QStringLiteral("the desk's layout does not show the laptop connected; it shows:\n%1")
                  .arg(desk.page().text());
    return false;
  }
  return shows(laptop, QStringLiteral("Connected to %1").arg(desk.address()), kConnectMs) &&
         shows(laptop, QStringLiteral("Encrypted connection verified."), kStepMs) &&
         shows(desk, QStringLiteral("Encrypted connection verified."), kStepMs);
}

bool TwoGuiComputers::pairAudio()
{
  GuiComputer &desk = *m_desk;
  GuiComputer &laptop = *m_laptop;
  if (!click(laptop, QStringLiteral("Audio settings"), kStepMs) ||
      !click(laptop, QStringLiteral("Allow audio connections"), kStepMs) ||
      !shows(laptop, QStringLiteral("Stop accepting audio connections"), kStepMs)) {
    return false;
  }
  if (!click(desk, QStringLiteral("Audio settings"), kStepMs) ||
      !fill(desk, QStringLiteral("Audio peer address"), laptop.address(), kStepMs) ||
      !click(desk, QStringLiteral("Connect audio computer"), kStepMs)) {
    return false;
  }
  // Each person compares the fingerprint their page shows and approves, in whichever order the
  // requests come.
  bool deskApproved = false;
  bool laptopApproved = false;
  const bool approved = waitUntil(
      [&] {
        deskApproved = deskApproved || desk.page().click(QStringLiteral("Allow audio connection"), 0);
        laptopApproved = laptopApproved || laptop.page().click(QStringLiteral("Allow audio connection"), 0);
        return deskApproved && laptopApproved;
      },
      kConnectMs);
  if (!approved) {
    m_error =
        QStringLiteral("the pairing was not put to both (desk %1, laptop %2); the desk's page shows:\n%3\n"
                       "the laptop's:\n%4")
            .arg(deskApproved)
            .arg(laptopApproved)
            .arg(desk.page().text(), laptop.page().text());
    return false;
  }
  // Each lists the other among its paired audio computers, by the name its system goes by and
  // its address.
  return shows(desk, QStringLiteral(" · %1").arg(laptop.address()), kConnectMs) &&
         shows(laptop, QStringLiteral(" · %1").arg(desk.address()), kConnectMs);
}

bool TwoGuiComputers::shareMicrophone()
{
  GuiComputer &desk = *m_desk;
  GuiComputer &laptop = *m_laptop;
  // The first choice of a group of the audio page, chosen unless it is already.
  const auto chooseFirst = [&](const QString &heading) {
    const QString script =
        QStringLiteral(
            "(() => { const group = [...document.querySelectorAll('.group')].find((g) =>"
            "   g.querySelector('h3') && g.querySelector('h3').textContent === %1);"
            " const choice = group && group.querySelector('button.choice:not([disabled])');"
            " if (!choice) return false;"
            " if (choice.getAttribute('aria-pressed') !== 'true') choice.click(); return true; })()")
            .arg(literal(heading));
    if (waitUntil([&] { return desk.page().evaluate(script).toBool(); }, kStepMs)) {
      return true;
    }
    m_error = QStringLiteral("the desk's page offers nothing under \"%1\"; it shows:\n%2")
                  .arg(heading, desk.page().text());
    return false;
  };
  // Headphones: no speaker reference is sent back for echo cancellation.
  if (!chooseFirst(QStringLiteral("Microphone input")) ||
      !click(desk, QStringLiteral("Headphones"), kStepMs) ||
      !chooseFirst(QStringLiteral("Receiving computers"))) {
    return false;
  }
  // The first start asks for the microphone: once the person has answered, they start again (a
  // moment later, as a person would). The laptop's person approves the microphone that comes.
  // Every request the laptop shows is approved: one left from a start that ended would otherwise
  // hide the request of the start that runs.
  QElapsedTimer sinceStart;
  const QString active = QStringLiteral("Audio sharing is active");
  const QString approve = QStringLiteral("Allow audio connection");
  const bool shared = waitUntil(
      [&] {
        const QString text = desk.page().text();
        const bool off = text.contains(QStringLiteral("Audio sharing is off"));
        if (off && (!sinceStart.isValid() || sinceStart.elapsed() > kStartAgainMs) &&
            desk.page().click(QStringLiteral("Start audio sharing"), 0)) {
          sinceStart.start();
        }
        laptop.page().click(approve, 0);
        const QString received = laptop.page().text();
        return text.contains(active) && received.contains(active) && !received.contains(approve);
      },
      kConnectMs);
  if (!shared) {
    m_error = QStringLiteral("the microphone was not shared; the desk's page shows:\n%1\nthe laptop's:\n%2")
                  .arg(desk.page().text(), laptop.page().text());
    return false;
  }
  return true;
}

bool TwoGuiComputers::stopSharingMicrophone()
{
  return click(*m_desk, QStringLiteral("Stop audio sharing"), kStepMs) &&
         shows(*m_desk, QStringLiteral("Audio sharing is off"), kConnectMs) &&
         shows(*m_laptop, QStringLiteral("Audio sharing is off"), kConnectMs);
}

QString TwoGuiComputers::screenshots(const QString &folder, const QString &prefix)
{
  for (GuiComputer *computer : {m_desk.get(), m_laptop.get()}) {
    if (!computer->screenshot(QStringLiteral("%1/%2-%3.png").arg(folder, prefix, computer->name()))) {
      return {};
    }
  }
  return folder;
}

QString TwoGuiComputers::report()
{
  QString text = QStringLiteral("--- the desk's page shows:\n%1\n--- the laptop's:\n%2\n")
                     .arg(m_desk->page().text(), m_laptop->page().text());
  for (GuiComputer *computer : {m_desk.get(), m_laptop.get()}) {
    text += QStringLiteral("--- %1: prompts answered [%2], not answered [%3]; last output:\n%4\n")
                .arg(computer->name(), computer->answeredPrompts().join(QStringLiteral(", ")),
                     computer->unknownPrompts().join(QStringLiteral(", ")), computer->logTail(25));
  }
  return text;
}
