#include "gui/base/LogRepeats.h"

namespace brimlock::gui {

LogRepeats::Outcome LogRepeats::add(const QString &line)
{
  const QString text = withoutTimeStamp(line);
  for (std::size_t i = m_recent.size(); i-- > 0;) {
    if (m_recent[i].text == text) {
      Entry entry = m_recent[i];
      ++entry.count;
      m_recent.erase(m_recent.begin() + static_cast<std::ptrdiff_t>(i));
      m_recent.push_back(entry);
      return {true, static_cast<int>(m_recent.size() - 1 - i), withCount(line, entry.count)};
    }
  }
  m_recent.push_back({text, 1});
  if (m_recent.size() > kWindow) {
    m_recent.pop_front();
  }
  return {false, 0, line};
}

QString LogRepeats::withCount(const QString &line, int count)
{
  return QStringLiteral("%1 (\u00d7%2)").arg(line).arg(count);
}

QString LogRepeats::withoutTimeStamp(const QString &line)
{
  if (!line.startsWith(QLatin1Char('['))) {
    return line;
  }
  const qsizetype end = line.indexOf(QLatin1String("] "));
  return end < 0 ? line : line.mid(end + 2);
}

} // namespace brimlock::gui
