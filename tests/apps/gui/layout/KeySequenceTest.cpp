// Recording key sequences from key events and naming their entries as the
// configuration text writes them.
#include "gui/layout/KeySequence.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeyEvent
{
  int m_key;
  int m_modifiers;
};

struct Recording
{
  const char *m_label;
  std::vector<KeyEvent> m_events;
  std::vector<bool> m_complete; // appendKey's result for each event
  QList<int> m_entries;
  const char *m_text;
};

TEST(KeySequenceRecording, EventsGiveTheseEntries)
{
  const int shift = Qt::ShiftModifier;
  const int control = Qt::ControlModifier;
  const int alt = Qt::AltModifier;
  const Recording cases[] = {
      {"modifiers in the order pressed, then the key",
       {{Qt::Key_Control, control}, {Qt::Key_Shift, control | shift}, {Qt::Key_F1, control | shift}},
       {false, false, true},
       {control, shift, Qt::Key_F1},
       "Control+Shift+F1"},
      {"a modifier pressed again adds nothing",
       {{Qt::Key_Shift, shift}, {Qt::Key_Shift, shift}, {Qt::Key_A, shift}},
       {false, false, true},
       {shift, Qt::Key_A},
       "Shift+a"},
      {"two modifiers reported by one event make one entry",
       {{Qt::Key_Alt, alt | control}, {Qt::Key_Delete, alt | control}},
       {false, true},
       {alt | control, Qt::Key_Delete},
       "Control+Alt+Delete"},
      {"AltGr and the Menu key are never entries",
       {{Qt::Key_AltGr, 0}, {Qt::Key_Menu, 0}, {Qt::Key_Space, 0}},
       {false, false, true},
       {Qt::Key_Space},
       "Space"},
      {"a key without a name is not recorded",
       {{0x01100000, 0}, {Qt::Key_Escape, 0}},
       {false, true},
       {Qt::Key_Escape},
       "Escape"},
      {"a fifth event changes nothing",
       {{Qt::Key_Control, control},
        {Qt::Key_Shift, control | shift},
        {Qt::Key_Alt, control | shift | alt},
        {Qt::Key_Meta, control | shift | alt | Qt::MetaModifier},
        {Qt::Key_X, control | shift | alt | Qt::MetaModifier}},
       {false, false, false, false, true},
       {control, shift, alt, Qt::MetaModifier},
       "Control+Shift+Alt+Meta"},
  };
  for (const Recording &c : cases) {
    SCOPED_TRACE(c.m_label);
    KeySequence sequence;
    for (std::size_t i = 0; i < c.m_events.size(); ++i) {
      EXPECT_EQ(sequence.appendKey(c.m_events[i].m_key, c.m_events[i].m_modifiers), c.m_complete[i])
          << "event " << i;
    }
    EXPECT_EQ(sequence.sequence(), c.m_entries);
    EXPECT_EQ(sequence.toString(), QString::fromLatin1(c.m_text));
    EXPECT_FALSE(sequence.isMouseButton());
  }
}

TEST(KeySequenceRecording, MouseButtonsCompleteAtOnceWithTheCoreNumbers)
{
  const struct
  {
    Qt::MouseButton m_button;
    const char *m_text;
  } cases[] = {{Qt::LeftButton, "1"},
               {Qt::MiddleButton, "2"},
               {Qt::RightButton, "3"},
               {Qt::BackButton, "4"},
               {Qt::ForwardButton, "5"}};
  for (const auto &c : cases) {
    KeySequence sequence;
    EXPECT_TRUE(sequence.appendMouseButton(c.m_button));
    EXPECT_TRUE(sequence.isMouseButton());
    EXPECT_TRUE(sequence.isValid());
    EXPECT_EQ(sequence.toString(), QString::fromLatin1(c.m_text));
  }

  KeySequence modified;
  modified.appendKey(Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(modified.appendMouseButton(Qt::RightButton));
  EXPECT_EQ(modified.toString(), QStringLiteral("Control+3"));
  EXPECT_TRUE(modified.isMouseButton());
}

TEST(KeySequenceNames, EntriesHaveTheseNames)
{
  const struct
  {
    int m_entry;
    const char *m_name;
  } cases[] = {
      {0, ""},
      {Qt::ShiftModifier | Qt::ControlModifier, "Shift+Control"},
      {Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier, "Shift+Alt+Meta"},
      {Qt::Key_A, "a"},
      {Qt::Key_1, "1"},
      {Qt::Key_Slash, "/"},
      {Qt::Key_Plus, "Plus"},
      {Qt::Key_Comma, "Comma"},
      {Qt::Key_Semicolon, "Semicolon"},
      {Qt::Key_NumberSign, "Number"},
      {Qt::Key_ParenLeft, "ParenthesisL"},
      {Qt::Key_ParenRight, "ParenthesisR"},
      {Qt::Key_Enter, "KP_Enter"},
      {Qt::Key_Backtab, "LeftTab"},
      {Qt::Key_Standby, "Sleep"},
      {Qt::Key_Launch0, "AppUser1"},
      {Qt::Key_F12, "F12"},
      {Qt::Key_F35, "F35"},
      {0xe9, "\\u00e9"},
      {0x20ac, "\\u20ac"},
      {0x7f, "\\u007f"},
      {0x01100000, ""},
      {3, "4"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(KeySequence::keyToString(c.m_entry), QString::fromLatin1(c.m_name)) << std::hex << c.m_entry;
  }
}

} // namespace
