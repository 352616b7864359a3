#include "gui/shell/GuiMain.h"
#include "gui/shell/MainWindow.h"

#include <QTimer>

#include <memory>

int main(int argc, char **argv)
{
  return brimlock::gui::guiMain(argc, argv, [] {
    auto window = std::make_unique<MainWindow>();
    // Opened from the event loop: the questions it may ask at first start then run inside it,
    // and a quit request (a signal, the system) ends the program even while one is open.
    QTimer::singleShot(0, window.get(), &MainWindow::open);
    return window;
  });
}
