#include "gui/workspace/WorkspaceDrawing.h"

#include <QByteArray>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace brimlock::gui {

namespace {

const char *const kChromiumFlags = "QTWEBENGINE_CHROMIUM_FLAGS";
const QByteArray kNoUnsandboxedZygote = QByteArrayLiteral("--no-unsandboxed-zygote");

} // namespace

void chooseWorkspaceDrawing()
{
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
  }
  QByteArray flags = qgetenv(kChromiumFlags);
  if (!flags.split(' ').contains(kNoUnsandboxedZygote)) {
    flags = flags.isEmpty() ? kNoUnsandboxedZygote : flags + ' ' + kNoUnsandboxedZygote;
    qputenv(kChromiumFlags, flags);
  }
}

bool isNoOpenGLNotice(const QString &message)
{
  const QString line = message.trimmed();
  return line == QLatin1String("QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL "
                                   "are enabled") ||
         line == QLatin1String("No suitable graphics backend found");
}

} // namespace brimlock::gui
