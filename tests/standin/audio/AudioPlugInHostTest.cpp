// The plug-in host loads a bundle as the audio server does, and says what is wrong with one it
// cannot load.

#include "standin/audio/AudioPlugInHost.h"
#include "standin/audio/HostClock.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace {

namespace sys = brimlock::audio::sys;
using brimlock::standin::AudioPlugInHost;
using brimlock::standin::HostClock;

const char *const kTypes = R"(<key>CFPlugInTypes</key>
  <dict><key>443ABAB8-E7B3-491A-B985-BEB9187030DB</key><array><string>F00D</string></array></dict>)";

std::string plistWith(const std::string &body)
{
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleName</key><string>Test</string><key>Count</key><integer>3</integer>)" +
         body + "</dict></plist>\n";
}

struct LoadFailure
{
  const char *name;
  std::string plist; // empty: no Info.plist at all
  bool moduleExists;
  const char *message;
};

TEST(AudioPlugInHost, saysWhyABundleCannotBeLoaded)
{
  const std::string factory =
      "<key>CFPlugInFactories</key><dict><key>F00D</key><string>TolvaneAudioFactory</string></dict>";
  const std::vector<LoadFailure> cases = {
      {"no Info.plist", "", true, "cannot read"},
      {"not a property list", "<plist><dict><key>x</string></dict></plist>", true, "is no property list"},
      {"no factory for the type", plistWith(factory), true, "registers no factory"},
      {"a type without its factory", plistWith(kTypes), true, "registers no factory"},
      {"a factory the module lacks",
       plistWith(std::string(kTypes) +
                 "<key>CFPlugInFactories</key><dict><key>F00D</key><string>NoSuchFactory</string></dict>"),
       true, "has no function NoSuchFactory"},
      {"no module", plistWith(std::string(kTypes) + factory), false, "cannot load"},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const LoadFailure &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plist = dir.filePath("Info.plist").toStdString();
    QFile::remove(QString::fromStdString(plist));
    if (!c.plist.empty()) {
      QFile file(QString::fromStdString(plist));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray::fromStdString(c.plist));
    }
    const std::string module = c.moduleExists ? TOLVANEAUDIO_PATH : dir.filePath("missing.so").toStdString();
    try {
      AudioPlugInHost host({module, plist});
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error &error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(AudioPlugInHost, loadsTheDriverThroughTheFactoryItsInfoPlistRegisters)
{
  HostClock::reset();
  AudioPlugInHost host({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
  void *module = dlopen(TOLVANEAUDIO_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr) << "the host keeps the module loaded";
  EXPECT_EQ(reinterpret_cast<void *>(host.factory()), dlsym(module, "TolvaneAudioFactory"));
  dlclose(module);
  // Initialised: the timeline starts at the clock's time of loading.
  HostClock::advance(24'000'000);
  EXPECT_EQ(host.zeroTimeStamp(2).sampleTime, 47616.0);
  EXPECT_NEAR(host.currentSampleTime(2), 48000.0, 1e-6);
}

} // namespace
