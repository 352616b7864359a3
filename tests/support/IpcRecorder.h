#pragma once

#include "net/IpcSend.h"

#include <QList>
#include <QPair>
#include <QString>

#include <mutex>

// Stands in for the core's IPC server: keeps every message sent to the GUI while it exists.
class IpcRecorder
{
public:
  IpcRecorder()
  {
    brimlock::setIpcSendHandler([this](const QString &key, const QString &value) {
      std::lock_guard lock(m_mutex);
      m_messages.append({key, value});
    });
  }
  ~IpcRecorder() { brimlock::setIpcSendHandler({}); }
  IpcRecorder(const IpcRecorder &) = delete;
  IpcRecorder &operator=(const IpcRecorder &) = delete;

  // The values sent under the key, in order.
  QList<QString> values(const QString &key) const
  {
    std::lock_guard lock(m_mutex);
    QList<QString> result;
    for (const auto &message : m_messages) {
      if (message.first == key) {
        result.append(message.second);
      }
    }
    return result;
  }

  void clear()
  {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
  }

private:
  mutable std::mutex m_mutex;
  QList<QPair<QString, QString>> m_messages;
};
