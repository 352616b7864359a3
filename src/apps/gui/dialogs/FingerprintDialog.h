#pragma once

#include "net/Fingerprint.h"

#include <QDialog>

class FingerprintPreview;
class QDialogButtonBox;
class QLabel;
class QLayout;

// What the fingerprint dialog shows.
enum class FingerprintDialogMode {
  Local,     // the local computer's fingerprint alone
  NewServer, // this computer is a client and the server's fingerprint is not trusted yet
  NewClient, // this computer is the server and a client's fingerprint is not trusted yet
};

// The modal dialog in which the user compares certificate fingerprints by eye: the local one
// alone, or the local one beside an untrusted peer's with the question whether to trust it.
// The question names the peer by its address where the caller knows it. Both start as pictures; one button
// switches them to hexadecimal columns and back. The dialog only asks: accepted through Yes (or OK in the
// local mode), rejected through No or by closing it; the caller records the trust. Main thread.
class FingerprintDialog : public QDialog
{
  Q_OBJECT

public:
  explicit FingerprintDialog(QWidget *parent = nullptr, const Fingerprint &localFingerprint = {},
                             FingerprintDialogMode mode = FingerprintDialogMode::Local,
                             const Fingerprint &peerFingerprint = {}, const QString &peerAddress = {});

private:
  void togglePreviewMode(bool showHash);
  void updateModeButton(bool showHash);
  QLayout *makeLocalLayout(const Fingerprint &fingerprint);
  QLayout *makeCompareLayout(const Fingerprint &localFingerprint, bool localIsServer,
                             const Fingerprint &peerFingerprint);

  // Owned by the dialog through the Qt parent tree.
  QLabel *m_header;
  QLabel *m_footer;
  FingerprintPreview *m_localPreview = nullptr;
  FingerprintPreview *m_peerPreview = nullptr; // none in the local mode
  QDialogButtonBox *m_buttonBox;
};
