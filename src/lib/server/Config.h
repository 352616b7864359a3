#pragma once

#include "net/NetworkAddress.h"
#include "protocol/OptionTypes.h"
#include "runtime/StringUtil.h"
#include "server/Direction.h"
#include "server/InputFilter.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class IEventQueue;

namespace brimlock::server {

class ConfigReadContext;

// The server layout: the computers (each with one canonical name and any
// number of aliases), which stretch of which side of a computer leads to
// which stretch of a neighbour, the options per computer and globally, the
// listen address and the hotkey rules.
//
// Names are compared without regard to ASCII case everywhere; the spelling
// first given is kept. Refusals are false or empty results, never exceptions.
// The reader (operator>>) fills it from the settings and the server
// configuration text; the writer (operator<<) writes links and rules back in
// the same format, which reads back into an equal layout.
//
// Threads: the core thread only; no locks.
class Config
{
public:
  // A stretch of one side, as fractions of its length: 0 <= start < end <= 1,
  // half open (start <= x < end).
  using Interval = std::pair<float, float>;
  using ComputerSet = std::set<std::string>;

  // One end of a link: the side of the computer that owns the link and a
  // stretch; on the destination end also the neighbour's name as written
  // (which may be an alias).
  class CellEdge
  {
  public:
    CellEdge(Direction side, float position);
    CellEdge(Direction side, const Interval &interval);
    CellEdge(const std::string &name, Direction side, const Interval &interval);

    const std::string &getName() const { return m_name; }
    void setName(const std::string &name) { m_name = name; }
    Direction getSide() const { return m_side; }
    const Interval &getInterval() const { return m_interval; }

    bool isInside(float x) const;
    // x as a fraction of this interval, and back.
    float transform(float x) const;
    float inverseTransform(float x) const;

    // By side, then by interval start.
    bool operator<(const CellEdge &other) const;
    // Same side and interval; the name takes no part.
    bool operator==(const CellEdge &other) const;
    // Same side and intervals sharing more than an end point.
    bool overlaps(const CellEdge &other) const;

  private:
    std::string m_name;
    Direction m_side;
    Interval m_interval;
  };

  using EdgeLinks = std::map<CellEdge, CellEdge>;
  using link_const_iterator = EdgeLinks::const_iterator;

  // A name that compares equal to every name or alias of the same computer.
  class Name
  {
  public:
    Name(const Config *config, const std::string &name);

    bool operator==(const std::string &name) const;

  private:
    const Config *m_config;
    std::string m_name;
  };

  // One computer: its links by source edge and its options.
  class Cell
  {
  public:
    bool add(const CellEdge &src, const CellEdge &dst);
    void remove(Direction side);
    void remove(Direction side, float position);
    // Removes every link leading to that computer.
    void remove(const Name &destination);
    void rename(const Name &oldName, const std::string &newName);

    bool hasEdge(const CellEdge &edge) const;
    bool overlaps(const CellEdge &edge) const;
    // The link on the side whose source interval holds the position.
    bool getLink(Direction side, float position, const CellEdge *&src, const CellEdge *&dst) const;

    bool operator==(const Cell &other) const;
    bool operator!=(const Cell &other) const { return !(*this == other); }

    EdgeLinks m_links;
    ComputerOptions m_options;
  };

  using CellMap = std::map<std::string, Cell, brimlock::string::CaselessCmp>;
  using NameMap = std::map<std::string, std::string, brimlock::string::CaselessCmp>;
  using const_iterator = CellMap::const_iterator;
  using all_const_iterator = NameMap::const_iterator;

  explicit Config(IEventQueue *events);
  Config(const Config &other);
  Config &operator=(const Config &other);
  virtual ~Config();

  // "left", "right", "up", "down".
  static const char *dirName(Direction side);

  // Adds a computer with its aliases and options from the settings; false
  // when the name is already a name or an alias.
  bool addComputer(const std::string &name);
  bool addAlias(const std::string &canonical, const std::string &alias);

  bool isValidComputerName(const std::string &name) const;
  virtual bool isComputer(const std::string &name) const;
  bool isCanonicalName(const std::string &name) const;
  // The canonical name in its stored spelling, empty for an unknown name.
  std::string getCanonicalName(const std::string &name) const;

  // Links a stretch of a side to a stretch of a neighbour (not checked: the
  // reader checks it). Replaces the destination of a link with the same
  // source interval; false for an unknown source, an interval outside
  // 0 <= start < end <= 1, or a source interval overlapping another link.
  bool connect(const std::string &src, Direction side, float srcStart, float srcEnd, const std::string &dst,
               float dstStart, float dstEnd);
  bool disconnect(const std::string &src, Direction side);
  bool disconnect(const std::string &src, Direction side, float position);

  // The canonical name of the neighbour across the side at the position (a
  // fraction along the side), empty when there is none; positionOut gets the
  // position mapped onto the neighbour.
  std::string getNeighbor(const std::string &src, Direction side, float position, float *positionOut) const;
  // Walks from neighbour to neighbour across the same side until a computer
  // that accept takes: the first neighbour accept refuses is passed over as
  // if it were not there (a computer not connected). Empty when the walk
  // ends, or when it comes back to a computer already passed over, so a
  // cycle of refused computers cannot keep it going.
  std::string findNeighbor(const std::string &src, Direction side, float position, float *positionOut,
                           const std::function<bool(const std::string &)> &accept) const;
  bool hasNeighbor(const std::string &src, Direction side) const;
  bool hasNeighbor(const std::string &src, Direction side, float start, float end) const;

  // An empty name means the global options; other names must be canonical
  // keys (no alias resolution). A code keeps its first value.
  bool addOption(const std::string &name, OptionCode code, OptionValue value);
  const ComputerOptions *getOptions(const std::string &name) const;

  void setBrimlockAddress(const NetworkAddress &address) { m_address = address; }
  const NetworkAddress &getBrimlockAddress() const { return m_address; }

  virtual InputFilter *getInputFilter();
  const InputFilter &getInputFilter() const { return m_inputFilter; }
  bool hasLockToComputerAction() const { return m_hasLockToComputerAction; }

  const_iterator begin() const { return m_cells.begin(); }
  const_iterator end() const { return m_cells.end(); }
  all_const_iterator beginAll() const { return m_names.begin(); }
  all_const_iterator endAll() const { return m_names.end(); }
  // The links of the computer the name resolves to (none for an unknown name).
  link_const_iterator beginNeighbor(const std::string &name) const;
  link_const_iterator endNeighbor(const std::string &name) const;

  bool operator==(const Config &other) const;
  bool operator!=(const Config &other) const { return !(*this == other); }

  // Reads the whole text into this layout; on error throws
  // ServerConfigReadException and leaves the layout as it was.
  void read(ConfigReadContext &context);

  // "" for the whole side, else "(start,end)" in percent, with as many
  // digits as the fractions need to read back unchanged.
  static std::string formatInterval(const Interval &interval);

private:
  const Cell *findCell(const std::string &name) const;

  void readSection(ConfigReadContext &context);
  void readSectionLinks(ConfigReadContext &context);
  void readSectionOptions(ConfigReadContext &context);
  void readLegacySection(ConfigReadContext &context, const char *warning, const char *endMessage);
  void readHotKeyLine(ConfigReadContext &context, const std::string &line);
  void readListenAddress(ConfigReadContext &context);

  InputFilter::Condition *parseCondition(ConfigReadContext &context, const std::string &name,
                                         const std::vector<std::string> &args);
  void parseAction(ConfigReadContext &context, const std::string &name, const std::vector<std::string> &args,
                   InputFilter::Rule &rule, bool activate);
  void parseComputers(ConfigReadContext &context, const std::string &text, ComputerSet &computers) const;

  CellMap m_cells;
  NameMap m_names;
  NetworkAddress m_address;
  ComputerOptions m_globalOptions;
  InputFilter m_inputFilter;
  bool m_hasLockToComputerAction = false;
  IEventQueue *m_events;
};

// Reads a server configuration text into the layout (see Config::read).
std::istream &operator>>(std::istream &stream, Config &config);
// Writes the links and the rules of the layout as server configuration text.
std::ostream &operator<<(std::ostream &stream, const Config &config);

} // namespace brimlock::server
