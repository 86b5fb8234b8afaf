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

#include <functional>
#include <memory>
#include <optional>

#include "KvError.h"
#include "KvPopoverDelegate.h"
#include "KvTextFieldDelegate.h"
#include "KvView.h"

class KvCDAccount;
class KvCDOFXProvider;
class KvCOnlineManager;
class KvOFXAccount;
class KvOFXBankInfoBank;
class KvOFXBankNameAutoCompletionCtrl;
class KvOFXProviderPrefPane;
class KvPopover;
class KvProviderPaneJobTarget;

// The editor of one OFX provider: title, bank (searched in the OFX bank directory, which fills
// FID, ORG, server address and version), user ID, version, FID, ORG, server address and the
// application identity presented to the bank, each stored through the online manager as it is
// changed; the connection test with the user's password and one button per account of the
// provider's cached account list, which connects or disconnects a database account. The view
// keeps no password. Online manager, provider, hosting pane and scroll view are not owned; every
// action first checks that the provider is still one of the database's. Main thread only.
class KvOFXProviderPrefPaneView : public KvView,
                                  public KvPopoverDelegate,
                                  public KvTextFieldDelegate {
 public:
  // One entry of the application-identity menu: its title and the stored `app_id`.
  struct Identity {
    QString title;
    QString appID;
  };
  static QList<Identity> applicationIdentities();
  static const QList<std::pair<QString, qint64>>& versionEntries();

  KvOFXProviderPrefPaneView(const QRectF& frame, KvCOnlineManager* onlineManager,
                            KvCDOFXProvider* provider);
  ~KvOFXProviderPrefPaneView() override;

  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager);
  KvCDOFXProvider* ofxProvider() const { return ofxProvider_; }
  void setOfxProvider(KvCDOFXProvider* provider) { ofxProvider_ = provider; }
  void setBankSearchDelegate(KvOFXProviderPrefPane* pane) { bankSearchDelegate_ = pane; }
  void setParentScrollView(KvScrollView* scrollView) { parentScrollView_ = scrollView; }
  // Where errors go; the open database's sheet unless replaced (tests record them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

  void updateFromOFXProvider();
  void updateFromBankInfoObject(const KvOFXBankInfoBank& bank);

  // ---- Actions.
  void changeProviderTitle();
  void setNewUserID();
  void setNewFID();
  void setNewOrg();
  void setNewServerURL();
  void changeOFXVersion();
  void changeOFXAppID();
  void showImportSettings();
  void testOFXConnection();
  void startTestOFXConnectionWithPINForOFXProvider(const QString& password,
                                                   KvCDOFXProvider* provider);
  void cancelTestOFXConnectionForOFXProvider(KvCDOFXProvider*) {}
  void accountButtonAction(KvAccountRepresentationButton& sender);
  void perfomUPDAccountStateChangeWith(const std::shared_ptr<KvOFXAccount>& account);
  bool isOFXAccountStateActiveFor(const KvOFXAccount* account) const;
  void deleteAccounts(const QList<KvCDAccount*>& accounts);
  void removeOnlineConnectionsForAccounts(const QList<KvCDAccount*>& accounts);
  void userDidSelectAutocompletionObject(const QVariant& object);
  void updateAccountInformations();
  void updateAccountButtons();
  void showError(const KvErrorPtr& error) const;

  // ---- The job's reports.
  void ofxJobProgressUpdate(quint64 jobID, float progress);
  void ofxJobFinishedSuccessfully(quint64 jobID);
  void ofxJobEndedWithError(quint64 jobID, const KvErrorPtr& error);
  void ofxJobWasCanceled(quint64 jobID);

  // ---- Delegates.
  void popoverDidClose(KvPopover& popover) override;
  void controlTextDidChange(KvTextField& field) override;
  bool controlTextShouldEndEditing(KvTextField&) override { return true; }

  // ---- State and controls.
  std::optional<quint64> jobID() const { return jobID_; }
  const QList<std::shared_ptr<KvOFXAccount>>& accountObjects() const { return accountObjects_; }
  const QList<QPointer<KvAccountRepresentationButton>>& accountButtons() const {
    return accountButtonsArray_;
  }
  KvTextField* titleTextField() const { return titleTextField_; }
  KvTextField* bankSearchTextField() const { return bankSearchTextField_; }
  KvTextField* userIDTextField() const { return userIDTextField_; }
  KvTextField* fidTextField() const { return fidTextField_; }
  KvTextField* orgTextField() const { return orgTextField_; }
  KvTextField* serverAdressTextField() const { return serverAdressTextField_; }
  KvPopUpButton* ofxVersionPopUpButton() const { return ofxVersionPopUpButton_; }
  KvPopUpButton* connectAsSoftwarePopUpButton() const { return connectAsSoftwarePopUpButton_; }
  KvLabel* bankInfoLabel() const { return bankInfoLabel_; }
  KvLabel* availableAccountsPlaceholderLabel() const { return availableAccountsPlaceholderLabel_; }
  KvButton* testOFXConnectionButton() const { return testOFXConnectionButton_; }
  KvButton* importSettingsButton() const { return importSettingsButton_; }
  QProgressBar* progressBar() const { return progressBar_; }

 private:
  void createControls();
  bool providerIsLive();
  bool canEdit();
  std::optional<qint64> providerCountry() const;
  std::optional<qint64> directoryCountry() const;
  KvLabel* addLabelWithText(const QString& text);
  KvTextField* addField(void (KvOFXProviderPrefPaneView::*action)());
  void setProgress(double progress);

  KvCOnlineManager* onlineManager_ = nullptr;            // not owned
  KvCDOFXProvider* ofxProvider_ = nullptr;               // the database's; checked before each use
  KvOFXProviderPrefPane* bankSearchDelegate_ = nullptr;  // not owned
  QPointer<KvScrollView> parentScrollView_;
  std::function<void(const KvErrorPtr&)> errorPresenter_;
  std::unique_ptr<KvOFXBankNameAutoCompletionCtrl> ofxBankNameAutocompletionCtrl_;
  QList<std::shared_ptr<KvOFXAccount>> accountObjects_;
  QList<QPointer<KvAccountRepresentationButton>> accountButtonsArray_;
  std::optional<quint64> jobID_;
  std::shared_ptr<KvProviderPaneJobTarget> target_;
  std::shared_ptr<KvPopover> importSettingsPopover_;

  QPointer<KvLabel> titleLabel_, bankSearchLabel_, bankInfoLabel_, userIDLabel_, ofxVersionLabel_,
      fidLabel_, orgLabel_, serverAdressLabel_, connectAsSoftwareLabel_, availableAccountsLabel_,
      availableAccountsPlaceholderLabel_, administrationLabel_, testOFXConnectionDescLabel_;
  QPointer<KvTextField> titleTextField_, bankSearchTextField_, userIDTextField_, fidTextField_,
      orgTextField_, serverAdressTextField_;
  QPointer<KvPopUpButton> ofxVersionPopUpButton_, connectAsSoftwarePopUpButton_;
  QPointer<KvButton> importSettingsButton_, testOFXConnectionButton_;
  QPointer<QProgressBar> progressBar_;
};
