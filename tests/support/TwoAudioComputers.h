#pragma once

// Two simulated computers for the end-to-end audio test and benchmark: each one a
// tolvane-audio-host program (see AudioHostProcess.h) running inside a network namespace of its
// own, the two joined by a veth pair with the private addresses 10.79.0.1/24 (the source) and
// 10.79.0.2/24 (the recipient). Needs root and iproute2.
//
// The steps bring them from nothing to a shared microphone, each one as the users would do it
// on the page; each returns "" or what went wrong.

#include "support/AudioHostProcess.h"
#include "support/NetworkNamespaces.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class TwoAudioComputers
{
public:
  static inline const QString kSourceAddress = QStringLiteral("10.79.0.1");
  static inline const QString kRecipientAddress = QStringLiteral("10.79.0.2");
  // The source's simulated microphone.
  static inline const QString kMicrophone = QStringLiteral("BuiltInMicrophoneDevice");
  // Each computer's simulated speakers.
  static inline const QString kSpeakers = QStringLiteral("BuiltInSpeakerDevice");

  // Why two computers cannot run here ("" when they can): the namespaces need root, and
  // hostProgram (the path of tolvane-audio-host) is empty in a build without the tests.
  static QString unavailable(const QString &hostProgram);

  // hostProgram: the path of tolvane-audio-host.
  explicit TwoAudioComputers(QString hostProgram);
  // The programs quit before the namespaces go.
  ~TwoAudioComputers();
  TwoAudioComputers(const TwoAudioComputers &) = delete;
  TwoAudioComputers &operator=(const TwoAudioComputers &) = delete;

  // Makes the namespaces and their link and starts one program in each.
  QString start();
  // Both computers receive; the source finds the recipient among its discovery hints, connects
  // to the hint's address, both users accept the pairing, and each lists the other as a
  // connected peer.
  QString pair();
  // The source shares its microphone with the recipient in headphones mode and the recipient's
  // user accepts; the source reaches "sharing" and the recipient "receiving".
  QString share();
  // Where the echo of a speakerphone share comes from: this computer's own speakers, or the
  // recipient's, whose playback it sends back as the echo reference.
  enum class EchoReference { SourceSpeakers, RecipientSpeakers };
  // The same in speakerphone mode, with the built-in speakers of the computer named as the echo
  // reference; with the recipient's, the recipient's user allows that too, and its reference
  // reaches "sharing" as well.
  QString shareSpeakerphone(EchoReference reference);
  // The source asks to share in headphones mode and the recipient's user says no; the source
  // comes back to "idle".
  QString refusedShare();
  // "audioStop" on the source; both computers come back to "idle".
  QString stopSharing();
  // Both programs quit; "" when both ended with exit code 0.
  QString quit();

  AudioHostProcess &source() { return m_source; }
  AudioHostProcess &recipient() { return m_recipient; }
  // The hint the source found for the recipient (after pair()).
  QJsonObject recipientHint() const { return m_hint; }
  // Both programs' diagnostics.
  QString diagnostics() const;

private:
  // The source configures a share of its microphone with the recipient and starts it.
  QString askToShare(const QJsonObject &choices);
  QString shareWith(const QJsonObject &choices, const QString &kind, const QJsonObject &answer);

  QString m_program;
  NetworkNamespaces m_namespaces;
  AudioHostProcess m_source;
  AudioHostProcess m_recipient;
  QJsonObject m_hint;
};
