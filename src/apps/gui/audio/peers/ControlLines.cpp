#include "gui/audio/peers/ControlLines.h"

#include "gui/base/PeerText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>

namespace brimlock::audio::controlline {

void LineBuffer::append(const QByteArray &bytes)
{
  m_bytes.append(bytes);
}

std::optional<QByteArray> LineBuffer::takeLine()
{
  const qsizetype end = m_bytes.indexOf('\n', std::max(m_start, m_searched));
  if (end < 0) {
    // Only the unfinished line is kept: a burst of many lines costs one move of its rest.
    m_bytes.remove(0, m_start);
    m_start = 0;
    m_searched = m_bytes.size();
    return std::nullopt;
  }
  QByteArray line = m_bytes.mid(m_start, end - m_start);
  m_start = end + 1;
  return line;
}

std::optional<QJsonObject> readObject(const QByteArray &line)
{
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return std::nullopt;
  }
  return document.object();
}

std::optional<QString> readHello(const QJsonObject &object)
{
  const QString name = object.value(QStringLiteral("name")).toString();
  if (object.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("hello")) ||
      object.value(QStringLiteral("version")).toInt(0) != kProtocolVersion || name.size() > kMaxNameLength) {
    return std::nullopt;
  }
  return gui::plainPeerText(name);
}

QJsonObject hello(const QString &name)
{
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")},
                     {QStringLiteral("version"), kProtocolVersion},
                     {QStringLiteral("name"), name}};
}

QByteArray lineOf(const QJsonObject &object)
{
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace brimlock::audio::controlline
