#pragma once

#include "support/TemporarySettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtMessageHandler>

#include <gtest/gtest.h>

// Gives each test its own home, XDG configuration and state folders and
// portable-marker location inside a temporary folder, and a fresh settings
// object, so that no test sees another's state or the real user's files.
class SettingsFixture : public ::testing::Test
{
protected:
  void SetUp() override;
  void TearDown() override;

  QString path(const QString &relative) const;
  // Where the settings object looks by default (XDG_CONFIG_HOME is set).
  QString defaultSettingsFile() const;
  QString defaultStateFile() const;
  QString portableMarker() const;

  // Starts afresh as a new process would: a new settings object that reads
  // every file from disk.
  void restart();

  static void writeFile(const QString &path, const QByteArray &text);
  static QByteArray readFile(const QString &path);

private:
  TemporarySettings m_settings;
};

// Collects the Qt messages logged while it exists.
class MessageLog
{
public:
  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog &) = delete;
  MessageLog &operator=(const MessageLog &) = delete;

  QStringList lines() const;
  bool contains(const QString &line) const;

private:
  static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
  QtMessageHandler m_previous;
};
