#include "gui/classic/NewComputerWidget.h"

#include "gui/classic/ComputerSetupModel.h"

#include <QDataStream>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

NewComputerWidget::NewComputerWidget(QWidget *parent) : QLabel(parent) {}

QMimeData *NewComputerWidget::newComputerPayload()
{
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  ComputerSetupModel::writeRecord(stream, Computer(ComputerSetupModel::newComputerName()), -1, -1);
  return ComputerSetupModel::payload(bytes);
}

void NewComputerWidget::mousePressEvent(QMouseEvent *)
{
  auto *drag = new QDrag(this);
  drag->setMimeData(newComputerPayload());
  drag->setPixmap(pixmap());
  drag->setHotSpot(QPoint(width() / 2, height() / 2));
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}
