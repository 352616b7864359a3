#include "gui/workspace/WorkspacePage.h"

namespace brimlock::gui {

WorkspacePage::WorkspacePage(const QUrl &document, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_document(document)
{
}

QWebEnginePage *WorkspacePage::createWindow(WebWindowType)
{
  return nullptr;
}

bool WorkspacePage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
  return isMainFrame && url.adjusted(QUrl::RemoveFragment) == m_document;
}

} // namespace brimlock::gui
