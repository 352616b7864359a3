#pragma once

#include "apps/gui/GuiTestSupport.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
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

// A running application tells its windows of a new translator; the application of a test never
// runs its loop, so the test tells every window itself (each passes it on to its children).
inline void announceLanguageChange()
{
  for (QWidget *window : QApplication::topLevelWidgets()) {
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &change);
  }
}

// A language in which every text of the given context reads "~" followed by the English text;
// installed while it lives, so every widget receives the language change.
class TildeTranslator : public QTranslator
{
public:
  explicit TildeTranslator(const char *context) : m_context(context)
  {
    QApplication::installTranslator(this);
    announceLanguageChange();
  }
  ~TildeTranslator() override
  {
    QApplication::removeTranslator(this);
    announceLanguageChange();
  }

  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *sourceText, const char *, int) const override
  {
    return m_context == context ? QLatin1Char('~') + QString::fromUtf8(sourceText) : QString();
  }

private:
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

// Answers the message boxes that the code under test opens (and waits on) with the given buttons,
// in order, and keeps their texts. A box beyond the list is answered with its escape button.
class MessageBoxAnswers
{
public:
  explicit MessageBoxAnswers(QList<QMessageBox::StandardButton> answers) : m_answers(std::move(answers))
  {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
    m_timer.start(10);
  }

  // "title: text" of each box answered so far.
  const QStringList &boxes() const { return m_boxes; }

private:
  void answer()
  {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      return;
    }
    m_boxes.append(box->windowTitle() + QStringLiteral(": ") + box->text());
    QAbstractButton *button = m_answers.isEmpty() ? box->escapeButton() : box->button(m_answers.takeFirst());
    if (button == nullptr) {
      box->reject();
      return;
    }
    button->click();
  }

  QList<QMessageBox::StandardButton> m_answers;
  QStringList m_boxes;
  QTimer m_timer;
};
