// tolvane-demo: the main job of Tolvane, shown on this machine. A server core and a client core
// run on two simulated Macs, connected on loopback over TLS with certificates and trusted
// fingerprints made for the run in a temporary folder. The server's Mac is given input: the
// pointer crosses to the client, text is typed, a button clicked, text copied, and the pointer
// comes back. The program then prints what each side reported and what each Mac saw, stops both
// cores and ends (exit code 0 when everything arrived, 1 otherwise).
//
// Usage: tolvane-demo [--core <path of tolvane-core>] [--keep]
//   --keep leaves the temporary folder (settings, certificates, scenarios, records, logs).

#include "demo/DemoCore.h"
#include "demo/DemoScenario.h"

#include "net/FingerprintDatabase.h"
#include "net/SecureUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

using brimlock::demo::DemoCore;

namespace {

const char kTyped[] = "tolvane";
const char kCopied[] = "Hello from desk";
constexpr int kStartMs = 15000;
constexpr int kConnectMs = 20000;
constexpr int kAccountMs = 20000;

constexpr int kServerWidth = 1920;
// How far in from an edge a pointer that crossed it lands.
constexpr int kEdgeBand = 120;

// Event types in the Mac's record.
constexpr int kLeftMouseDown = 1;
constexpr int kLeftMouseUp = 2;
constexpr int kMouseMoved = 5;
constexpr int kKeyDown = 10;

QTextStream &out()
{
  static QTextStream stream(stdout);
  return stream;
}

// The server's scenario: the clipboard text is copied once, then the same round repeats every
// two seconds, so that the first round after the client has connected shows everything: over
// the right edge, a little further, the letters typed, a click, and back over the client's left
// edge.
QByteArray serverScenario()
{
  QByteArray scenario =
      "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, \"main\": true}\n"
      "{\"startAfterTap\": true}\n"
      "{\"at\": 0.3, \"clipboard\": \"" +
      QByteArray(kCopied) + "\"}\n";
  for (int round = 0; round < 15; ++round) {
    scenario += brimlock::demo::crossingRound(0.5 + 2.0 * round, kTyped, true, 100);
  }
  return scenario;
}

// One side's certificate in a PEM file of its own, and its SHA-256 fingerprint.
Fingerprint makeCertificate(const DemoCore &core)
{
  const QString pem = core.path("tls/own.pem");
  brimlock::generatePemSelfSignedCert(pem, 2048);
  return brimlock::pemFileFingerprint(pem, QCryptographicHash::Sha256);
}

void trust(const DemoCore &core, const QString &file, const Fingerprint &fingerprint)
{
  FingerprintDatabase database;
  database.addTrusted(fingerprint);
  if (!database.write(core.path("tls/" + file))) {
    throw std::runtime_error("cannot write the trust file of " + core.name().toStdString());
  }
}

QString shortFingerprint(const Fingerprint &fingerprint)
{
  return brimlock::formatSSLFingerprint(fingerprint.digest.left(6), true) + QStringLiteral(":…");
}

// A side's settings: its name, TLS with its own certificate and the peer's fingerprint checked,
// then the lines of its mode.
QByteArray settings(const DemoCore &core, const QByteArray &coreLines, const QByteArray &rest)
{
  return "[core]\ncomputerName=" + core.name().toUtf8() + "\n" + coreLines +
         "[security]\ntlsEnabled=true\ncheckPeerFingerprints=true\ncertificate=" +
         core.path("tls/own.pem").toUtf8() + "\n" + rest + "[log]\nlevel=INFO\n";
}

// A loopback port that was free a moment ago.
int freeLoopbackPort()
{
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 24800;
}

bool injected(const QJsonObject &line, int type)
{
  const QString event = line.value("event").toString();
  return (event == "quartz" || event == "hid") && line.value("type").toInt() == type;
}

QString point(const QJsonObject &line)
{
  return QStringLiteral("(%1, %2)").arg(line.value("x").toInt()).arg(line.value("y").toInt());
}

// What the two Macs' records show, once they show it all.
struct Account
{
  std::optional<QString> arrivedAt;
  QString typed;
  std::optional<QString> clickedAt;
  std::optional<QString> clipboard;
  std::optional<int> captured;
  std::optional<QString> returnedAt;

  bool complete() const
  {
    return arrivedAt && typed == QLatin1String(kTyped) && clickedAt && clipboard == QLatin1String(kCopied) &&
           captured && returnedAt;
  }
};

Account readAccount(const DemoCore &server, const DemoCore &client)
{
  Account account;
  const std::vector<QJsonObject> received = client.record();
  std::size_t entered = received.size();
  for (std::size_t i = 0; i < received.size(); ++i) {
    const QJsonObject &line = received[i];
    if (!account.arrivedAt && injected(line, kMouseMoved) && line.value("x").toInt() < kEdgeBand) {
      account.arrivedAt = point(line);
      entered = i;
    } else if (i > entered && !account.clickedAt && injected(line, kKeyDown)) {
      for (const auto &[letter, code] : brimlock::demo::letterKeyCodes()) {
        if (code == line.value("keyCode").toInt()) {
          account.typed += QLatin1Char(letter);
        }
      }
    } else if (i > entered && injected(line, kLeftMouseDown)) {
      for (std::size_t j = i + 1; j < received.size() && !account.clickedAt; ++j) {
        if (injected(received[j], kLeftMouseUp)) {
          account.clickedAt = point(received[j]);
        }
      }
    }
    if (line.value("event").toString() == "pasteboard") {
      account.clipboard = line.value("flavours").toObject().value("public.utf8-plain-text").toString();
    }
  }

  // On the server: the cursor hidden when the pointer left, the input its event tap took while
  // it was away, and the cursor shown again, placed in from the right edge where it came back
  // (the warp and the showing may come in either order).
  const std::vector<QJsonObject> sent = server.record();
  std::optional<std::size_t> hidden;
  std::optional<std::size_t> shown;
  int swallowed = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const QString event = sent[i].value("event").toString();
    if (!hidden) {
      if (event == "hideCursor") {
        hidden = i;
      }
      continue;
    }
    if (!shown && event == "input" && sent[i].value("outcome").toString() == "swallowed") {
      ++swallowed;
    } else if (!shown && event == "showCursor") {
      shown = i;
      account.captured = swallowed;
    } else if (!account.returnedAt && event == "warp" &&
               sent[i].value("x").toInt() >= kServerWidth - kEdgeBand) {
      account.returnedAt = point(sent[i]);
    }
  }
  if (!shown) {
    account.returnedAt.reset();
  }
  return account;
}

// Waits until both cores report the connection; false after the time.
bool waitConnected(DemoCore &server, DemoCore &client)
{
  const QDeadlineTimer deadline(kConnectMs);
  while (!deadline.hasExpired()) {
    const bool serverConnected = server.hasReported("connectionState=Connected");
    if (client.hasReported("connectionState=Connected") && serverConnected) {
      return true;
    }
    QThread::msleep(50);
  }
  return false;
}

void printReports(const DemoCore &core, const char *role, const Fingerprint &expectedPeer)
{
  const QString peer = core.reportValue("peerFingerprint");
  const bool matches = peer == brimlock::formatSSLFingerprint(expectedPeer.digest, false);
  out() << "  " << core.name() << " (" << role
        << " core): connectionState=Connected, secureSocket=" << core.reportValue("secureSocket")
        << ", peer certificate " << (matches ? "is the trusted one" : "is NOT the trusted one") << Qt::endl;
}

int fail(const QString &why, const std::vector<const DemoCore *> &cores)
{
  out() << "\nThe demonstration failed: " << why << Qt::endl;
  for (const DemoCore *core : cores) {
    out() << "\n-- last lines of " << core->name() << "'s core:\n" << core->logTail(15) << Qt::endl;
  }
  return EXIT_FAILURE;
}

int run(const QString &program, QTemporaryDir &folder)
{
  QElapsedTimer clock;
  clock.start();
  DemoCore server("desk", folder.filePath("desk"));
  DemoCore client("laptop", folder.filePath("laptop"));

  out() << "Tolvane demonstration: a server core and a client core on two simulated Macs,\n"
        << "connected on loopback over TLS (folder " << folder.path() << ")\n\n";
  const Fingerprint serverFingerprint = makeCertificate(server);
  const Fingerprint clientFingerprint = makeCertificate(client);
  trust(server, "trusted-clients", clientFingerprint);
  trust(client, "trusted-servers", serverFingerprint);
  out() << "Setting up\n"
        << "  desk (server): display 1920 x 1080, certificate " << shortFingerprint(serverFingerprint) << "\n"
        << "  laptop (client): display 1280 x 800, certificate " << shortFingerprint(clientFingerprint)
        << "\n"
        << "  each trusts only the other's certificate fingerprint; laptop is to the right of desk\n"
        << Qt::flush;

  const QByteArray port = QByteArray::number(freeLoopbackPort());
  bool written =
      server.write("server.conf", "section: links\ndesk:\n  right = laptop\nlaptop:\n  left = desk\nend\n");
  written =
      written && server.write("settings.conf",
                              settings(server, "interface=127.0.0.1\nport=" + port + "\n",
                                       "[server]\nexternalConfig=true\nexternalConfigFile=" +
                                           server.path("server.conf").toUtf8() +
                                           "\n[computer_desk]\nname=desk\n[computer_laptop]\nname=laptop\n"));
  written = written && server.write("scenario.jsonl", serverScenario());
  written = written && client.write("settings.conf",
                                    settings(client, "", "[client]\nremoteHost=127.0.0.1:" + port + "\n"));
  written = written && client.write("scenario.jsonl", "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1280, "
                                                      "\"height\": 800, \"main\": true}\n");
  if (!written) {
    return fail("cannot write the settings in " + folder.path(), {});
  }

  if (!server.start(program, "server", kStartMs)) {
    return fail("the server core: " + server.error(), {&server});
  }
  if (!client.start(program, "client", kStartMs)) {
    return fail("the client core: " + client.error(), {&server, &client});
  }
  if (!waitConnected(server, client)) {
    return fail("the client did not connect", {&server, &client});
  }
  out() << "\nConnected; what each core reported to its GUI link\n";
  printReports(server, "server", clientFingerprint);
  printReports(client, "client", serverFingerprint);
  out() << Qt::flush;

  Account account;
  const QDeadlineTimer deadline(kAccountMs);
  while (!(account = readAccount(server, client)).complete() && !deadline.hasExpired()) {
    QThread::msleep(100);
  }
  out() << "\nWhat happened\n";
  if (account.arrivedAt) {
    out() << "  desk:   the pointer went past the right edge: desk hid its cursor and sent the input to "
             "laptop\n"
          << "  laptop: the pointer arrived at " << *account.arrivedAt << ", on the left edge\n";
  }
  if (!account.typed.isEmpty()) {
    out() << "  laptop: text typed: \"" << account.typed << "\"\n";
  }
  if (account.clickedAt) {
    out() << "  laptop: left button clicked at " << *account.clickedAt << "\n";
  }
  if (account.clipboard) {
    out() << "  laptop: clipboard text arrived: \"" << *account.clipboard << "\"\n";
  }
  if (account.captured && account.returnedAt) {
    out() << "  desk:   its event tap captured " << *account.captured
          << " inputs while the pointer was away\n"
          << "  desk:   the pointer came back over laptop's left edge: cursor shown again at "
          << *account.returnedAt << "\n";
  }
  out() << Qt::flush;
  const bool complete = account.complete();

  const int clientCode = client.stop(10000);
  const int serverCode = server.stop(10000);
  if (!complete) {
    return fail("not everything arrived in time", {&server, &client});
  }
  if (clientCode != 0 || serverCode != 0) {
    return fail(QStringLiteral("the cores ended with codes %1 and %2").arg(serverCode).arg(clientCode),
                {&server, &client});
  }
  out() << "\nBoth cores stopped (exit code 0). Done in " << QString::number(clock.elapsed() / 1000.0, 'f', 1)
        << " s.\n"
        << Qt::flush;
  return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  QString program = QCoreApplication::applicationDirPath() + "/../core/tolvane-core";
  const qsizetype coreAt = arguments.indexOf("--core");
  if (coreAt > 0 && coreAt + 1 < arguments.size()) {
    program = arguments.at(coreAt + 1);
  }
  if (!QFileInfo(program).isExecutable()) {
    std::fprintf(stderr, "tolvane-demo: no tolvane-core at %s (give it with --core)\n", qPrintable(program));
    return EXIT_FAILURE;
  }
  QTemporaryDir folder(QDir::tempPath() + "/tolvane-demo-XXXXXX");
  folder.setAutoRemove(!arguments.contains("--keep"));
  try {
    return run(program, folder);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "tolvane-demo: %s\n", e.what());
    return EXIT_FAILURE;
  }
}
