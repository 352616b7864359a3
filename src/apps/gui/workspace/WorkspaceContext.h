#pragma once

class ServerConfig;

namespace brimlock::gui {

class CoreProcess;
class IWorkspaceAudio;
class IWorkspaceWindow;

// The live objects the workspace reads and drives, all owned by the main window.
struct WorkspaceContext
{
  IWorkspaceWindow &shell;
  CoreProcess &core;
  ServerConfig &layout;
  // Null while the program has no audio feature.
  IWorkspaceAudio *audio;
};

} // namespace brimlock::gui
