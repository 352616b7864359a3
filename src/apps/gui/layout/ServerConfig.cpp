#include "gui/layout/ServerConfig.h"

#include "gui/layout/StoredArray.h"
#include "settings/QSettingsProxy.h"
#include "settings/Settings.h"

#include <QDebug>

#include <algorithm>

namespace {

const QString kGroup = QStringLiteral("internalConfig");
const QString kScreensArray = QStringLiteral("screens");
const QString kHotkeysArray = QStringLiteral("hotkeys");

// A stored grid size outside 1 to this falls back to the default: a zero
// width has no cells to divide into rows, and a huge one would fill memory.
constexpr int kMaxGridSide = 64;

// The cell that fixNoServer makes the server: the middle of a 5 by 3 grid.
constexpr int kMiddleCell = 7;

int storedGridSide(const QString &key)
{
  bool isNumber = false;
  const int side = Settings::value(key).toInt(&isNumber);
  if (isNumber && side >= 1 && side <= kMaxGridSide) {
    return side;
  }
  qWarning().noquote() << "ignoring grid size" << key << "=" << Settings::value(key).toString()
                       << ", using the default";
  return Settings::defaultValue(key).toInt();
}

} // namespace

ServerConfig::ServerConfig(int columns, int rows) : m_computers(columns), m_columns(columns), m_rows(rows)
{
  recall();
}

QSettingsProxy &ServerConfig::settings()
{
  return Settings::proxy();
}

void ServerConfig::setupComputers()
{
  m_hotkeys.clear();
  // The list's column count follows the grid's, so that placing a computer
  // and writing the links agree on where a row ends.
  m_computers = ComputerList(m_columns);
  m_computers.fill(Computer(), m_columns * m_rows);
}

void ServerConfig::recall()
{
  qDebug() << "recalling server config";
  QSettingsProxy &proxy = settings();
  proxy.beginGroup(kGroup);

  m_columns = storedGridSide(Settings::Server::GridWidth);
  m_rows = storedGridSide(Settings::Server::GridHeight);
  setupComputers();

  const int stored = proxy.beginReadArray(kScreensArray);
  const QString serverName = getServerName();
  for (int i = 0; i < stored && i < m_computers.size(); ++i) {
    proxy.setArrayIndex(i);
    Computer &cell = m_computers[i];
    cell.loadSettings(proxy);
    if (!cell.isNull() && cell.name() == serverName) {
      cell.markAsServer();
    }
  }
  proxy.endArray();

  const int hotkeys = beginReadStoredArray(proxy, kHotkeysArray);
  for (int i = 0; i < hotkeys; ++i) {
    proxy.setArrayIndex(i);
    Hotkey hotkey;
    hotkey.loadSettings(proxy);
    m_hotkeys.append(hotkey);
  }
  proxy.endArray();

  proxy.endGroup();
  for (Computer &cell : m_computers) {
    cell.loadWeakX11Focus(proxy);
  }
}

RecordRefusal ServerConfig::commit()
{
  if (const RecordRefusal refusal = checkComputerRecords(m_computers)) {
    qWarning().noquote() << "server config not committed:" << recordRefusalText(refusal);
    return refusal;
  }
  qDebug() << "committing server config";
  QSettingsProxy &proxy = settings();
  proxy.beginGroup(kGroup);
  proxy.remove(kScreensArray);
  proxy.remove(kHotkeysArray);

  QStringList records;
  proxy.beginWriteArray(kScreensArray);
  for (int i = 0; i < m_computers.size(); ++i) {
    proxy.setArrayIndex(i);
    const Computer &cell = m_computers.at(i);
    cell.saveSettings(proxy);
    if (!cell.isNull()) {
      records.append(Computer::recordGroup(cell.name()));
    }
    if (cell.isServer() && cell.name() != getServerName()) {
      Settings::setValue(Settings::Core::ComputerName, cell.name());
    }
  }
  proxy.endArray();

  proxy.beginWriteArray(kHotkeysArray);
  for (int i = 0; i < m_hotkeys.size(); ++i) {
    proxy.setArrayIndex(i);
    m_hotkeys.at(i).saveSettings(proxy);
  }
  proxy.endArray();

  proxy.endGroup();
  proxy.sync();
  Settings::removeUnknownComputers(records);
  // A computer given no weak-focus choice kept the one its record holds; the layout holds it too.
  for (Computer &cell : m_computers) {
    if (!cell.weakX11Focus().has_value()) {
      cell.loadWeakX11Focus(proxy);
    }
  }
  return {};
}

QString ServerConfig::getServerName() const
{
  return Settings::value(Settings::Core::ComputerName).toString();
}

int ServerConfig::numComputers() const
{
  return static_cast<int>(std::count_if(m_computers.cbegin(), m_computers.cend(),
                                        [](const Computer &cell) { return !cell.isNull(); }));
}

bool ServerConfig::isFull() const
{
  return std::none_of(m_computers.cbegin(), m_computers.cend(),
                      [](const Computer &cell) { return cell.isNull(); });
}

bool ServerConfig::computerExists(const QString &name) const
{
  int index = -1;
  return findComputerName(name, index);
}

void ServerConfig::updateServerName()
{
  const auto server = std::find_if(m_computers.begin(), m_computers.end(),
                                   [](const Computer &cell) { return cell.isServer(); });
  if (server == m_computers.end()) {
    return;
  }
  // The hotkeys follow the new name, or their actions would name a computer the layout no
  // longer has and the core would refuse the whole configuration.
  const QString from = server->name();
  const QString to = getServerName();
  server->setName(to);
  if (from == to) {
    return;
  }
  for (Hotkey &hotkey : m_hotkeys) {
    for (int i = 0; i < hotkey.actions().size(); ++i) {
      hotkey.actionAt(i).renameComputer(from, to);
    }
  }
}

QString ServerConfig::configFile() const
{
  return Settings::value(Settings::Server::ExternalConfigFile).toString();
}

bool ServerConfig::useExternalConfig() const
{
  return Settings::value(Settings::Server::ExternalConfig).toBool();
}

void ServerConfig::setConfigFile(const QString &path) const
{
  Settings::setValue(Settings::Server::ExternalConfigFile, path);
}

void ServerConfig::setUseExternalConfig(bool useExternal) const
{
  Settings::setValue(Settings::Server::ExternalConfig, useExternal);
}

int ServerConfig::adjacentComputerIndex(int index, int dx, int dy) const
{
  if (index < 0 || index >= m_computers.size() || m_computers.at(index).isNull()) {
    return -1;
  }
  if ((dx > 0 && (index + 1) % m_columns == 0) || (dx < 0 && index % m_columns == 0)) {
    return -1;
  }
  const int target = index + dx + dy * m_columns;
  return target >= 0 && target < m_computers.size() ? target : -1;
}

void ServerConfig::addClient(const QString &name)
{
  const QString serverName = getServerName();
  const auto server = std::find_if(m_computers.begin(), m_computers.end(), [&](const Computer &cell) {
    return !cell.isNull() && cell.name() == serverName;
  });
  if (server != m_computers.end()) {
    server->markAsServer();
  } else {
    int index = -1;
    fixNoServer(serverName, index);
  }
  m_computers.addComputerByPriority(Computer(name));
}

bool ServerConfig::findComputerName(const QString &name, int &index) const
{
  for (int i = 0; i < m_computers.size(); ++i) {
    if (!m_computers.at(i).isNull() && m_computers.at(i).name() == name) {
      index = i;
      return true;
    }
  }
  return false;
}

bool ServerConfig::fixNoServer(const QString &name, int &index)
{
  if (m_computers.size() <= kMiddleCell || !m_computers.at(kMiddleCell).isNull()) {
    return false;
  }
  Computer &cell = m_computers[kMiddleCell];
  cell.setName(name);
  cell.markAsServer();
  index = kMiddleCell;
  return true;
}

bool ServerConfig::operator==(const ServerConfig &other) const
{
  return m_computers == other.m_computers && m_hotkeys == other.m_hotkeys;
}
