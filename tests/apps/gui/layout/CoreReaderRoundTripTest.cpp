// The configuration text read back by the core's own reader, with the
// computer options the core takes from the settings the layout committed:
// the same links, options and hotkeys, mouse buttons and release actions
// included.
#include "gui/layout/ServerConfig.h"

#include "server/Config.h"
#include "server/OptionTypes.h"
#include "server/ServerConfigReadException.h"
#include "server/ServerOptions.h"

#include "LayoutFixture.h"
#include "RichLayout.h"
#include "support/ArchTestEnvironment.h"
#include "support/ManualEventQueue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using brimlock::server::Config;
using brimlock::server::ModifierID;
namespace options = brimlock::server;

class CoreReaderRoundTrip : public LayoutFixture
{
protected:
  // Commits the layout, writes its text and reads it with the core's reader.
  // The error text of the reader, empty when it read the text.
  std::string readBack(ServerConfig &layout)
  {
    layout.commit();
    const QString file = path("server.conf");
    if (!layout.save(file)) {
      return "not written";
    }
    std::ifstream stream(file.toStdString());
    try {
      stream >> m_config;
    } catch (const brimlock::server::ServerConfigReadException &e) {
      return e.what();
    }
    return std::string();
  }

  // One line per link: "studio right > laptop".
  std::string links() const
  {
    std::ostringstream text;
    for (auto cell = m_config.begin(); cell != m_config.end(); ++cell) {
      for (const auto &[src, dst] : cell->second.m_links) {
        text << cell->first << " " << Config::dirName(src.getSide()) << " > " << dst.getName() << "\n";
      }
    }
    return text.str();
  }

  // One line per rule, as the core formats it.
  std::string rules() const
  {
    std::string text;
    const InputFilter &filter = m_config.getInputFilter();
    for (std::uint32_t i = 0; i < filter.getNumRules(); ++i) {
      text += filter.getRule(i).format() + "\n";
    }
    return text;
  }

  ManualEventQueue m_events;
  Config m_config{&m_events};
};

TEST_F(CoreReaderRoundTrip, TheCoreReadsTheSameLinksOptionsAndHotkeys)
{
  ServerConfig layout = richLayout();
  ASSERT_EQ(readBack(layout), "");

  EXPECT_EQ(links(), "laptop left > studio\n"
                     "studio right > laptop\n"
                     "studio up > tablet-2.local\n"
                     "tablet-2.local down > studio\n");
  EXPECT_EQ(m_config.getCanonicalName("notebook"), "laptop");
  EXPECT_EQ(m_config.getCanonicalName("lap"), "laptop");

  const auto value = [](ModifierID id) { return static_cast<options::OptionValue>(id); };
  const options::ComputerOptions expected = {
      {options::kOptionHalfDuplexCapsLock, 1},
      {options::kOptionHalfDuplexNumLock, 1},
      {options::kOptionHalfDuplexScrollLock, 1},
      {options::kOptionXTestXineramaUnaware, 1},
      {options::kOptionComputerSwitchCornerSize, 12},
      {options::kOptionComputerSwitchCorners, options::kCornerTopLeft | options::kCornerBottomRight},
      {options::kOptionComputerWeakX11Focus, 0},
      {options::kOptionModifierMapForShift, value(ModifierID::Control)},
      {options::kOptionModifierMapForControl, value(ModifierID::Meta)},
      {options::kOptionModifierMapForAlt, value(ModifierID::None)},
      {options::kOptionModifierMapForMeta, value(ModifierID::Super)},
      {options::kOptionModifierMapForSuper, value(ModifierID::AltGr)},
      {options::kOptionModifierMapForAltGr, value(ModifierID::Shift)},
  };
  const options::ComputerOptions *laptop = m_config.getOptions("laptop");
  ASSERT_NE(laptop, nullptr);
  for (const auto &[code, wanted] : expected) {
    ASSERT_EQ(laptop->count(code), 1u) << std::hex << code;
    EXPECT_EQ(laptop->at(code), wanted) << std::hex << code;
  }

  // The keystroke and click actions press at once and release with the
  // hotkey, wherever they stand; the others run where they were written.
  EXPECT_EQ(rules(),
            "keystroke(Shift+Control+Alt+F1) = "
            "keyDown(Control+Delete,:laptop:tablet-2.local:), keyDown(Control+Delete,*), "
            "switchInDirection(left), lockCursorToScreen(toggle), mouseDown(Meta+2), mouseDown(Meta+2); "
            "keyUp(Control+Delete,*), mouseUp(Meta+2), keyUp(Control+Delete,*), switchToScreen(laptop), "
            "switchToNextScreen, restartServer(restart), mouseUp(Meta+2)\n"
            "mousebutton(Shift+4) = switchToNextScreen\n");
}

TEST_F(CoreReaderRoundTrip, EveryMouseButtonAndMultiModifierEntryReadsAsRecorded)
{
  ServerConfig config = layout(5, 3, {{0, "desk"}, {1, "laptop"}});
  const struct
  {
    KeySequence m_trigger;
    const char *m_condition;
  } triggers[] = {
      {keys({Qt::LeftButton}), "mousebutton(1)"},
      {keys({Qt::MiddleButton}), "mousebutton(2)"},
      {keys({Qt::ControlModifier | Qt::AltModifier, Qt::RightButton}), "mousebutton(Control+Alt+3)"},
      {keys({Qt::ForwardButton}), "mousebutton(5)"},
      {keys({Qt::ShiftModifier | Qt::MetaModifier, Qt::Key_ParenLeft}), "keystroke(Shift+Meta+ParenthesisL)"},
      // The core names these keys by their code.
      {keys({Qt::Key_NumberSign}), "keystroke(\\u0023)"},
      {keys({Qt::Key_Comma}), "keystroke(\\u002c)"},
      {keys({0xe9}), "keystroke(\\u00e9)"},
  };
  std::string expected;
  for (const auto &trigger : triggers) {
    Hotkey hotkey;
    hotkey.setKeySequence(trigger.m_trigger);
    Action release;
    release.setType(static_cast<int>(Action::Type::switchToScreen));
    release.setSwitchComputerName("laptop");
    release.setActiveOnRelease(true);
    hotkey.addAction(release);
    config.hotkeys().append(hotkey);
    expected += std::string(trigger.m_condition) + " = ; switchToScreen(laptop)\n";
  }
  ASSERT_EQ(readBack(config), "");
  EXPECT_EQ(rules(), expected);
}

} // namespace
