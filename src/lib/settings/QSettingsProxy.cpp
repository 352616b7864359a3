#include "settings/QSettingsProxy.h"

#include "settings/Constants.h"

QSettingsProxy::~QSettingsProxy() = default;

void QSettingsProxy::load(const QString &path)
{
  m_settings.reset();
  if (path.isEmpty()) {
    m_settings =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kAppName, kAppName);
  } else {
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
}

void QSettingsProxy::clear()
{
  m_settings->clear();
}

void QSettingsProxy::sync()
{
  m_settings->sync();
}

int QSettingsProxy::beginReadArray(const QString &name)
{
  return m_settings->beginReadArray(name);
}

void QSettingsProxy::beginWriteArray(const QString &name)
{
  m_settings->beginWriteArray(name, -1);
}

void QSettingsProxy::setArrayIndex(int index)
{
  m_settings->setArrayIndex(index);
}

QVariant QSettingsProxy::value(const QString &key) const
{
  return m_settings->value(key);
}

QVariant QSettingsProxy::value(const QString &key, const QVariant &defaultValue) const
{
  return m_settings->value(key, defaultValue);
}

void QSettingsProxy::endArray()
{
  m_settings->endArray();
}

void QSettingsProxy::setValue(const QString &key, const QVariant &value)
{
  m_settings->setValue(key, value);
}

void QSettingsProxy::beginGroup(const QString &prefix)
{
  m_settings->beginGroup(prefix);
}

void QSettingsProxy::endGroup()
{
  m_settings->endGroup();
}

void QSettingsProxy::remove(const QString &key)
{
  m_settings->remove(key);
}

bool QSettingsProxy::isWritable() const
{
  return m_settings->isWritable();
}

bool QSettingsProxy::contains(const QString &key) const
{
  return m_settings->contains(key);
}

QString QSettingsProxy::fileName() const
{
  return m_settings->fileName();
}
