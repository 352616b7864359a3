#pragma once

// AppKit, Foundation and the Objective-C runtime as the GUI program's macOS helpers use them:
// one operation per platform call, with its meaning. Main thread only, as AppKit.

#include <functional>
#include <string>

namespace brimlock::gui::sys {

using ObjectRef = void *;
using ClassRef = void *;
using MethodRef = void *;
using SelectorRef = const void *;

// The implementation of -applicationShouldTerminate: (type encoding "l@:@").
using TerminateImp = long (*)(ObjectRef self, SelectorRef command, ObjectRef sender);

// NSApplicationTerminateReply.
constexpr long kTerminateCancel = 0;
constexpr long kTerminateNow = 1;

// NSApplicationActivationPolicy.
constexpr long kActivationPolicyRegular = 0;
constexpr long kActivationPolicyAccessory = 1;

// sel_registerName.
SelectorRef registerSelector(const char *name);

// object_getClass([NSApp delegate]); null when the application has no delegate.
ClassRef applicationDelegateClass();

// class_getInstanceMethod; null when the class has no such instance method.
MethodRef classGetInstanceMethod(ClassRef cls, SelectorRef selector);

// method_getImplementation.
TerminateImp methodGetImplementation(MethodRef method);

// method_setImplementation: installs the implementation and returns the one it replaced.
TerminateImp methodSetImplementation(MethodRef method, TerminateImp implementation);

// class_addMethod: false when the class already has a method for the selector.
bool classAddMethod(ClassRef cls, SelectorRef selector, TerminateImp implementation, const char *types);

// NSWorkspaceWillPowerOffNotification.
std::string workspaceWillPowerOffNotification();

// [[[NSWorkspace sharedWorkspace] notificationCenter] addObserverForName:name object:nil
// queue:[NSOperationQueue mainQueue] usingBlock:block]; the observer stays for the process.
void addWorkspaceObserver(const std::string &name, std::function<void()> block);

// [NSApp activateIgnoringOtherApps:flag].
void activateIgnoringOtherApps(bool flag);

// [NSApp setActivationPolicy:policy].
bool setActivationPolicy(long policy);

// [NSApp hide:nil].
void hideApplication();

// The operating system's product type as Qt names it ("macos").
std::string hostProductType();

// AXIsProcessTrusted: whether the program is trusted for accessibility, without asking the user.
bool axIsProcessTrusted();

// AXIsProcessTrustedWithOptions with kAXTrustedCheckOptionPrompt set to the flag: whether the
// program is trusted for accessibility; with the flag, the system asks the user to grant it.
bool axIsProcessTrustedWithOptions(bool prompt);

// An NSUserNotification with the title, the informative text and NSUserNotificationDefaultSoundName,
// delivered by [NSUserNotificationCenter defaultUserNotificationCenter].
void deliverUserNotification(const std::string &title, const std::string &informativeText);

} // namespace brimlock::gui::sys
