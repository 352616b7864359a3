#pragma once

// The voice recipients of this computer's share, in the order they were chosen, and what became
// of each: a share with several recipients goes on while one of them refuses or is lost, and the
// person who chose them must see which one is not listening, and why. A share that ends by itself
// keeps the recipients that refused or were lost; any other stop forgets them all.

#include "gui/audio/session/SessionTypes.h"

#include <QString>
#include <QVariantList>

#include <vector>

namespace brimlock::audio {

class RecipientList
{
public:
  struct Recipient
  {
    QString peerId;
    QString sessionId;
    RecipientState state = RecipientState::Waiting;
    AudioError reason = AudioError::None;
  };

  void clear() { m_recipients.clear(); }
  void add(const QString &peerId, const QString &sessionId);
  // What became of the recipient of that session.
  void set(const QString &sessionId, RecipientState state, AudioError reason = AudioError::None);
  // The share ended, by itself with that reason or (None) because it was stopped.
  void shareEnded(AudioError reason);

  const std::vector<Recipient> &entries() const { return m_recipients; }
  // As the page reads them: "id", "state" and "reason" each.
  QVariantList toList() const;

private:
  std::vector<Recipient> m_recipients;
};

} // namespace brimlock::audio
