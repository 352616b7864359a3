#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace brimlock::gui {

// The workspace's page: it never opens a window and never leaves its document. Only main-frame
// navigations to the document itself (its fragment may change) proceed. GUI main thread only.
class WorkspacePage : public QWebEnginePage
{
public:
  WorkspacePage(const QUrl &document, QWebEngineProfile *profile, QObject *parent);

  const QUrl &document() const { return m_document; }

  QWebEnginePage *createWindow(WebWindowType type) override;
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
  QUrl m_document;
};

} // namespace brimlock::gui
