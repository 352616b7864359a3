#pragma once

#include "settings/CoreStates.h"

#include <QString>
#include <QVariant>

// Rules that more than one path of the workspace applies to what the page sends, so that a
// value refused by one command is refused by the configuration save as well.
namespace brimlock::gui {

// Sharing runs in every process state but Stopped: a core that starts, stops or waits for its
// retry still holds the address, the interface and the certificate it was started with.
bool sharingRuns(core::ProcessState state);

// A server address or network interface as the core reads it from one settings line: at most
// 1024 UTF-16 code units and no line break.
bool isValidAddressText(const QString &text);

// The server addresses of client mode: one or more, separated by commas, each a host name (labels
// of ASCII letters, digits, "-" and "_", not beginning or ending with "-", joined by dots), an
// IPv4 address or an IPv6 address, optionally followed by a colon and a port from 1 to 65535 (an
// IPv6 address with a port in brackets), within the limits of isValidAddressText. Text that
// cannot name a computer, such as a sentence, is refused where it is typed instead of being
// tried for ever.
bool isValidServerAddressList(const QString &text);

// A command line the core runs on entering or leaving this computer: no control characters,
// which could end the settings line or hide part of the command from the user.
bool isValidCommandText(const QString &text);

// A file the program may be pointed at by the page (its log file, its certificate): an
// absolute path naming a regular file or nothing at all. A folder, a device or a link that
// leads nowhere is refused, so that nothing is created through a dangling link.
bool isValidOwnFilePath(const QString &path);

// The value as a whole number: an integer type, or a finite floating-point number without a
// fractional part (numbers from the page arrive as doubles), within the int range. Texts and
// booleans are refused.
bool readWholeNumber(const QVariant &value, int &number);

} // namespace brimlock::gui
