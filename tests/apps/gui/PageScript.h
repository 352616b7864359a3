#pragma once

#include "GuiTestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

// What the web view tests do to a page through its script, as a person would: read its text,
// press its buttons, fill its fields; and the drawing of a widget for people to look at.

// The text as a script string literal: quotes, backslashes and line ends escaped.
inline QString scriptString(const QString &text)
{
  return QString::fromUtf8(
      QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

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
  return evaluate(page, QStringLiteral("document.body === null ? '' : document.body.innerText")).toString();
}

// Whether the page's visible text holds the text, waited for.
inline bool pageShows(QWebEnginePage *page, const QString &text, int timeoutMs = 30000)
{
  const QString script = QStringLiteral("document.body !== null && document.body.innerText.includes(%1)")
                             .arg(scriptString(text));
  return waitFor([&] { return evaluate(page, script, timeoutMs).toBool(); }, timeoutMs);
}

// Clicks the enabled button whose text or accessible name is the label, once one shows;
// false when none did.
inline bool clickButton(QWebEnginePage *page, const QString &label, int timeoutMs = 30000)
{
  const QString script = QStringLiteral("(() => { const label = %1;"
                                        " const button = [...document.querySelectorAll('button')].find((b) =>"
                                        "   !b.disabled && (b.textContent.trim() === label ||"
                                        "   b.getAttribute('aria-label') === label));"
                                        " if (!button) return false; button.click(); return true; })()")
                             .arg(scriptString(label));
  return waitFor([&] { return evaluate(page, script, timeoutMs).toBool(); }, timeoutMs);
}

// Types the text into the field of that accessible name as a user would: the page's own input
// handlers see the change.
inline bool fillField(QWebEnginePage *page, const QString &name, const QString &text)
{
  const QString script =
      QStringLiteral("(() => { const field = [...document.querySelectorAll('input')]"
                     "   .find((f) => f.getAttribute('aria-label') === %1);"
                     " if (!field) return false;"
                     " const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
                     " set.call(field, %2); field.dispatchEvent(new Event('input', { bubbles: true }));"
                     " return true; })()")
          .arg(scriptString(name), scriptString(text));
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
