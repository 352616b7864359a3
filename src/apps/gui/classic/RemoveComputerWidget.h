#pragma once

#include <QLabel>

// The trash label: a computer dragged from the grid onto it leaves its cell
// (the grid view empties the cell when the drag ends as a move). Takes only
// drags of this program.
class RemoveComputerWidget : public QLabel
{
  Q_OBJECT

public:
  explicit RemoveComputerWidget(QWidget *parent = nullptr);

signals:
  void computerRemoved();

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
};
