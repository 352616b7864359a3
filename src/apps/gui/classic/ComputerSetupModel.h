#pragma once

#include "gui/layout/ComputerList.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>

#include <optional>

class QDataStream;
class QMimeData;

// The cells of a layout grid as a table model of columns by rows, with drag
// and drop of computers between cells. The cell at row r and column c is list
// entry r * columns + c. The list belongs to the caller, who keeps it alive
// as long as the model.
//
// The drag payload, stored under m_MimeType, is one record per dragged cell
// (source column and row, -1 for a computer from outside the grid, then the
// computer's fields). Only payloads made by this process are dropped, and
// a record that does not decode into a well-formed computer (names by the
// computer-name rule, or the new computer's placeholder name) is refused.
//
// Emits computersChanged after it changed cells, and none of the table
// model's own change signals. GUI main thread only.
class ComputerSetupModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  static const QString m_MimeType;

  // A computer read back from a payload record, with the cell it left.
  struct Record
  {
    int m_column = -1;
    int m_row = -1;
    Computer m_computer;
  };

  ComputerSetupModel(ComputerList &computers, int columns, int rows);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QModelIndexList &indexes) const override;
  bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                    const QModelIndex &parent) override;

  // Places the computer next to the server cell (ComputerList::addComputerByPriority).
  void addComputer(const Computer &computer);
  bool isFull() const;

  ComputerList &computers() { return m_computers; }
  const ComputerList &computers() const { return m_computers; }

  // The name of a computer dragged in from the new-computer label.
  static QString newComputerName();

  // One payload record.
  static void writeRecord(QDataStream &stream, const Computer &computer, int column, int row);
  // The first record of a payload, when the stream holds a whole,
  // well-formed one.
  static std::optional<Record> readRecord(QDataStream &stream);
  // Mime data holding the payload, marked as made by this process.
  static QMimeData *payload(const QByteArray &records);
  // The first record of mime data made by this process, if any.
  static std::optional<Record> firstRecord(const QMimeData *data);

signals:
  void computersChanged();

private:
  bool isInGrid(const QModelIndex &index) const;
  int cellIndex(int column, int row) const { return row * m_columns + column; }

  ComputerList &m_computers;
  int m_columns;
  int m_rows;
};
