#pragma once

#include <QLabel>

class QMimeData;

// The label a new computer is dragged from onto a free cell of the grid.
class NewComputerWidget : public QLabel
{
  Q_OBJECT

public:
  explicit NewComputerWidget(QWidget *parent = nullptr);

  // The payload of a new computer, from no cell.
  static QMimeData *newComputerPayload();

protected:
  void mousePressEvent(QMouseEvent *event) override;
};
