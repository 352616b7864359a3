#include "gui/audio/peers/TrustStore.h"

#include "settings/Settings.h"

#include <QVariant>

namespace brimlock::audio {

namespace {

const QString kTrustedPeersKey = QStringLiteral("internalConfig/audio/trustedPeers");

} // namespace

QStringList TrustStore::fingerprints()
{
  return Settings::value(kTrustedPeersKey).toStringList();
}

bool TrustStore::contains(const QString &fingerprint)
{
  return fingerprints().contains(fingerprint);
}

void TrustStore::add(const QString &fingerprint)
{
  QStringList trusted = fingerprints();
  if (!trusted.contains(fingerprint)) {
    trusted.append(fingerprint);
    store(trusted);
  }
}

bool TrustStore::remove(const QString &fingerprint)
{
  QStringList trusted = fingerprints();
  if (trusted.removeAll(fingerprint) == 0) {
    return false;
  }
  store(trusted);
  return true;
}

void TrustStore::store(const QStringList &fingerprints)
{
  Settings::setValue(kTrustedPeersKey, fingerprints.isEmpty() ? QVariant() : QVariant(fingerprints));
  // A plain save: the trusted list means nothing to the core, which must not be restarted.
  Settings::save(false);
}

} // namespace brimlock::audio
