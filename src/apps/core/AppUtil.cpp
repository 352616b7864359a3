#include "core/AppUtil.h"

#include "core/IApp.h"
#include "runtime/BrimlockException.h"

AppUtil *AppUtil::s_instance = nullptr;

AppUtil::AppUtil()
{
  s_instance = this;
}

AppUtil::~AppUtil()
{
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void AppUtil::exitApp(int exitCode)
{
  throw ExitAppException(exitCode);
}

void AppUtil::adoptApp(IApp *app)
{
  app->setByeFunc(&AppUtil::exitAppStatic);
  m_app = app;
}

AppUtil &AppUtil::instance()
{
  return *s_instance;
}

void AppUtil::exitAppStatic(int exitCode)
{
  instance().exitApp(exitCode);
}
