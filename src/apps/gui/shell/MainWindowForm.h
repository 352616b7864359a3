#pragma once

#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QRadioButton;
class QWidget;

// The main window's classic widget form. Three of its widgets mirror the connection settings and
// write to them: the mode radio buttons "rbModeServer" and "rbModeClient" and the editable host
// box "cbHostname" (the recent hosts as items; its typed text is never inserted as an item). The
// rest shows the computer name, the local address, the mode's options and the start controls. Every widget is a child of
// "topLevelWidget", which setupUi makes the window's central widget.
class MainWindowForm
{
public:
  void setupUi(QMainWindow *window);
  void retranslateUi();

  QWidget *topLevelWidget = nullptr;
  QLabel *labelComputerName = nullptr;
  QLabel *lblComputerName = nullptr;
  QLineEdit *lineEditName = nullptr;
  QPushButton *btnEditName = nullptr;
  QLabel *lblIpAddresses = nullptr;
  QGroupBox *groupBox = nullptr;
  QWidget *widgetModeSelection = nullptr;
  QRadioButton *rbModeServer = nullptr;
  QRadioButton *rbModeClient = nullptr;
  QWidget *widgetModeOptions = nullptr;
  QWidget *serverOptions = nullptr;
  QPushButton *btnConfigureServer = nullptr;
  QPushButton *btnSaveServerConfig = nullptr;
  QLabel *lblNoMode = nullptr;
  QWidget *clientOptions = nullptr;
  QPushButton *btnConfigureClient = nullptr;
  QLabel *m_pLabelServerName = nullptr;
  QComboBox *cbHostname = nullptr;
  QWidget *horizontalWidget = nullptr;
  QPushButton *btnToggleCore = nullptr;
  QPushButton *btnRestartCore = nullptr;
};
