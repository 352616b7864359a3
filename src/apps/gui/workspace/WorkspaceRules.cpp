#include "gui/workspace/WorkspaceRules.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

namespace brimlock::gui {

namespace {

constexpr qsizetype kMaxAddressLength = 1024;
constexpr qsizetype kMaxHostNameLength = 253;

bool isPort(const QString &text)
{
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
  return digits.match(text).hasMatch() && text.toInt() >= 1 && text.toInt() <= 65535;
}

bool isHostName(QString name)
{
  if (name.endsWith(QLatin1Char('.'))) {
    name.chop(1);
  }
  if (name.isEmpty() || name.size() > kMaxHostNameLength) {
    return false;
  }
  static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
  static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
  bool numeric = true;
  for (const QString &part : name.split(QLatin1Char('.'))) {
    if (!label.match(part).hasMatch()) {
      return false;
    }
    numeric = numeric && number.match(part).hasMatch();
  }
  // Numbers alone can only be an IPv4 address.
  return !numeric || QHostAddress(name).protocol() == QAbstractSocket::IPv4Protocol;
}

bool isIpv6(const QString &text)
{
  return QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
}

bool isServerAddress(const QString &piece)
{
  if (piece.startsWith(QLatin1Char('['))) {
    // The core takes a bracketed address only with its port.
    const qsizetype close = piece.indexOf(QStringLiteral("]:"));
    return close > 1 && isIpv6(piece.mid(1, close - 1)) && isPort(piece.mid(close + 2));
  }
  const qsizetype colons = piece.count(QLatin1Char(':'));
  if (colons > 1) {
    return isIpv6(piece);
  }
  if (colons == 1) {
    const qsizetype colon = piece.indexOf(QLatin1Char(':'));
    return isHostName(piece.left(colon)) && isPort(piece.mid(colon + 1));
  }
  return isHostName(piece);
}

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

bool isValidServerAddressList(const QString &text)
{
  if (!isValidAddressText(text)) {
    return false;
  }
  int count = 0;
  for (const QString &piece : text.split(QLatin1Char(','))) {
    const QString address = piece.trimmed();
    if (address.isEmpty()) {
      continue;
    }
    if (!isServerAddress(address)) {
      return false;
    }
    ++count;
  }
  return count > 0;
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
