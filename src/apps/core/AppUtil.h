#pragma once

#include <string>
#include <vector>

class IApp;

// The process-wide application utility: it knows the application that runs, ends it with an
// exit code, and gives the keyboard languages of this computer. Made once, with the
// application, before the core thread starts; read from the core thread afterwards.
class AppUtil
{
public:
  AppUtil();
  AppUtil(const AppUtil &) = delete;
  AppUtil &operator=(const AppUtil &) = delete;
  virtual ~AppUtil();

  // Ends the running application with the code: throws ExitAppException, which the core
  // thread's body turns into the exit code.
  virtual void exitApp(int exitCode);
  // Runs the adopted application and returns its exit code.
  virtual int run() = 0;
  // The two-letter codes of the enabled keyboard languages, in the system's order, each once.
  virtual std::vector<std::string> getKeyboardLayoutList() = 0;
  // The two-letter code of the current keyboard language; empty when it cannot be told.
  virtual std::string getCurrentLanguageCode() = 0;

  // From now on the application's bye ends it through exitApp.
  void adoptApp(IApp *app);
  IApp *app() const { return m_app; }

  static AppUtil &instance();
  static void exitAppStatic(int exitCode);

private:
  IApp *m_app = nullptr;
  static AppUtil *s_instance;
};
