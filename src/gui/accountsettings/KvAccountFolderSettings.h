/*
 * Declares a controller that plays several roles at once: the finances section holds it as its
 * content, asks it for the content controller and gets the same object back, the accounts manager
 * calls it when folders change, and its content view reports frame changes to it. The calls that
 * put the view into a container are separate from loadGuiElements and unloadGuiElements, which
 * start and end the notifications.
 */
#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <QtCore/QPointer>

#include "KvCAccountsGuiProtocol.h"
#include "KvContentControllerProtocol.h"
#include "KvFinancesContentCtrl.h"
#include "KvViewDelegateProtocol.h"

class KvAccountSettingsMainView;
class KvAccountsSectionGuiCtrl;
class KvCAccountsManager;
class KvCDAccountList;
class KvCOpenDatabaseManager;
class KvCheckbox;
class KvColorChooserButton;
class KvLabel;
class KvPopUpButton;
class KvScrollView;
class KvSettingsContentHeaderBarView;
class KvTextField;
class KvView;

// The settings of one account folder, shown by the finances section in place of the transaction
// list: title, included in the funds, currency, colour and colour mark, each stored at once
// through the accounts manager. Another folder handed in reuses the view. Managers, section and
// folder are not owned; the views are. Main thread only.
class KvAccountFolderSettings : public QObject,
                                public KvFinancesContentCtrl,
                                public KvContentControllerProtocol,
                                public KvCAccountsGuiProtocol,
                                public KvViewDelegateProtocol {
 public:
  // The section is handed on to the header bar that closes the settings; it may be left out.
  KvAccountFolderSettings(KvCOpenDatabaseManager* manager, KvCDAccountList* list,
                          KvAccountsSectionGuiCtrl* section = nullptr);
  ~KvAccountFolderSettings() override;
  // Not copyable: the manager, the view delegate and the control actions hold the address of this
  // one object.
  KvAccountFolderSettings(const KvAccountFolderSettings&) = delete;
  KvAccountFolderSettings& operator=(const KvAccountFolderSettings&) = delete;

  KvCDAccountList* currentAccountList() const { return currentAccountList_; }
  void updateGui();
  void changeTitle();
  void changeIncludedInFunds();
  void changeCurrency();
  void changeColor();
  void changeColorMarked();
  void layoutGuiWithFrame(const QRectF& frame);

  KvAccountSettingsMainView* mainView() const;
  KvTextField* accountListNameField() const;
  KvPopUpButton* currencyPopUp() const;
  KvColorChooserButton* colorChooser() const;
  KvCheckbox* includeInFundsCheckbox() const;
  KvCheckbox* colorMarkedCheckbox() const;

  // ---- KvFinancesContentCtrl.
  Kind kind() const override { return Kind::AccountFolderSettings; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override;
  // Takes the general object type and casts it, so anything that is not a folder clears the
  // current one.
  void setCurrentAccountList(kvp::ManagedObject* list) override;
  void focusNameField() override;

  // ---- KvContentControllerProtocol.
  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  void removeFromSuperView() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  QWidget* contentHeaderBarView() override;

  // ---- KvCAccountsGuiProtocol.
  void accountsListUpdated() override {}
  // The form shows only values of the folder itself, so changes to single accounts need no
  // refresh.
  void updateAccountKeyPath(KvCDAccount* /*account*/, const QString& /*keyPath*/) override {}
  void updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) override;
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                 const QString& keyPath) override;
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

  // ---- KvViewDelegateProtocol.
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  KvCOpenDatabaseManager* openDBManager_ = nullptr;  // not owned
  // Null when the cast in the constructor failed or after accountsManagerWillDeallocate.
  KvCAccountsManager* accountsManager_ = nullptr;    // not owned
  // A plain pointer that is not cleared by itself: the folder has to stay alive until
  // setCurrentAccountList replaces it.
  KvCDAccountList* currentAccountList_ = nullptr;    // not owned
  QPointer<KvAccountsSectionGuiCtrl> section_;
  // True only while the accounts manager has this object as a controller; it decides whether
  // unloading has to remove it.
  bool registered_ = false;
  // The undo observer's token, 0 while none is registered.
  std::uint64_t undoToken_ = 0;
  // The views are held through QPointer because Qt also deletes a widget together with its parent;
  // the pointer then turns null instead of dangling.
  QPointer<KvAccountSettingsMainView> mainView_;
  QPointer<KvView> contentView_;
  QPointer<KvScrollView> scrollView_;
  QPointer<KvLabel> nameLabel_, currencyLabel_, colorLabel_, includeInFundsInfoLabel_;
  QPointer<KvTextField> nameField_;
  QPointer<KvPopUpButton> currencyPopUp_;
  QPointer<KvColorChooserButton> colorChooser_;
  QPointer<KvCheckbox> colorMarkedCheckbox_, includeInFundsCheckbox_;
  QPointer<KvSettingsContentHeaderBarView> headerView_;
};
