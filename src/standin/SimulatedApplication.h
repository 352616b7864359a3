#pragma once

// The simulated Mac's AppKit application of the GUI program, behind the GUI's platform layer
// (gui/macos/sys), and its control interface for tests. Nothing of the system's own code
// includes this header.
//
// It keeps what AppKit would show: whether the program is active and hidden, its activation
// policy, the notifications delivered, the delegate class's methods and the workspace
// observers. A test asks it to terminate the program as the Dock's Quit would, or announces
// that the computer powers off.
//
// Every call is also written as one JSON line to the file named by TOLVANE_STANDIN_RECORD (the
// record of the simulated Mac), so that end-to-end tests see what a GUI process did:
//   {"event": "activate"}                       activateIgnoringOtherApps:
//   {"event": "activationPolicy", "policy": 0}  setActivationPolicy:
//   {"event": "hide"}                           hide:
//   {"event": "notification", "title": "...", "body": "..."}
//
// Main thread only, as AppKit.

#include "gui/macos/sys/AppKitApplication.h"

#include <optional>
#include <string>
#include <vector>

namespace brimlock::standin {

struct DeliveredNotification
{
  std::string title;
  std::string body;
  std::string sound;
};

class SimulatedApplication
{
public:
  static SimulatedApplication &instance();

  // A freshly launched program: a delegate class without a terminate method, inactive, not
  // hidden, regular activation policy, nothing delivered, no workspace observers.
  void reset();

  // Gives the delegate class its own -applicationShouldTerminate: (as the toolkit's delegate
  // may have), or none.
  void setDelegateTerminateMethod(gui::sys::TerminateImp implementation);
  // The program has no delegate object.
  void removeDelegate();

  // Asks the program to terminate as AppKit does: the delegate's reply, or terminate-now when
  // it has no method for it.
  long requestTerminate();
  // The workspace announces a notification to its observers.
  void postWorkspaceNotification(const std::string &name);

  bool isActive() const;
  bool isHidden() const;
  long activationPolicy() const;
  std::vector<DeliveredNotification> notifications() const;
  // How many methods were added to the delegate class.
  int addedMethods() const;
  std::size_t workspaceObservers() const;

private:
  SimulatedApplication();
};

} // namespace brimlock::standin
