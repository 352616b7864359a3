#include "gui/workspace/WorkspaceRequests.h"

#include <QUrl>

namespace brimlock::gui {

void WorkspaceRequests::interceptRequest(QWebEngineUrlRequestInfo &info)
{
  const QString scheme = info.requestUrl().scheme();
  info.block(scheme != QLatin1String("qrc") && scheme != QLatin1String("data"));
}

} // namespace brimlock::gui
