// The grid view and the two drag labels: cell sizes, double clicks, the end
// of a drag, and the trash.
#include "gui/classic/ComputerSetupView.h"
#include "gui/classic/NewComputerWidget.h"
#include "gui/classic/RemoveComputerWidget.h"

#include "apps/gui/layout/LayoutFixture.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GridView : public LayoutFixture
{
protected:
  void SetUp() override
  {
    LayoutFixture::SetUp();
    m_cells = gridCells({{0, "desk"}, {1, "laptop"}});
    m_model = std::make_unique<ComputerSetupModel>(m_cells, 5, 3);
    m_view.resize(503, 302);
    m_view.setModel(m_model.get());
  }

  // Double-clicks at the point; the name of the computer whose dialog
  // opened, empty when none did.
  QString doubleClick(QPoint point, Qt::MouseButtons buttons = Qt::LeftButton)
  {
    QString opened;
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, [&opened] {
      if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        opened = dialog->findChild<QLineEdit *>("lineNameEdit")->text();
        dialog->reject();
      }
    });
    close.start(0);
    QMouseEvent event(QEvent::MouseButtonDblClick, point, m_view.viewport()->mapToGlobal(point),
                      Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_view.viewport(), &event);
    return opened;
  }

  ComputerList m_cells{5};
  std::unique_ptr<ComputerSetupModel> m_model;
  ComputerSetupView m_view;
};

TEST_F(GridView, CellsShareTheViewEquallyAndDoubleClicksOpenOccupiedOnes)
{
  ComputerSetupView narrow;
  narrow.resize(500, 300);
  ComputerList cells(3);
  ComputerSetupModel model(cells, 3, 1);
  narrow.setModel(&model);
  EXPECT_EQ(narrow.columnWidth(0), 166);

  const int width = m_view.columnWidth(0);
  const int height = m_view.rowHeight(0);
  EXPECT_EQ(doubleClick(QPoint(width + 5, 5)), QStringLiteral("laptop"));
  EXPECT_EQ(doubleClick(QPoint(2 * width + 5, 5)), QString()) << "a free cell";
  EXPECT_EQ(doubleClick(QPoint(5, 5), Qt::RightButton), QString()) << "the right button";
  EXPECT_EQ(doubleClick(QPoint(5 * width + 1, 3 * height + 1)), QString()) << "the strip beyond the cells";
}

TEST_F(GridView, AMoveEmptiesTheSourceUnlessTheDropSwapped)
{
  const SignalCount changed(m_model.get(), &ComputerSetupModel::computersChanged);

  m_view.finishDrag(m_model->index(0, 0), Qt::IgnoreAction);
  EXPECT_EQ(m_cells.at(0).name(), QStringLiteral("desk")) << "an abandoned drag";
  EXPECT_EQ(changed.count(), 0);

  std::unique_ptr<QMimeData> drag(m_model->mimeData({m_model->index(0, 0)}));
  ASSERT_TRUE(m_model->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, m_model->index(0, 1)));
  m_view.finishDrag(m_model->index(0, 0), Qt::MoveAction);
  EXPECT_EQ(m_cells.at(0).name(), QStringLiteral("laptop"));
  EXPECT_FALSE(m_cells.at(0).swapped());
  EXPECT_EQ(m_cells.at(1).name(), QStringLiteral("desk"));

  m_view.finishDrag(m_model->index(0, 1), Qt::MoveAction);
  EXPECT_TRUE(m_cells.at(1).isNull()) << "dropped on the trash";
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(GridView, TheTrashTakesOnlyThisProgramsComputers)
{
  RemoveComputerWidget trash;
  trash.setAcceptDrops(true);
  const SignalCount removed(&trash, &RemoveComputerWidget::computerRemoved);

  QMimeData foreign;
  foreign.setData(ComputerSetupModel::m_MimeType, QByteArray("anything"));
  std::unique_ptr<QMimeData> local(m_model->mimeData({m_model->index(0, 0)}));
  for (const QMimeData *data :
       {static_cast<const QMimeData *>(&foreign), static_cast<const QMimeData *>(local.get())}) {
    QDragEnterEvent enter(QPoint(1, 1), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&trash, &enter);
    QDropEvent drop(QPointF(1, 1), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&trash, &drop);
    EXPECT_EQ(drop.isAccepted(), data == local.get());
    EXPECT_EQ(enter.isAccepted(), data == local.get());
  }
  EXPECT_EQ(removed.count(), 1);
}

TEST_F(GridView, TheNewComputerLabelOffersAnUnnamedComputerFromNoCell)
{
  std::unique_ptr<QMimeData> data(NewComputerWidget::newComputerPayload());
  ASSERT_FALSE(m_model->dropMimeData(data.get(), Qt::CopyAction, 2, 0, m_model->index(0, 2)));
  ASSERT_TRUE(m_model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, m_model->index(0, 2)));
  EXPECT_EQ(m_cells.at(2).name(), QStringLiteral("Unnamed"));
  EXPECT_EQ(m_cells.at(0).name(), QStringLiteral("desk"));
}

} // namespace
