#pragma once

#include <QtCore/QMap>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "KvAlert.h"
#include "KvCContactListGuiProtocol.h"
#include "KvCNeedsUpdateManagerProtocol.h"
#include "KvError.h"
#include "KvPopoverDelegate.h"
#include "KvTextFieldDelegate.h"
#include "KvView.h"
#include "KvButton.h"
#include "KvOsxAutoResponderScrollView.h"
#include "KvOsxFlippedClipView.h"
#include "KvOsxParameterListHeaderView.h"
#include "KvOsxParameterListPopUpButton.h"
#include "KvOsxTextFieldHover.h"

class KvCContactManager;
class KvCDAccountRelationship;
class KvLabel;
class KvMenu;
class KvMenuItem;
class KvPopover;
class KvTextField;
namespace kvp {
class ManagedObject;
}

// Shows and edits one kind of detail of one contact: e-mail addresses (mode 0), phone numbers
// (1), postal addresses (2), bank accounts (3) or other names (4). A header strip with the
// title above a scrolling area with one row per item: a label pop-up and the value field or
// fields; in edit mode a delete button per row and a new-entry row on the header strip. Every
// change goes to the contact manager at once; the list rebuilds from the manager's callbacks,
// once per turn of the event loop, moving its pooled row controls instead of making new ones.
// Bank-account rows check IBAN and BIC while the user types and mark a doubtful value with a
// warning sign whose popover tells why. The manager and the contact are not owned; the host sets
// another contact before the shown one is deleted. Flipped (rows run down from the top); main
// thread only.
class KvOsxParameterList : public KvView,
                           public KvCContactListGuiProtocol,
                           public KvCNeedsUpdateManagerProtocol,
                           public KvAlertProtocol,
                           public KvPopoverDelegate,
                           public KvTextFieldDelegate {
 public:
  explicit KvOsxParameterList(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxParameterList() override;

  // ---- Set-up and state.
  int mode() const { return mode_; }
  void setMode(int mode);
  KvCContactManager* contactManager() const { return manager_; }
  void setContactManager(KvCContactManager* manager);
  void disconnectFromContactManager();
  KvCDContact* contact() const { return contact_; }
  void setContact(KvCDContact* contact);
  bool isEditMode() const { return isEditMode_; }
  void setIsEditMode(bool on);
  QString title() const;
  void setTitle(const QString& title);
  void needsUpdate();
  void perfomUpdateNow() override;
  void updateAllNeededGuiElements();
  void showHeaderViews();
  double neededScrollViewHeight() const;
  // The height that shows the header strip and every line without scrolling, as the last
  // rebuild laid them out; and who hears when a rebuild changes it (the host makes the list that
  // high instead of letting it scroll inside its own scrolling pane).
  std::optional<double> neededHeight() const override { return 18 + neededScrollViewHeight(); }
  void setNeededHeightChangedHandler(std::function<void()> handler) {
    neededHeightChanged_ = std::move(handler);
  }
  // The controls in keyboard order as the last rebuild placed them, and who hears of each
  // rebuild: a host with several lists chains them one after the other.
  QList<QWidget*> keyViews() const;
  void setKeyViewsChangedHandler(std::function<void()> handler) {
    keyViewsChanged_ = std::move(handler);
  }
  // How many rebuilds ran (for the tests of the coalescing).
  int rebuildCount() const { return rebuildCount_; }

  // ---- The label table.
  static QString convertLabel(const QString& stored);
  static QString convertLabelToUnlocalizedFormat(const QString& title);
  static QString workLabel();
  static QString homeLabel();
  static QString otherLabel();
  // A new label menu: Work, Home, the other labels in use, the special entry, "custom label".
  KvMenu* createLabelPopUpMenuWithSpecialEntry(const QString& special);

  // ---- Row actions (the control's row index selects the item).
  void changeValueAction(KvTextField& field);
  void changeLabel(KvOsxParameterListPopUpButton& popUp);
  void setTypeForTo(int index, const QString& label);
  void deleteAction(int index);
  void performDeleteFor(kvp::ManagedObject* item);
  void createNewEntry();
  void addCustomLabel(KvOsxParameterListPopUpButton* popUp);
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;
  void popoverDidClose(KvPopover& popover) override;

  // ---- Address and bank-account rows.
  void changeAddressFieldAction(KvTextField& field, const QString& key);
  void changeAccountRelationshipFieldAction(KvTextField& field, const QString& key);
  void changeCountryAction(KvOsxParameterListPopUpButton& popUp);
  void showTransferGuiAction(int index);
  // The live check of an IBAN or BIC field (while typing, animated).
  void controlTextDidChange(KvTextField& field) override;
  void checkFieldOfRow(int row, const QString& key, KvCDAccountRelationship* relation,
                       bool animated);
  void showErrorOfRow(int row, const QString& key);
  QRectF rectForTextFieldWithWarning(const KvTextField& field) const;

  // ---- Parts (for the host and the tests).
  KvOsxParameterListHeaderView* headerView() const { return headerView_; }
  KvOsxAutoResponderScrollView* scrollView() const { return scrollView_; }
  KvView* scrollContentView() const { return scrollContentView_; }
  KvOsxFlippedClipView* clipView() const { return clipView_; }
  const QList<kvp::ManagedObject*>& values() const { return values_; }
  QList<KvOsxParameterListPopUpButton*> usedPopUpButtons() const;
  QList<KvOsxTextFieldHover*> usedDataGuiObjects() const;
  QList<KvButton*> usedDeleteButtons() const;
  // A further control of a row ("zip", "iban", "ibanWarningButton", "country", …), or null.
  QWidget* additionalElement(int row, const QString& key) const;
  KvErrorPtr rowError(int row, const QString& key) const;
  KvOsxParameterListPopUpButton* newEntryLabelPopUp() const { return newEntryLabelPopUp_; }
  KvOsxTextFieldHover* newEntryTextField() const { return newEntryTextField_; }
  KvButton* newEntryButton() const { return newEntryButton_; }
  KvPopover* popover() const { return popover_.get(); }
  // The open custom-label dialog, or null.
  KvAlert* customLabelAlert() const { return customLabelAlert_.get(); }

  // ---- KvCContactListGuiProtocol.
  void personListUpdated() override;
  void companiesListUpdated() override;
  void bothListsUpdated() override;
  void contactWillBeDeleted(KvCDContact*) override {}
  void updateContactKeyPath(KvCDContact* contact, const QString& keyPath) override;
  void contactsManagerWillDeallocate(KvCContactManager* manager) override;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override { setFrame(QRectF(frame().topLeft(), size)); }

 protected:
  // The clip view's resizes: see the constructor.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QMap<QString, QPointer<QWidget>> controls;
    QMap<QString, KvErrorPtr> errors;
  };
  QList<kvp::ManagedObject*> sortedItems(const QList<kvp::ManagedObject*>& previous) const;
  QString keyPath() const;
  QString labelOf(kvp::ManagedObject* item) const;
  QString valueOf(kvp::ManagedObject* item) const;
  bool itemIsEmpty(kvp::ManagedObject* item) const;
  kvp::ManagedObject* itemAt(int index) const;
  bool itemIsGone(kvp::ManagedObject* item) const;
  KvOsxParameterListPopUpButton* createPopUpButtonWithFrame(const QRectF& frame);
  KvOsxTextFieldHover* createTextFieldWithFrame(const QRectF& frame);
  KvLabel* createLabelWithFrame(const QRectF& frame);
  // The value fields' face size, and the least a number field shrinks to so as to show whole.
  static constexpr double kValueFontSize = 11, kLeastNumberFontSize = 7;
  // A number field in the value face, smaller where its text would not fit it whole.
  static void fitNumberFieldFont(KvOsxTextFieldHover* field);
  KvButton* warningButton();
  double documentWidth() const;
  // Whether a bank-account row shows its transfer line (outside edit mode, with an account).
  bool transferLineShown(KvCDAccountRelationship* relation) const;
  // The rows' further lines; y is the current line's top and moves down by 18 per shown line.
  void layoutAddressRow(int row, kvp::ManagedObject* item, double& y, QList<QWidget*>& order);
  void layoutAccountRow(int row, kvp::ManagedObject* item, double& y, QList<QWidget*>& order);
  void showWarningSign(int row, const QString& key, bool animated);
  void hideWarningSign(int row, const QString& key, bool animated);
  void removeWarningView(int row, const QString& key);
  void removeAllWarningSigns();
  void trimPools(int count);
  void placeNewEntryRow(int count, QList<QWidget*>& order);
  void closePopover();
  void colorThemeDidChange();
  // The lists' background on the clip view and the scroller's slot, in the current theme.
  void applyContentBackgroundColor();

  int mode_ = 0;
  KvCContactManager* manager_ = nullptr;  // not owned
  KvCDContact* contact_ = nullptr;        // not owned
  bool isEditMode_ = false;
  QList<kvp::ManagedObject*> values_;
  QPointer<KvOsxParameterListHeaderView> headerView_;
  QPointer<KvOsxAutoResponderScrollView> scrollView_;
  QPointer<KvView> scrollContentView_;
  QPointer<KvOsxFlippedClipView> clipView_;
  QList<QPointer<KvOsxParameterListPopUpButton>> usedPopUpButtons_;
  QList<QPointer<KvOsxTextFieldHover>> usedDataGuiObjects_;
  QList<QPointer<KvButton>> usedDeleteButtons_;
  QList<Row> additionalGuiElements_;
  QPointer<KvOsxParameterListPopUpButton> newEntryLabelPopUp_;
  QPointer<KvOsxTextFieldHover> newEntryTextField_;
  QPointer<KvButton> newEntryButton_;
  std::shared_ptr<KvPopover> popover_;
  std::shared_ptr<KvAlert> customLabelAlert_;
  QList<QPointer<QWidget>> keyViews_;
  std::function<void()> keyViewsChanged_;
  std::function<void()> neededHeightChanged_;
  double announcedNeededHeight_ = -1;
  int rebuildCount_ = 0;
  bool rebuilding_ = false;
};
