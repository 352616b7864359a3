#pragma once

#include "GuiTestSupport.h"
#include "support/PageScripts.h"

#include <QDir>
#include <QJsonDocument>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

// What the web view tests do to a page through its script, as a person would: read its text,
// press its buttons, fill its fields; and the drawing of a widget for people to look at.

using page_scripts::scriptString;

// The result of a script in the page, waited for (invalid when none came within the time).
inline QVariant evaluate(QWebEnginePage *page, const QString &script, int timeoutMs = 30000)
{
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant &value) {
    result = value;
    done = true;
  });
  waitFor([&] { return done; }, timeoutMs);
  return result;
}

// The page's visible text now.
inline QString pageText(QWebEnginePage *page)
{
  return evaluate(page, page_scripts::text()).toString();
}

// Whether the page's visible text holds the text, waited for.
inline bool pageShows(QWebEnginePage *page, const QString &text, int timeoutMs = 30000)
{
  const QString script = page_scripts::shows(text);
  return waitFor([&] { return evaluate(page, script, timeoutMs).toBool(); }, timeoutMs);
}

// Clicks the enabled button whose text or accessible name is the label, once one shows;
// false when none did.
inline bool clickButton(QWebEnginePage *page, const QString &label, int timeoutMs = 30000)
{
  const QString script = page_scripts::clickButton(label);
  return waitFor([&] { return evaluate(page, script, timeoutMs).toBool(); }, timeoutMs);
}

// Types the text into the field of that accessible name as a user would: the page's own input
// handlers see the change.
inline bool fillField(QWebEnginePage *page, const QString &name, const QString &text)
{
  const QString script = page_scripts::fillField(name, text);
  return waitFor([&] { return evaluate(page, script).toBool(); });
}

// Draws the widget into screenshots/<name>.png in the build folder, once the page it shows has
// had a moment to paint what it last showed; false when it could not.
inline bool saveScreenshot(QWidget &widget, const QString &name)
{
  pumpFor(300);
  const QString folder = QStringLiteral(TOLVANE_BUILD_DIR "/screenshots");
  return QDir().mkpath(folder) && widget.grab().save(folder + QStringLiteral("/%1.png").arg(name));
}
