#include "gui/GuiMain.h"
#include "gui/OSXHelpers.h"
#include "gui/SingleInstance.h"

#include <memory>

int main(int argc, char **argv)
{
  return brimlock::gui::guiMain(argc, argv, [] {
    // The program's face until its main window takes this place: the single-instance server,
    // which brings the program to the front when it is started again.
    auto server = std::make_unique<brimlock::gui::InstanceServer>(brimlock::gui::guiInstanceKey(), nullptr);
    QObject::connect(server.get(), &brimlock::gui::InstanceServer::wakeRequested, [] { forceAppActive(); });
    forceAppActive();
    return server;
  });
}
