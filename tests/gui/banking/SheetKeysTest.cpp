// Return and Escape as the user types them: to the widget that has the focus, which hands on
// what it does not take itself.

#include "BankingTestSupport.h"
#include "KvButton.h"
#include "KvHBCIResultObject.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvSheetQueueCtrl.h"
#include "KvTextField.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <memory>

namespace {

// Each test gets a parent window that is shown and activated, since Qt has a focus widget only
// while one of the application's windows is active.
struct KeysFixture {
  KeysFixture() {
    parent.resize(700, 500);
    parent.show();
    parent.activateWindow();
  }
  ~KeysFixture() {
    // A test that stops at a failed ASSERT never reaches its close(), so a sheet could stay up and
    // take the focus from the next test. The windows are hidden, not deleted, because the fixture
    // does not own them.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &parent && w->isVisible()) w->hide();
  }
  // The queue is handed a bare pointer, so the caller has to hold the returned shared_ptr while
  // the sheet is up. Callers also wait for isShown() before they go on.
  std::shared_ptr<KvHbciJobProgressSheet> show() {
    auto sheet = std::make_shared<KvHbciJobProgressSheet>(nullptr, nullptr);
    KvSheetQueueCtrl::stdSheetCtrl().showWindowInParentWindow(sheet.get(), &parent);
    return sheet;
  }
  QWidget parent;
};

// Where a key typed now goes: the focus widget of `window`, else the window itself.
QWidget* keyTarget(QWidget* window) {
  // The focus may still be in the parent window; a key sent there would miss the sheet.
  // isAncestorOf() is false for the widget itself, hence the separate comparison with `window`.
  QWidget* focus = QApplication::focusWidget();
  return focus && (focus == window || window->isAncestorOf(focus)) ? focus : window;
}

}  // namespace

TEST(SheetKeys, ReturnTypedIntoTheTanFieldSendsTheTan) {
  KeysFixture f;
  auto sheet = f.show();
  ASSERT_TRUE(kvtest::waitUntil([&] { return sheet->isShown(); }));
  QStringList tans;
  ASSERT_TRUE(
      sheet->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          QStringLiteral("Bitte TAN eingeben"), std::nullopt,
          [&tans](const QString& tan) { tans << tan; }, [] {}, 7));
  KvHbciTANChallengeView* challenge = sheet->progressView()->tanChallengeView();
  ASSERT_TRUE(challenge);
  challenge->makeTanTextFieldFirstResponder();
  KvTextField* field = challenge->tanTextField();
  // The field may pass its focus to a child widget, so both count. Typing before this holds would
  // send the characters to the window instead.
  ASSERT_TRUE(kvtest::waitUntil([&] {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == field || field->isAncestorOf(focus));
  }));
  QTest::keyClicks(keyTarget(sheet->window()), QStringLiteral("T+4'1"));
  // The target is looked up again for each key, as the focus may have moved since the last one.
  QTest::keyClick(keyTarget(sheet->window()), Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !tans.isEmpty(); }));
  EXPECT_EQ(tans, QStringList{QStringLiteral("T+4'1")});
  sheet->close();
}

// The three digits are typed first so that a cancel with text in the field is tested: the cancel
// action runs once and the digits go nowhere.
TEST(SheetKeys, EscapeTypedIntoTheTanFieldCancelsTheTan) {
  KeysFixture f;
  auto sheet = f.show();
  ASSERT_TRUE(kvtest::waitUntil([&] { return sheet->isShown(); }));
  int cancels = 0;
  QStringList tans;
  ASSERT_TRUE(
      sheet->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          QStringLiteral("Bitte TAN eingeben"), std::nullopt,
          [&tans](const QString& tan) { tans << tan; }, [&cancels] { ++cancels; }, 7));
  KvHbciTANChallengeView* challenge = sheet->progressView()->tanChallengeView();
  ASSERT_TRUE(challenge);
  challenge->makeTanTextFieldFirstResponder();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    QWidget* focus = QApplication::focusWidget();
    return focus && challenge->tanTextField()->isAncestorOf(focus);
  }));
  QTest::keyClicks(keyTarget(sheet->window()), QStringLiteral("123"));
  QTest::keyClick(keyTarget(sheet->window()), Qt::Key_Escape);
  EXPECT_TRUE(kvtest::waitUntil([&] { return cancels == 1; }));
  EXPECT_TRUE(tans.isEmpty());
  sheet->close();
}

// Each key closes the sheet, so every round starts with a new fixture and sheet. Key_Return is the
// main key and Key_Enter the one on the keypad.
TEST(SheetKeys, TheOutcomeTakesReturnAndEscape) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    KeysFixture f;
    auto sheet = f.show();
    ASSERT_TRUE(kvtest::waitUntil([&] { return sheet->isShown(); })) << key;
    sheet->jobFinishedSuccessfullyWithResultJobID(std::make_shared<KvHBCIResultObject>(), 7);
    // The close button is looked for only after both the result and the end of the communication
    // have been reported.
    sheet->communicationFinished();
    ASSERT_TRUE(sheet->closeButton()) << key;
    ASSERT_TRUE(kvtest::waitUntil([&] { return sheet->window()->isActiveWindow(); })) << key;
    QTest::keyClick(keyTarget(sheet->window()), key);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !sheet->isShown(); })) << key;
  }
}
