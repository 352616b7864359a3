#include "gui/classic/ComputerSetupView.h"

#include "gui/classic/ComputerSettingsDialog.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>

namespace {

constexpr int kIconSize = 96;

} // namespace

ComputerSetupView::ComputerSetupView(QWidget *parent) : QTableView(parent)
{
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setIconSize(QSize(kIconSize, kIconSize));
  horizontalHeader()->hide();
  verticalHeader()->hide();
}

void ComputerSetupView::setModel(QAbstractItemModel *model)
{
  QTableView::setModel(model);
  setTableSize();
}

ComputerSetupModel *ComputerSetupView::model() const
{
  return qobject_cast<ComputerSetupModel *>(QTableView::model());
}

void ComputerSetupView::setTableSize()
{
  if (model() == nullptr) {
    return;
  }
  const int columns = model()->columnCount();
  const int rows = model()->rowCount();
  for (int column = 0; column < columns; ++column) {
    setColumnWidth(column, width() / columns);
  }
  for (int row = 0; row < rows; ++row) {
    setRowHeight(row, height() / rows);
  }
}

void ComputerSetupView::scrollTo(const QModelIndex &, ScrollHint) {}

Computer *ComputerSetupView::computerAt(const QModelIndex &cell) const
{
  if (model() == nullptr || !cell.isValid()) {
    return nullptr;
  }
  const int index = cell.row() * model()->columnCount() + cell.column();
  return index < model()->computers().size() ? &model()->computers()[index] : nullptr;
}

QModelIndex ComputerSetupView::cellAt(const QPointF &position) const
{
  const QPoint point = position.toPoint();
  const int column = columnAt(point.x());
  const int row = rowAt(point.y());
  if (model() == nullptr || column < 0 || row < 0) {
    return QModelIndex();
  }
  return model()->index(row, column);
}

void ComputerSetupView::showComputerConfig(int column, int row)
{
  Computer *computer = computerAt(model() != nullptr ? model()->index(row, column) : QModelIndex());
  if (computer == nullptr) {
    return;
  }
  ComputerSettingsDialog dialog(this, *computer, model()->computers());
  dialog.exec();
  emit model()->computersChanged();
}

void ComputerSetupView::mouseDoubleClickEvent(QMouseEvent *event)
{
  if (!(event->buttons() & Qt::LeftButton)) {
    event->ignore();
    return;
  }
  const QModelIndex cell = cellAt(event->position());
  const Computer *computer = computerAt(cell);
  if (computer != nullptr && !computer->isNull()) {
    showComputerConfig(cell.column(), cell.row());
  }
}

void ComputerSetupView::resizeEvent(QResizeEvent *event)
{
  setTableSize();
  event->ignore();
}

void ComputerSetupView::dragEnterEvent(QDragEnterEvent *event)
{
  if (event->mimeData()->hasFormat(ComputerSetupModel::m_MimeType)) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ComputerSetupView::dragMoveEvent(QDragMoveEvent *event)
{
  if (!event->mimeData()->hasFormat(ComputerSetupModel::m_MimeType)) {
    event->ignore();
    return;
  }
  if (event->source() == this) {
    // Onto any cell: the model swaps occupied cells on the drop.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return;
  }
  const Computer *computer = computerAt(cellAt(event->position()));
  if (computer != nullptr && computer->isNull() && ComputerSetupModel::firstRecord(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ComputerSetupView::startDrag(Qt::DropActions)
{
  const QModelIndexList selected = selectedIndexes();
  if (selected.size() != 1 || model() == nullptr) {
    return;
  }
  const QModelIndex source = selected.first();
  QMimeData *data = model()->mimeData(selected);
  if (data == nullptr) {
    return;
  }
  auto *drag = new QDrag(this);
  if (const Computer *computer = computerAt(source)) {
    drag->setPixmap(computer->pixmap());
  }
  drag->setMimeData(data);
  drag->setHotSpot(QPoint(kIconSize / 2, kIconSize / 2));
  finishDrag(source, drag->exec(Qt::MoveAction, Qt::MoveAction));
}

void ComputerSetupView::finishDrag(const QModelIndex &source, Qt::DropAction result)
{
  Computer *computer = computerAt(source);
  if (result != Qt::MoveAction || computer == nullptr) {
    return;
  }
  clearSelection();
  if (computer->swapped()) {
    computer->setSwapped(false);
  } else {
    *computer = Computer();
  }
  emit model()->computersChanged();
}

void ComputerSetupView::initViewItemOption(QStyleOptionViewItem *option) const
{
  // From a plain widget, so that the view's own palette and font do not
  // shape the cells.
  const QWidget plain;
  option->initFrom(&plain);
  option->decorationSize = QSize(kIconSize, kIconSize);
  option->showDecorationSelected = true;
  option->displayAlignment = Qt::AlignTop | Qt::AlignHCenter;
  option->decorationAlignment = Qt::AlignCenter;
  option->textElideMode = Qt::ElideMiddle;
  option->decorationPosition = QStyleOptionViewItem::Top;
}
