#pragma once

// The texts of the audio words, each in one table: the page's state values, the session
// messages' error field, and the error codes of the audio back end and the reference capture. Writing gives
// the same text as the page has always read; reading takes exactly those texts and refuses any other.

#include "gui/audio/session/SessionTypes.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace brimlock::audio {

QString toText(AudioRole role);
QString toText(AudioStatus status);
// AudioError::None is the empty text.
QString toText(AudioError error);
QString toText(AudioMode mode);
QString toText(RecipientState state);
QString toText(ConsentKind kind);

std::optional<AudioRole> roleFromText(QStringView text);
std::optional<AudioStatus> statusFromText(QStringView text);
// The empty text reads as AudioError::None.
std::optional<AudioError> errorFromText(QStringView text);
std::optional<AudioMode> modeFromText(QStringView text);
std::optional<RecipientState> recipientStateFromText(QStringView text);
std::optional<ConsentKind> consentKindFromText(QStringView text);

// An error code from a report in text whose codes this program may not all know (the audio
// back end's, a peer's): a code it does not know reads as InputStartFailed, the code whose
// sentence the page also shows for any code it does not know.
AudioError reportedError(QStringView text);

} // namespace brimlock::audio
