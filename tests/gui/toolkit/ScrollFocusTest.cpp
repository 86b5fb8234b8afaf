// A view of a scroll view's document that gets the focus comes into sight.

#include "KvScrollView.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

TEST(ScrollFocus, TabAndShiftTabBringTheFocusedFieldIntoSight) {
  QWidget window;
  window.resize(300, 120);
  auto* scroll = new KvScrollView(QRectF(0, 0, 300, 120), &window);
  auto* top = new QLineEdit();
  auto* below = new QLineEdit();
  scroll->addSubviewScrollable(top);
  scroll->addSubviewScrollable(below);
  top->setGeometry(10, 10, 200, 22);
  below->setGeometry(10, 400, 200, 22);
  scroll->setScrollableContentSize(QSizeF(300, 440));
  QWidget::setTabOrder(top, below);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isActiveWindow(); }));
  top->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(kvtest::waitUntil([&] { return top->hasFocus(); }));
  QTest::keyClick(top, Qt::Key_Tab);
  ASSERT_TRUE(kvtest::waitUntil([&] { return below->hasFocus(); }));
  const QRectF visible = scroll->documentVisibleRect();
  EXPECT_TRUE(visible.contains(QRectF(10, 400, 200, 22))) << visible.y() << " " << visible.height();
  QTest::keyClick(below, Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_TRUE(kvtest::waitUntil([&] { return top->hasFocus(); }));
  EXPECT_TRUE(scroll->documentVisibleRect().contains(QRectF(10, 10, 200, 22)));
}

// A view as large as the whole document (a list drawing all its rows) that takes the focus on a
// click stays where it was scrolled: it already fills the visible area. One that does not yet
// fill it shows its start.
TEST(ScrollFocus, AViewLargerThanTheAreaKeepsTheScrollWhenItTakesTheFocus) {
  QWidget window;
  window.resize(300, 120);
  auto* scroll = new KvScrollView(QRectF(0, 0, 300, 120), &window);
  auto* field = new QLineEdit();
  auto* list = new QWidget();
  list->setFocusPolicy(Qt::ClickFocus);
  scroll->addSubviewScrollable(field);
  scroll->addSubviewScrollable(list);
  field->setGeometry(10, 10, 200, 22);
  list->setGeometry(0, 40, 300, 1000);
  scroll->setScrollableContentSize(QSizeF(300, 1040));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isActiveWindow(); }));
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->hasFocus(); }));
  scroll->scrollToPoint(QPointF(0, 500));
  const QPoint inList = list->mapFrom(&window, QPoint(150, 60));
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, inList);
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->hasFocus(); }));
  EXPECT_EQ(scroll->documentVisibleRect().y(), 500);
  // Scrolled above the list's start: the list's start comes into sight.
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->hasFocus(); }));
  scroll->scrollToPoint(QPointF(0, 0));
  list->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->hasFocus(); }));
  EXPECT_EQ(scroll->documentVisibleRect().y(), 40);
}
