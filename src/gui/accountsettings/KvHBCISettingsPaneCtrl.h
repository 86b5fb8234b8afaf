#pragma once

#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "KvAccountPaneBase.h"
#include "KvCOnlineGuiProtocol.h"
#include "KvError.h"
#include "KvPopoverDelegate.h"

class KvButton;
class KvCDAccount;
class KvCDOnlineProvider;
class KvCOnlineManager;
class KvCheckbox;
class KvHBCIAvailableTransactionTypesView;
class KvImportSettingsView;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvPopover;

// The online segment of an account's settings: the provider the account is connected to (or
// none), the online-balance option, the import settings in a popover and, for a FinTS
// connection, the business transactions the bank allows. It only asks the online manager to
// connect or disconnect; a refused connection is presented and the pop-up returns to the stored
// state. The pane is in the online manager's registry while its views exist. Manager and account
// are not owned. Main thread only.
class KvHBCISettingsPaneCtrl : public KvAccountPaneBase,
                               public KvCOnlineGuiProtocol,
                               public KvPopoverDelegate {
 public:
  KvHBCISettingsPaneCtrl();
  ~KvHBCISettingsPaneCtrl() override;

  KvCDAccount* currentAcc() const { return currentAcc_; }
  void setCurrentAcc(KvCDAccount* account);
  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager);
  // Where refusals go (default: the open database presents them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
    errorPresenter_ = std::move(presenter);
  }

  void loadGuiElements() override;
  void unloadGuiElements() override;
  void updateGui() override;
  void layout() override;
  void updateOnlineProvider();
  void updateGuiForOnlineProviderRelation();
  KvMenu* providerMenu();
  const QList<KvCDOnlineProvider*>& availableOnlineProvider() const { return providers_; }

  // Actions: the provider at `index` of the list (-1: none), the balance option, the popover.
  void selectOnlineProvider(qint64 index);
  void removeOnlineProvider();
  void changeShowOnlineBalance();
  void showImportSettings();

  // ---- KvCOnlineGuiProtocol.
  void onlineProviderAddedOrDeleted() override;
  void updateHBCIProviderKeyPath(KvCDHBCIProvider* provider, const QString& keyPath) override;
  void updateOFXProviderKeyPath(KvCDOFXProvider* provider, const QString& keyPath) override;
  void onlineManagerWillDeallocate(KvCOnlineManager* manager) override;
  void updateOnlineProviderRelationKeyPath(KvCDOnlineProviderRelation* relation,
                                           const QString& keyPath) override;
  bool respondsToUpdateOnlineProviderRelation() const override { return true; }
  void popoverDidClose(KvPopover& popover) override;

  KvPopUpButton* providerPopUp() const;
  KvCheckbox* showOnlineBalanceCheckbox() const;
  KvButton* importSettingsButton() const;
  KvHBCIAvailableTransactionTypesView* availableTransactionsView() const;
  KvPopover* importSettingsPopover() const { return importSettingsPopover_.get(); }
  bool isRegisteredWithOnlineManager() const { return registered_; }

 private:
  void joinRegistry();
  void leaveRegistry();
  void presentError(const KvErrorPtr& error);
  KvCDOnlineProvider* providerOfAccount() const;

  KvCDAccount* currentAcc_ = nullptr;          // not owned
  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  bool registered_ = false;
  std::uint64_t undoToken_ = 0;
  QList<KvCDOnlineProvider*> providers_;
  std::function<void(const KvErrorPtr&)> errorPresenter_;
  std::shared_ptr<KvPopover> importSettingsPopover_;
  QPointer<KvLabel> providerLabel_;
  QPointer<KvPopUpButton> providerPopUp_;
  QPointer<KvCheckbox> showOnlineBalanceCheckbox_;
  QPointer<KvButton> importSettingsButton_;
  QPointer<KvHBCIAvailableTransactionTypesView> availableTransactionsView_;
};
