#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers every modal dialog that opens while it lives, recording what each said: by default it
// rejects them, so that an unexpected question never holds a test up.
class ModalAnswers
{
public:
  using Answer = std::function<void(QDialog *)>;

  ModalAnswers()
  {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog == m_last) {
        return;
      }
      m_last = dialog;
      QString text = dialog->windowTitle();
      if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        text += QStringLiteral(" | ") + box->text();
      }
      m_seen.append(text);
      m_answer(dialog);
    });
    m_timer.start();
  }

  void setAnswer(Answer answer) { m_answer = std::move(answer); }
  const QStringList &seen() const { return m_seen; }
  int count(const QString &text) const { return static_cast<int>(m_seen.filter(text).size()); }

private:
  QTimer m_timer;
  QPointer<QDialog> m_last;
  QStringList m_seen;
  Answer m_answer = [](QDialog *dialog) {
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
  };
};
