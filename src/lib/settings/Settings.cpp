#include "settings/Settings.h"

#include "settings/QSettingsProxy.h"
#include "settings/SettingsLocations.h"

#include <QDebug>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>

#include <algorithm>
#include <atomic>

using brimlock::settings::chooseSettingsFile;
using brimlock::settings::chooseStateFile;

namespace {

std::recursive_mutex &creationMutex()
{
  static std::recursive_mutex mutex;
  return mutex;
}

std::unique_ptr<Settings> &storedInstance()
{
  static std::unique_ptr<Settings> instance;
  return instance;
}

// Set as soon as the object exists, so that later calls need no creation lock.
std::atomic<Settings *> g_current{nullptr};

// Whether storing `next` would leave the key as it is. Values read back from
// an INI file are text (a one-element list included), so a value of another
// type is compared after conversion to the type about to be stored.
bool isSameValue(const QVariant &stored, const QVariant &next)
{
  if (stored == next) {
    return true;
  }
  if (!stored.isValid() || !next.isValid() || stored.metaType() == next.metaType()) {
    return false;
  }
  QVariant converted = stored;
  return converted.convert(next.metaType()) && converted == next;
}

} // namespace

Settings::Settings() = default;

Settings::~Settings() = default;

Settings &Settings::self()
{
  if (Settings *current = g_current.load(std::memory_order_acquire)) {
    return *current;
  }
  bool created = false;
  return obtain({}, {}, created);
}

Settings &Settings::obtain(const QString &settingsFile, const QString &stateFile, bool &created, bool writing)
{
  std::lock_guard lock(creationMutex());
  std::unique_ptr<Settings> &instance = storedInstance();
  created = !instance;
  if (created) {
    instance.reset(new Settings);
    g_current.store(instance.get(), std::memory_order_release);
    instance->open(settingsFile, stateFile, writing);
  }
  return *instance;
}

void Settings::openWithoutWriting()
{
  bool created = false;
  obtain({}, {}, created, false);
}

void Settings::open(const QString &settingsFile, const QString &stateFile, bool writing)
{
  // Held until the upkeep is done: other threads that already see the object
  // wait here for it to be complete.
  std::lock_guard lock(m_mutex);
  m_watcher = new QFileSystemWatcher(this);
  const QString file =
      settingsFile.isEmpty() ? chooseSettingsFile(UserSettingFile, SystemSettingFile) : settingsFile;
  m_settings = new QSettings(file, QSettings::IniFormat, this);
  // Asking whether a file that does not exist yet could be written makes its folders.
  m_lastWritable = writing && m_settings->isWritable();
  watchSettingsFile();
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &Settings::checkWritable);
  m_proxy = std::make_shared<QSettingsProxy>();
  m_proxy->load(file);
  const QString state = stateFile.isEmpty() ? chooseStateFile() : stateFile;
  m_state = new QSettings(state, QSettings::IniFormat, this);
  qInfo().noquote() << "initial settings file:" << m_settings->fileName();
  if (writing) {
    runUpkeepUnlessDamaged();
  }
}

void Settings::runUpkeepUnlessDamaged()
{
  // A file that does not parse is read only in part: the upkeep's writing
  // would replace it with that part and lose the rest for good.
  m_damaged = m_settings->status() == QSettings::FormatError;
  if (m_damaged) {
    qWarning().noquote() << "settings file is damaged, left as it is:" << m_settings->fileName();
    return;
  }
  runUpkeep();
}

bool Settings::isSettingsFileDamaged()
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  return s.m_damaged;
}

void Settings::resetForTesting(const QString &portableSettingsFile)
{
  std::lock_guard lock(creationMutex());
  g_current.store(nullptr, std::memory_order_release);
  storedInstance().reset();
  portableMarkerPath() = portableSettingsFile;
}

QObject *Settings::instance()
{
  return &self();
}

QSettings &Settings::storeFor(const QString &key) const
{
  return m_stateKeys.contains(key) && !isPortableMode() ? *m_state : *m_settings;
}

QVariant Settings::value(const QString &key)
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  const QSettings &store = s.storeFor(key);
  return store.contains(key) ? store.value(key) : defaultValue(key);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
  Settings &s = self();
  {
    std::lock_guard lock(s.m_mutex);
    QSettings &store = s.storeFor(key);
    const QVariant next =
        key == Core::ComputerName && value.isValid() ? QVariant(cleanComputerName(value.toString())) : value;
    if (isSameValue(store.value(key), next)) {
      return;
    }
    if (next.isValid()) {
      store.setValue(key, next);
    } else {
      store.remove(key);
    }
    store.sync();
  }
  emit s.settingsChanged(key);
}

void Settings::save(bool emitServerSettingsChanged)
{
  Settings &s = self();
  if (!isWritable()) {
    qWarning().noquote() << "settings not saved, file is read-only:" << settingsFile();
  }
  if (emitServerSettingsChanged) {
    emit s.serverSettingsChanged();
  }
  std::lock_guard lock(s.m_mutex);
  s.m_settings->sync();
  s.m_state->sync();
}

bool Settings::isWritable()
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  return s.m_settings->isWritable();
}

QSettingsProxy &Settings::proxy()
{
  return *self().m_proxy;
}

void Settings::restoreDefaultSettings()
{
  for (const QString &key : m_validKeys) {
    setValue(key, defaultValue(key));
  }
}

int Settings::networkProtocol()
{
  const QString protocol = value(Server::Protocol).toString();
  if (protocol.compare(QStringLiteral("quillet"), Qt::CaseInsensitive) == 0) {
    return 1;
  }
  if (protocol.compare(QStringLiteral("halvern"), Qt::CaseInsensitive) == 0) {
    return 0;
  }
  return -1;
}

int Settings::networkPort()
{
  const QString text = value(Core::Port).toString();
  const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                         [](QChar c) { return c >= u'0' && c <= u'9'; });
  bool converted = false;
  const int port = digitsOnly ? text.toInt(&converted) : -1;
  return converted && port >= 1 && port <= 65535 ? port : -1;
}

QString Settings::logLevelText()
{
  return value(Log::Level).toString();
}

QStringList Settings::knownComputers()
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  QStringList names;
  for (const QString &group : s.m_settings->childGroups()) {
    if (group.startsWith(QStringLiteral("computer_"))) {
      names.append(value(QStringLiteral("%1/name").arg(group)).toString());
    }
  }
  return names;
}

void Settings::removeUnknownComputers(const QStringList &groups)
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  for (const QString &group : s.m_settings->childGroups()) {
    if (!m_validGroup.contains(group) && !groups.contains(group)) {
      s.m_settings->remove(group);
    }
  }
}

void Settings::watchSettingsFile()
{
  // A file that does not exist yet is watched once it has been written.
  const QString file = m_settings->fileName();
  if (QFileInfo::exists(file) && !m_watcher->files().contains(file)) {
    m_watcher->addPath(file);
  }
}

void Settings::checkWritable()
{
  bool writable = false;
  {
    std::lock_guard lock(m_mutex);
    watchSettingsFile();
    writable = m_settings->isWritable();
    if (writable == m_lastWritable) {
      return;
    }
    qDebug() << QStringLiteral("Setting are now %1").arg(writable ? "writable" : "readonly");
    m_lastWritable = writable;
  }
  emit settingsWritableChanged(writable);
}
