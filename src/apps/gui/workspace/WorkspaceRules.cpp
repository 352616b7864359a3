#include "gui/workspace/WorkspaceRules.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace brimlock::gui {

namespace {

constexpr qsizetype kMaxAddressLength = 1024;

} // namespace

bool sharingRuns(core::ProcessState state)
{
  return state != core::ProcessState::Stopped;
}

bool isValidAddressText(const QString &text)
{
  return text.size() <= kMaxAddressLength && !text.contains(QLatin1Char('\n')) &&
         !text.contains(QLatin1Char('\r'));
}

bool isValidCommandText(const QString &text)
{
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      return false;
    }
  }
  return true;
}

bool isValidOwnFilePath(const QString &path)
{
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
    return false;
  }
  const QFileInfo info(path);
  if (info.isSymLink()) {
    // The link must lead to a regular file; a dangling one would create its target.
    return info.exists() && info.isFile();
  }
  return !info.exists() || info.isFile();
}

bool readWholeNumber(const QVariant &value, int &number)
{
  switch (value.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Double:
  case QMetaType::Float:
    break;
  default:
    return false;
  }
  const double real = value.toDouble();
  if (!std::isfinite(real) || std::trunc(real) != real || real < std::numeric_limits<int>::min() ||
      real > std::numeric_limits<int>::max()) {
    return false;
  }
  number = static_cast<int>(real);
  return true;
}

} // namespace brimlock::gui
