#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A virtual X server (Xvfb) of a test's own, with a connection to it through which the test sees
// the top-level windows shown there, types on the keyboard as a person would (the XTest
// extension: the input reaches whichever window has the focus, as real keys do) and draws
// windows into images. The server picks a free display number itself, so tests started side by
// side never meet on one display; it ends with the object.
class VirtualScreen
{
public:
  struct Window
  {
    unsigned long id = 0;
    QString title;
    // Where it is on the screen.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Shown for another window (a dialog of the main window).
    bool transient = false;
  };

  // A screen of the size given as "<width>x<height>".
  explicit VirtualScreen(const QString &size = QStringLiteral("1280x1024"));
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen &) = delete;
  VirtualScreen &operator=(const VirtualScreen &) = delete;

  // Whether the server runs and the connection to it is open (else why in error()).
  bool ok() const { return m_display != nullptr; }
  const QString &error() const { return m_error; }
  // The DISPLAY value of programs shown there (":<n>").
  const QString &name() const { return m_name; }

  // The windows shown now (mapped and viewable), topmost last.
  std::vector<Window> windows();
  // The main window shown now: the largest one not shown for another; none while there is none.
  std::optional<Window> mainWindow();
  // Gives the window the keyboard focus and presses the keys together, as "alt+y", "Escape" or
  // "Return" (X key names joined by '+'), then lets them go in the reverse order.
  bool press(const Window &window, const QString &keys);
  // Moves the pointer to the point of the window (in its own coordinates) and clicks the left
  // button there, as a person does.
  bool click(const Window &window, int x, int y);
  // What the window shows now.
  QImage grab(const Window &window);
  // The whole screen as a person sees it: what the root window shows, every window drawn where
  // it lies, the topmost over the rest. (A capture that reads each window for itself, as
  // "xwd -root" does for windows with a colour map of their own, can leave out what lies over
  // another window of the same colour map.)
  QImage screen();

private:
  // What the window (or the root window) of that size shows.
  QImage picture(unsigned long drawable, int width, int height);

  QProcess m_server;
  void *m_display = nullptr;
  QString m_name;
  QString m_error;
};
