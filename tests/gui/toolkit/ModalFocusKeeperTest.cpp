// The keyboard stays with the modal prompt: when the window manager activates the window under
// it (the window of a prompt that just closed, or one shown at the same start), the prompt takes
// the activation back, its field with the focus, and the keys typed next reach it.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include "KvModalFocusKeeper.h"
#include "TestEnvironment.h"

TEST(KvModalFocusKeepers, TheWindowUnderAModalPromptHandsTheKeysBack) {
  KvModalFocusKeeper keeper;
  QWidget under;
  under.setGeometry(40, 40, 300, 200);
  under.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&under));
  QWidget prompt;
  prompt.setWindowModality(Qt::ApplicationModal);
  prompt.setGeometry(100, 100, 200, 80);
  auto* field = new QLineEdit(&prompt);
  field->setFocus();
  prompt.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
  // The window manager focuses the window under the prompt.
  under.activateWindow();
  QApplication::setActiveWindow(&under);
  EXPECT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &prompt; }));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
  EXPECT_EQ(field->text(), QStringLiteral("secret"));
  // A window that no modal window blocks keeps its activation.
  prompt.hide();
  QWidget other;
  other.setGeometry(400, 40, 200, 100);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  under.activateWindow();
  EXPECT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &under; }));
}
