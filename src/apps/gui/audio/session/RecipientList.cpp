#include "gui/audio/session/RecipientList.h"

#include "gui/audio/session/SessionText.h"

#include <QVariantMap>

namespace brimlock::audio {

void RecipientList::add(const QString &peerId, const QString &sessionId)
{
  m_recipients.push_back({peerId, sessionId, RecipientState::Waiting, AudioError::None});
}

void RecipientList::set(const QString &sessionId, RecipientState state, AudioError reason)
{
  for (Recipient &recipient : m_recipients) {
    if (recipient.sessionId == sessionId) {
      recipient.state = state;
      recipient.reason = reason;
    }
  }
}

void RecipientList::shareEnded(AudioError reason)
{
  std::erase_if(m_recipients, [reason](const Recipient &recipient) {
    const bool failed = recipient.state == RecipientState::Refused || recipient.state == RecipientState::Lost;
    return reason == AudioError::None || !failed;
  });
}

QVariantList RecipientList::toList() const
{
  QVariantList list;
  for (const Recipient &recipient : m_recipients)
    list.append(QVariantMap{{QStringLiteral("id"), recipient.peerId},
                            {QStringLiteral("state"), toText(recipient.state)},
                            {QStringLiteral("reason"), toText(recipient.reason)}});
  return list;
}

} // namespace brimlock::audio
