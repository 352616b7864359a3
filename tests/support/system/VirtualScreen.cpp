#include "VirtualScreen.h"

#include <QDeadlineTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

// A window may go away between the listing and the look at it: the error that causes is not a
// reason to end the test program, which is what Xlib's own handler does.
int ignoreError(Display *, XErrorEvent *)
{
  return 0;
}

Display *display(void *handle)
{
  return static_cast<Display *>(handle);
}

QString titleOf(Display *dpy, ::Window window)
{
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  QString title;
  if (XGetWindowProperty(dpy, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
  }
  if (data != nullptr) {
    XFree(data);
  }
  if (title.isEmpty()) {
    char *name = nullptr;
    if (XFetchName(dpy, window, &name) != 0 && name != nullptr) {
      title = QString::fromLocal8Bit(name);
      XFree(name);
    }
  }
  return title;
}

} // namespace

VirtualScreen::VirtualScreen(const QString &size)
{
  // The server writes its display number to its standard output once it takes connections.
  m_server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
  const QDeadlineTimer deadline(30000);
  while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    m_server.waitForReadyRead(100);
  }
  const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
  if (number.isEmpty()) {
    m_error = QStringLiteral("the X server (Xvfb) did not start: %1")
                  .arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
    return;
  }
  m_name = QLatin1Char(':') + number;
  XSetErrorHandler(&ignoreError);
  m_display = XOpenDisplay(m_name.toLatin1().constData());
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (m_display == nullptr) {
    m_error = QStringLiteral("cannot connect to the X server %1").arg(m_name);
  } else if (!XTestQueryExtension(display(m_display), &event, &error, &major, &minor)) {
    m_error = QStringLiteral("the X server %1 has no XTest extension").arg(m_name);
    XCloseDisplay(display(m_display));
    m_display = nullptr;
  }
}

VirtualScreen::~VirtualScreen()
{
  if (m_display != nullptr) {
    XCloseDisplay(display(m_display));
  }
  if (m_server.state() != QProcess::NotRunning) {
    m_server.terminate();
    if (!m_server.waitForFinished(10000)) {
      m_server.kill();
      m_server.waitForFinished();
    }
  }
}

std::vector<VirtualScreen::Window> VirtualScreen::windows()
{
  std::vector<Window> shown;
  if (m_display == nullptr) {
    return shown;
  }
  Display *dpy = display(m_display);
  ::Window root = 0;
  ::Window parent = 0;
  ::Window *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count) == 0) {
    return shown;
  }
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(dpy, children[i], &attributes) == 0 || attributes.map_state != IsViewable ||
        attributes.override_redirect) {
      continue;
    }
    ::Window owner = 0;
    Window window;
    window.id = children[i];
    window.title = titleOf(dpy, children[i]);
    window.width = attributes.width;
    window.height = attributes.height;
    ::Window child = 0;
    XTranslateCoordinates(dpy, children[i], DefaultRootWindow(dpy), 0, 0, &window.x, &window.y, &child);
    window.transient = XGetTransientForHint(dpy, children[i], &owner) != 0 && owner != 0;
    shown.push_back(window);
  }
  if (children != nullptr) {
    XFree(children);
  }
  return shown;
}

std::optional<VirtualScreen::Window> VirtualScreen::mainWindow()
{
  std::optional<Window> main;
  for (const Window &window : windows()) {
    if (!window.transient && (!main || window.width * window.height > main->width * main->height)) {
      main = window;
    }
  }
  return main;
}

bool VirtualScreen::press(const Window &window, const QString &keys)
{
  if (m_display == nullptr) {
    return false;
  }
  Display *dpy = display(m_display);
  std::vector<KeyCode> codes;
  for (const QString &key : keys.split(QLatin1Char('+'))) {
    const QString name = key == QLatin1String("alt")     ? QStringLiteral("Alt_L")
                         : key == QLatin1String("ctrl")  ? QStringLiteral("Control_L")
                         : key == QLatin1String("shift") ? QStringLiteral("Shift_L")
                                                         : key;
    const KeySym symbol = XStringToKeysym(name.toLatin1().constData());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(dpy, symbol);
    if (code == 0) {
      m_error = QStringLiteral("no key %1 on the X server").arg(key);
      return false;
    }
    codes.push_back(code);
  }
  XRaiseWindow(dpy, window.id);
  XSetInputFocus(dpy, window.id, RevertToParent, CurrentTime);
  for (const KeyCode code : codes) {
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  }
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    XTestFakeKeyEvent(dpy, *code, False, CurrentTime);
  }
  XSync(dpy, False);
  return true;
}

bool VirtualScreen::click(const Window &window, int x, int y)
{
  if (m_display == nullptr) {
    return false;
  }
  Display *dpy = display(m_display);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), window.x + x, window.y + y, CurrentTime);
  XTestFakeButtonEvent(dpy, Button1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, Button1, False, CurrentTime);
  XSync(dpy, False);
  return true;
}

QImage VirtualScreen::grab(const Window &window)
{
  return m_display == nullptr ? QImage() : picture(window.id, window.width, window.height);
}

QImage VirtualScreen::screen()
{
  if (m_display == nullptr) {
    return {};
  }
  Display *dpy = display(m_display);
  const Screen *shown = DefaultScreenOfDisplay(dpy);
  return picture(DefaultRootWindow(dpy), WidthOfScreen(shown), HeightOfScreen(shown));
}

QImage VirtualScreen::picture(unsigned long drawable, int width, int height)
{
  if (width <= 0 || height <= 0) {
    return {};
  }
  XImage *pixels = XGetImage(display(m_display), drawable, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (pixels == nullptr) {
    return {};
  }
  QImage image(width, height, QImage::Format_RGB32);
  for (int row = 0; row < height; ++row) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(pixels, column, row);
      line[column] = qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
    }
  }
  XDestroyImage(pixels);
  return image;
}
