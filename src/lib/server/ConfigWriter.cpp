#include "server/Config.h"

#include "server/ConfigNumbers.h"

#include <ostream>

namespace brimlock::server {

std::string Config::formatInterval(const Interval &interval)
{
  if (interval.first == 0.0f && interval.second == 1.0f) {
    return std::string();
  }
  return "(" + formatPercent(interval.first) + "," + formatPercent(interval.second) + ")";
}

std::ostream &operator<<(std::ostream &stream, const Config &config)
{
  stream << "section: links\n";
  for (auto cell = config.begin(); cell != config.end(); ++cell) {
    stream << "\t" << cell->first << ":\n";
    for (const auto &link : cell->second.m_links) {
      stream << "\t\t" << Config::dirName(link.first.getSide())
             << Config::formatInterval(link.first.getInterval()) << " = " << link.second.getName()
             << Config::formatInterval(link.second.getInterval()) << "\n";
    }
  }
  stream << "end\n";

  // Reading an options section fills in the global options and the listen
  // address; a layout read without one is written without one, so that it
  // reads back the same.
  const InputFilter &filter = config.getInputFilter();
  if (!config.getBrimlockAddress().isValid() && config.getOptions(std::string())->empty() &&
      filter.getNumRules() == 0) {
    return stream;
  }
  stream << "section: options\n";
  if (config.getBrimlockAddress().isValid()) {
    stream << "\taddress = " << config.getBrimlockAddress().getHostname() << "\n";
  }
  stream << filter.format("\t");
  stream << "end\n";
  return stream;
}

} // namespace brimlock::server
