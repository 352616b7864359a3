#pragma once

#include <QStringList>

namespace brimlock::gui {

// The servers a client connected to lately, latest first, as a dialog that offers to forget them
// sees them. Implemented by the connection settings, their one reader and writer; GUI main
// thread only.
class IRecentHosts
{
public:
  virtual ~IRecentHosts() = default;

  virtual QStringList recentHosts() const = 0;
  virtual void clearRecentHosts() = 0;
};

} // namespace brimlock::gui
