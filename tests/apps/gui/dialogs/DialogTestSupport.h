#pragma once

#include "apps/gui/GuiTestSupport.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTranslator>

// Makes the settings file unwritable while it lives, for everyone, the super-user included: the
// store switches to "settings.conf" inside a "folder" that is a plain file (made at blocker),
// and back at the end.
class ReadOnlySettings
{
public:
  explicit ReadOnlySettings(const QString &blocker) : m_writable(Settings::settingsFile())
  {
    QFile file(blocker);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    Settings::setSettingsFile(blocker + QStringLiteral("/settings.conf"));
    EXPECT_FALSE(Settings::isWritable());
  }
  ~ReadOnlySettings() { Settings::setSettingsFile(m_writable); }
  ReadOnlySettings(const ReadOnlySettings &) = delete;
  ReadOnlySettings &operator=(const ReadOnlySettings &) = delete;

private:
  QString m_writable;
};

// A language in which every text of the given context reads "~" followed by the English text;
// installed while it lives, so every widget receives the language change.
class TildeTranslator : public QTranslator
{
public:
  explicit TildeTranslator(const char *context) : m_context(context)
  {
    QApplication::installTranslator(this);
    announce();
  }
  ~TildeTranslator() override
  {
    QApplication::removeTranslator(this);
    announce();
  }

  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *sourceText, const char *, int) const override
  {
    return m_context == context ? QLatin1Char('~') + QString::fromUtf8(sourceText) : QString();
  }

private:
  // A running application tells its windows of a new translator; the application of a test
  // never runs its loop, so the test tells every window itself (each passes it to its children).
  static void announce()
  {
    for (QWidget *window : QApplication::topLevelWidgets()) {
      QEvent change(QEvent::LanguageChange);
      QCoreApplication::sendEvent(window, &change);
    }
  }

  QByteArray m_context;
};

// The standard button of the settings row inside a dialog or the row itself.
inline QPushButton *settingsButton(const QWidget &owner, QDialogButtonBox::StandardButton which)
{
  auto *box = owner.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
  return box != nullptr ? box->button(which) : nullptr;
}

// Whether the widget would show when its window shows.
inline bool shownIn(const QWidget *widget)
{
  return widget != nullptr && widget->isVisibleTo(widget->window());
}
