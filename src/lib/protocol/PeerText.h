#pragma once
// Text that a peer sent (a computer name, a list of keyboard languages) made
// safe for one log or IPC line: control bytes, DEL and the backslash become
// "\xNN", so a peer can neither end a line early nor forge a line of its own;
// the bytes of a C1 control or of a character that reorders the text around it
// (a direction mark, embedding, override or isolate) become "\xNN" each too, so a
// peer's name cannot turn the rest of a line around where it is shown;
// and the colon of the GUI's notification marker "OSX Notification: " becomes
// "\x3a", so peer text never asks the GUI for a notification.
// Every other byte, UTF-8 included, is kept.
#include <string>
#include <string_view>

namespace brimlock {

std::string printablePeerText(std::string_view text);

} // namespace brimlock
