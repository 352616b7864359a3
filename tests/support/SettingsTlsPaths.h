#pragma once

#include "net/TlsPaths.h"
#include "settings/Settings.h"

// The TLS files the process's settings name, as the core program hands them to its sockets.
inline TlsPaths settingsTlsPaths()
{
  return {Settings::value(Settings::Security::Certificate).toString(), Settings::tlsTrustedServersDb(),
          Settings::tlsTrustedClientsDb()};
}
