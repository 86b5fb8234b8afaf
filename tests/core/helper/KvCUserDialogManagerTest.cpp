/*
 * Checks a queue that shows user dialogs one at a time and passes each answer on before the next
 * one appears. A fake dialog registers itself with the manager, reports its end through it, and
 * writes showing, results, cancels and closing to a log. The tests compare that log, since the
 * order of these events is what matters. Destroying or aborting the manager cancels whatever is
 * still queued.
 */
#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <memory>

#include "KvCUserDialogManager.h"

namespace {

// Records what the queue does with it; answers go into a shared log.
class FakeDialog : public KvCUserDialogProtocol, public std::enable_shared_from_this<FakeDialog> {
 public:
  // Instances have to be created through make_shared, because registering calls
  // shared_from_this(). Log and target are borrowed and must outlive the dialog.
  FakeDialog(QString name, QStringList* log, QObject* target)
      : name_(std::move(name)), log_(log), target_(target) {}

  bool runWithDialogManager(KvCUserDialogManager* manager) override {
    // Set before registering, since an empty queue shows the dialog before the registration call
    // returns. It is taken back if the manager refuses.
    manager_ = manager;
    const bool accepted = manager->registerDialogForShow(shared_from_this());
    if (!accepted) manager_ = nullptr;
    return accepted;
  }
  void show() override { log_->append(QStringLiteral("show ") + name_); }
  QPointer<QObject> dialogResultTarget() const override { return target_; }
  QVariant dialogResultObject() const override { return QStringLiteral("answer of ") + name_; }
  QVariant dialogUserInfo() const override { return QStringLiteral("context of ") + name_; }
  ResultAction dialogResultAction() const override {
    // The action captures the bare object, so the dialog must still be alive when the action is
    // called. The tests hold a shared pointer for that.
    return [this](const QVariant& result, const QVariant& userInfo) {
      log_->append(QStringLiteral("result %1 (%2)").arg(result.toString(), userInfo.toString()));
      if (onResult) onResult();
    };
  }
  CancelAction dialogCancelAction() const override {
    return [this](const QVariant& userInfo) {
      log_->append(QStringLiteral("cancel %1 (%2)").arg(name_, userInfo.toString()));
    };
  }
  // Both endings only inform the manager. It is the manager that calls the result or cancel action
  // and then shows the next dialog.
  void finishDialogWithResult() override { manager_->dialogFinished(this); }
  void finishDialogWithCancel() override { manager_->dialogCanceled(this); }
  void closeDialogWithoutResult() override { log_->append(QStringLiteral("close ") + name_); }

  KvCUserDialogManager* manager() const { return manager_; }
  std::function<void()> onResult;

 private:
  QString name_;
  QStringList* log_;
  QPointer<QObject> target_;
  KvCUserDialogManager* manager_ = nullptr;
};

class KvCUserDialogManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeDialog> dialog(const QString& name) {
    return std::make_shared<FakeDialog>(name, &log, &target);
  }

  // The order matters: the manager is declared last and so destroyed first, while the log and
  // target that a late cancel would use still exist.
  QStringList log;
  QObject target;
  KvCUserDialogManager manager;
};

// The first dialog appears as soon as it registers, the second not before the first is answered.
// The result of A must come ahead of the showing of B.
TEST_F(KvCUserDialogManagerTest, ShowsOneAtATimeInOrder) {
  const auto a = dialog(QStringLiteral("A"));
  const auto b = dialog(QStringLiteral("B"));
  EXPECT_FALSE(manager.areThereDisplayedDialogs());
  ASSERT_TRUE(a->runWithDialogManager(&manager));
  ASSERT_TRUE(b->runWithDialogManager(&manager));
  EXPECT_EQ(log, QStringList{QStringLiteral("show A")});
  EXPECT_TRUE(manager.areThereDisplayedDialogs());

  a->finishDialogWithResult();
  EXPECT_EQ(log, (QStringList{QStringLiteral("show A"),
                              QStringLiteral("result answer of A (context of A)"),
                              QStringLiteral("show B")}));
  b->finishDialogWithCancel();
  EXPECT_EQ(log.last(), QStringLiteral("cancel B (context of B)"));
  EXPECT_FALSE(manager.areThereDisplayedDialogs());
}

TEST_F(KvCUserDialogManagerTest, DialogOpenedInAnswerComesBeforeWaitingOnes) {
  const auto a = dialog(QStringLiteral("A"));
  const auto b = dialog(QStringLiteral("B"));
  const auto c = dialog(QStringLiteral("C"));
  // C registers from inside A's answer. It is accepted but not shown until the answer has
  // finished, and then it goes ahead of B, which was waiting longer.
  a->onResult = [&] {
    ASSERT_TRUE(c->runWithDialogManager(&manager));
    EXPECT_EQ(log.last(), QStringLiteral("result answer of A (context of A)"));  // not shown yet
  };
  a->runWithDialogManager(&manager);
  b->runWithDialogManager(&manager);
  a->finishDialogWithResult();
  EXPECT_EQ(log.last(), QStringLiteral("show C"));
  c->finishDialogWithCancel();
  EXPECT_EQ(log.last(), QStringLiteral("show B"));
}

TEST_F(KvCUserDialogManagerTest, AnswerOfDialogNotOnScreenSendsNothingButStartsNext) {
  const auto a = dialog(QStringLiteral("A"));
  const auto b = dialog(QStringLiteral("B"));
  a->runWithDialogManager(&manager);
  b->runWithDialogManager(&manager);
  // An ending reported for a waiting dialog has no effect: no result is sent, and A stays on
  // screen.
  manager.dialogFinished(b.get());  // B is only waiting
  EXPECT_EQ(log, QStringList{QStringLiteral("show A")});
  // This ending calls neither the result nor the cancel action, but still makes room for B.
  manager.dialogPerformedUnknownActionAndIsFinished(a.get());
  EXPECT_EQ(log, (QStringList{QStringLiteral("show A"), QStringLiteral("show B")}));
}

TEST_F(KvCUserDialogManagerTest, GoneTargetIsSkipped) {
  auto gone = std::make_unique<QObject>();
  const auto a = std::make_shared<FakeDialog>(QStringLiteral("A"), &log, gone.get());
  a->runWithDialogManager(&manager);
  // The dialog's QPointer becomes null here, so the answer has no receiver. It is dropped, and the
  // dialog still leaves the queue.
  gone.reset();
  a->finishDialogWithResult();
  EXPECT_EQ(log, QStringList{QStringLiteral("show A")});
  EXPECT_FALSE(manager.areThereDisplayedDialogs());
}

TEST_F(KvCUserDialogManagerTest, DestroyingCancelsAllAndClosesOnlyTheShownOne) {
  QStringList abortLog;
  QObject abortTarget;
  // Declared outside the inner block, so the dialogs outlive the manager and the log can be read
  // after its destruction.
  std::vector<std::shared_ptr<FakeDialog>> dialogs;
  {
    KvCUserDialogManager local;
    for (const char* name : {"A", "B", "C"}) {
      dialogs.push_back(
          std::make_shared<FakeDialog>(QString::fromLatin1(name), &abortLog, &abortTarget));
      ASSERT_TRUE(dialogs.back()->runWithDialogManager(&local));
    }
    EXPECT_EQ(abortLog, QStringList{QStringLiteral("show A")});
    abortLog.clear();
  }
  // The empty brackets show that cancelling this way passes no context, whereas a cancel by the
  // dialog itself passes its own. Only A was on screen, so only A is closed.
  EXPECT_EQ(abortLog, (QStringList{QStringLiteral("cancel A ()"), QStringLiteral("close A"),
                                   QStringLiteral("cancel B ()"), QStringLiteral("cancel C ()")}));
}

TEST_F(KvCUserDialogManagerTest, AbortEmptiesTheQueueAndTheManagerGoesOn) {
  const auto a = dialog(QStringLiteral("A"));
  const auto b = dialog(QStringLiteral("B"));
  a->runWithDialogManager(&manager);
  b->runWithDialogManager(&manager);
  manager.abortAllDialogsAndClearingQueue();
  EXPECT_FALSE(manager.areThereDisplayedDialogs());
  // Clears the entries of the abort, so the last check sees only what the reused manager does.
  log.clear();
  const auto c = dialog(QStringLiteral("C"));
  EXPECT_TRUE(c->runWithDialogManager(&manager));
  EXPECT_EQ(log, QStringList{QStringLiteral("show C")});
}

TEST_F(KvCUserDialogManagerTest, RegistrationDuringAbortIsRefused) {
  class RegisteringDialog : public FakeDialog {
   public:
    using FakeDialog::FakeDialog;
    // Tries to register another dialog while the manager is cancelling this one, which could
    // otherwise refill the queue that is being emptied.
    CancelAction dialogCancelAction() const override {
      return [this](const QVariant&) { refused = !other->runWithDialogManager(manager()); };
    }
    std::shared_ptr<FakeDialog> other;
    // Mutable because the cancel action is created in a const method and changes this flag through
    // a const pointer.
    mutable bool refused = false;
  };
  const auto a = std::make_shared<RegisteringDialog>(QStringLiteral("A"), &log, &target);
  a->other = dialog(QStringLiteral("B"));
  a->runWithDialogManager(&manager);
  manager.abortAllDialogsAndClearingQueue();
  EXPECT_TRUE(a->refused);
  // Null shows that the refused dialog has let go of the manager again.
  EXPECT_EQ(a->other->manager(), nullptr);
  EXPECT_FALSE(manager.areThereDisplayedDialogs());
}

TEST_F(KvCUserDialogManagerTest, NoDialogIsRefused) {
  // A null pointer is turned down by the return value, without an exception.
  EXPECT_FALSE(manager.registerDialogForShow(nullptr));
}

}  // namespace
