/*
 * Plays a bank job's reports into the progress sheet and checks what the user sees up to the
 * outcome. A TAN request goes from the sheet to its progress view, which puts up a prompt; the
 * answer travels back through the view's parent target and ends in the request's TAN or cancel
 * action. Success keeps the sheet open until OK is clicked, while an error or a cancel closes it
 * at once. The closing notification goes out before an alert appears, so the fixture records the
 * visible alerts at that moment.
 */
#include "BankingTestSupport.h"
#include "KvError.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCIResultObject.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTanLengthRule.h"
#include "KvSheetQueueCtrl.h"
#include "KvTextField.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <QtGui/QCloseEvent>
#include <QtWidgets/QProgressBar>

#include <any>
#include <memory>

namespace {

// The window the sheets belong to, and a record of the closing notifications.
struct SheetFixture {
  SheetFixture() {
    parent.resize(700, 500);
    parent.show();
    parent.activateWindow();
    token = kvp::NotificationCenter::defaultCenter().addObserver(
        KvHbciJobProgressSheet::willCloseNotification(), nullptr,
        [this](const kvp::Notification& n) {
          // Kept as a bare address, just to compare it with the sheet under test.
          closings << n.sender;
          // Posted first: no alert is up yet when the owner hears of the closing.
          alertsAtClosing << visibleWindowsShowing(kvp::tr("_OK")).size() +
                                 visibleWindowsShowing(QStringLiteral("Bank says no")).size();
        });
  }
  // The observer's lambda holds this, so it must go before the fixture does. Leftover windows are
  // hidden because the next test searches visible windows by text.
  ~SheetFixture() {
    kvp::NotificationCenter::defaultCenter().removeObserver(token);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &parent && w->isVisible()) w->hide();
  }
  std::shared_ptr<KvHbciJobProgressSheet> show() {
    // No controller or job stands behind the sheet; the tests play the job by calling its report
    // methods directly.
    auto sheet = std::make_shared<KvHbciJobProgressSheet>(nullptr, nullptr);
    KvSheetQueueCtrl::stdSheetCtrl().showWindowInParentWindow(sheet.get(), &parent);
    return sheet;
  }
  QWidget parent;
  quint64 token = 0;
  QList<const void*> closings;
  QList<qsizetype> alertsAtClosing;
};

// The two actions keep the bare pointers tans and cancels, so both variables must outlive the
// prompt. The result tells whether the sheet took the request.
bool askForTan(KvHbciJobProgressSheet& sheet, QStringList* tans, int* cancels,
               const QString& challenge = QStringLiteral("Bitte TAN eingeben"),
               std::optional<QByteArray> data = std::nullopt) {
  return sheet.presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      challenge, data, [tans](const QString& tan) { *tans << tan; }, [cancels] { ++*cancels; }, 7);
}

}  // namespace

// The TAN length rule of every window that sends a TAN, as one table.
TEST(TanLengthRule, Table) {
  // Four characters are the least, whatever the maximum. With a maximum of 6, six pass and seven
  // do not; a missing maximum or 0 sets no upper limit, so eleven characters pass without one.
  // Letters and signs count like digits.
  const struct {
    std::optional<QString> tan;
    std::optional<quint64> max;
    bool accepted;
  } cases[] = {
      {std::nullopt, std::nullopt, false},
      {QStringLiteral("123"), std::nullopt, false},
      {QStringLiteral("1234"), std::nullopt, true},
      {QStringLiteral("123456"), 6, true},
      {QStringLiteral("1234567"), 6, false},
      {QStringLiteral("abcd"), 6, true},
      {QStringLiteral("T+4'1"), 0, true},
      {QStringLiteral(""), std::nullopt, false},
      {QStringLiteral("12345678901"), std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tan.value_or(QStringLiteral("(none)")).toStdString());
    EXPECT_EQ(KvHbciTanLengthRule::acceptsTan(c.tan, c.max), c.accepted);
  }
  // The text takes the entered length, the minimum and the maximum, here 7, 4 and 6; without a
  // maximum a different text with two numbers is used.
  EXPECT_EQ(KvHbciTanLengthRule::lengthDescription(7, 6),
            kvp::tr("_HBCI_CHECK_TAN_LENGTH_DESC").arg(7).arg(4).arg(6));
  EXPECT_EQ(KvHbciTanLengthRule::lengthDescription(2, std::nullopt),
            kvp::tr("_HBCI_CHECK_TAN_LENGTH_MIN_DESC").arg(2).arg(4));
}

TEST(ProgressView, HeightsPromptAndAnswers) {
  RecordingTanTarget parent;
  QWidget window;
  auto* view = new KvHbciProgressView(QRectF(0, 0, 480, 100), &window);
  view->setParentTanPromptResultTarget(&parent);
  EXPECT_EQ(view->neededHeight(), 100);
  // Label and bar are 22 high and start at 5 and 27, so the bar ends at 49; 10 more below it make
  // 59. With a prompt, the prompt starts at 49 and the height is 49 plus its own.
  EXPECT_EQ(view->layoutComponents(), 59u);
  EXPECT_EQ(view->infoLabel()->frame(), QRectF(10, 5, 460, 22));
  EXPECT_EQ(view->progressBar()->geometry(), QRect(10, 27, 460, 22));
  EXPECT_EQ(view->infoLabel()->text(), kvp::tr("_HBCI_JOB_IS_BEING_PROCESSED"));
  view->jobProgressUpdateJobID(0.5f, 1);
  EXPECT_EQ(view->progressBar()->value() * 2, view->progressBar()->maximum());
  EXPECT_FALSE(view->waitingForTanInput());

  EXPECT_TRUE(
      view->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          QStringLiteral("Bitte TAN"), std::nullopt, {}, {}, 1));
  EXPECT_TRUE(view->waitingForTanInput());
  KvHbciTANChallengeView* prompt = view->tanChallengeView();
  ASSERT_TRUE(prompt);
  const quint64 h = prompt->layoutComponents();
  EXPECT_EQ(view->layoutComponents(), 49 + h);
  EXPECT_EQ(prompt->frame(), QRectF(0, 49, 480, double(h)));
  // A second request replaces the prompt.
  view->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      QStringLiteral("Noch einmal"), std::nullopt, {}, {}, 1);
  EXPECT_NE(view->tanChallengeView(), prompt);
  // The pointer in prompt is stale after the replacement, so the current prompt is asked for
  // again.
  view->tanChallengeView()->tanTextField()->setText(QStringLiteral("123456"));
  // The request carried empty actions: the view hands the TAN to its parent target, which here
  // records it.
  view->tanChallengeView()->submitBtnClicked();
  EXPECT_FALSE(view->waitingForTanInput());
  EXPECT_FALSE(view->tanChallengeView());
  EXPECT_EQ(parent.entered, QStringList{QStringLiteral("123456")});
  EXPECT_EQ(view->layoutComponents(), 59u);

  view->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      QStringLiteral("Bitte TAN"), std::nullopt, {}, {}, 1);
  view->tanChallengeView()->cancelBtnClicked();
  EXPECT_FALSE(view->waitingForTanInput());
  EXPECT_EQ(parent.cancels, 1);
}

TEST(ProgressView, WithoutParentAcceptsAndDrops) {
  KvHbciProgressView view(QRectF(0, 0, 300, 100));
  EXPECT_TRUE(view.acceptTan(QString()));
  EXPECT_TRUE(view.acceptTan(QStringLiteral("1")));
  view.presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      QStringLiteral("x"), std::nullopt, {}, {}, 1);
  // One character is below the minimum of four, yet the prompt goes away: the view leaves the
  // length check to its parent and accepts whatever comes when it has none.
  view.tanChallengeView()->tanTextField()->setText(QStringLiteral("1"));
  view.tanChallengeView()->submitBtnClicked();
  EXPECT_FALSE(view.waitingForTanInput());
  view.jobFinishedSuccessfullyWithResultJobID(nullptr, 1);
  view.jobEndedWithErrorResultJobID(nullptr, nullptr, 1);
  view.jobCanceledWithJobID(1);
}

TEST(ProgressSheet, SuccessWaitsForOk) {
  SheetFixture f;
  auto sheet = f.show();
  // The weak pointer lets the test see when the sheet is really gone, without keeping it alive.
  std::weak_ptr<KvHbciJobProgressSheet> weak = sheet;
  sheet.reset();  // it keeps itself while shown
  ASSERT_TRUE(weak.lock());
  auto s = weak.lock();
  ASSERT_TRUE(kvtest::waitUntil([&] { return s->isShown(); }));
  EXPECT_EQ(s->window()->windowModality(), Qt::WindowModal);
  EXPECT_EQ(s->window()->parentWidget(), &f.parent);
  EXPECT_EQ(s->window()->height(), 59);
  // No way out before an outcome: the window manager's close is refused.
  QCloseEvent closeEvent;
  QApplication::sendEvent(s->window(), &closeEvent);
  EXPECT_TRUE(s->isShown());
  EXPECT_FALSE(s->closeButton());

  QStringList tans;
  int cancels = 0;
  ASSERT_TRUE(askForTan(*s, &tans, &cancels));
  EXPECT_GT(s->window()->height(), 59);
  s->progressView()->tanChallengeView()->tanTextField()->setText(QStringLiteral("123456"));
  s->progressView()->tanChallengeView()->submitBtnClicked();
  EXPECT_EQ(tans, QStringList{QStringLiteral("123456")});
  EXPECT_EQ(s->window()->height(), 59);
  s->jobProgressUpdateJobID(0.5f, 7);
  // Neither this report nor the end of the communication closes the sheet after success: closings
  // stays empty until the click on OK.
  s->jobFinishedSuccessfullyWithResultJobID(std::make_shared<KvHBCIResultObject>(), 7);
  s->communicationFinished();
  EXPECT_FALSE(s->progressView());
  EXPECT_EQ(s->infoLabel()->text(), kvp::tr("_HBCI_JOB_SUCCESSFUL"));
  ASSERT_TRUE(s->closeButton());
  EXPECT_TRUE(s->closeButton()->isVisible());
  EXPECT_EQ(s->closeButton()->frame().right(), s->window()->width() - 10);
  EXPECT_TRUE(s->isShown());
  EXPECT_TRUE(f.closings.isEmpty());
  s->closeButton()->click();
  EXPECT_EQ(f.closings, QList<const void*>{s.get()});
  EXPECT_FALSE(s->isShown());
  // The test's own reference has to go first, or the weak pointer could not expire. The last one
  // may be dropped from the event loop, hence the wait.
  s.reset();
  EXPECT_TRUE(kvtest::waitUntil([&] { return !weak.lock(); }));
}

TEST(ProgressSheet, ErrorClosesBeforeTheAlert) {
  SheetFixture f;
  auto sheet = f.show();
  auto result = std::make_shared<KvHBCIResultObject>();
  auto message = std::make_shared<KvHBCIResultBankMessage>();
  // The alert shows the bank's code and text as one line: 9942 and "PIN falsch." become
  // "HBCI(9942) - PIN falsch.".
  message->setError_code(9942);
  message->setText_message(QStringLiteral("PIN falsch."));
  result->addHBCIMessagesFromArray(QList<std::any>{message});
  sheet->jobEndedWithErrorResultJobID(
      KvError::errorWithTitleDescription(QStringLiteral("Bank says no"), QString()), result, 7);
  EXPECT_EQ(f.closings, QList<const void*>{sheet.get()});
  EXPECT_EQ(f.alertsAtClosing, QList<qsizetype>{0});
  EXPECT_FALSE(sheet->isShown());
  ASSERT_TRUE(kvtest::waitUntil(
      [] { return !visibleWindowsShowing(QStringLiteral("HBCI(9942) - PIN falsch.")).isEmpty(); }));
  // A late report changes nothing.
  sheet->communicationFinished();
  // The test still holds the closed sheet, so it can check that the late report did not build the
  // success view.
  EXPECT_FALSE(sheet->closeButton());
  EXPECT_EQ(f.closings.size(), 1);
}

TEST(ProgressSheet, CancelledTanWithoutJobIdWarnsAndCloses) {
  SheetFixture f;
  auto sheet = f.show();
  QStringList tans;
  int cancels = 0;
  ASSERT_TRUE(askForTan(*sheet, &tans, &cancels));
  // The sheet has no job of its own to cancel by id, so the request's cancel action is the way the
  // waiting side learns of it.
  EXPECT_FALSE(sheet->runningJob());
  sheet->progressView()->tanChallengeView()->cancelBtnClicked();
  EXPECT_EQ(cancels, 1);  // the waiting job hears that no TAN comes
  EXPECT_TRUE(tans.isEmpty());
  EXPECT_EQ(f.closings, QList<const void*>{sheet.get()});
  EXPECT_FALSE(sheet->isShown());
  EXPECT_TRUE(kvtest::waitUntil(
      [] { return !visibleWindowsShowing(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED")).isEmpty(); }));
  sheet->jobCanceledWithJobID(7);  // closing twice posts once
  EXPECT_EQ(f.closings.size(), 1);
}

TEST(ProgressSheet, CancelledByTheManagerCloses) {
  SheetFixture f;
  auto sheet = f.show();
  sheet->jobCanceledWithJobID(7);
  EXPECT_EQ(f.closings.size(), 1);
  EXPECT_FALSE(sheet->isShown());
  // A closed sheet refuses a TAN request with false, so the caller knows that no prompt came up.
  EXPECT_FALSE(
      sheet->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          QStringLiteral("x"), std::nullopt, {}, {}, 7));
}
