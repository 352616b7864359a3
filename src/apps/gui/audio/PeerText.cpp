#include "gui/audio/PeerText.h"

namespace brimlock::audio {

namespace {

bool isDirectionControl(char16_t unit)
{
  return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E) ||
         (unit >= 0x2066 && unit <= 0x2069);
}

} // namespace

QString plainPeerText(const QString &text)
{
  QString plain;
  plain.reserve(text.size());
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control || isDirectionControl(c.unicode())) {
      continue;
    }
    plain.append(c);
  }
  return plain;
}

} // namespace brimlock::audio
