// The merge window driven by a merge manager that behaves as the engine: questions from another
// thread that waits for each answer, clicks on the real buttons and cells, Cancel, late and
// doubled presses, and the window's close request.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <gtest/gtest.h>

#include "KvButton.h"
#include "KvDatabaseMergeGuiCtrl.h"
#include "KvDatabaseMergeInfoView.h"
#include "KvDatabaseMergeMainView.h"
#include "KvDatabaseMergeQuestionCategoryCell.h"
#include "KvDatabaseMergeQuestionCell.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvLabel.h"
#include "KvOsxDBWindow.h"
#include "KvViewBorderedContainerView.h"
#include "MergeQuestions.h"
#include "ScriptedMergeManager.h"
#include "TestEnvironment.h"

using namespace mergeguitest;

namespace {

// Runs each test body on the main thread while the manager, once started, works on a thread of its
// own, so an answer, a shown question or the window's close is something to wait for, not to read
// straight after the call that causes it. Both objects are made by the test, through start() or by
// hand, and taken apart in TearDown().
class MergeWindowTest : public testing::Test {
 protected:
  // `setUp` has to run before the thread starts: the manager's setters write plain members that
  // its thread reads without a lock. The window is made by a call queued to the main thread, hence
  // the wait until the controller has one. A failed ASSERT in this and the other helpers leaves
  // just the helper, not the test that called it.
  void start(QList<std::shared_ptr<const KvCMergeConflictQuest>> questions,
             const std::function<void(ScriptedMergeManager&)>& setUp = {}) {
    ctrl = std::make_shared<KvDatabaseMergeGuiCtrl>();
    manager = std::make_unique<ScriptedMergeManager>(ctrl, std::move(questions));
    if (setUp) setUp(*manager);
    manager->start();
    ASSERT_TRUE(kvtest::waitUntil([&] { return ctrl->mainWindow() != nullptr; }));
  }
  // The order matters. A thread still waiting for an answer is woken first, so that the manager's
  // destructor can wait for it to end; that destructor keeps the event loop turning, as the
  // thread's last step blocks on the main thread. Waiting until this pointer is the sole owner
  // keeps the delayed close from running into the next test. The null checks allow a test to drop
  // the manager itself.
  void TearDown() override {
    if (manager) manager->finishWaiting();
    manager.reset();
    // The close one second after the end still holds the controller.
    if (ctrl) EXPECT_TRUE(kvtest::waitUntil([&] { return ctrl.use_count() == 1; }));
    ctrl.reset();
  }
  // Goes through the main view, so it needs a window that has been shown.
  KvDatabaseMergeQuestionProgressView* view() const {
    return ctrl->mainView()->mergeQuestionProgressView();
  }
  // Waits until question `index` is on screen and the manager waits for it.
  void waitForQuestion(int index) {
    // Two waits, because the manager marks itself as waiting before the queued question reaches
    // the window. For `index` 1 the manager must have asked two questions and be waiting; then the
    // view must have opened the second one. A press before that could meet the previous question's
    // state.
    ASSERT_TRUE(manager->waitForQuestion(index));
    ASSERT_TRUE(kvtest::waitUntil([&] { return view()->isQuestionOpen(); }));
  }
  // Presses through the mouse event path instead of calling an action, so the wiring from widget
  // to answer is tested too. A hidden widget fails here, which makes each click also a check that
  // its target is shown.
  void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  // Returns as soon as at least `count` answers are in, so it does not notice one too many. Tests
  // compare the whole list afterwards for that.
  bool waitAnswers(qsizetype count) {
    return kvtest::waitUntil([&] { return manager->answers().size() >= count; });
  }

  // Shared with the manager, its running thread and the queued calls, each holding a copy;
  // TearDown() counts on that.
  std::shared_ptr<KvDatabaseMergeGuiCtrl> ctrl;
  std::unique_ptr<ScriptedMergeManager> manager;
};

TEST_F(MergeWindowTest, EveryButtonSendsItsCodeToTheWaitingThread) {
  const QVariant a = entryDict("Rent", "paid"), b = entryDict("Rent", "late");
  // Five conflict questions for the first five buttons and two same-object questions for the last
  // two, because a button can be clicked only under the kind of question that shows it. The `true`
  // brings up the button for both, which the third question needs.
  start({conflictQuestion(a, b, true), conflictQuestion(a, b, true), conflictQuestion(a, b, true),
         conflictQuestion(a, b, true), conflictQuestion(a, b, true), sameObjectQuestion(a, b),
         sameObjectQuestion(a, b)});
  using Getter = KvButton* (KvDatabaseMergeQuestionProgressView::*)() const;
  // Listed in the order of their answer codes: the button at index i sends i + 1, so the server
  // button sends 1 and the one for "not the same" sends 7. A new entry needs a fitting question at
  // the same index above.
  const Getter buttons[] = {&KvDatabaseMergeQuestionProgressView::chooseServerObjectButton,
                            &KvDatabaseMergeQuestionProgressView::chooseClientObjectButton,
                            &KvDatabaseMergeQuestionProgressView::chooseBothButton,
                            &KvDatabaseMergeQuestionProgressView::chooseAlwaysServerObjectButton,
                            &KvDatabaseMergeQuestionProgressView::chooseAlwaysClientObjectButton,
                            &KvDatabaseMergeQuestionProgressView::chooseIsSameButton,
                            &KvDatabaseMergeQuestionProgressView::chooseIsNotSameButton};
  for (int i = 0; i < 7; ++i) {
    waitForQuestion(i);
    click((view()->*buttons[i])());
    // Waiting for the answer before the next round ties each code to its button, and the message
    // names the button that sent nothing.
    ASSERT_TRUE(waitAnswers(i + 1)) << "button " << i;
  }
  // Code 0 is missing as it belongs to Cancel. A press sent twice would show either as an extra
  // entry here or in the count of dropped answers, depending on whether the next question was
  // already open.
  EXPECT_EQ(manager->answers(), (QList<quint64>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(manager->droppedAnswers(), 0);
  ASSERT_TRUE(manager->waitFinished());
}

TEST_F(MergeWindowTest, ButtonSetFollowsTheQuestionKind) {
  const QVariant a = entryDict("Rent", "paid"), b = entryDict("Rent", "late");
  start({conflictQuestion(a, b, false), sameObjectQuestion(a, b)});
  waitForQuestion(0);
  auto shown = [&](KvButton* button) { return view()->isShown(button); };
  EXPECT_TRUE(shown(view()->chooseServerObjectButton()));
  EXPECT_TRUE(shown(view()->chooseClientObjectButton()));
  EXPECT_FALSE(shown(view()->chooseBothButton()));
  EXPECT_TRUE(shown(view()->chooseAlwaysServerObjectButton()));
  EXPECT_FALSE(shown(view()->chooseIsSameButton()));
  // The A and B buttons line up with their frames.
  EXPECT_EQ(view()->chooseServerObjectButton()->frame().x(),
            view()->serverObjectSelection()->frame().x());
  // The two kinds of question place their buttons at different heights: 10 here, 27 for the
  // same-object question below.
  EXPECT_EQ(view()->chooseServerObjectButton()->frame().y(), 10);
  click(view()->chooseServerObjectButton());
  waitForQuestion(1);
  EXPECT_FALSE(shown(view()->chooseServerObjectButton()));
  EXPECT_FALSE(shown(view()->chooseAlwaysServerObjectButton()));
  EXPECT_TRUE(shown(view()->chooseIsSameButton()));
  EXPECT_TRUE(shown(view()->chooseIsNotSameButton()));
  EXPECT_EQ(view()->chooseIsSameButton()->frame().y(), 27);
  click(view()->chooseIsNotSameButton());
  ASSERT_TRUE(manager->waitFinished());
  EXPECT_EQ(manager->answers(), (QList<quint64>{1, 7}));
}

TEST_F(MergeWindowTest, ClicksOnTheObjectCellsAnswerForTheirSide) {
  const QVariant a = entryDict("Rent", "paid"), b = entryDict("Rent", "late");
  const QVariant category = QVariantMap{{"ObjectClass", "KvCDCategory"}, {"name", "Food"}};
  // The first question carries a context object, the second has none, and the third is of the kind
  // where the cells are there to look at and not to choose.
  start({conflictQuestion("Food", "Meals", false, "name", category), conflictQuestion(a, b),
         sameObjectQuestion(a, b)});
  waitForQuestion(0);
  // The context cell chooses nothing.
  ASSERT_TRUE(view()->contextObjectCell());
  click(view()->contextObjectCell());
  // That nothing was sent can't be waited for, so the test gives a wrong answer 50 ms to arrive
  // before it looks.
  QTest::qWait(50);
  EXPECT_TRUE(view()->isQuestionOpen());
  click(view()->clientObjectCell());
  ASSERT_TRUE(waitAnswers(1));
  waitForQuestion(1);
  // A click on a row inside the cell counts as a click on the cell.
  click(view()->serverObjectCell());
  ASSERT_TRUE(waitAnswers(2));
  waitForQuestion(2);
  click(view()->serverObjectCell());
  click(view()->clientObjectCell());
  QTest::qWait(50);
  EXPECT_TRUE(view()->isQuestionOpen());
  // Still the two answers of the conflict questions, 2 for the client cell and 1 for the server
  // cell: both clicks on the cells of the same-object question added nothing.
  EXPECT_EQ(manager->answers(), (QList<quint64>{2, 1}));
  click(view()->chooseIsSameButton());
  ASSERT_TRUE(manager->waitFinished());
  EXPECT_EQ(manager->answers(), (QList<quint64>{2, 1, 6}));
}

TEST_F(MergeWindowTest, AnEmbeddedCellNeverAnswers) {
  start({conflictQuestion("Food", "Meals")});
  waitForQuestion(0);
  // This cell knows the question view, as the view's own cells do, and is shown as a window of its
  // own so that click() accepts it. Being on the stack, it is gone before TearDown() takes the
  // controller down.
  KvDatabaseMergeQuestionCategoryCell embedded(QRectF(0, 0, 200, 30), 1);
  embedded.setQuestionView(view());
  embedded.setCategoryObject(QVariantMap{{"ObjectClass", "KvCDCategory"}, {"name", "Food"}}, {},
                             std::nullopt);
  embedded.show();
  click(&embedded);
  QTest::qWait(50);
  EXPECT_TRUE(view()->isQuestionOpen());
  EXPECT_TRUE(manager->answers().isEmpty());
  // The real button still answers the question, so the click on the embedded cell left it open and
  // usable.
  click(view()->chooseServerObjectButton());
  ASSERT_TRUE(manager->waitFinished());
}

TEST_F(MergeWindowTest, CancelWhileProgressShowsCancelsTheMerge) {
  ctrl = std::make_shared<KvDatabaseMergeGuiCtrl>();
  manager = std::make_unique<ScriptedMergeManager>(
      ctrl, QList<std::shared_ptr<const KvCMergeConflictQuest>>{});
  // Called directly and without start(): no thread runs and no question can open, which keeps the
  // window in its progress state. The steps the thread would do at its end are therefore done by
  // hand below.
  ctrl->showMergeGuiWithMergeManager(manager.get());
  KvButton* cancel = ctrl->mainView()->mergeInfoView()->cancelButton();
  EXPECT_TRUE(ctrl->showsProgress());
  click(cancel);
  EXPECT_EQ(manager->cancels(), 1);
  EXPECT_FALSE(cancel->isEnabled());
  // Works once per window.
  ctrl->mainView()->mergeInfoView()->cancelAction();
  EXPECT_EQ(manager->cancels(), 1);
  // Same order as at the end of the manager's script: first the reference to the manager is
  // cleared, then the window is closed.
  ctrl->setMergeManagerReferenceToNil();
  ctrl->closeMergeGuiAndFinish();
  EXPECT_FALSE(ctrl->mainWindow());
}

TEST_F(MergeWindowTest, CancelWhileAQuestionShowsAnswersZeroAndHidesIt) {
  start({entryQuestion(1), entryQuestion(2)});
  waitForQuestion(0);
  click(ctrl->mainView()->mergeInfoView()->cancelButton());
  ASSERT_TRUE(manager->waitFinished());
  // With a question open, Cancel is an answer and not a call of cancelMerge(): the code 0 ends the
  // script's loop, so the second question is never asked and the count of cancels stays 0.
  EXPECT_EQ(manager->answers(), (QList<quint64>{0}));
  EXPECT_EQ(manager->cancels(), 0);
  EXPECT_FALSE(view()->isShown(view()->serverObjectSelection()));
  EXPECT_FALSE(view()->isShown(view()->buttonsView()));
  EXPECT_TRUE(ctrl->showsProgress());
  // The window closes one second after the reference was cleared.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !ctrl->mainWindow(); }));
}

TEST_F(MergeWindowTest, CancelBeforeAQuestionKeepsTheButtonDisabledAndTheQuestionAnswerable) {
  ctrl = std::make_shared<KvDatabaseMergeGuiCtrl>();
  manager = std::make_unique<ScriptedMergeManager>(
      ctrl, QList<std::shared_ptr<const KvCMergeConflictQuest>>{entryQuestion(1)});
  ctrl->showMergeGuiWithMergeManager(manager.get());
  click(ctrl->mainView()->mergeInfoView()->cancelButton());
  // No question was open at the click, so this one did reach cancelMerge().
  EXPECT_EQ(manager->cancels(), 1);
  // The engine asks all the same (its thread checks between steps).
  ctrl->showQuestionToUser(entryQuestion(1));
  EXPECT_FALSE(ctrl->mainView()->mergeInfoView()->cancelButton()->isEnabled());
  EXPECT_TRUE(view()->isQuestionOpen());
  EXPECT_TRUE(view()->chooseClientObjectButton()->isEnabled());
  manager.reset();
}

TEST_F(MergeWindowTest, ADoubleClickAndTwoQuickPressesSendOneAnswer) {
  start({entryQuestion(1), entryQuestion(2), entryQuestion(3)});
  waitForQuestion(0);
  // A double click as the window system delivers it: press, release, double click, release.
  QWidget* cell = view()->clientObjectCell();
  const QPoint centre = cell->rect().center();
  // The events are sent one by one because a single QTest::mouseDClick() would not spell out the
  // first press and release. One of them answers with 2; the others must leave the next question
  // alone.
  QTest::mousePress(cell, Qt::LeftButton, {}, centre);
  QTest::mouseRelease(cell, Qt::LeftButton, {}, centre);
  QTest::mouseDClick(cell, Qt::LeftButton, {}, centre);
  QTest::mouseRelease(cell, Qt::LeftButton, {}, centre);
  ASSERT_TRUE(waitAnswers(1));
  waitForQuestion(1);
  // Two presses before the event loop turns: the second finds the question answered.
  view()->chooseServerAction();
  view()->chooseClientAction();
  ASSERT_TRUE(waitAnswers(2));
  waitForQuestion(2);
  QTest::qWait(50);
  EXPECT_EQ(manager->answers(), (QList<quint64>{2, 1}));
  // A count of 0 shows that the window held the surplus presses back. Had it sent them, the
  // manager would have counted them as dropped, and the list of answers alone would look the same.
  EXPECT_EQ(manager->droppedAnswers(), 0);
  EXPECT_TRUE(view()->isQuestionOpen());
  click(view()->chooseBothButton());
  ASSERT_TRUE(manager->waitFinished());
  EXPECT_EQ(manager->answers(), (QList<quint64>{2, 1, 3}));
}

TEST_F(MergeWindowTest, LatePressesAfterTheReferenceIsClearedSendNothing) {
  start({entryQuestion(1)});
  waitForQuestion(0);
  // The manager's thread still waits for its answer here, so a press that got through would appear
  // in one of the counts below. The thread is let go in TearDown().
  ctrl->setMergeManagerReferenceToNil();
  click(view()->chooseServerObjectButton());
  ctrl->cancelGui();
  EXPECT_EQ(manager->droppedAnswers(), 0);
  EXPECT_TRUE(manager->answers().isEmpty());
  EXPECT_EQ(manager->cancels(), 0);
}

TEST_F(MergeWindowTest, ASecondShowMakesNoSecondWindowAndCloseRequestsAreIgnored) {
  // Counts by object name and visibility, so hidden windows and those of other tests' widgets
  // don't disturb the result.
  auto mergeWindows = [] {
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("KvDatabaseMergeWindow") && top->isVisible()) ++count;
    return count;
  };
  // The second show call comes just before the second question and blocks the manager's thread
  // until it returns, so it is over once question 1 is open.
  start({entryQuestion(1), entryQuestion(2), entryQuestion(3)},
        [](ScriptedMergeManager& m) { m.setShowTwice(true); });
  waitForQuestion(0);
  KvOsxDBWindow* window = ctrl->mainWindow();
  EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window->minimumSize(), QSize(900, 433));
  window->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(ctrl->mainWindow(), window);
  click(view()->chooseServerObjectButton());
  waitForQuestion(1);
  click(view()->chooseServerObjectButton());
  waitForQuestion(2);
  EXPECT_EQ(ctrl->mainWindow(), window);
  EXPECT_EQ(mergeWindows(), 1);
  click(view()->chooseServerObjectButton());
  ASSERT_TRUE(manager->waitFinished());
}

// A window the screen keeper shrinks below its minimum (a screen smaller than 900 points, as
// 1280 × 800 at a scale factor of 2) keeps its content inside: the content follows the window.
TEST_F(MergeWindowTest, TheContentFollowsAWindowShrunkBelowItsMinimum) {
  start({entryQuestion(1)});
  waitForQuestion(0);
  KvOsxDBWindow* window = ctrl->mainWindow();
  ASSERT_TRUE(window);
  // The minimum has to go down first, otherwise resize() would stop at the 900 × 433 the window
  // starts with.
  window->setMinimumSize(640, 380);
  window->resize(640, 380);
  QCoreApplication::processEvents();
  ASSERT_EQ(window->size(), QSize(640, 380));
  const QWidget* main = ctrl->mainView();
  ASSERT_TRUE(main);
  // The main view's rectangle in the window's coordinates, so that it can be compared with the
  // window's own.
  const QRect content(main->mapTo(window, QPoint(0, 0)), main->size());
  EXPECT_TRUE(window->rect().contains(content))
      << content.x() << "," << content.y() << " " << content.width() << "x" << content.height();
  EXPECT_EQ(content.width(), window->width());
  click(view()->chooseServerObjectButton());
  ASSERT_TRUE(manager->waitFinished());
}

TEST_F(MergeWindowTest, AQuestionWaitingAtQuitIsAnsweredWithZero) {
  start({entryQuestion(1), entryQuestion(2)});
  waitForQuestion(0);
  // Returns whether a question was waiting. The answer 0 ends the script, so the second question
  // is not asked and a second call has nothing to answer.
  EXPECT_TRUE(ctrl->answerWaitingQuestionWithCancel());
  ASSERT_TRUE(manager->waitFinished());
  EXPECT_EQ(manager->answers(), (QList<quint64>{0}));
  EXPECT_FALSE(ctrl->answerWaitingQuestionWithCancel());
}

TEST_F(MergeWindowTest, ProgressArrivesWithoutWaiting) {
  // Four steps before the single question send the values 0, 0.25, 0.5 and 0.75 with the texts
  // "Step 0" to "Step 3". They are queued ahead of the question from the same thread, so they have
  // been handled once it is open.
  start({entryQuestion(1)}, [](ScriptedMergeManager& m) { m.setProgressSteps(4); });
  waitForQuestion(0);
  click(view()->chooseServerObjectButton());
  ASSERT_TRUE(manager->waitFinished());
  EXPECT_FALSE(view()->progressTextLabel()->text().isEmpty());
}

}  // namespace
