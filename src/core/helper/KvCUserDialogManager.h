#pragma once

#include <QtCore/QList>
#include <memory>

#include "KvCUserDialogProtocol.h"

// Shows user dialogs one at a time and routes each answer to whoever asked. A dialog
// registered while an answer is being delivered (a dialog opened in answer to another) comes
// before the dialogs that were already waiting. Destroying the manager aborts everything: the
// dialog on screen and every waiting one get their cancel action without a context, and only
// the one on screen is closed.
//
// Main thread only.
class KvCUserDialogManager {
 public:
  using Dialog = std::shared_ptr<KvCUserDialogProtocol>;

  KvCUserDialogManager();
  ~KvCUserDialogManager();
  KvCUserDialogManager(const KvCUserDialogManager&) = delete;
  KvCUserDialogManager& operator=(const KvCUserDialogManager&) = delete;

  // Queues `dialog` (shown at once when none is on screen). False during an abort or for no
  // dialog.
  bool registerDialogForShow(const Dialog& dialog);
  // The dialog was answered positively / cancelled / ended through an action of its own.
  // Only the dialog on screen is answered; in every case the next waiting dialog is started.
  void dialogFinished(KvCUserDialogProtocol* dialog);
  void dialogCanceled(KvCUserDialogProtocol* dialog);
  void dialogPerformedUnknownActionAndIsFinished(KvCUserDialogProtocol* dialog);

  // A dialog on screen or any waiting.
  bool areThereDisplayedDialogs() const;
  // Expires when the manager goes: a dialog that outlives its manager (one still waiting when
  // the manager aborted) must not answer it.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }
  void abortAllDialogsAndClearingQueue();

 private:
  enum class Answer { Result, Cancel, None };

  void answerDialog(KvCUserDialogProtocol* dialog, Answer answer);
  void startNextDialogFromQueue();
  void startAnsweringDialog();
  void endAnsweringDialog();

  QList<Dialog> userDialogQueue_;
  Dialog currentRunningDialog_;
  bool isAbortingAllDialogs_ = false;
  bool isAnsweringDialog_ = false;
  QList<Dialog> newUserDialogsWhileAnswering_;
  std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
};
