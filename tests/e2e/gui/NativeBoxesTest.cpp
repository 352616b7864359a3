// The built program's native boxes as a person sees them on a virtual X screen: the first start's
// question whether to look for updates, the box that says the server runs, and the question
// whether to trust a client's certificate. Each is found drawn in the picture of the whole screen
// (the root window, every window where it lies), text and all, not as a uniform rectangle, and
// each is answered on the X keyboard.
#include "net/FingerprintDatabase.h"
#include "net/SecureUtils.h"
#include "support/ChildPrograms.h"
#include "support/CoreFolders.h"
#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/system/VirtualScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

constexpr int kShowMs = 90000;
constexpr int kDrawMs = 30000;

// The colour most of the picture has.
QRgb mostCommonColour(const QImage &picture)
{
  QHash<QRgb, int> counts;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      ++counts[picture.pixel(x, y)];
    }
  }
  QRgb common = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      common = it.key();
    }
  }
  return common;
}

// How many lines a picture of a box holds: bands of rows with pixels far from the box's
// background (its most common colour), text lines, buttons and pictures alike. A uniform
// rectangle holds none.
int drawnLines(const QImage &box)
{
  const QRgb background = mostCommonColour(box);
  const auto far = [background](QRgb pixel) {
    return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
               std::abs(qBlue(pixel) - qBlue(background)) >
           96;
  };
  int lines = 0;
  bool inLine = false;
  for (int y = 0; y < box.height(); ++y) {
    int marked = 0;
    for (int x = 0; x < box.width(); ++x) {
      marked += far(box.pixel(x, y)) ? 1 : 0;
    }
    const bool line = marked >= 2;
    lines += line && !inLine ? 1 : 0;
    inLine = line;
  }
  return lines;
}

class NativeBoxesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_screen.ok()) << m_screen.error().toStdString();
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    // The desk shares as soon as it is open (once the first start's question is answered), with
    // a certificate whose fingerprint the laptop already trusts.
    ASSERT_TRUE(QDir().mkpath(m_folders.path(QStringLiteral("config/Tolvane"))));
    const QString deskCertificate = m_folders.path(QStringLiteral("desk.pem"));
    brimlock::generatePemSelfSignedCert(deskCertificate, 2048);
    QFile settings(m_folders.path(QStringLiteral("config/Tolvane/Tolvane.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(
        QStringLiteral("[core]\ncoreMode=2\ncomputerName=desk\nport=%1\n[gui]\nstartCoreWithGui=true\n"
                       "[security]\ncertificate=%2\n")
            .arg(m_port)
            .arg(deskCertificate)
            .toUtf8());
    settings.close();

    const QString laptopCertificate = m_laptop.path(QStringLiteral("tls/own.pem"));
    ASSERT_TRUE(QDir().mkpath(m_laptop.path(QStringLiteral("tls"))));
    brimlock::generatePemSelfSignedCert(laptopCertificate, 2048);
    FingerprintDatabase trusted;
    trusted.addTrusted(brimlock::pemFileFingerprint(deskCertificate, QCryptographicHash::Sha256));
    ASSERT_TRUE(trusted.write(m_laptop.path(QStringLiteral("tls/trusted-servers"))));
    ASSERT_TRUE(m_laptop.write(QStringLiteral("settings.conf"),
                               QStringLiteral("[core]\ncomputerName=laptop\n[security]\ntlsEnabled=true\n"
                                              "checkPeerFingerprints=true\ncertificate=%1\n[client]\n"
                                              "remoteHost=127.0.0.1:%2\n")
                                   .arg(laptopCertificate)
                                   .arg(m_port)
                                   .toUtf8()));

    QProcessEnvironment &environment = m_programs.environment();
    environment = m_folders.environment();
    environment.insert(QStringLiteral("DISPLAY"), m_screen.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The web engine refuses root without this.
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  }

  // The box of that title once it shows (a window shown for the main window).
  std::optional<VirtualScreen::Window> waitForBox(const QString &title)
  {
    const QDeadlineTimer deadline(kShowMs);
    while (!deadline.hasExpired() && m_gui->state() == QProcess::Running) {
      for (const VirtualScreen::Window &window : m_screen.windows()) {
        if (window.transient && window.title == title) {
          return window;
        }
      }
      QThread::msleep(50);
    }
    return std::nullopt;
  }

  // The lines found where the box lies in the picture of the whole screen, once it is painted
  // (it is mapped before it is drawn); none when what shows there has the background of the main
  // window around it, as where the box is not drawn and the window shows through. The picture is
  // kept in the build's screenshots folder.
  int linesOnScreen(const VirtualScreen::Window &box, const QString &name)
  {
    const QRect where(box.x, box.y, box.width, box.height);
    const std::optional<VirtualScreen::Window> main = m_screen.mainWindow();
    const QRect around = main ? QRect(main->x, main->y, main->width, main->height) : QRect();
    const auto lines = [&](const QImage &shown) {
      const QImage area = shown.copy(where);
      return mostCommonColour(area) == mostCommonColour(shown.copy(around)) ? 0 : drawnLines(area);
    };
    QImage shown;
    const QDeadlineTimer deadline(kDrawMs);
    do {
      QThread::msleep(100);
      shown = m_screen.screen();
    } while (lines(shown) < kLeastLines && !deadline.hasExpired());
    QDir().mkpath(QStringLiteral(TOLVANE_BUILD_DIR "/screenshots"));
    shown.save(QStringLiteral(TOLVANE_BUILD_DIR "/screenshots/gui-box-%1.png").arg(name));
    return lines(shown);
  }

  static constexpr int kLeastLines = 3;

  CoreFolders m_folders;
  VirtualScreen m_screen;
  ChildPrograms m_programs{QStringLiteral(TOLVANE_PATH), ChildPrograms::Stop::Terminate};
  CoreProcess m_laptop{QStringLiteral(TOLVANE_CORE_PATH)};
  QProcess *m_gui = nullptr;
  int m_port = 0;
};

TEST_F(NativeBoxesTest, TheFirstStartsQuestionAndATrustPromptAreDrawnOnTheScreen)
{
  m_gui = &m_programs.start({});

  // The first start asks whether to look for updates: four lines of text and two buttons.
  const std::optional<VirtualScreen::Window> question = waitForBox(QStringLiteral("Tolvane"));
  ASSERT_TRUE(question.has_value()) << "no question; the program printed:\n"
                                    << m_gui->readAllStandardError().toStdString();
  EXPECT_GE(linesOnScreen(*question, QStringLiteral("update-question")), 5);
  ASSERT_TRUE(m_screen.press(*question, QStringLiteral("Escape"))) << m_screen.error().toStdString();

  // Sharing starts: the server says it runs.
  const std::optional<VirtualScreen::Window> running = waitForBox(QStringLiteral("Tolvane Server"));
  ASSERT_TRUE(running.has_value()) << m_gui->readAllStandardError().toStdString();
  EXPECT_GE(linesOnScreen(*running, QStringLiteral("server-running")), kLeastLines);
  ASSERT_TRUE(m_screen.press(*running, QStringLiteral("Return")));

  // A client comes with a certificate the desk has not seen: the person is asked, with its
  // fingerprint in columns of digits, whether to trust it.
  ASSERT_TRUE(m_laptop.start(QStringLiteral("client"))) << m_laptop.output();
  const std::optional<VirtualScreen::Window> trust = waitForBox(QStringLiteral("New client connecting"));
  ASSERT_TRUE(trust.has_value()) << m_laptop.output();
  EXPECT_GE(linesOnScreen(*trust, QStringLiteral("trust-client")), 8);
  // Turned down with Escape: No is the default answer.
  ASSERT_TRUE(m_screen.press(*trust, QStringLiteral("Escape")));
}

} // namespace
