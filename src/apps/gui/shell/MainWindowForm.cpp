#include "gui/shell/MainWindowForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

template <class W> W *named(W *widget, const char *name)
{
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

} // namespace

void MainWindowForm::setupUi(QMainWindow *window)
{
  window->setObjectName(QStringLiteral("MainWindow"));
  window->resize(971, 197);

  topLevelWidget = named(new QWidget(window), "topLevelWidget");
  auto *layout = new QVBoxLayout(topLevelWidget);

  auto *nameRow = new QHBoxLayout;
  labelComputerName = named(new QLabel(topLevelWidget), "labelComputerName");
  lblComputerName = named(new QLabel(topLevelWidget), "lblComputerName");
  lblComputerName->setTextFormat(Qt::PlainText);
  lineEditName = named(new QLineEdit(topLevelWidget), "lineEditName");
  lineEditName->hide();
  btnEditName = named(new QPushButton(topLevelWidget), "btnEditName");
  lblIpAddresses = named(new QLabel(topLevelWidget), "lblIpAddresses");
  lblIpAddresses->setTextFormat(Qt::RichText);
  nameRow->addWidget(labelComputerName);
  nameRow->addWidget(lblComputerName);
  nameRow->addWidget(lineEditName);
  nameRow->addWidget(btnEditName);
  nameRow->addStretch(1);
  nameRow->addWidget(lblIpAddresses);
  layout->addLayout(nameRow);

  groupBox = named(new QGroupBox(topLevelWidget), "groupBox");
  auto *groupLayout = new QHBoxLayout(groupBox);
  widgetModeSelection = named(new QWidget(groupBox), "widgetModeSelection");
  auto *modeLayout = new QVBoxLayout(widgetModeSelection);
  rbModeServer = named(new QRadioButton(widgetModeSelection), "rbModeServer");
  rbModeClient = named(new QRadioButton(widgetModeSelection), "rbModeClient");
  modeLayout->addWidget(rbModeServer);
  modeLayout->addWidget(rbModeClient);
  groupLayout->addWidget(widgetModeSelection);

  widgetModeOptions = named(new QWidget(groupBox), "widgetModeOptions");
  auto *optionsLayout = new QVBoxLayout(widgetModeOptions);
  serverOptions = named(new QWidget(widgetModeOptions), "serverOptions");
  auto *serverLayout = new QHBoxLayout(serverOptions);
  btnConfigureServer = named(new QPushButton(serverOptions), "btnConfigureServer");
  btnSaveServerConfig = named(new QPushButton(serverOptions), "btnSaveServerConfig");
  serverLayout->addWidget(btnConfigureServer);
  serverLayout->addWidget(btnSaveServerConfig);
  serverLayout->addStretch(1);
  clientOptions = named(new QWidget(widgetModeOptions), "clientOptions");
  auto *clientLayout = new QHBoxLayout(clientOptions);
  m_pLabelServerName = named(new QLabel(clientOptions), "m_pLabelServerName");
  cbHostname = named(new QComboBox(clientOptions), "cbHostname");
  cbHostname->setEditable(true);
  cbHostname->setInsertPolicy(QComboBox::NoInsert);
  cbHostname->setMinimumWidth(240);
  btnConfigureClient = named(new QPushButton(clientOptions), "btnConfigureClient");
  clientLayout->addWidget(m_pLabelServerName);
  clientLayout->addWidget(cbHostname);
  clientLayout->addWidget(btnConfigureClient);
  clientLayout->addStretch(1);
  lblNoMode = named(new QLabel(widgetModeOptions), "lblNoMode");
  optionsLayout->addWidget(serverOptions);
  optionsLayout->addWidget(clientOptions);
  optionsLayout->addWidget(lblNoMode);
  groupLayout->addWidget(widgetModeOptions, 1);
  layout->addWidget(groupBox);

  horizontalWidget = named(new QWidget(topLevelWidget), "horizontalWidget");
  auto *buttons = new QHBoxLayout(horizontalWidget);
  btnToggleCore = named(new QPushButton(horizontalWidget), "btnToggleCore");
  btnRestartCore = named(new QPushButton(horizontalWidget), "btnRestartCore");
  buttons->addStretch(1);
  buttons->addWidget(btnRestartCore);
  buttons->addWidget(btnToggleCore);
  layout->addWidget(horizontalWidget);
  layout->addStretch(1);

  window->setCentralWidget(topLevelWidget);
  retranslateUi();
}

// The texts are the main window's own, in its translation context.
void MainWindowForm::retranslateUi()
{
  labelComputerName->setText(QCoreApplication::translate("MainWindow", "Computer name:"));
  btnEditName->setText(QCoreApplication::translate("MainWindow", "Edit"));
  groupBox->setTitle(QCoreApplication::translate("MainWindow", "Mode"));
  rbModeServer->setText(
      QCoreApplication::translate("MainWindow", "&Server (share this computer's mouse and keyboard)"));
  rbModeClient->setText(
      QCoreApplication::translate("MainWindow", "&Client (use another computer's mouse and keyboard)"));
  btnConfigureServer->setText(QCoreApplication::translate("MainWindow", "Configure"));
  btnSaveServerConfig->setText(QCoreApplication::translate("MainWindow", "Export"));
  m_pLabelServerName->setText(QCoreApplication::translate("MainWindow", "Server IP:"));
  btnConfigureClient->setText(QCoreApplication::translate("MainWindow", "Preferences"));
  lblNoMode->setText(QCoreApplication::translate(
      "MainWindow", "Choose whether this computer shares its keyboard and mouse or uses another's."));
  btnRestartCore->setText(QCoreApplication::translate("MainWindow", "Restart"));
}
