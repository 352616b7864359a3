#include "gui/classic/ComputerSetupModel.h"

#include "gui/layout/ComputerNameRule.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>

const QString ComputerSetupModel::m_MimeType = QStringLiteral("application/x-brimlock-computer");

namespace {

// Marks payloads made by this process: a drag from another program carries
// mime data Qt made, without it.
const char *const kOriginProperty = "tolvaneOriginPid";

constexpr int kMaxGridSide = 100;
constexpr int kDefaultColumns = 5;
constexpr int kDefaultRows = 3;

bool isWellFormed(const ComputerSetupModel::Record &record, const QList<int> &modifiers,
                  const QList<bool> &corners, const QList<bool> &fixes)
{
  const QStringList &aliases = record.m_computer.aliases();
  const QString &name = record.m_computer.name();
  return (hasComputerNameCharacters(name) || name == ComputerSetupModel::newComputerName()) &&
         std::all_of(aliases.cbegin(), aliases.cend(), hasComputerNameCharacters) &&
         modifiers.size() == Computer::NumModifiers &&
         std::all_of(modifiers.cbegin(), modifiers.cend(),
                     [](int modifier) { return modifier >= -1 && modifier < Computer::NumModifiers; }) &&
         corners.size() == Computer::NumSwitchCorners && fixes.size() == Computer::NumFixes;
}

} // namespace

ComputerSetupModel::ComputerSetupModel(ComputerList &computers, int columns, int rows)
    : m_computers(computers), m_columns(columns), m_rows(rows)
{
  if (columns < 1 || columns > kMaxGridSide || rows < 1 || rows > kMaxGridSide) {
    qCritical("grid size out of bounds: %d columns x %d rows", columns, rows);
    m_columns = kDefaultColumns;
    m_rows = kDefaultRows;
  }
  const int cells = m_columns * m_rows;
  if (m_computers.size() < cells) {
    qCritical("computer list too small for grid, computers: %lld, cells: %d",
              static_cast<long long>(m_computers.size()), cells);
    while (m_computers.size() < cells) {
      m_computers.append(Computer());
    }
  }
}

int ComputerSetupModel::rowCount(const QModelIndex &) const
{
  return m_rows;
}

int ComputerSetupModel::columnCount(const QModelIndex &) const
{
  return m_columns;
}

bool ComputerSetupModel::isInGrid(const QModelIndex &index) const
{
  return index.model() != nullptr && index.row() >= 0 && index.row() < m_rows && index.column() >= 0 &&
         index.column() < m_columns;
}

QVariant ComputerSetupModel::data(const QModelIndex &index, int role) const
{
  if (!isInGrid(index)) {
    return QVariant();
  }
  const Computer &cell = m_computers.at(cellIndex(index.column(), index.row()));
  if (cell.isNull()) {
    return QVariant();
  }
  switch (role) {
  case Qt::DisplayRole:
    return cell.name();
  case Qt::DecorationRole:
    return cell.pixmap();
  case Qt::ToolTipRole:
    return tr("<center>Computer: <b>%1</b></center><br>Double click to edit settings<br>Drag computer to the "
              "trashcan to remove it")
        .arg(cell.name());
  default:
    return QVariant();
  }
}

Qt::ItemFlags ComputerSetupModel::flags(const QModelIndex &index) const
{
  if (!isInGrid(index)) {
    return Qt::NoItemFlags;
  }
  if (m_computers.at(cellIndex(index.column(), index.row())).isNull()) {
    return Qt::ItemIsDropEnabled;
  }
  return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

Qt::DropActions ComputerSetupModel::supportedDropActions() const
{
  return Qt::CopyAction | Qt::MoveAction;
}

QStringList ComputerSetupModel::mimeTypes() const
{
  return {m_MimeType};
}

QString ComputerSetupModel::newComputerName()
{
  return tr("Unnamed");
}

void ComputerSetupModel::writeRecord(QDataStream &stream, const Computer &computer, int column, int row)
{
  stream << qint32(column) << qint32(row) << computer.name() << qint32(computer.switchCornerSize())
         << computer.aliases() << computer.modifiers() << computer.switchCorners() << computer.fixes()
         << computer.isServer();
}

std::optional<ComputerSetupModel::Record> ComputerSetupModel::readRecord(QDataStream &stream)
{
  qint32 column = -1;
  qint32 row = -1;
  QString name;
  qint32 cornerSize = 0;
  QStringList aliases;
  QList<int> modifiers;
  QList<bool> corners;
  QList<bool> fixes;
  bool isServer = false;
  stream >> column >> row >> name >> cornerSize >> aliases >> modifiers >> corners >> fixes >> isServer;
  if (stream.status() != QDataStream::Ok) {
    return std::nullopt;
  }

  Record record{column, row, Computer(name)};
  record.m_computer.aliases() = aliases;
  if (!isWellFormed(record, modifiers, corners, fixes)) {
    return std::nullopt;
  }
  record.m_computer.setSwitchCornerSize(cornerSize);
  for (int i = 0; i < Computer::NumModifiers; ++i) {
    record.m_computer.setModifier(i, modifiers.at(i));
  }
  for (int i = 0; i < Computer::NumSwitchCorners; ++i) {
    record.m_computer.setSwitchCorner(i, corners.at(i));
  }
  for (int i = 0; i < Computer::NumFixes; ++i) {
    record.m_computer.setFix(i, fixes.at(i));
  }
  record.m_computer.markAsServer(isServer);
  return record;
}

QMimeData *ComputerSetupModel::payload(const QByteArray &records)
{
  auto *data = new QMimeData;
  data->setData(m_MimeType, records);
  data->setProperty(kOriginProperty, QCoreApplication::applicationPid());
  return data;
}

std::optional<ComputerSetupModel::Record> ComputerSetupModel::firstRecord(const QMimeData *data)
{
  if (data == nullptr || !data->hasFormat(m_MimeType) ||
      data->property(kOriginProperty).toLongLong() != QCoreApplication::applicationPid()) {
    return std::nullopt;
  }
  QByteArray bytes = data->data(m_MimeType);
  QDataStream stream(&bytes, QIODevice::ReadOnly);
  return readRecord(stream);
}

QMimeData *ComputerSetupModel::mimeData(const QModelIndexList &indexes) const
{
  QByteArray records;
  QDataStream stream(&records, QIODevice::WriteOnly);
  for (const QModelIndex &index : indexes) {
    if (isInGrid(index)) {
      writeRecord(stream, m_computers.at(cellIndex(index.column(), index.row())), index.column(),
                  index.row());
    }
  }
  return payload(records);
}

bool ComputerSetupModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                      const QModelIndex &parent)
{
  if (action == Qt::IgnoreAction) {
    return true;
  }
  if (!isInGrid(parent) || row != -1 || column != -1) {
    return false;
  }
  const std::optional<Record> record = firstRecord(data);
  if (!record) {
    return false;
  }
  if (record->m_column == parent.column() && record->m_row == parent.row()) {
    return false;
  }

  const int target = cellIndex(parent.column(), parent.row());
  Computer displaced = m_computers.at(target);
  const bool fromGrid =
      record->m_column >= 0 && record->m_column < m_columns && record->m_row >= 0 && record->m_row < m_rows;
  if (fromGrid && !displaced.isNull()) {
    displaced.setSwapped(true);
    m_computers[cellIndex(record->m_column, record->m_row)] = displaced;
  }
  m_computers[target] = record->m_computer;
  emit computersChanged();
  return true;
}

void ComputerSetupModel::addComputer(const Computer &computer)
{
  m_computers.addComputerByPriority(computer);
  emit computersChanged();
}

bool ComputerSetupModel::isFull() const
{
  return std::none_of(m_computers.cbegin(), m_computers.cend(),
                      [](const Computer &cell) { return cell.isNull(); });
}
