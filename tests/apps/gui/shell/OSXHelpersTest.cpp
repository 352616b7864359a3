#include "gui/shell/OSXHelpers.h"

#include "standin/SimulatedApplication.h"

#include <gtest/gtest.h>

using brimlock::standin::SimulatedApplication;

namespace {

constexpr long kCancel = 0;
constexpr long kNow = 1;
constexpr long kLater = 2;

long delegatesOwnReply(void *, const void *, void *)
{
  return kLater;
}

class OSXHelpersTest : public ::testing::Test
{
protected:
  void SetUp() override { app().reset(); }
  static SimulatedApplication &app() { return SimulatedApplication::instance(); }
};

TEST_F(OSXHelpersTest, QuitRequestsFollowTheDecision)
{
  struct Case
  {
    bool delegateHasMethod;
    bool mayQuit;
    bool poweringOff;
    long reply;
  };
  const Case cases[] = {
      {false, false, false, kCancel}, {false, true, false, kNow},  {false, false, true, kNow},
      {true, false, false, kCancel},  {true, true, false, kLater}, {true, false, true, kLater},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.delegateHasMethod * 100 + c.mayQuit * 10 + c.poweringOff);
    app().reset();
    if (c.delegateHasMethod) {
      app().setDelegateTerminateMethod(&delegatesOwnReply);
    }
    int asked = 0;
    installQuitHandler([&] {
      ++asked;
      return c.mayQuit;
    });
    EXPECT_EQ(app().addedMethods(), c.delegateHasMethod ? 0 : 1);
    if (c.poweringOff) {
      app().postWorkspaceNotification("NSWorkspaceWillPowerOffNotification");
    }
    EXPECT_EQ(app().requestTerminate(), c.reply);
    EXPECT_EQ(asked, c.poweringOff ? 0 : 1);
  }
}

TEST_F(OSXHelpersTest, InstallingAgainOnlyReplacesTheDecision)
{
  app().setDelegateTerminateMethod(&delegatesOwnReply);
  installQuitHandler([] { return false; });
  installQuitHandler([] { return true; });
  EXPECT_EQ(app().workspaceObservers(), 1u);
  // Had the hook taken itself for the delegate's method, this would never end.
  EXPECT_EQ(app().requestTerminate(), kLater);

  installQuitHandler({});
  EXPECT_EQ(app().requestTerminate(), kLater);
}

TEST_F(OSXHelpersTest, NoDelegateLeavesQuitRequestsAlone)
{
  app().removeDelegate();
  installQuitHandler([] { return false; });
  EXPECT_EQ(app().requestTerminate(), kNow);
}

TEST_F(OSXHelpersTest, HideAndActivateSwitchTheDockIcon)
{
  macOSNativeHide();
  EXPECT_TRUE(app().isHidden());
  EXPECT_EQ(app().activationPolicy(), 1);

  forceAppActive();
  EXPECT_FALSE(app().isHidden());
  EXPECT_TRUE(app().isActive());
  EXPECT_EQ(app().activationPolicy(), 0);
}

TEST_F(OSXHelpersTest, NotificationsAreDelivered)
{
  EXPECT_TRUE(showOSXNotification(QStringLiteral("Connected"), QStringLiteral("to desk")));
  const auto delivered = app().notifications();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].title, "Connected");
  EXPECT_EQ(delivered[0].body, "to desk");
  EXPECT_FALSE(delivered[0].sound.empty());
}

} // namespace
