#pragma once

#include "gui/base/IRecentHosts.h"

#include <QDialog>

#include <memory>

class SettingsDialogButtonBox;

namespace Ui {
class ClientConfigDialog;
}

// The widget form of the options that matter when this computer is a client: the dynamic
// reconnection interval, following the server's keyboard language, and inversion and scaling of
// the scroll wheel per axis. Save writes the six values; "Clear Server History" removes the list
// of recent servers at once, whatever the dialog's outcome, through the recent hosts it is given
// (which must outlive it). The owner restarts a running core after an accepted dialog. Main
// thread, modal.
class ClientConfigDialog : public QDialog
{
  Q_OBJECT

public:
  explicit ClientConfigDialog(brimlock::gui::IRecentHosts &recentHosts, QWidget *parent = nullptr);
  ~ClientConfigDialog() override;

protected:
  void changeEvent(QEvent *event) override;

private:
  void initConnections();
  void load();
  void save();
  void resetToDefault();
  void clearServerHistory();
  void updateControls() const;
  void setButtonBoxEnabledButtons() const;
  bool isModified() const;
  bool isDefault() const;

  brimlock::gui::IRecentHosts &m_recentHosts;
  std::unique_ptr<Ui::ClientConfigDialog> m_ui;
  SettingsDialogButtonBox *m_buttonBox; // owned through the Qt parent tree
};
