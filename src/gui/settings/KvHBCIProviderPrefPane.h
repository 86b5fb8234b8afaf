#pragma once

#include "KvAccountRepresentationButton.h"
#include "KvButton.h"
#include "KvLabel.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include <QtWidgets/QProgressBar>

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <memory>
#include <optional>

#include "KvCOnlineGuiProtocol.h"
#include "KvError.h"
#include "KvPopoverDelegate.h"
#include "KvPreferencePane.h"
#include "KvTextFieldDelegate.h"
#include "KvViewDelegateProtocol.h"

class KvBankleitzahlAutocompletionCtrl;
class KvCDAccount;
class KvCDHBCIProvider;
class KvCOnlineManager;
class KvHBCIAdministrationJobGuiCtrl;
class KvHBCIUPDAccountObject;
class KvImportSettingsView;
class KvPopover;
class KvProviderPaneJobTarget;

// The pane of one FinTS provider: its connection data in fields that store through the online
// manager at once, what the bank directory knows of the bank, a warning when the stored server
// address differs from the directory's, the import settings, the bank's PIN change, and the
// connection test with the accounts of the bank's user parameter data, each a button that
// connects or disconnects a database account. The pane keeps no PIN. Every action first checks
// that its provider is still one of the database's. The online manager is not owned; the pane
// is registered with it while its controls are loaded. Main thread only.
class KvHBCIProviderPrefPane : public KvPreferencePane,
                               public KvViewDelegateProtocol,
                               public KvCOnlineGuiProtocol,
                               public KvPopoverDelegate,
                               public KvTextFieldDelegate {
 public:
  // The access-method and version menus' entries (tag and title key or title).
  struct MenuEntry {
    qint64 tag;
    const char* title;
  };
  static const QList<MenuEntry>& versionEntries();
  static const QList<MenuEntry>& mediumEntries();
  // The job code whose support brings the PIN-change button.
  static QString changePinJobCode() { return QStringLiteral("HKPAE"); }

  KvHBCIProviderPrefPane();
  ~KvHBCIProviderPrefPane() override;

  Kind kind() const override { return Kind::HBCIProvider; }
  kvp::ManagedObject* provider() const override;
  bool paneIsDeletable() const override { return true; }
  QString paneName() const override;
  std::shared_ptr<SVGData> svgIcon() override;
  QImage iconWithScaleFactor(double factor) override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  void layoutSubviews();
  void setSTDFirstResponder();
  void showError(const KvErrorPtr& error) const;

  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager);
  KvCDHBCIProvider* hbciProvider() const { return hbciProvider_; }
  void setHbciProvider(KvCDHBCIProvider* provider);
  // Where errors go; the open database's sheet unless replaced (tests record them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);

  // ---- Filling.
  void updateFromHBCIProvider();
  void updateBankTypeLabels();
  void updateBankInfoLabel();
  // The outcome of the last "Update connection" in place of the button's description.
  void showUpdateResult(const QString& text);
  static QString updateTime();
  void updateBankImage();
  void updatePinAdminControls();
  void updateHBCIMediumPopUpForMedium(qint64 medium);

  // ---- Actions of the controls.
  void changeProviderTitle();
  void setNewBankID();
  void setNewUserID();
  void setNewCustomerID();
  void setNewServerURL();
  void changeHBCIVersion();
  void changeHBCIMedium();
  void changePinButtonAction();
  void showImportSettings();
  void userDidSelectAutocompletionObject(const QVariant& object);

  // ---- The server-address warning.
  void showWarningButton();
  void hideWarningButton();
  void showWarningPopover();

  // ---- The connection test and the accounts.
  void testHBCIConnection();
  void startTestHBCIConnectionWithPINForHBCIProvider(const std::optional<QString>& pin,
                                                     KvCDHBCIProvider* provider);
  void cancelTestHBCIConnectionForHBCIProvider(KvCDHBCIProvider* provider);
  void updateAccountInformations();
  void updateAccountButtons();
  void accountButtonAction(KvAccountRepresentationButton& sender);
  void perfomUPDAccountStateChangeWith(const std::shared_ptr<KvHBCIUPDAccountObject>& account);
  bool isUPDAccountStateActiveFor(const KvHBCIUPDAccountObject* account) const;
  void deleteAccounts(const QList<KvCDAccount*>& accounts);
  void removeOnlineConnectionsForAccounts(const QList<KvCDAccount*>& accounts);
  // The job's reports (through the pane's target).
  void jobProgressUpdate(float progress, quint64 jobID);
  void jobFinishedSuccessfully(quint64 jobID);
  void jobEndedWithError(const KvErrorPtr& error, quint64 jobID);
  void jobCanceled(quint64 jobID);

  // ---- Delegates.
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  void popoverDidClose(KvPopover& popover) override;
  void onlineProviderAddedOrDeleted() override {}
  void updateHBCIProviderKeyPath(KvCDHBCIProvider* provider, const QString& keyPath) override;
  void updateOFXProviderKeyPath(KvCDOFXProvider*, const QString&) override {}
  void onlineManagerWillDeallocate(KvCOnlineManager* manager) override;

  // ---- State and controls (null while not loaded).
  std::optional<quint64> jobID() const { return jobID_; }
  const QList<std::shared_ptr<KvHBCIUPDAccountObject>>& accountObjects() const {
    return accountObjects_;
  }
  const QList<QPointer<KvAccountRepresentationButton>>& accountButtons() const {
    return accountButtonsArray_;
  }
  KvScrollView* scrollView() const { return scrollView_; }
  KvTextField* titleTextField() const { return titleTextField_; }
  KvTextField* bankIDTextField() const { return bankIDTextField_; }
  KvTextField* userIDTextField() const { return userIDTextField_; }
  KvTextField* customerIDTextField() const { return customerIDTextField_; }
  KvTextField* serverURLTextField() const { return serverURLTextField_; }
  KvPopUpButton* hbciVersionPopUp() const { return hbciVersionPopUp_; }
  KvPopUpButton* accessMediumPopUp() const { return accessMediumPopUp_; }
  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* bankIdLabel() const { return bankIdLabel_; }
  KvLabel* userIdLabel() const { return userIdLabel_; }
  KvLabel* customerIdLabel() const { return customerIdLabel_; }
  KvLabel* accessMethodLabel() const { return accessMethodLabel_; }
  KvLabel* hbciVersionLabel() const { return hbciVersionLabel_; }
  KvLabel* serverUrlLabel() const { return serverUrlLabel_; }
  KvLabel* administrationLabel() const { return administrationLabel_; }
  KvLabel* availableAccountsLabel() const { return availableAccountsLabel_; }
  KvLabel* availableAccountsPlaceholderLabel() const { return availableAccountsPlaceholderLabel_; }
  KvLabel* bankInfoLabel() const { return bankInfoLabel_; }
  KvLabel* testHBCIConnectionDescLabel() const { return testHBCIConnectionDescLabel_; }
  KvButton* importSettingsButton() const { return importSettingsButton_; }
  KvButton* testHBCIConnectionButton() const { return testHBCIConnectionButton_; }
  KvButton* changePinButton() const { return changePinButton_; }
  KvButton* urlWarningButton() const { return urlWarningButton_; }
  QProgressBar* progressBar() const { return progressBar_; }
  KvPopover* importSettingsPopover() const { return importSettingsPopover_.get(); }
  KvPopover* urlWarningPopover() const { return urlWarningPopover_.get(); }

 private:
  // False (and the list rebuilt) when the provider is no longer one of the database's.
  bool providerIsLive();
  bool canEdit();
  void addScrollable(QWidget* widget);
  void setProgress(double progress);
  QString serverAddressForLabels() const;
  std::optional<qint64> providerCountry() const;

  KvCDHBCIProvider* hbciProvider_ = nullptr;   // the database's; checked before each use
  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  std::function<void(const KvErrorPtr&)> errorPresenter_;
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> accountObjects_;
  std::optional<quint64> jobID_;
  std::shared_ptr<KvProviderPaneJobTarget> target_;
  QList<QPointer<KvAccountRepresentationButton>> accountButtonsArray_;
  std::unique_ptr<KvHBCIAdministrationJobGuiCtrl> adminJobsGuiCtrl_;
  std::unique_ptr<KvBankleitzahlAutocompletionCtrl> bankIDAutoCompletion_;
  std::unique_ptr<KvImportSettingsView> importSettingsView_;
  std::shared_ptr<KvPopover> importSettingsPopover_;
  std::shared_ptr<KvPopover> urlWarningPopover_;
  double lastUsedScaleFactor_ = 0;
  QString logoRequestedFor_;

  QPointer<KvScrollView> scrollView_;
  QPointer<KvLabel> titleLabel_, bankIdLabel_, userIdLabel_, customerIdLabel_, accessMethodLabel_,
      hbciVersionLabel_, serverUrlLabel_, administrationLabel_, availableAccountsLabel_,
      availableAccountsPlaceholderLabel_, bankInfoLabel_, testHBCIConnectionDescLabel_;
  QPointer<KvTextField> titleTextField_, bankIDTextField_, userIDTextField_, customerIDTextField_,
      serverURLTextField_;
  QPointer<KvPopUpButton> hbciVersionPopUp_, accessMediumPopUp_;
  QPointer<KvButton> importSettingsButton_, testHBCIConnectionButton_, changePinButton_,
      urlWarningButton_;
  QPointer<QProgressBar> progressBar_;
};
