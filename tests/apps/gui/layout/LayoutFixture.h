#pragma once

#include "gui/layout/ServerConfig.h"
#include "settings/QSettingsProxy.h"
#include "settings/Settings.h"
#include "support/QtPrinters.h"
#include "support/TemporarySettings.h"

#include <QGuiApplication>
#include <QTextStream>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

// Each test gets its own settings file and a GUI application object (the
// cells carry pictures).
class LayoutFixture : public ::testing::Test
{
protected:
  // Before the members of a derived fixture, which may be widgets.
  LayoutFixture()
  {
    if (QCoreApplication::instance() == nullptr) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
      }
      static int argc = 1;
      static char name[] = "tolvane_gui_layout_tests";
      static char *argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);
    }
  }

  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_gui_layout_tests");
  }

  void TearDown() override { m_settings.tearDown(); }

  QString path(const QString &relative) const { return m_settings.path(relative); }

private:
  TemporarySettings m_settings;
};

// A layout of the given size with the named computers at the given cells.
inline ServerConfig layout(int columns, int rows, const std::vector<std::pair<int, const char *>> &cells)
{
  Settings::setValue(Settings::Server::GridWidth, columns);
  Settings::setValue(Settings::Server::GridHeight, rows);
  ServerConfig config(columns, rows);
  for (const auto &[index, name] : cells) {
    config.computers()[index].setName(QString::fromLatin1(name));
  }
  return config;
}

// The cells of a 5 by 3 grid with the named computers; the first of them
// is the server when asked.
inline ComputerList gridCells(const std::vector<std::pair<int, const char *>> &cells,
                              bool firstIsServer = false)
{
  ComputerList list(5);
  list.fill(Computer(), 15);
  for (const auto &[index, name] : cells) {
    list[index] = Computer(QString::fromLatin1(name));
  }
  if (firstIsServer && !cells.empty()) {
    list[cells.front().first].markAsServer();
  }
  return list;
}

// A sequence recorded from key events: modifier entries given as Qt's
// modifier bits, the last entry a key code or mouse button.
inline KeySequence keys(std::initializer_list<int> entries)
{
  const int modifierBits = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  KeySequence sequence;
  int held = 0;
  for (const int entry : entries) {
    if (entry != 0 && (entry & ~modifierBits) == 0) {
      held |= entry;
      sequence.appendKey(entry & Qt::ShiftModifier     ? Qt::Key_Shift
                         : entry & Qt::ControlModifier ? Qt::Key_Control
                         : entry & Qt::AltModifier     ? Qt::Key_Alt
                                                       : Qt::Key_Meta,
                         held);
    } else if (entry < 32) {
      sequence.appendMouseButton(entry);
    } else {
      sequence.appendKey(entry, held);
    }
  }
  return sequence;
}

// The sequence as loading it from the settings gives it: without the
// modifiers a recording keeps, so it compares equal to a recalled one.
inline KeySequence storedKeys(std::initializer_list<int> entries)
{
  QSettingsProxy &proxy = Settings::proxy();
  proxy.beginGroup(QStringLiteral("scratch"));
  keys(entries).saveSettings(proxy);
  KeySequence loaded;
  loaded.loadSettings(proxy);
  proxy.remove(QString());
  proxy.endGroup();
  return loaded;
}

// What the text writer writes for a layout or a hotkey.
template <typename Value> QString written(const Value &value)
{
  QString text;
  QTextStream stream(&text);
  stream << value;
  stream.flush();
  return text;
}

// Counts the emissions of a signal while it lives.
class SignalCount
{
public:
  template <typename Sender, typename Signal> SignalCount(const Sender *sender, Signal signal)
  {
    QObject::connect(sender, signal, &m_receiver, [this] { ++m_count; });
  }

  int count() const { return m_count; }

private:
  QObject m_receiver;
  int m_count = 0;
};
