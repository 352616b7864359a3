#include "gui/base/PeerText.h"

namespace brimlock::gui {

namespace {

bool isDirectionControl(char16_t unit)
{
  return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E) ||
         (unit >= 0x2066 && unit <= 0x2069);
}

QString withoutControls(const QString &text, bool keepLayout)
{
  QString plain;
  plain.reserve(text.size());
  for (const QChar c : text) {
    const bool layout = c == QLatin1Char('\t') || c == QLatin1Char('\n');
    if ((c.category() == QChar::Other_Control && !(keepLayout && layout)) ||
        isDirectionControl(c.unicode())) {
      continue;
    }
    plain.append(c);
  }
  return plain;
}

} // namespace

QString plainPeerText(const QString &text)
{
  return withoutControls(text, false);
}

QString plainLogText(const QString &text)
{
  return withoutControls(text, true);
}

} // namespace brimlock::gui
