#include "server/Config.h"

#include "server/ServerOptions.h"
#include "settings/Settings.h"

namespace brimlock::server {

using brimlock::string::CaselessCmp;

namespace {

bool isValidInterval(float start, float end)
{
  return start >= 0.0f && start < end && end <= 1.0f;
}

// The links of a name that names no computer.
const Config::EdgeLinks &noLinks()
{
  static const Config::EdgeLinks none;
  return none;
}

} // namespace

// ---- CellEdge

Config::CellEdge::CellEdge(Direction side, float position) : m_side(side), m_interval(position, position) {}

Config::CellEdge::CellEdge(Direction side, const Interval &interval) : m_side(side), m_interval(interval) {}

Config::CellEdge::CellEdge(const std::string &name, Direction side, const Interval &interval)
    : m_name(name), m_side(side), m_interval(interval)
{
}

bool Config::CellEdge::isInside(float x) const
{
  return x >= m_interval.first && x < m_interval.second;
}

float Config::CellEdge::transform(float x) const
{
  return (x - m_interval.first) / (m_interval.second - m_interval.first);
}

float Config::CellEdge::inverseTransform(float x) const
{
  return x * (m_interval.second - m_interval.first) + m_interval.first;
}

bool Config::CellEdge::operator<(const CellEdge &other) const
{
  if (m_side != other.m_side) {
    return m_side < other.m_side;
  }
  return m_interval.first < other.m_interval.first;
}

bool Config::CellEdge::operator==(const CellEdge &other) const
{
  return m_side == other.m_side && m_interval == other.m_interval;
}

bool Config::CellEdge::overlaps(const CellEdge &other) const
{
  if (m_side != other.m_side) {
    return false;
  }
  const Interval &a = m_interval;
  const Interval &b = other.m_interval;
  return (a.first >= b.first && a.first < b.second) || (a.second > b.first && a.second <= b.second) ||
         (b.first >= a.first && b.first < a.second) || (b.second > a.first && b.second <= a.second);
}

// ---- Name

Config::Name::Name(const Config *config, const std::string &name)
    : m_config(config), m_name(config->getCanonicalName(name))
{
}

bool Config::Name::operator==(const std::string &name) const
{
  const std::string canonical = m_config->getCanonicalName(name);
  return CaselessCmp::equal(canonical, m_name);
}

// ---- Cell

bool Config::Cell::add(const CellEdge &src, const CellEdge &dst)
{
  const auto same = m_links.find(src);
  if (same != m_links.end() && same->first.getInterval().second == src.getInterval().second) {
    m_links.erase(same);
    m_links.emplace(src, dst);
    return true;
  }
  if (overlaps(src)) {
    return false;
  }
  m_links.emplace(src, dst);
  return true;
}

void Config::Cell::remove(Direction side)
{
  for (auto it = m_links.begin(); it != m_links.end();) {
    it = it->first.getSide() == side ? m_links.erase(it) : std::next(it);
  }
}

void Config::Cell::remove(Direction side, float position)
{
  for (auto it = m_links.begin(); it != m_links.end(); ++it) {
    if (it->first.getSide() == side && it->first.isInside(position)) {
      m_links.erase(it);
      return;
    }
  }
}

void Config::Cell::remove(const Name &destination)
{
  for (auto it = m_links.begin(); it != m_links.end();) {
    it = destination == it->second.getName() ? m_links.erase(it) : std::next(it);
  }
}

void Config::Cell::rename(const Name &oldName, const std::string &newName)
{
  for (auto &link : m_links) {
    if (oldName == link.second.getName()) {
      link.second.setName(newName);
    }
  }
}

bool Config::Cell::hasEdge(const CellEdge &edge) const
{
  const auto found = m_links.find(edge);
  return found != m_links.end() && found->first == edge;
}

bool Config::Cell::overlaps(const CellEdge &edge) const
{
  for (const auto &link : m_links) {
    if (link.first.overlaps(edge)) {
      return true;
    }
  }
  return false;
}

bool Config::Cell::getLink(Direction side, float position, const CellEdge *&src, const CellEdge *&dst) const
{
  // The last link at or before (side, position): the greatest start not above it.
  auto it = m_links.upper_bound(CellEdge(side, position));
  if (it == m_links.begin()) {
    return false;
  }
  --it;
  if (it->first.getSide() != side || !it->first.isInside(position)) {
    return false;
  }
  src = &it->first;
  dst = &it->second;
  return true;
}

bool Config::Cell::operator==(const Cell &other) const
{
  if (m_options != other.m_options || m_links.size() != other.m_links.size()) {
    return false;
  }
  for (auto a = m_links.begin(), b = other.m_links.begin(); a != m_links.end(); ++a, ++b) {
    if (!(a->first == b->first) || !(a->second == b->second) ||
        !CaselessCmp::equal(a->second.getName(), b->second.getName())) {
      return false;
    }
  }
  return true;
}

// ---- Config

Config::Config(IEventQueue *events) : m_address(std::string(), 0), m_inputFilter(events), m_events(events) {}

Config::Config(const Config &other)
    : m_cells(other.m_cells), m_names(other.m_names), m_address(other.m_address),
      m_globalOptions(other.m_globalOptions), m_inputFilter(other.m_inputFilter),
      m_hasLockToComputerAction(other.m_hasLockToComputerAction), m_events(other.m_events)
{
}

Config &Config::operator=(const Config &other)
{
  if (this != &other) {
    m_cells = other.m_cells;
    m_names = other.m_names;
    m_address = other.m_address;
    m_globalOptions = other.m_globalOptions;
    m_inputFilter = other.m_inputFilter;
    m_hasLockToComputerAction = other.m_hasLockToComputerAction;
    m_events = other.m_events;
  }
  return *this;
}

Config::~Config() = default;

const char *Config::dirName(Direction side)
{
  switch (side) {
  case Direction::Left:
    return "left";
  case Direction::Right:
    return "right";
  case Direction::Up:
    return "up";
  case Direction::Down:
    return "down";
  case Direction::None:
    break;
  }
  return "";
}

bool Config::addComputer(const std::string &name)
{
  if (m_names.count(name) != 0) {
    return false;
  }
  m_cells.emplace(name, Cell());
  m_names.emplace(name, name);

  // An alias that is already a name or alias is dropped.
  const QStringList aliases =
      Settings::value(Settings::Computer::Aliases.arg(QString::fromStdString(name))).toStringList();
  for (const QString &alias : aliases) {
    m_names.emplace(alias.toStdString(), name);
  }

  addComputerOptions(*this, name);
  return true;
}

bool Config::addAlias(const std::string &canonical, const std::string &alias)
{
  if (m_names.count(alias) != 0 || m_cells.count(canonical) == 0) {
    return false;
  }
  m_names.emplace(alias, canonical);
  return true;
}

bool Config::isValidComputerName(const std::string &name) const
{
  return !name.empty();
}

bool Config::isComputer(const std::string &name) const
{
  return m_names.count(name) != 0;
}

bool Config::isCanonicalName(const std::string &name) const
{
  return !name.empty() && CaselessCmp::equal(getCanonicalName(name), name);
}

std::string Config::getCanonicalName(const std::string &name) const
{
  const auto found = m_names.find(name);
  if (found == m_names.end()) {
    return std::string();
  }
  // The key of the cell holds the spelling the computer was added with.
  return m_cells.find(found->second)->first;
}

const Config::Cell *Config::findCell(const std::string &name) const
{
  const auto found = m_names.find(name);
  if (found == m_names.end()) {
    return nullptr;
  }
  return &m_cells.find(found->second)->second;
}

bool Config::connect(const std::string &src, Direction side, float srcStart, float srcEnd,
                     const std::string &dst, float dstStart, float dstEnd)
{
  if (!isValidInterval(srcStart, srcEnd) || !isValidInterval(dstStart, dstEnd)) {
    return false;
  }
  const auto found = m_names.find(src);
  if (found == m_names.end()) {
    return false;
  }
  Cell &cell = m_cells.find(found->second)->second;
  return cell.add(CellEdge(side, Interval(srcStart, srcEnd)),
                  CellEdge(dst, side, Interval(dstStart, dstEnd)));
}

bool Config::disconnect(const std::string &src, Direction side)
{
  const auto found = m_cells.find(src);
  if (found == m_cells.end()) {
    return false;
  }
  found->second.remove(side);
  return true;
}

bool Config::disconnect(const std::string &src, Direction side, float position)
{
  const auto found = m_cells.find(src);
  if (found == m_cells.end()) {
    return false;
  }
  found->second.remove(side, position);
  return true;
}

std::string Config::getNeighbor(const std::string &src, Direction side, float position,
                                float *positionOut) const
{
  const Cell *cell = findCell(src);
  const CellEdge *srcEdge = nullptr;
  const CellEdge *dstEdge = nullptr;
  if (cell == nullptr || !cell->getLink(side, position, srcEdge, dstEdge)) {
    return std::string();
  }
  if (positionOut != nullptr) {
    *positionOut = dstEdge->inverseTransform(srcEdge->transform(position));
  }
  return getCanonicalName(dstEdge->getName());
}

std::string Config::findNeighbor(const std::string &src, Direction side, float position, float *positionOut,
                                 const std::function<bool(const std::string &)> &accept) const
{
  std::set<std::string, CaselessCmp> passedOver{getCanonicalName(src)};
  std::string current = src;
  float at = position;
  for (;;) {
    float mapped = at;
    std::string next = getNeighbor(current, side, at, &mapped);
    if (next.empty()) {
      return next;
    }
    if (accept(next)) {
      if (positionOut != nullptr) {
        *positionOut = mapped;
      }
      return next;
    }
    if (!passedOver.insert(next).second) {
      return std::string();
    }
    current = next;
    at = mapped;
  }
}

bool Config::hasNeighbor(const std::string &src, Direction side) const
{
  return hasNeighbor(src, side, 0.0f, 1.0f);
}

bool Config::hasNeighbor(const std::string &src, Direction side, float start, float end) const
{
  const Cell *cell = findCell(src);
  return cell != nullptr && cell->overlaps(CellEdge(side, Interval(start, end)));
}

bool Config::addOption(const std::string &name, OptionCode code, OptionValue value)
{
  ComputerOptions *options = nullptr;
  if (name.empty()) {
    options = &m_globalOptions;
  } else {
    const auto found = m_cells.find(name);
    if (found == m_cells.end()) {
      return false;
    }
    options = &found->second.m_options;
  }
  options->emplace(code, value);
  return true;
}

const ComputerOptions *Config::getOptions(const std::string &name) const
{
  if (name.empty()) {
    return &m_globalOptions;
  }
  const auto found = m_cells.find(name);
  return found == m_cells.end() ? nullptr : &found->second.m_options;
}

InputFilter *Config::getInputFilter()
{
  return &m_inputFilter;
}

Config::link_const_iterator Config::beginNeighbor(const std::string &name) const
{
  const Cell *cell = findCell(name);
  return cell == nullptr ? noLinks().begin() : cell->m_links.begin();
}

Config::link_const_iterator Config::endNeighbor(const std::string &name) const
{
  const Cell *cell = findCell(name);
  return cell == nullptr ? noLinks().end() : cell->m_links.end();
}

bool Config::operator==(const Config &other) const
{
  if (m_address != other.m_address || m_cells.size() != other.m_cells.size() ||
      m_names.size() != other.m_names.size() || m_globalOptions != other.m_globalOptions) {
    return false;
  }
  for (auto a = m_cells.begin(), b = other.m_cells.begin(); a != m_cells.end(); ++a, ++b) {
    if (!CaselessCmp::equal(a->first, b->first) || a->second != b->second) {
      return false;
    }
  }
  for (auto a = m_names.begin(), b = other.m_names.begin(); a != m_names.end(); ++a, ++b) {
    if (!CaselessCmp::equal(a->first, b->first) || !CaselessCmp::equal(a->second, b->second)) {
      return false;
    }
  }
  return m_inputFilter == other.m_inputFilter;
}

} // namespace brimlock::server
