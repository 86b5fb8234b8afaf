#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <memory>

#include "KvCObjectToCloseOnDatabaseCloseProtocol.h"
#include "KvCTransactionsGuiProtocol.h"
#include "KvPopoverDelegate.h"
#include "KvTextFieldDelegate.h"
#include "KvTransferPartnerChooserEditViewDelegate.h"
#include "KvView.h"

class KvButton;
class KvCDAccount;
class KvCDAccountRelationship;
class KvCDContact;
class KvCOpenDatabaseManager;
class KvEntryInspectorGuiCtrl;
class KvPopover;
class KvTextField;
class KvTransferPartnerAutoCompletionCtrl;
class KvTransferPartnerChooserEditView;

// The transfer-partner field of the entry inspector: an optional connection button (jumps to the
// contact or the counterpart entry), the editable partner text with completion, an automatic
// assignment button and an edit button that opens the edit popover. Typed text always becomes
// free text; contacts, bank accounts and accounts are set only by choosing them. Replacing a
// linked partner by text asks first. While registered it is one of the open database's objects to
// close and refuses a close while its text is being edited. Main thread only; entries, manager
// and inspector are not owned (the inspector clears the manager before it goes).
class KvTransferPartnerChooser : public KvView,
                                 public KvCObjectToCloseOnDatabaseCloseProtocol,
                                 public KvCTransactionsGuiProtocol,
                                 public KvPopoverDelegate,
                                 public KvTextFieldDelegate,
                                 public KvTransferPartnerChooserEditViewDelegate {
 public:
  enum Style : qint64 { Text = 0, Contact = 1, Account = 2, Different = 999 };

  explicit KvTransferPartnerChooser(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTransferPartnerChooser() override;

  const QList<KvCDBasisEntry*>& currentEntries() const { return currentEntries_; }
  void setCurrentEntries(const QList<KvCDBasisEntry*>& entries);
  KvCTransactionsManager* transactionsManager() const { return manager_; }
  void setTransactionsManager(KvCTransactionsManager* manager);
  KvEntryInspectorGuiCtrl* entryInspectorCtrl() const { return inspector_; }
  void setEntryInspectorCtrl(KvEntryInspectorGuiCtrl* inspector) { inspector_ = inspector; }
  QFont font() const;
  void setFont(const QFont& font);
  QWidget* keyView() const override;
  qint64 controlStyle() const { return controlStyle_; }
  void setControlStyle(qint64 style);
  bool textChanged() const { return textChanged_; }

  void updateGUIFromCurrentEntries();
  QList<KvCDAccount*> accountsOfSelectedEntries() const;
  void userDidSelectAutocompletionObject(const QVariant& object);
  void changeTransferPartnerText();
  void changeTransferPartnerContact(KvCDContact* contact);
  void changeTransferPartnerContactAccountRelation(KvCDAccountRelationship* relation);
  void changeTransferPartnerAccount(KvCDAccount* account);
  void changeToTextValue(const QVariant& parameters);
  void cancelTextChange();
  void showInfoWithConnectedContacts();
  void showEditPopover();
  void connectionButtonAction();
  void autoTransferButtonAction();
  void transferTextFieldAction();
  // A save on its own takes the typed text in: stored as the free text of entries without a
  // contact or account, else left for the end of the edit; never asks, links or drops.
  void takeInPartnerText();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void colorThemeDidChange();

  KvTextField* transferPartnerTextField() const { return textField_; }
  KvButton* connectionButton() const { return connectionButton_; }
  KvButton* autoTransferButton() const { return autoTransferButton_; }
  KvButton* editButton() const { return editButton_; }
  KvTransferPartnerChooserEditView* editView() const;
  const std::shared_ptr<KvPopover>& editPopover() const { return editPopover_; }
  KvTransferPartnerAutoCompletionCtrl* autocompletionCtrl() const { return completion_.get(); }

  // ---- KvCObjectToCloseOnDatabaseCloseProtocol.
  bool canBeCancelClosed(KvErrorPtr* error) override;
  bool shouldBeCancelClosed(KvErrorPtr* error) override { return canBeCancelClosed(error); }
  bool performCancelClose(void* sender) override;
  void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) override;
  // ---- KvCTransactionsGuiProtocol: the inspector refreshes the chooser itself.
  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>&) override {}
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>&, const QString&) override {}
  void updateTransactionList() override {}
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;
  // ---- KvPopoverDelegate.
  void popoverWillClose(KvPopover& popover) override;
  void popoverDidClose(KvPopover& popover) override;
  // ---- KvTransferPartnerChooserEditViewDelegate.
  void editViewNeedsUpdateForPopoverSize() override;
  void editViewChangedTransferObject(KvTransferPartnerChooserEditView& view,
                                     const QVariant& object) override;
  // ---- KvTextFieldDelegate.
  bool controlTextShouldEndEditing(KvTextField& field) override;
  void controlTextDidEndEditing(KvTextField& field) override;
  void controlTextDidChange(KvTextField& field) override;

 private:
  KvCOpenDatabaseManager* openDatabaseManager() const;
  void updateConnectionButton();
  void closeEditPopover();
  bool inspectorAgreesToEndEditing();
  void applyText(const QString& text, const QList<KvCDBasisEntry*>& entries,
                 KvCTransactionsManager* manager);

  QList<KvCDBasisEntry*> currentEntries_;
  KvCTransactionsManager* manager_ = nullptr;     // not owned
  KvEntryInspectorGuiCtrl* inspector_ = nullptr;  // not owned
  qint64 controlStyle_ = Text;
  bool textChanged_ = false;
  bool endTextField_ = false;
  KvTextField* textField_ = nullptr;
  KvButton* connectionButton_ = nullptr;
  KvButton* autoTransferButton_ = nullptr;
  KvButton* editButton_ = nullptr;
  KvTransferPartnerChooserEditView* editView_ = nullptr;
  std::shared_ptr<KvPopover> editPopover_;
  std::unique_ptr<KvTransferPartnerAutoCompletionCtrl> completion_;
  quint64 themeObserver_ = 0;
};
