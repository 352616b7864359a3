#pragma once

#include <QString>

namespace brimlock::gui {

// Text chosen by a peer on the network (a computer name), made fit to show as plain text: the
// control characters (C0, DEL, C1) and the bidirectional embedding, override, isolate and mark
// characters are removed, so a name can neither break a line nor reorder what is shown around
// it. Everything else is kept as it is; callers show the result as text, never as markup.
QString plainPeerText(const QString &text);

// A log line that may hold text from a peer, made fit for the log view and the page: the same
// characters are removed except the tab and the line feed, which lay out a line's own parts
// (a line may end with its source location on a line of its own).
QString plainLogText(const QString &text);

} // namespace brimlock::gui
