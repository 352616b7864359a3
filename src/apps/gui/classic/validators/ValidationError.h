#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;

namespace validators {

// Shows the message of a failed rule in a label: white on crimson while
// there is a message, empty and without background otherwise. Without a
// label it only keeps the message.
class ValidationError : public QObject
{
  Q_OBJECT

public:
  ValidationError(QObject *parent, QLabel *label = nullptr);
  ~ValidationError() override;

  const QString &message() const { return m_message; }
  void setMessage(const QString &message);

private:
  QString m_message;
  QPointer<QLabel> m_label;
};

} // namespace validators
