#include "gui/shell/OSXHelpers.h"

#include "gui/macos/sys/AppKitApplication.h"

#include <QDebug>

namespace sys = brimlock::gui::sys;

namespace {

struct QuitHook
{
  std::function<bool()> mayQuit;
  sys::TerminateImp previous = nullptr;
  bool poweringOff = false;
};

QuitHook &quitHook()
{
  static QuitHook hook;
  return hook;
}

long terminateHook(sys::ObjectRef self, sys::SelectorRef command, sys::ObjectRef sender)
{
  QuitHook &hook = quitHook();
  if (!hook.poweringOff && hook.mayQuit && !hook.mayQuit()) {
    return sys::kTerminateCancel;
  }
  if (hook.previous != nullptr) {
    return hook.previous(self, command, sender);
  }
  return sys::kTerminateNow;
}

} // namespace

bool showOSXNotification(const QString &title, const QString &body)
{
  sys::deliverUserNotification(title.toStdString(), body.toStdString());
  return true;
}

void requestOSXNotificationPermission() {}

void forceAppActive()
{
  sys::activateIgnoringOtherApps(true);
  sys::setActivationPolicy(sys::kActivationPolicyRegular);
}

void macOSNativeHide()
{
  sys::hideApplication();
  sys::setActivationPolicy(sys::kActivationPolicyAccessory);
}

void installQuitHandler(std::function<bool()> mayQuit)
{
  QuitHook &hook = quitHook();
  hook.mayQuit = std::move(mayQuit);

  const sys::ClassRef delegateClass = sys::applicationDelegateClass();
  if (delegateClass == nullptr) {
    qWarning("no application delegate, quit requests are not intercepted");
    return;
  }
  const sys::SelectorRef selector = sys::registerSelector("applicationShouldTerminate:");
  const sys::MethodRef method = sys::classGetInstanceMethod(delegateClass, selector);
  if (method != nullptr && sys::methodGetImplementation(method) == &terminateHook) {
    // Already in place: the hook must never become its own earlier implementation.
    return;
  }

  hook.previous = nullptr;
  hook.poweringOff = false;
  if (method != nullptr) {
    hook.previous = sys::methodSetImplementation(method, &terminateHook);
  } else {
    sys::classAddMethod(delegateClass, selector, &terminateHook, "l@:@");
  }
  sys::addWorkspaceObserver(sys::workspaceWillPowerOffNotification(), [] { quitHook().poweringOff = true; });
}
