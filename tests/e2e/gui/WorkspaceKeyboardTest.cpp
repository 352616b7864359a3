// The workspace page in the built program's real window, on a virtual X display of the test's
// own, used as a person without a mouse uses it: the X keyboard moves a computer in the layout
// editor, and what is saved keeps that computer's aliases and options; and axe-core finds no
// WCAG 2.1 A or AA violation on the live page's views in either theme; and the window is drawn
// in software, with no OpenGL stack loaded and no word of its absence in the program's output.
#include "support/ChildPrograms.h"
#include "support/CoreFolders.h"
#include "support/LoopbackPort.h"
#include "support/system/DevToolsPage.h"
#include "support/system/VirtualScreen.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <sys/socket.h>

namespace {

constexpr int kStartMs = 90000;
constexpr int kStepMs = 30000;
constexpr int kAxeMs = 120000;

// A script string literal of the text.
QString literal(const QString &text)
{
  return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

class WorkspaceKeyboardTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_screen.ok()) << m_screen.error().toStdString();
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    QProcessEnvironment &environment = m_programs.environment();
    environment = m_folders.environment();
    environment.insert(QStringLiteral("DISPLAY"), m_screen.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The web engine refuses root without this.
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                       QStringLiteral("127.0.0.1:%1").arg(port));
    m_gui = &m_programs.start({});
    const QDeadlineTimer deadline(kStartMs);
    while (!m_page.attach([] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }, port, 200)) {
      dismissPrompts();
      ASSERT_FALSE(deadline.hasExpired() || m_gui->state() != QProcess::Running)
          << "the page did not open: " << m_page.error().toStdString();
    }
    // The page takes commands once the program has given it its state.
    ASSERT_TRUE(waitUntil(enabled(QStringLiteral("Configure server")), kStartMs))
        << m_page.text().toStdString();
  }

  // The first start's questions (whether to look for updates) are turned down with Escape.
  void dismissPrompts()
  {
    for (const VirtualScreen::Window &window : m_screen.windows()) {
      if (window.transient) {
        m_screen.press(window, QStringLiteral("Escape"));
      }
    }
  }

  // Presses the keys on the main window (the largest window that is not a prompt).
  bool press(const QString &keys)
  {
    dismissPrompts();
    const std::optional<VirtualScreen::Window> main = m_screen.mainWindow();
    return main && m_screen.press(*main, keys);
  }

  bool waitUntil(const QString &script, int timeoutMs)
  {
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_page.evaluate(script).toBool()) {
      if (deadline.hasExpired()) {
        return false;
      }
      dismissPrompts();
      QThread::msleep(50);
    }
    return true;
  }

  static QString enabled(const QString &label)
  {
    return QStringLiteral("[...document.querySelectorAll('button')].some((b) => !b.disabled &&"
                          " b.textContent.trim() === %1)")
        .arg(literal(label));
  }

  // The layout editor's cells as they are named: by what they show ("laptop Remote"), or by their
  // own name ("Empty position 3").
  QStringList cells()
  {
    const QString names =
        m_page
            .evaluate(QStringLiteral("[...document.querySelectorAll('.layout-grid .cell')].map((c) => "
                                     "c.getAttribute('aria-label') ||"
                                     " c.innerText.replace(/\\s+/g, ' ').trim()).join('|')"))
            .toString();
    return names.split(QLatin1Char('|'));
  }

  // Saves the editor's draft, which leads back to the workspace, and opens the layout editor again
  // on what the program publishes then; its cells, none when a step failed.
  QStringList saveAndReopen()
  {
    if (!m_page.click(QStringLiteral("Save changes"), kStepMs) ||
        !m_page.shows(QStringLiteral("Set up your computers to match your desk."), kStepMs) ||
        !m_page.click(QStringLiteral("Configure server"), kStepMs) ||
        !waitUntil(QStringLiteral("document.querySelectorAll('.layout-grid .cell').length === 15"),
                   kStepMs)) {
      return {};
    }
    return cells();
  }

  QString focused()
  {
    return m_page
        .evaluate(
            QStringLiteral("document.activeElement ? document.activeElement.innerText.replace(/\\s+/g, ' ')"
                           ".trim() : ''"))
        .toString();
  }

  // The WCAG 2.1 A and AA violations axe-core finds on the page now, one per line; "not run" when
  // it could not run.
  QString axeViolations()
  {
    const QJsonValue found = m_page.evaluate(
        QStringLiteral(
            "axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a',"
            " 'wcag21aa'] }, resultTypes: ['violations'] }).then((r) => ({ lines: r.violations.flatMap("
            "(v) => v.nodes.map((n) => v.id + ': ' + n.target.join(' ') + ': ' + n.failureSummary))"
            ".join('\\n') }))"),
        kAxeMs);
    return found.isObject() ? found.toObject().value(QStringLiteral("lines")).toString()
                            : QStringLiteral("not run");
  }

  CoreFolders m_folders;
  VirtualScreen m_screen;
  ChildPrograms m_programs{QStringLiteral(TOLVANE_PATH), ChildPrograms::Stop::Terminate};
  QProcess *m_gui = nullptr;
  DevToolsPage m_page;
};

TEST_F(WorkspaceKeyboardTest, TheArrowKeysMoveAComputerThatKeepsItsAliasesAndOptions)
{
  // A person adds the laptop with an alias, a protected corner, a corner size and a fix.
  ASSERT_TRUE(m_page.click(QStringLiteral("Configure server"), kStepMs));
  ASSERT_TRUE(m_page.fill(QStringLiteral("New computer name"), QStringLiteral("laptop"), kStepMs));
  ASSERT_TRUE(m_page.click(QStringLiteral("Add computer"), kStepMs));
  ASSERT_TRUE(m_page.fill(QStringLiteral("New alias"), QStringLiteral("lap"), kStepMs));
  ASSERT_TRUE(m_page.click(QStringLiteral("Add"), kStepMs));
  ASSERT_TRUE(m_page.click(QStringLiteral("Prevent switching at Top right"), kStepMs));
  ASSERT_TRUE(m_page.fill(QStringLiteral("Corner size"), QStringLiteral("7"), kStepMs));
  ASSERT_TRUE(m_page.click(QStringLiteral("Caps Lock fix"), kStepMs));

  // The saved layout: this computer in the middle, the laptop on its right.
  const QStringList before = saveAndReopen();
  ASSERT_EQ(before.size(), 15) << m_page.text().toStdString();
  const int local = before.indexOf(QRegularExpression(QStringLiteral(".* This computer")));
  ASSERT_GE(local, 0) << before.join(", ").toStdString();
  ASSERT_EQ(before.value(local + 1), QStringLiteral("laptop Remote")) << before.join(", ").toStdString();

  // From this computer's cell, Tab reaches the laptop; Down and Left move it below this computer.
  ASSERT_TRUE(
      m_page.evaluate(QStringLiteral("document.querySelector('.cell.local').focus(); true")).toBool());
  ASSERT_TRUE(press(QStringLiteral("Tab"))) << m_screen.error().toStdString();
  ASSERT_TRUE(waitUntil(QStringLiteral("document.activeElement.innerText.replace(/\\s+/g, ' ').trim() === "
                                       "'laptop Remote'"),
                        kStepMs))
      << "the keyboard reached " << focused().toStdString();
  ASSERT_TRUE(press(QStringLiteral("Down")));
  ASSERT_TRUE(press(QStringLiteral("Left")));
  const QString told = QStringLiteral("laptop moved to position %1.").arg(local + 5 + 1);
  ASSERT_TRUE(m_page.shows(told, kStepMs)) << cells().join(", ").toStdString();
  EXPECT_EQ(cells().value(local + 5), QStringLiteral("laptop Remote")) << cells().join(", ").toStdString();
  EXPECT_EQ(focused(), QStringLiteral("laptop Remote"));

  // What the program stored and publishes again: the laptop in its new cell, with everything else.
  const QStringList after = saveAndReopen();
  ASSERT_EQ(after.size(), 15) << m_page.text().toStdString();
  EXPECT_EQ(after.value(local + 5), QStringLiteral("laptop Remote")) << after.join(", ").toStdString();
  EXPECT_EQ(after.value(local + 1), QStringLiteral("Empty position %1").arg(local + 2));
  ASSERT_TRUE(
      m_page
          .evaluate(QStringLiteral("[...document.querySelectorAll('.layout-grid .cell')][%1].click(); true")
                        .arg(local + 5))
          .toBool());
  const QJsonValue options = m_page.evaluate(QStringLiteral(
      "(() => { const checked = (n) => "
      "document.querySelector(`[aria-label=\"${n}\"]`)?.getAttribute('aria-checked');"
      " return { title: document.querySelector('.computer-editor h3')?.innerText,"
      " alias: !!document.querySelector('[aria-label=\"Remove alias lap\"]'),"
      " corner: checked('Prevent switching at Top right'), other: checked('Prevent switching at Top left'),"
      " size: document.querySelector('[aria-label=\"Corner size\"]')?.value, fix: checked('Caps Lock fix') "
      "}; })()"));
  ASSERT_TRUE(options.isObject());
  const QJsonObject shown = options.toObject();
  EXPECT_TRUE(shown.value("title").toString().startsWith(QStringLiteral("laptop")))
      << shown.value("title").toString().toStdString();
  EXPECT_TRUE(shown.value("alias").toBool());
  EXPECT_EQ(shown.value("corner").toString(), QStringLiteral("true"));
  EXPECT_EQ(shown.value("other").toString(), QStringLiteral("false"));
  EXPECT_EQ(shown.value("size").toString(), QStringLiteral("7"));
  EXPECT_EQ(shown.value("fix").toString(), QStringLiteral("true"));
}

TEST_F(WorkspaceKeyboardTest, AxeFindsNoViolationOnTheLivePageInEitherTheme)
{
  QFile axe(QStringLiteral(TOLVANE_AXE_SCRIPT));
  ASSERT_TRUE(axe.open(QIODevice::ReadOnly)) << axe.fileName().toStdString();
  ASSERT_FALSE(m_page.evaluate(QString::fromUtf8(axe.readAll()) + QStringLiteral("\n;typeof axe"), kAxeMs)
                   .toString()
                   .isEmpty());
  // Each view as a person opens it from the workspace, what shows once it is drawn, and the way
  // back.
  struct View
  {
    const char *open;
    const char *shows;
    const char *back;
  };
  const View views[] = {
      {nullptr, "Set up your computers to match your desk.", nullptr},
      {"Configure server", "Server configuration", "Cancel"},
      {"Settings", "Tolvane configuration", "Cancel"},
      {"Audio settings", "Microphone input", "‹ Back to workspace"},
      {"Help", "Getting started", "‹ Back to workspace"},
      {"Show logs", "Latest activity", "Back to workspace"},
  };
  for (const char *theme : {"dark", "light"}) {
    if (QString::fromUtf8(theme) == QLatin1String("light")) {
      ASSERT_TRUE(m_page.click(QStringLiteral("Switch to light mode"), kStepMs));
    }
    ASSERT_TRUE(
        waitUntil(QStringLiteral("document.documentElement.dataset.theme === '%1'").arg(theme), kStepMs));
    for (const View &view : views) {
      SCOPED_TRACE(std::string(theme) + " " + view.shows);
      if (view.open != nullptr) {
        ASSERT_TRUE(m_page.click(QString::fromUtf8(view.open), kStepMs)) << m_page.text().toStdString();
      }
      ASSERT_TRUE(m_page.shows(QString::fromUtf8(view.shows), kStepMs)) << m_page.text().toStdString();
      EXPECT_EQ(axeViolations(), QString()) << "on the page showing:\n" << m_page.text().toStdString();
      if (view.back != nullptr) {
        // A fresh program's layout editor holds the layout it proposes, unsaved: leaving asks first.
        ASSERT_TRUE(m_page.click(QString::fromUtf8(view.back), kStepMs));
        ASSERT_TRUE(
            waitUntil(QStringLiteral("document.body.innerText.includes('Set up your computers to match your desk.') || ") +
                          enabled(QStringLiteral("Discard changes")),
                      kStepMs));
        if (!m_page.text().contains(QStringLiteral("Set up your computers to match your desk."))) {
          ASSERT_TRUE(m_page.click(QStringLiteral("Discard changes"), kStepMs));
        }
        ASSERT_TRUE(m_page.shows(QStringLiteral("Set up your computers to match your desk."), kStepMs));
      }
    }
  }
}

TEST_F(WorkspaceKeyboardTest, TheWindowIsDrawnInSoftwareWithoutAnOpenGLStack)
{
  // The page's colours reach the screen (a moment after its script has them): the window comes to
  // hold far more than a blank fill.
  const std::optional<VirtualScreen::Window> main = m_screen.mainWindow();
  ASSERT_TRUE(main.has_value());
  const auto colours = [&] {
    const QImage shown = m_screen.grab(*main);
    QSet<QRgb> found;
    for (int y = 0; y < shown.height(); y += 4) {
      for (int x = 0; x < shown.width(); x += 4) {
        found.insert(shown.pixel(x, y));
      }
    }
    return found.size();
  };
  const QDeadlineTimer drawn(kStepMs);
  while (colours() <= 16 && !drawn.hasExpired()) {
    QThread::msleep(50);
  }
  EXPECT_GT(colours(), 16) << m_screen.error().toStdString();

  // No process of the program (the GUI, its web engine's, its core) maps an OpenGL driver.
  QStringList loaded;
  QStringList pids{QString::number(m_gui->processId())};
  for (int i = 0; i < pids.size(); ++i) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pids.at(i)));
    if (children.open(QIODevice::ReadOnly)) {
      pids += QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pids.at(i)));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly)) << maps.fileName().toStdString();
    const QString mapped = QString::fromLatin1(maps.readAll());
    for (const char *library : {"libGLX_mesa", "libEGL_mesa", "_dri.so", "libLLVM"}) {
      if (mapped.contains(QLatin1String(library))) {
        loaded << pids.at(i) + QLatin1Char(' ') + QLatin1String(library);
      }
    }
  }
  EXPECT_GT(pids.size(), 2) << "the web engine's processes were not found";
  EXPECT_TRUE(loaded.isEmpty()) << "mapped: " << loaded.join(QStringLiteral(", ")).toStdString();

  const QString output = QString::fromUtf8(m_gui->readAllStandardOutput() + m_gui->readAllStandardError());
  EXPECT_FALSE(output.contains(QLatin1String("OpenGL")) || output.contains(QLatin1String("graphics backend")))
      << output.toStdString();
}

} // namespace
