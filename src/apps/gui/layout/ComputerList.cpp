#include "gui/layout/ComputerList.h"

#include <algorithm>
#include <array>

ComputerList::ComputerList(int columns) : m_columns(columns) {}

int ComputerList::firstEmpty() const
{
  const auto free = std::find_if(cbegin(), cend(), [](const Computer &cell) { return cell.isNull(); });
  return free == cend() ? -1 : static_cast<int>(free - cbegin());
}

bool ComputerList::isFree(int index) const
{
  return index >= 0 && index < size() && at(index).isNull();
}

void ComputerList::addComputerToFirstEmpty(const Computer &computer)
{
  const int index = firstEmpty();
  if (index >= 0) {
    (*this)[index] = computer;
  }
}

void ComputerList::addComputerByPriority(const Computer &computer)
{
  const auto server = std::find_if(cbegin(), cend(), [](const Computer &cell) { return cell.isServer(); });
  if (server == cend() || m_columns <= 0) {
    addComputerToFirstEmpty(computer);
    return;
  }

  constexpr int none = -1;
  const int s = static_cast<int>(server - cbegin());
  const int left = s % m_columns == 0 ? none : s - 1;
  const int right = (s + 1) % m_columns == 0 ? none : s + 1;
  const int up = s - m_columns < 0 ? none : s - m_columns;
  const int down = s + m_columns < size() ? s + m_columns : none;
  const auto beside = [](int row, int column, int offset) {
    return row == none || column == none ? none : row + offset;
  };
  const std::array candidates = {
      left,
      right,
      up,
      down,
      beside(up, left, -1),
      beside(up, right, 1),
      beside(down, right, 1),
      beside(down, left, -1),
  };
  for (const int candidate : candidates) {
    if (isFree(candidate)) {
      (*this)[candidate] = computer;
      return;
    }
  }
  addComputerToFirstEmpty(computer);
}

bool ComputerList::operator==(const ComputerList &other) const
{
  return m_columns == other.m_columns && static_cast<const QList<Computer> &>(*this) == other;
}
