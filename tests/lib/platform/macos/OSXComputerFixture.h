#pragma once

// A macOS back end on the simulated Mac with a real event queue that the test pumps, and a
// record of the events the back end posted to its own target.

#include "computer/ButtonInfo.h"
#include "computer/HotKeyInfo.h"
#include "computer/KeyInfo.h"
#include "computer/MotionInfo.h"
#include "computer/WheelInfo.h"
#include "platform/macos/OSXComputer.h"
#include "runtime/Arch.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/ExitEventData.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "standin/SimulatorReset.h"
#include "support/ArchTestEnvironment.h"
#include "support/TemporarySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

struct PostedRecord
{
  brimlock::EventTypes type = brimlock::EventTypes::Unknown;
  std::int64_t a = 0; // button, x, key, hot-key id, exit code
  std::int64_t b = 0; // mask, y
};

class OSXComputerFixture : public ::testing::Test
{
protected:
  using Types = brimlock::EventTypes;

  void SetUp() override
  {
    // The process's log, as the core program's main makes it (other tests of this program make
    // and destroy their own).
    if (Log::getInstance() == nullptr) {
      m_log = std::make_unique<Log>(true);
    }
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_platform_macos_tests");
    // One turn of the loop makes the queue ready, as the core's main loop does at start.
    m_events.addEvent(Event(Types::Quit));
    m_events.loop();
  }

  void TearDown() override
  {
    m_computer.reset();
    m_settings.tearDown();
  }

  QString path(const QString &relative) const { return m_settings.path(relative); }

  brimlock::standin::SimulatedComputer &mac() { return brimlock::standin::SimulatedComputer::instance(); }

  OSXComputer &make(bool primary)
  {
    m_computer = std::make_unique<OSXComputer>(&m_events, primary, false, std::vector<std::string>{"en"});
    record(m_computer->getEventTarget());
    return *m_computer;
  }

  // Records every event of the recorded types posted to the target, and Quit.
  void record(void *target)
  {
    for (Types type :
         {Types::KeyStateKeyDown, Types::KeyStateKeyUp, Types::KeyStateKeyRepeat, Types::PrimaryButtonDown,
          Types::PrimaryButtonUp, Types::PrimaryMotionOnPrimary, Types::PrimaryMotionOnSecondary,
          Types::PrimaryWheel, Types::PrimaryHotKeyDown, Types::PrimaryHotKeyUp, Types::ComputerShapeChanged,
          Types::ComputerSuspend, Types::ComputerResume, Types::ClipboardGrabbed}) {
      m_events.addHandler(type, target, [this](const Event &event) { m_posted.push_back(decode(event)); });
    }
    m_events.addHandler(Types::Quit, nullptr,
                        [this](const Event &event) { m_posted.push_back(decode(event)); });
  }

  static PostedRecord decode(const Event &event)
  {
    PostedRecord out;
    out.type = event.getType();
    switch (out.type) {
    case Types::KeyStateKeyDown:
    case Types::KeyStateKeyUp:
    case Types::KeyStateKeyRepeat: {
      const auto *info = static_cast<const KeyInfo *>(event.getData());
      out.a = info->m_key;
      out.b = info->m_mask;
      break;
    }
    case Types::PrimaryButtonDown:
    case Types::PrimaryButtonUp: {
      const auto *info = static_cast<const ButtonInfo *>(event.getData());
      out.a = info->m_button;
      out.b = info->m_mask;
      break;
    }
    case Types::PrimaryMotionOnPrimary:
    case Types::PrimaryMotionOnSecondary: {
      const auto *info = static_cast<const MotionInfo *>(event.getData());
      out.a = info->m_x;
      out.b = info->m_y;
      break;
    }
    case Types::PrimaryWheel: {
      const auto *info = static_cast<const WheelInfo *>(event.getData());
      out.a = info->m_xDelta;
      out.b = info->m_yDelta;
      break;
    }
    case Types::PrimaryHotKeyDown:
    case Types::PrimaryHotKeyUp:
      out.a = static_cast<const HotKeyInfo *>(event.getData())->m_id;
      break;
    case Types::ClipboardGrabbed:
      out.a = static_cast<const std::uint8_t *>(event.getData())[0];
      break;
    case Types::Quit:
      if (const auto *exit = dynamic_cast<const ExitEventData *>(event.getDataObject())) {
        out.a = exit->getExitCode();
      }
      break;
    default:
      break;
    }
    return out;
  }

  // Dispatches posted events until the condition holds or about 5 s have passed.
  bool pumpUntil(const std::function<bool()> &done)
  {
    const double deadline = Arch::time() + 5.0;
    while (!done()) {
      if (Arch::time() > deadline) {
        return false;
      }
      pumpOnce(0.05);
    }
    return true;
  }

  // Dispatches what is queued now (waiting at most the time for the first one).
  void pumpOnce(double wait = 0.0)
  {
    Event event;
    while (m_events.getEvent(event, wait)) {
      m_events.dispatchEvent(event);
      Event::deleteData(event);
      wait = 0.0;
    }
  }

  std::vector<PostedRecord> takePosted()
  {
    pumpOnce();
    std::vector<PostedRecord> out;
    out.swap(m_posted);
    return out;
  }

  std::unique_ptr<Log> m_log;
  TemporarySettings m_settings;
  EventQueue m_events;
  std::vector<PostedRecord> m_posted;
  std::unique_ptr<OSXComputer> m_computer;
};
