#pragma once

#include "KvCUserDialogProtocol.h"
#include "KvError.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

class KvCUserDialogManager;
class QMessageBox;
class QWidget;

// The least alert of the application: an error (with its sub-errors in the details) shown as a
// message box that waits its turn in a user-dialog queue, so errors appear one at a time. It is
// window-modal to the window the user works in when its turn comes (given by `anchor`, else
// windowForAlerts()), so it is never left behind that window. It answers the queue when the
// user closes it. Main thread only.
class KvAppAlert : public QObject,
                   public KvCUserDialogProtocol,
                   public std::enable_shared_from_this<KvAppAlert> {
  Q_OBJECT

 public:
  using Anchor = std::function<QWidget*()>;

  explicit KvAppAlert(const KvErrorPtr& error, Anchor anchor = nullptr);
  ~KvAppAlert() override;

  // Queues an alert of `error` in `manager`; false for no error or no manager.
  static bool showWithErrorForDialogManager(const KvErrorPtr& error, KvCUserDialogManager* manager,
                                            Anchor anchor = nullptr);
  // The window the user works in: the active window, or, when that is a dialog that has just
  // closed, the window it belonged to; null when no window is active.
  static QWidget* windowForAlerts();
  // Shows `error` application-modally and returns when it is closed.
  static void showModalWithError(const KvErrorPtr& error);
  // The text of the details: every sub-error, indented by depth.
  static QString detailsOfError(const KvErrorPtr& error);
  // The alerts on screen now (tests close them).
  static QList<QMessageBox*> visibleAlerts();

  bool runWithDialogManager(KvCUserDialogManager* manager) override;
  void show() override;
  QPointer<QObject> dialogResultTarget() const override { return nullptr; }
  QVariant dialogResultObject() const override { return QVariant(); }
  QVariant dialogUserInfo() const override { return QVariant(); }
  ResultAction dialogResultAction() const override { return nullptr; }
  CancelAction dialogCancelAction() const override { return nullptr; }
  void finishDialogWithResult() override;
  void finishDialogWithCancel() override;
  void closeDialogWithoutResult() override;

 private:
  static QMessageBox* makeBox(const KvErrorPtr& error, QWidget* parent);

  KvErrorPtr m_error;
  Anchor m_anchor;
  KvCUserDialogManager* m_manager = nullptr;  // not owned
  QPointer<QMessageBox> m_box;
};
