#include "gui/workspace/WorkspaceDrawing.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

const char *const kVariables[] = {"QT_QUICK_BACKEND", "QT_XCB_GL_INTEGRATION", "QTWEBENGINE_CHROMIUM_FLAGS"};

// Each case starts from an environment without the three variables and no scene graph backend
// chosen, and leaves the test's environment as it found it.
class WorkspaceDrawingTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (const char *name : kVariables) {
      m_saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
      qunsetenv(name);
    }
    m_backend = QQuickWindow::sceneGraphBackend();
    QQuickWindow::setSceneGraphBackend(QString());
  }
  void TearDown() override
  {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (m_saved[i]) {
        qputenv(kVariables[i], *m_saved[i]);
      } else {
        qunsetenv(kVariables[i]);
      }
    }
    QQuickWindow::setSceneGraphBackend(m_backend);
  }

  std::vector<std::optional<QByteArray>> m_saved;
  QString m_backend;
};

TEST_F(WorkspaceDrawingTest, DrawsInSoftwareWithoutOpenGLAndWithoutTheUnsandboxedZygote)
{
  brimlock::gui::chooseWorkspaceDrawing();
  EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
  EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), "none");
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--no-unsandboxed-zygote");

  // Choosing again changes nothing.
  brimlock::gui::chooseWorkspaceDrawing();
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--no-unsandboxed-zygote");
}

TEST_F(WorkspaceDrawingTest, KeepsWhatTheEnvironmentChose)
{
  qputenv("QT_QUICK_BACKEND", "rhi");
  qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
  brimlock::gui::chooseWorkspaceDrawing();
  EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QString());
  EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), "xcb_egl");

  struct Case
  {
    const char *flags;
    const char *after;
  };
  const Case cases[] = {
      {"--disable-logging", "--disable-logging --no-unsandboxed-zygote"},
      {"--no-unsandboxed-zygote --disable-logging", "--no-unsandboxed-zygote --disable-logging"},
      {"--no-unsandboxed-zygote-x", "--no-unsandboxed-zygote-x --no-unsandboxed-zygote"},
      {"", "--no-unsandboxed-zygote"},
  };
  for (const Case &c : cases) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
    brimlock::gui::chooseWorkspaceDrawing();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.after) << c.flags;
  }
}

TEST_F(WorkspaceDrawingTest, OnlyTheNoticesOfTheMissingOpenGLAreLeftOut)
{
  struct Case
  {
    const char *message;
    bool leftOut;
  };
  const Case cases[] = {
      {"QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled", true},
      {"No suitable graphics backend found", true},
      {"No suitable graphics backend found\n", true},
      {"No suitable graphics backend", false},
      {"QXcbConnection: XCB error: 3 (BadWindow)", false},
      {"", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(brimlock::gui::isNoOpenGLNotice(QString::fromUtf8(c.message)), c.leftOut) << c.message;
  }
}

} // namespace
