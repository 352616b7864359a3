#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// One reader and writer of a settings file, for what the key-based operations
// of Settings do not cover: groups and arrays (the server layout) and clearing
// the whole file. Every operation is virtual so that a test or another
// storage can stand in behind the same interface.
//
// Every operation except load forwards to the reader, within its current
// group and array; none may be called before the first load. No lock: use it
// on the thread that uses the settings object.
class QSettingsProxy
{
public:
  virtual ~QSettingsProxy();

  // Replaces the reader (the old one writes its pending changes as it goes)
  // with one on the INI file at the path, or on the user's native settings
  // store when the path is empty.
  virtual void load(const QString &path);
  virtual void clear();
  virtual void sync();
  virtual int beginReadArray(const QString &name);
  // Enters the array for writing; the stored size follows the highest index written.
  virtual void beginWriteArray(const QString &name);
  virtual void setArrayIndex(int index);
  virtual QVariant value(const QString &key) const;
  virtual QVariant value(const QString &key, const QVariant &defaultValue) const;
  virtual void endArray();
  virtual void setValue(const QString &key, const QVariant &value);
  virtual void beginGroup(const QString &prefix);
  virtual void endGroup();
  // Removes the key, or the whole group or array of that name.
  virtual void remove(const QString &key);
  virtual bool isWritable() const;
  virtual bool contains(const QString &key) const;
  virtual QString fileName() const;

private:
  std::unique_ptr<QSettings> m_settings;
};
