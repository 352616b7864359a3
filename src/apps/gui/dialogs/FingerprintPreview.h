#pragma once

#include "net/Fingerprint.h"

#include <QFrame>

class QLabel;

// Shows one certificate fingerprint for a person to compare by eye: as a random-art picture or
// as hexadecimal columns, under an optional title. Only SHA-256 fingerprints are drawn; any other
// kind shows "Invalid hash format". The size is fixed at construction, for the picture, and
// stays when the form is switched. Main thread.
class FingerprintPreview : public QFrame
{
  Q_OBJECT

public:
  FingerprintPreview(QWidget *parent, const Fingerprint &fingerprint, const QString &title = QString(),
                     bool showHash = false);

  // Shows the hexadecimal columns when showHash is true, the picture otherwise.
  void toggleMode(bool showHash);

private:
  void sha256Layout(const Fingerprint &fingerprint, const QString &title, bool showHash);
  void emptyLayout();

  // Both exist for a SHA-256 fingerprint, neither otherwise; owned by the widget.
  QLabel *m_hashLabel = nullptr;
  QLabel *m_artLabel = nullptr;
};
