#pragma once

// The scripts through which tests act on a workspace page as a person would: read its text,
// press its buttons, fill its fields. Run in-process on a web view (tests/apps/gui/PageScript.h)
// or in a running program's page over its remote debugging port (support/RemotePage.h).

#include <QJsonDocument>
#include <QString>
#include <QVariant>

namespace page_scripts {

// The text as a script string literal: quotes, backslashes and line ends escaped.
inline QString scriptString(const QString &text)
{
  return QString::fromUtf8(
      QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

// The page's visible text.
inline QString text()
{
  return QStringLiteral("document.body === null ? '' : document.body.innerText");
}

// Whether the page's visible text holds the text.
inline QString shows(const QString &text)
{
  return QStringLiteral("document.body !== null && document.body.innerText.includes(%1)")
      .arg(scriptString(text));
}

// Clicks the enabled button whose text or accessible name is the label; false when there is none.
inline QString clickButton(const QString &label)
{
  return QStringLiteral("(() => { const label = %1;"
                        " const button = [...document.querySelectorAll('button')].find((b) =>"
                        "   !b.disabled && (b.textContent.trim() === label ||"
                        "   b.getAttribute('aria-label') === label));"
                        " if (!button) return false; button.click(); return true; })()")
      .arg(scriptString(label));
}

// Types the text into the field of that accessible name as a user would: the page's own input
// handlers see the change. False when there is no such field.
inline QString fillField(const QString &name, const QString &text)
{
  return QStringLiteral(
             "(() => { const field = [...document.querySelectorAll('input')]"
             "   .find((f) => f.getAttribute('aria-label') === %1);"
             " if (!field) return false;"
             " const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
             " set.call(field, %2); field.dispatchEvent(new Event('input', { bubbles: true }));"
             " return true; })()")
      .arg(scriptString(name), scriptString(text));
}

} // namespace page_scripts
