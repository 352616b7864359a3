#pragma once

#include <QString>

namespace brimlock::gui {

// Chooses how the window and its web view are drawn; called once, before the application object
// is made. The page is a few panels of text and controls, which the processor draws in a
// fraction of a millisecond, so the program draws everything in software and loads no OpenGL
// stack: where there is no graphics processor that stack is a rasteriser compiling its shaders,
// some 30 MB of memory, and with one it is the processor's driver. The web engine then
// composites into shared memory. A backend or an OpenGL integration named in the environment
// (QT_QUICK_BACKEND, QT_XCB_GL_INTEGRATION) is kept. The web engine starts no zygote for
// processes without a sandbox: it runs its network and graphics services in this process, so
// that zygote would only hold memory.
void chooseWorkspaceDrawing();

// The notices Qt and the web engine give when they find no OpenGL, which this program chose:
// they are no news for the log.
bool isNoOpenGLNotice(const QString &message);

} // namespace brimlock::gui
