#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <functional>

class KvCUserDialogManager;

// A user dialog (alert, password or PIN prompt) that a `KvCUserDialogManager` shows when its
// turn comes. The answer goes to the result target: on a positive answer the result action
// gets the answer and the caller's context, on cancel the cancel action gets the context.
// A target that no longer exists, or an empty action, is skipped.
class KvCUserDialogProtocol {
 public:
  using ResultAction = std::function<void(const QVariant& result, const QVariant& userInfo)>;
  using CancelAction = std::function<void(const QVariant& userInfo)>;

  virtual ~KvCUserDialogProtocol() = default;

  // Remembers `manager` (not owned) and registers with `registerDialogForShow`; on refusal the
  // dialog forgets the manager. Whether the manager accepted it.
  virtual bool runWithDialogManager(KvCUserDialogManager* manager) = 0;
  // Puts the dialog on screen now.
  virtual void show() = 0;
  virtual QPointer<QObject> dialogResultTarget() const = 0;
  virtual QVariant dialogResultObject() const = 0;
  virtual QVariant dialogUserInfo() const = 0;
  virtual ResultAction dialogResultAction() const = 0;
  virtual CancelAction dialogCancelAction() const = 0;
  // Report a positive answer (`dialogFinished`) or a cancel (`dialogCanceled`) to the manager.
  virtual void finishDialogWithResult() = 0;
  virtual void finishDialogWithCancel() = 0;
  // Takes the dialog off the screen without sending anything.
  virtual void closeDialogWithoutResult() = 0;
};
