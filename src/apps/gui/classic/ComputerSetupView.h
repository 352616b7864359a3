#pragma once

#include "gui/classic/ComputerSetupModel.h"

#include <QTableView>

// The layout grid as a table of equal cells, one computer picture and name
// per occupied cell. A computer is moved or swapped by dragging it to
// another cell, removed by dragging it to the trash label, and opened in the
// computer settings dialog by a double click. The grid never scrolls.
class ComputerSetupView : public QTableView
{
  Q_OBJECT

public:
  explicit ComputerSetupView(QWidget *parent = nullptr);

  void setModel(QAbstractItemModel *model) override;
  ComputerSetupModel *model() const;
  // Shares the view's size out among the columns and rows.
  void setTableSize();
  // Opens the computer of the cell in its settings dialog, modally.
  void showComputerConfig(int column, int row);
  void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

  // The end of a drag of the cell at source: after a move the source cell
  // is emptied, unless the drop swapped another computer into it.
  void finishDrag(const QModelIndex &source, Qt::DropAction result);

protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void initViewItemOption(QStyleOptionViewItem *option) const override;

private:
  // The cell under a position, invalid outside every cell.
  QModelIndex cellAt(const QPointF &position) const;
  Computer *computerAt(const QModelIndex &cell) const;
};
