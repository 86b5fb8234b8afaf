#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "KvButtonProtocol.h"
#include "KvCUserDialogProtocol.h"
#include "KvError.h"
#include "KvSheetQueueCtrlProtocol.h"

class KvAlert;
class KvButton;
class KvImageView;
class KvLabel;
class KvPopUpButton;
class KvScrollView;
class KvSingleErrorView;
class KvView;
class QEventLoop;
class QLineEdit;
class QWidget;

// Receives the answer of an alert: result 0 (OK) with the user input, 1 (Cancel) without.
class KvAlertProtocol {
 public:
  virtual ~KvAlertProtocol() = default;
  virtual void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                                       const QVariant& contextInfo) = 0;
};

// The one dialog window for errors, warnings, informations and questions, and for short prompts
// with text fields or a pop-up. Built from a KvError (a tree of error rows, buttons from the
// error's button definitions) or from a title and a description (optional picture, pop-up and
// labelled text fields, OK and optionally Cancel). Without a sheet holder window it runs
// application-modal in a nested event loop and blocks its caller; with one it is a window-modal
// sheet of it and returns at once. Alerts made with std::make_shared keep themselves alive while
// shown. A window-manager close counts as Cancel when there is a cancel button and is refused
// otherwise. Secure field texts are emptied once the answer is delivered. Main thread only.
class KvAlert : public QObject,
                public KvButtonProtocol,
                public KvSheetQueueCtrlProtocol,
                public KvCUserDialogProtocol,
                public std::enable_shared_from_this<KvAlert> {
 public:
  // Error alert.
  explicit KvAlert(const KvErrorPtr& error);
  // Plain alert; `showCancel` false is the title-and-description alert with OK only. The
  // designated form: `fieldCount` fields, `secureFields` booleans by index, preset text and
  // placeholder for one index each (−1 for none).
  KvAlert(const QString& title, const QString& description, bool showCancel,
          KvAlertProtocol* delegate = nullptr, const QVariant& contextInfo = QVariant(),
          int fieldCount = 0, const QList<bool>& secureFields = {},
          const QString& presetText = QString(), int presetIndex = -1,
          const QString& placeholder = QString(), int placeholderIndex = -1);
  // Pop-up alert: a pop-up of the items (tag → title, shown sorted by title) and Cancel.
  KvAlert(const QString& title, const QString& description, const QMap<qint64, QString>& items,
          std::optional<qint64> preselectTag, KvAlertProtocol* delegate,
          const QVariant& contextInfo);
  ~KvAlert() override;

  // ---- Class-level shortcuts (shown at once, application-modal without holder) ----
  static void showModalWithError(const KvErrorPtr& error);
  static std::shared_ptr<KvAlert> showWithError(const KvErrorPtr& error);
  // Through the user-dialog queue when given (null when it refuses), else shown at once.
  static std::shared_ptr<KvAlert> showWithErrorForDialogManager(const KvErrorPtr& error,
                                                                KvCUserDialogManager* manager);
  static std::shared_ptr<KvAlert> showWithTitleDescription(const QString& title,
                                                           const QString& description);
  static std::shared_ptr<KvAlert> showWithTitleDescriptionTarget(const QString& title,
                                                                 const QString& description,
                                                                 KvAlertProtocol* delegate,
                                                                 const QVariant& contextInfo);
  static std::shared_ptr<KvAlert> showWithTitleDescriptionFields(
      const QString& title, const QString& description, int fieldCount,
      const QList<bool>& secureFields, bool hideCancel, KvAlertProtocol* delegate,
      const QVariant& contextInfo, const QString& presetText = QString(), int presetIndex = -1);

  // ---- Content ----
  QString titleString() const;
  void setTitleString(const QString& title);
  QString descriptionString() const;
  void setDescriptionString(const QString& description);
  QString textForTextField(int index) const;  // null out of range
  void setTextForTextField(const QString& text, int index);
  QString descriptionStringForTextField(int index) const;
  void setDescriptionStringForTextField(const QString& text, int index);
  QImage image() const { return image_; }
  void setImage(const QImage& image);
  QString windowTitle() const { return windowTitle_; }
  KvButton* createButton(const QString& title, const QString& shortTitle, QObject* target,
                         const KvErrorButtonDefinition::Action& action, int32_t mode);
  // Adds a button with its role: a Destructive one (deletes, discards, sends or overwrites) never
  // takes Return nor the first focus, whatever key it was given; they go to a Keeps one.
  void addButton(KvButton* button,
                 KvErrorButtonDefinition::Role role = KvErrorButtonDefinition::Ordinary);
  // Gives one of the alert's buttons its role (a plain alert's OK that overwrites, say).
  void setRoleOfButton(KvButton* button, KvErrorButtonDefinition::Role role);
  KvErrorButtonDefinition::Role roleOfButton(const KvButton* button) const;
  // A plain alert's OK; null in an alert built from an error without one.
  KvButton* okButton() const;
  // Lays a label out at `position` with its measured size for `width`; its height.
  static uint64_t layoutLabelToPositionConstrainWidthTo(KvLabel* label, const QPointF& position,
                                                        double width);
  void colorThemeDidChange();

  // ---- Presentation ----
  QWidget* sheetHolderWindow() const;
  void setSheetHolderWindow(QWidget* window);
  KvAlertProtocol* delegate() const { return delegate_; }
  void setDelegate(KvAlertProtocol* delegate) { delegate_ = delegate; }
  QVariant contextInfo() const { return contextInfo_; }
  void setContextInfo(const QVariant& info) { contextInfo_ = info; }
  // A callback in addition to the delegate: 0 OK, 1 Cancel.
  void setResultHandler(std::function<void(int result)> handler) { handler_ = std::move(handler); }
  // Checks the fields' texts when OK is pressed. A non-empty answer is shown beside the fields
  // and the alert stays open with what was typed, the last field's text selected to type anew.
  using InputCheck = std::function<QString(const QStringList& texts)>;
  void setInputCheck(InputCheck check) { inputCheck_ = std::move(check); }
  // The label of the check's last answer; hidden while there is none.
  KvLabel* inputErrorLabel() const;
  // Shows as a sheet of `window` (or application-modal without one).
  void showForWindow(QWidget* window);
  void show() override;
  void showInWindow(QWidget* window) { showInWindowWithInformation(window, {}); }
  void showInWindowWithInformation(QWidget* window, const QVariantMap& information) override;
  void showModal();
  virtual void close();
  bool isModal() const { return isModal_; }
  bool isShown() const;

  // ---- Buttons ----
  // The one default: the button Return presses and the focus ring starts on (in a prompt the
  // first field has the focus, Return still presses it). In an alert with a Destructive button
  // it is the button that keeps (a Keeps one, else the way out); otherwise the button named for
  // Return. Null when there is none to press safely.
  KvButton* defaultButton() const;
  // The button Escape (and Ctrl+W, the window's close) presses; never a Destructive one.
  KvButton* wayOutButton() const;
  void okButtonAction();
  void cancelButtonAction();
  virtual QVariant createAlertResultData() const;
  void actionWillBePerformedByButton(KvButton& button) override;
  void actionWasPerformedByButton(KvButton& button) override;

  // ---- User-dialog queue ----
  bool runWithDialogManager(KvCUserDialogManager* manager) override;
  QPointer<QObject> dialogResultTarget() const override { return resultTarget_; }
  void setDialogResultTarget(QObject* target) { resultTarget_ = target; }
  QVariant dialogResultObject() const override { return resultObject_; }
  void setDialogResultObject(const QVariant& object) { resultObject_ = object; }
  QVariant dialogUserInfo() const override { return userInfo_; }
  void setDialogUserInfo(const QVariant& info) { userInfo_ = info; }
  ResultAction dialogResultAction() const override { return resultAction_; }
  void setDialogResultAction(ResultAction action) { resultAction_ = std::move(action); }
  CancelAction dialogCancelAction() const override { return cancelAction_; }
  void setDialogCancelAction(CancelAction action) { cancelAction_ = std::move(action); }
  int32_t dialogResultMode() const { return resultMode_; }
  void setDialogResultMode(int32_t mode) { resultMode_ = mode; }
  void finishDialogWithResult() override;
  void finishDialogWithCancel() override;
  void closeDialogWithoutResult() override;

  // ---- Parts (layout and tests) ----
  QWidget* window() const;
  KvView* mainContextView() const { return mainContextView_; }
  KvScrollView* errorScrollView() const { return errorScrollView_; }
  KvView* errorView() const { return errorView_; }
  KvView* scrollAreaFadeOutView() const { return fadeView_; }
  KvScrollView* buttonScrollView() const { return buttonScrollView_; }
  KvView* buttonView() const { return buttonView_; }
  const QList<QPointer<KvButton>>& buttons() const { return buttons_; }
  const QList<KvSingleErrorView*>& singleErrorViews() const { return errorRows_; }
  const QList<QPointer<QLineEdit>>& textFields() const { return textFields_; }
  const QList<QPointer<KvLabel>>& textFieldLabels() const { return fieldLabels_; }
  KvLabel* titleLabel() const;
  KvLabel* descriptionLabel() const;
  KvPopUpButton* popUpButton() const;
  KvImageView* imageView() const;
  void myLayout();

 protected:
  // The content of a plain alert; subclasses lay out their own.
  virtual void layoutAlert();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Follows whether the window a sheet was shown on closes; a closing one leaves the sheet to
  // stand on its own.
  void watchWindowShownOn(QWidget* holder);
  void standOnItsOwn();
  // After the alert closed with the keys: to a question still waiting over `shownOn`.
  static void handOnTheKeys(QWidget* shownOn);
  // Application-modal in the middle of the screen, without a window under it.
  void showOnItsOwn();
  // Makes the window (once) and lays out.
  void createWindow();
  void retainSelf();
  void releaseSelf();

 private:
  void createContentAndScrollViews();
  void initPlain(const QString& title, const QString& description, bool showCancel, int fieldCount,
                 const QList<bool>& secureFields, const QString& presetText, int presetIndex,
                 const QString& placeholder, int placeholderIndex);
  void addErrorRows(const KvErrorPtr& error, uint64_t level);
  void layoutError();
  void layoutButtons();
  void configureButtonsKeyViewLoop();
  // Puts the keys where the roles say: no Destructive button keeps Return or Escape, and in an
  // alert with one, Return goes to the way out.
  void settleKeys();
  bool hasDestructiveButton() const;
  void configureMixedKeyViewLoop();
  void focusFirstResponder();
  void wipeSecureFields();
  // Whether the input check refuses the fields' texts; shows its answer when it does.
  bool inputIsRefused();
  KvButton* cancelButton() const;
  static bool isKnownAction(const QString& name);

  KvAlertProtocol* delegate_ = nullptr;
  QVariant contextInfo_;
  std::function<void(int)> handler_;
  InputCheck inputCheck_;
  QPointer<KvLabel> inputErrorLabel_;
  bool inputRefused_ = false;  // the press under way was refused by the input check
  QString windowTitle_;
  QPointer<QWidget> holder_;
  // The window the sheet stands on while shown, and whether it was asked to close.
  QPointer<QWidget> shownOn_;
  bool shownOnClosing_ = false;
  std::unique_ptr<QWidget> window_;
  QPointer<QWidget> windowGuard_;
  QEventLoop* loop_ = nullptr;  // the running modal loop, on the stack of its run
  bool isModal_ = false;
  bool isKvError_ = false;
  // Only tells something (an information): its default button is also its way out.
  bool tellsOnly_ = false;
  QImage image_;
  QPointer<KvImageView> imageView_;
  QPointer<KvLabel> titleLabel_;
  QPointer<KvLabel> descriptionLabel_;
  QPointer<KvPopUpButton> popUp_;
  QList<QPointer<QLineEdit>> textFields_;
  QList<QPointer<KvLabel>> fieldLabels_;
  QList<KvSingleErrorView*> errorRows_;  // children of errorView_
  QList<QPointer<KvButton>> buttons_;
  QList<QPointer<KvButton>> destructive_;  // those of buttons_ with that role
  QList<QPointer<KvButton>> keeping_;      // those of buttons_ with the Keeps role
  KvView* mainContextView_ = nullptr;      // child of the window
  KvScrollView* errorScrollView_ = nullptr;
  KvView* errorView_ = nullptr;
  KvView* fadeView_ = nullptr;
  KvScrollView* buttonScrollView_ = nullptr;
  KvView* buttonView_ = nullptr;

  KvCUserDialogManager* manager_ = nullptr;  // not owned
  std::weak_ptr<const void> managerLifetime_;
  // The manager while it lives, else null.
  KvCUserDialogManager* liveManager() const {
    return managerLifetime_.expired() ? nullptr : manager_;
  }
  int32_t resultMode_ = 0;
  QPointer<QObject> resultTarget_;
  QVariant resultObject_;
  QVariant userInfo_;
  ResultAction resultAction_;
  CancelAction cancelAction_;
  std::shared_ptr<KvAlert> self_;
  std::vector<std::shared_ptr<KvAlert>> pressHolds_;
};
