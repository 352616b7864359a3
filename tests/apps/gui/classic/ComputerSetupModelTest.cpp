// The layout grid as a table model: what it shows, and dropping computers
// by their drag payload (move, swap, refusals).
#include "gui/classic/ComputerSetupModel.h"

#include "apps/gui/layout/LayoutFixture.h"

#include <QDataStream>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ComputerSetupModelTest : public LayoutFixture
{
protected:
  void SetUp() override
  {
    LayoutFixture::SetUp();
    m_cells = gridCells({{0, "desk"}, {1, "laptop"}});
    m_cells[1].aliases() = QStringList({"lap"});
    m_cells[1].setModifier(Computer::Alt, Computer::Meta);
    m_cells[1].setModifier(Computer::Meta, -1);
    m_cells[1].setSwitchCorner(Computer::BottomLeft, true);
    m_cells[1].setSwitchCornerSize(7);
    m_cells[1].setFix(Computer::XTest, true);
    m_cells[1].markAsServer();
    m_model = std::make_unique<ComputerSetupModel>(m_cells, 5, 3);
  }

  std::unique_ptr<QMimeData> dragOf(int cell)
  {
    return std::unique_ptr<QMimeData>(m_model->mimeData({m_model->index(cell / 5, cell % 5)}));
  }

  bool drop(const QMimeData *data, int cell, int row = -1, int column = -1)
  {
    return m_model->dropMimeData(data, Qt::MoveAction, row, column, m_model->index(cell / 5, cell % 5));
  }

  ComputerList m_cells{5};
  std::unique_ptr<ComputerSetupModel> m_model;
};

TEST_F(ComputerSetupModelTest, OccupiedCellsShowNamesAndAreDraggable)
{
  EXPECT_EQ(m_model->data(m_model->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("laptop"));
  EXPECT_TRUE(m_model->data(m_model->index(0, 1), Qt::ToolTipRole).toString().contains("<b>laptop</b>"));
  EXPECT_FALSE(m_model->data(m_model->index(0, 2), Qt::DisplayRole).isValid());
  EXPECT_FALSE(m_model->data(m_model->index(3, 0), Qt::DisplayRole).isValid());
  EXPECT_EQ(m_model->flags(m_model->index(0, 2)), Qt::ItemIsDropEnabled);
  EXPECT_EQ(int(m_model->flags(m_model->index(0, 1))), 45);
  EXPECT_EQ(m_model->flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(ComputerSetupModelTest, UnusableGridSizesAndShortListsAreRepaired)
{
  const struct
  {
    int m_columns;
    int m_rows;
    int m_shownColumns;
    int m_shownRows;
  } cases[] = {{0, 3, 5, 3}, {5, 101, 5, 3}, {5, -3, 5, 3}, {4, 2, 4, 2}};
  for (const auto &c : cases) {
    ComputerList empty(5);
    const ComputerSetupModel model(empty, c.m_columns, c.m_rows);
    EXPECT_EQ(model.columnCount(), c.m_shownColumns);
    EXPECT_EQ(model.rowCount(), c.m_shownRows);
    EXPECT_EQ(empty.size(), c.m_shownColumns * c.m_shownRows);
    EXPECT_FALSE(model.isFull());
  }
}

TEST_F(ComputerSetupModelTest, APayloadKeepsEveryFieldButThePictureAndTheSwapMark)
{
  m_cells[1].setSwapped(true);
  const auto record = ComputerSetupModel::firstRecord(dragOf(1).get());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->m_column, 1);
  EXPECT_EQ(record->m_row, 0);
  Computer expected = m_cells.at(1);
  expected.setSwapped(false);
  EXPECT_TRUE(record->m_computer == expected);
}

TEST_F(ComputerSetupModelTest, DropsMoveSwapOrAreRefused)
{
  const SignalCount changed(m_model.get(), &ComputerSetupModel::computersChanged);

  EXPECT_FALSE(drop(dragOf(0).get(), 0)) << "back on its own cell";
  EXPECT_FALSE(drop(dragOf(0).get(), 6, 1, 1)) << "between cells";
  EXPECT_EQ(changed.count(), 0);

  ASSERT_TRUE(drop(dragOf(0).get(), 1));
  EXPECT_EQ(m_cells.at(1).name(), QStringLiteral("desk"));
  EXPECT_EQ(m_cells.at(0).name(), QStringLiteral("laptop"));
  EXPECT_TRUE(m_cells.at(0).swapped());
  EXPECT_TRUE(m_cells.at(0).isServer());
  EXPECT_EQ(changed.count(), 1);

  ASSERT_TRUE(drop(dragOf(1).get(), 9));
  EXPECT_EQ(m_cells.at(9).name(), QStringLiteral("desk"));
  EXPECT_EQ(m_cells.at(1).name(), QStringLiteral("desk")) << "the view empties the source after the move";
}

QByteArray record(const QString &name)
{
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  ComputerSetupModel::writeRecord(stream, Computer(name), -1, -1);
  return bytes;
}

// A record whose modifier list has the given length.
QByteArray recordWithModifiers(int count)
{
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << qint32(-1) << qint32(-1) << QStringLiteral("tablet") << qint32(0) << QStringList()
         << QList<int>(count, 0) << QList<bool>(4, false) << QList<bool>(4, false) << false;
  return bytes;
}

TEST_F(ComputerSetupModelTest, PayloadsThatAreForeignTruncatedOrMalformedAreRefused)
{
  auto foreign = std::make_unique<QMimeData>();
  foreign->setData(ComputerSetupModel::m_MimeType, record("intruder"));

  const QByteArray whole = record("tablet");
  const struct
  {
    const char *m_label;
    QMimeData *m_data;
  } cases[] = {
      {"made by another program", foreign.get()},
      {"truncated", ComputerSetupModel::payload(whole.left(whole.size() - 3))},
      {"empty", ComputerSetupModel::payload(QByteArray())},
      {"name breaking the rule", ComputerSetupModel::payload(record("a/b"))},
      {"wrong modifier count", ComputerSetupModel::payload(recordWithModifiers(1000))},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(drop(c.m_data, 2)) << c.m_label;
    EXPECT_TRUE(m_cells.at(2).isNull()) << c.m_label;
    if (c.m_data != foreign.get()) {
      delete c.m_data;
    }
  }

  std::unique_ptr<QMimeData> fresh(ComputerSetupModel::payload(whole));
  ASSERT_TRUE(drop(fresh.get(), 0)) << "a computer from outside replaces the occupant";
  EXPECT_EQ(m_cells.at(0).name(), QStringLiteral("tablet"));
  EXPECT_EQ(m_cells.at(1).name(), QStringLiteral("laptop"));
}

} // namespace
