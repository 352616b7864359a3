#include "gui/classic/RemoveComputerWidget.h"

#include "gui/classic/ComputerSetupModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

// A computer dragged within this program; another program's payload is refused.
bool isLocalComputerDrag(const QDropEvent *event)
{
  return ComputerSetupModel::firstRecord(event->mimeData()).has_value();
}

} // namespace

RemoveComputerWidget::RemoveComputerWidget(QWidget *parent) : QLabel(parent) {}

void RemoveComputerWidget::dragEnterEvent(QDragEnterEvent *event)
{
  if (isLocalComputerDrag(event)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void RemoveComputerWidget::dropEvent(QDropEvent *event)
{
  if (isLocalComputerDrag(event)) {
    event->acceptProposedAction();
    emit computerRemoved();
  } else {
    event->ignore();
  }
}
