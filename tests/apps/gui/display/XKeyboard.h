#pragma once

#include <QString>

// The X server's own keyboard, as a person's keys reach a window of this test program: a
// connection of its own to the display the program shows its windows on, through which keys are
// pressed with the XTest extension. The events come back to the program through the X server, as
// real key presses do.
class XKeyboard
{
public:
  XKeyboard();
  ~XKeyboard();
  XKeyboard(const XKeyboard &) = delete;
  XKeyboard &operator=(const XKeyboard &) = delete;

  // Gives the window the keyboard focus and presses the keys together ("alt+y", "Return"), then
  // lets them go in the reverse order.
  bool press(unsigned long window, const QString &keys);

private:
  void *m_display;
};
