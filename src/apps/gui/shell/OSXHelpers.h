#pragma once

#include <QString>

#include <functional>

// The macOS behaviour of the GUI program that Qt does not give: user notifications, bringing the
// program to the front as a Dock application, hiding it to the menu-bar tray without a Dock
// icon, and a say in system quit requests. Main thread only.

// Posts a user notification with the default sound; always true (a notification the system
// suppresses is lost silently).
bool showOSXNotification(const QString &title, const QString &body);

// The program asks for no notification permission: nothing to do.
void requestOSXNotificationPermission();

// Activates the program ahead of the others and gives it its Dock icon and menu bar.
void forceAppActive();

// Hides every window of the program and takes its Dock icon away; the tray icon stays.
void macOSNativeHide();

// Lets `mayQuit` decide about every quit request from the system (the Dock's Quit, the Quit key,
// log-out): false cancels it. Once the computer announced that it powers off, every request goes
// through. Installing again only replaces the decision.
void installQuitHandler(std::function<bool()> mayQuit);
