#pragma once

// Another computer's control channel in the control channel's test bench: an AudioControlService
// made, run and destroyed on a thread of its own, which works inside the peer's namespace.

#include "ControlPeerFixture.h"

#include <QJsonObject>
#include <QList>
#include <QThread>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

namespace control_test {

// The other computer's channel: made, run and destroyed on its own thread, which works inside
// the peer's namespace. The test reaches it only through call() and post(). Hand-overs between
// the threads go through the standard library's promises and locks, which ThreadSanitizer sees.
class OtherComputer : public QThread
{
public:
  OtherComputer(NetworkNamespaces &namespaces, int side) : m_namespaces(namespaces), m_side(side)
  {
    std::future<void> started = m_started.get_future();
    start();
    started.wait();
  }
  ~OtherComputer() override
  {
    std::future<void> finished = m_finished.get_future();
    quit();
    finished.wait();
    wait();
  }
  OtherComputer(const OtherComputer &) = delete;
  OtherComputer &operator=(const OtherComputer &) = delete;

  // Runs the work on the channel's thread and waits for it.
  template <typename Work> auto call(Work work)
  {
    std::promise<decltype(work(std::declval<AudioControlService &>()))> result;
    QMetaObject::invokeMethod(
        m_service.get(), [&] { result.set_value(work(*m_service)); }, Qt::QueuedConnection);
    return result.get_future().get();
  }
  // Posts the work to the channel's thread without waiting.
  void post(const std::function<void(AudioControlService &)> &work)
  {
    QMetaObject::invokeMethod(
        m_service.get(), [this, work] { work(*m_service); }, Qt::QueuedConnection);
  }

  QList<QJsonObject> messages()
  {
    const std::lock_guard lock(m_mutex);
    return m_messages;
  }

protected:
  void run() override
  {
    m_namespaces.runIn(m_side, [this] {
      m_service = std::make_unique<AudioControlService>();
      QObject::connect(m_service.get(), &AudioControlService::message,
                       [this](const QString &, const QJsonObject &message) {
                         const std::lock_guard lock(m_mutex);
                         m_messages.append(message);
                       });
      m_started.set_value();
      exec();
      m_service.reset();
    });
    m_finished.set_value();
  }

private:
  NetworkNamespaces &m_namespaces;
  int m_side;
  std::promise<void> m_started;
  std::promise<void> m_finished;
  std::unique_ptr<AudioControlService> m_service;
  std::mutex m_mutex;
  QList<QJsonObject> m_messages;
};

} // namespace control_test
