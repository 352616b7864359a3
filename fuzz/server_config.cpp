// Feeds arbitrary text to the server configuration reader: it must either
// refuse it with a read error or give a layout, and a layout it gives must be
// written as text that reads back into an equal layout and is written again
// unchanged.

#include "runtime/Arch.h"
#include "server/Config.h"
#include "server/ServerConfigReadException.h"
#include "settings/Settings.h"
#include "support/ManualEventQueue.h"

#include "FuzzSupport.h"

#include <QStringList>

#include <cstdlib>
#include <sstream>
#include <string>

using brimlock::server::Config;
using brimlock::server::ServerConfigReadException;

namespace {

void addComputer(const QString &name, const QStringList &aliases)
{
  Settings::setValue(Settings::Computer::Name.arg(name), name);
  Settings::setValue(Settings::Computer::Aliases.arg(name), aliases);
}

std::string write(const Config &config)
{
  std::ostringstream text;
  text << config;
  return text.str();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  static Arch arch;
  fuzz::useOwnSettings(argc, argv, "fuzz_server_config");
  addComputer("desk", {"workstation"});
  addComputer("Laptop", {"notebook", "lap"});
  addComputer("tablet", {});
  Settings::setValue(Settings::Core::Interface, "127.0.0.1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  ManualEventQueue events;
  Config config(&events);
  std::istringstream input(std::string(reinterpret_cast<const char *>(data), size));
  try {
    input >> config;
  } catch (const ServerConfigReadException &) {
    return 0;
  }

  const std::string text = write(config);
  Config back(&events);
  std::istringstream again(text);
  try {
    again >> back;
  } catch (const ServerConfigReadException &) {
    std::abort();
  }
  if (back != config || write(back) != text) {
    std::abort();
  }
  return 0;
}
