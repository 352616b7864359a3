#pragma once

#include "net/Fingerprint.h"

#include <QCoreApplication>
#include <QString>

class QWidget;

namespace brimlock::gui {

// This computer's TLS certificate, as the window keeps it: its SHA-256 fingerprint, checked when
// the window starts and again whenever a security setting changes. A key size below 2048 bits is
// raised to 2048 after a word to the user; a certificate that fails the check is replaced, after
// a copy of it was kept beside it (readable by its owner only), so that the key peers trust is
// never lost to a file that merely failed the check. Nothing is checked while TLS is off, and the
// fingerprint then stays empty. GUI main thread only.
class LocalCertificate
{
  // Texts of the window's own boxes: they keep the window's translation context.
  Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
  // The boxes open on the given window.
  explicit LocalCertificate(QWidget &window);

  // The check at the window's start.
  void check();
  // After a change of the setting of this key: a change of the certificate, the key size, TLS
  // or the peer check makes a new certificate when the present one fails the check.
  void settingChanged(const QString &key);
  // Makes a new certificate in place of the present one and loads its fingerprint; false when
  // none could be made, or when the present file could not be kept and so is left as it is.
  bool regenerate();

  const Fingerprint &fingerprint() const { return m_fingerprint; }
  // The fingerprint of a certificate made elsewhere (the page's regeneration).
  void setFingerprint(const Fingerprint &fingerprint) { m_fingerprint = fingerprint; }

private:
  void load();

  QWidget &m_window;
  Fingerprint m_fingerprint;
};

} // namespace brimlock::gui
