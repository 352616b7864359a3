#pragma once

// The workspace's notification center (NSWorkspace), as the audio feature uses it.
//
// The audio feature reaches the platform only through this folder: one function per platform
// call, with the call's meaning kept. A token stands for the observer object the center returns;
// holding it keeps it (retain), dropping it releases it.

#include <functional>
#include <memory>
#include <string>

namespace brimlock::audio::sys {

inline constexpr const char *NSWorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline constexpr const char *NSWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";

struct NotificationObserver;
using NotificationObserverRef = std::shared_ptr<NotificationObserver>;
// The block the center runs for a notification; it receives the notification's name.
using NotificationBlock = std::function<void(const std::string &name)>;

// [NSWorkspace.sharedWorkspace.notificationCenter addObserverForName:name object:nil
//  queue:NSOperationQueue.mainQueue usingBlock:block]: the block runs on the main thread for
// every notification of that name. Null when no observer could be added.
NotificationObserverRef workspaceAddObserverOnMainQueue(const std::string &name, NotificationBlock block);
// [NSWorkspace.sharedWorkspace.notificationCenter removeObserver:observer]: no block runs for it
// once this returns.
void workspaceRemoveObserver(const NotificationObserverRef &observer);

} // namespace brimlock::audio::sys
