#pragma once

#include <QVariantMap>

namespace brimlock::gui {

struct WorkspaceContext;
struct WorkspaceViewState;

// The workspace state map: the 27 values the page shows, rebuilt whole from the live objects and
// the settings, so that equal inputs give equal maps. GUI main thread only.
QVariantMap buildWorkspaceState(const WorkspaceContext &context, const WorkspaceViewState &view);

} // namespace brimlock::gui
