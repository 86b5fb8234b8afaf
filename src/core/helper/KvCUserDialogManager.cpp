/*
 * Keeps one dialog in the running slot and the others in a queue. A report from the running dialog
 * delivers its action, frees the slot and starts the next dialog. Two flags steer registration:
 * during an answer new dialogs are set aside, during an abort they are refused. Actions may call
 * back into the manager, so the slot and the flags are set before foreign code runs.
 */
#include "KvCUserDialogManager.h"

KvCUserDialogManager::KvCUserDialogManager() = default;

KvCUserDialogManager::~KvCUserDialogManager() { abortAllDialogsAndClearingQueue(); }

bool KvCUserDialogManager::registerDialogForShow(const Dialog& dialog) {
  if (isAbortingAllDialogs_ || !dialog) return false;
  if (isAnsweringDialog_) {
    newUserDialogsWhileAnswering_.append(dialog);
    return true;
  }
  userDialogQueue_.append(dialog);
  if (!currentRunningDialog_) startNextDialogFromQueue();
  return true;
}

void KvCUserDialogManager::dialogFinished(KvCUserDialogProtocol* dialog) {
  answerDialog(dialog, Answer::Result);
}

void KvCUserDialogManager::dialogCanceled(KvCUserDialogProtocol* dialog) {
  answerDialog(dialog, Answer::Cancel);
}

void KvCUserDialogManager::dialogPerformedUnknownActionAndIsFinished(
    KvCUserDialogProtocol* dialog) {
  answerDialog(dialog, Answer::None);
}

void KvCUserDialogManager::answerDialog(KvCUserDialogProtocol* dialog, Answer answer) {
  // A dialog that reports back while it is being aborted must not get a second answer or start
  // another dialog.
  if (isAbortingAllDialogs_) return;
  if (dialog && dialog == currentRunningDialog_.get()) {
    // Keep the dialog alive while its answer is delivered, even if the action drops it.
    const Dialog answered = currentRunningDialog_;
    if (answer != Answer::None) {
      const QPointer<QObject> target = answered->dialogResultTarget();
      const QVariant userInfo = answered->dialogUserInfo();
      startAnsweringDialog();
      if (answer == Answer::Result) {
        const auto action = answered->dialogResultAction();
        const QVariant result = answered->dialogResultObject();
        if (target && action) action(result, userInfo);
      } else {
        const auto action = answered->dialogCancelAction();
        if (target && action) action(userInfo);
      }
      endAnsweringDialog();
    }
    // The action may have aborted the dialogs and so emptied the slot already; it is cleared only
    // while it still holds the answered dialog.
    if (currentRunningDialog_ == answered) currentRunningDialog_.reset();
  }
  startNextDialogFromQueue();
}

bool KvCUserDialogManager::areThereDisplayedDialogs() const {
  return currentRunningDialog_ || !userDialogQueue_.isEmpty() ||
         !newUserDialogsWhileAnswering_.isEmpty();
}

void KvCUserDialogManager::abortAllDialogsAndClearingQueue() {
  if (isAbortingAllDialogs_) return;
  isAbortingAllDialogs_ = true;

  auto sendCancel = [](const Dialog& dialog) {
    const QPointer<QObject> target = dialog->dialogResultTarget();
    const auto action = dialog->dialogCancelAction();
    if (target && action) action(QVariant());
  };
  // The slot is emptied before the cancel action runs, so the action no longer finds this dialog
  // as the running one.
  if (const Dialog current = std::exchange(currentRunningDialog_, nullptr)) {
    sendCancel(current);
    current->closeDialogWithoutResult();
  }
  const QList<Dialog> waiting = std::exchange(userDialogQueue_, {});
  for (const Dialog& dialog : waiting) sendCancel(dialog);

  isAbortingAllDialogs_ = false;
}

void KvCUserDialogManager::startNextDialogFromQueue() {
  if (userDialogQueue_.isEmpty() || currentRunningDialog_) return;
  // The slot is filled before `show`, because `answerDialog` accepts an answer given inside `show`
  // only from the dialog in the slot.
  currentRunningDialog_ = userDialogQueue_.takeFirst();
  // `show` may answer at once and start the next dialog itself; hold this one meanwhile.
  const Dialog shown = currentRunningDialog_;
  shown->show();
}

void KvCUserDialogManager::startAnsweringDialog() { isAnsweringDialog_ = true; }

void KvCUserDialogManager::endAnsweringDialog() {
  if (!newUserDialogsWhileAnswering_.isEmpty()) {
    const QList<Dialog> registered = std::exchange(newUserDialogsWhileAnswering_, {});
    // With A and B waiting, an action that registers X and then Y leaves the queue X, Y, A, B.
    userDialogQueue_ = registered + userDialogQueue_;
  }
  isAnsweringDialog_ = false;
}
