#pragma once

#include "gui/layout/Computer.h"

#include <QList>

// The cells of the layout grid in row-major order (index = row * columns +
// column), with the grid's column count.
class ComputerList : public QList<Computer>
{
public:
  explicit ComputerList(int columns = 5);

  int numColumns() const { return m_columns; }

  // Copies the computer into a free cell next to the server cell (left,
  // right, up, down, then the diagonals), else into the first free cell;
  // nothing when the grid is full.
  void addComputerByPriority(const Computer &computer);
  // Copies the computer into the free cell with the lowest index; nothing
  // when the grid is full.
  void addComputerToFirstEmpty(const Computer &computer);

  bool operator==(const ComputerList &other) const;

private:
  // The index of the free cell with the lowest index, -1 when full.
  int firstEmpty() const;
  bool isFree(int index) const;

  int m_columns;
};
