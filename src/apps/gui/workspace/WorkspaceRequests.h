#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace brimlock::gui {

// The workspace profile's request filter: only the program's own resources ("qrc") and inline
// data ("data") load; every other request (web, local files, sockets, blobs) is blocked
// silently. Called by the web engine on its IO thread; it keeps no state.
class WorkspaceRequests : public QWebEngineUrlRequestInterceptor
{
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

} // namespace brimlock::gui
