// A scroll area that is a view, with a viewport that is a view too (the contact lists' flipped
// clip view): resizing the area through its frame leaves the viewport where the area places it,
// as large as the area without scrollers, while the area's other children still follow the
// autoresizing rule.
#include "View.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using namespace kvp;

TEST(ScrollAreaViewport, FollowsTheAreaThroughEveryResize) {
  QWidget window;
  window.resize(400, 300);
  auto* area = new View<QScrollArea>(&window);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setViewport(new View<QWidget>);
  auto* corner = new View<QWidget>(area);
  corner->setFrame(QRectF(0, 0, 100, 10));
  corner->setAutoresizingMask(ViewWidthSizable);
  area->setFrame(QRectF(0, 0, 200, 100));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const QSizeF& size :
       {QSizeF(191, 114), QSizeF(186, 114), QSizeF(300, 60), QSizeF(250, 20)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    const double before = corner->frame().width();
    const double change = size.width() - area->frame().width();
    area->setFrame(QRectF(QPointF(0, 0), size));
    QCoreApplication::processEvents();
    EXPECT_EQ(area->viewport()->size(), size.toSize());
    EXPECT_EQ(corner->frame().width(), before + change);
  }
}
