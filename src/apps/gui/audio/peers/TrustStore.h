#pragma once

// The audio trusted list: the fingerprints (64 lower-case hexadecimal digits) of the computers
// whose control connections are trusted without asking, kept in the setting
// "internalConfig/audio/trustedPeers". It is apart from the core's trust files: trusting a
// computer for audio does not trust it for input sharing, nor the other way round. Read afresh
// at every check and compared as exact text.

#include <QString>
#include <QStringList>

namespace brimlock::audio {

class TrustStore
{
public:
  // The list as stored; an absent setting is an empty list.
  static QStringList fingerprints();
  static bool contains(const QString &fingerprint);
  // Appends the fingerprint when it is absent and saves the settings.
  static void add(const QString &fingerprint);
  // Removes every entry of the fingerprint and saves; true when there was one.
  static bool remove(const QString &fingerprint);

private:
  static void store(const QStringList &fingerprints);
};

} // namespace brimlock::audio
