#include "XKeyboard.h"

#include <QByteArray>
#include <QStringList>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace {

Display *display(void *handle)
{
  return static_cast<Display *>(handle);
}

} // namespace

XKeyboard::XKeyboard() : m_display(XOpenDisplay(qgetenv("DISPLAY").constData())) {}

XKeyboard::~XKeyboard()
{
  if (m_display != nullptr) {
    XCloseDisplay(display(m_display));
  }
}

bool XKeyboard::press(unsigned long window, const QString &keys)
{
  if (m_display == nullptr) {
    return false;
  }
  Display *dpy = display(m_display);
  std::vector<KeyCode> codes;
  for (const QString &key : keys.split(QLatin1Char('+'))) {
    const QString name = key == QLatin1String("alt") ? QStringLiteral("Alt_L") : key;
    const KeySym symbol = XStringToKeysym(name.toLatin1().constData());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(dpy, symbol);
    if (code == 0) {
      return false;
    }
    codes.push_back(code);
  }
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  for (const KeyCode code : codes) {
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  }
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    XTestFakeKeyEvent(dpy, *code, False, CurrentTime);
  }
  XSync(dpy, False);
  return true;
}
