#pragma once

#include "KvWizardContextView.h"
#include "KvWizardView.h"

#include "KvAlert.h"
#include "KvError.h"
#include "KvWizardViewProtocol.h"
#include "SecureBuffer.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KvCDHBCIProvider;
class KvHBCICardDDV;
class KvCDOFXProvider;
class KvCOnlineImageManager;
class KvCOnlineManager;
class KvCOpenDatabaseManager;
class KvWizardProtocol;
class KvWizardSummary;
struct KvWizardInformations;
namespace kvp {
class ManagedObject;
}

// Drives the wizard that sets up a new online provider of a database: FinTS with PIN/TAN or a DDV
// chip card, or OFX. It owns the wizard view and the wizard information every step shares,
// decides which step follows or precedes the current one, writes a new bank record onto a DDV
// card when the user chose none of the card's, runs the connection test and, on Done, creates
// the provider, connects the chosen bank accounts as new database accounts and starts their
// first synchronisation. The delegate learns exactly one end (finished or cancelled) and then
// releases the controller. Main thread only.
//
// Writing the bank record waits for the card's answer: only a write the card confirmed leads on
// to the account selection; a refused or failed write shows why and keeps the summary.
class KvWizardCtrl : public QObject, public KvWizardViewProtocol, public KvAlertProtocol {
 public:
  // The steps, one class each.
  enum class Step {
    Country,
    BankCode,
    AccessMedium,
    Chipcard,
    BankRecordSelection,
    UserID,
    ServerURL,
    HBCIVersion,
    OFXBankSearch,
    OFXBankSettings,
    OFXServerURL,
    OFXUserID,
    ImportSettings,
    Summary,
    AccountSelection,
  };
  // What the bank directory answers for the bank code, country and medium; tests replace it.
  struct Directory {
    std::function<QString(const QString& bankID, std::optional<qint64> country,
                          std::optional<qint64> medium)>
        serverURL;
    std::function<std::optional<qint64>(const QString& bankID, std::optional<qint64> country,
                                        std::optional<qint64> medium)>
        hbciVersion;
  };

  // Starts the wizard: `bankingMode` 0 lets the country step decide, 1 is FinTS, 2 OFX. The
  // delegate is told `showWizardView` before the first step shows.
  KvWizardCtrl(KvCOnlineManager* onlineManager, int bankingMode, KvWizardProtocol* delegate);
  KvWizardCtrl(KvCOnlineManager* onlineManager, KvWizardProtocol* delegate)
      : KvWizardCtrl(onlineManager, 0, delegate) {}
  ~KvWizardCtrl() override;
  KvWizardCtrl(const KvWizardCtrl&) = delete;
  KvWizardCtrl& operator=(const KvWizardCtrl&) = delete;

  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  int bankingMode() const { return bankingMode_; }
  KvWizardView* wizardMainView() const { return wizardMainView_; }
  KvWizardContextView* currentView() const { return currentView_; }
  std::optional<Step> currentStep() const { return currentStep_; }
  KvWizardSummary* summaryView() const;
  KvWizardInformations& wizardInformations() const { return *wizardInformations_; }
  std::optional<quint64> jobID() const { return jobID_; }
  bool needServerURLFromUser() const { return needServerURLFromUser_; }
  bool needHbciVersionFromUser() const { return needHbciVersionFromUser_; }
  void setDirectory(Directory directory);
  // The directory's server address for a bank code (empty when it has none).
  QString directoryServerURL(const QString& bankID, std::optional<qint64> country,
                             std::optional<qint64> medium) const;
  // Where the bank-code step asks for logos: the shared logo keeper when there is an online
  // manager, none otherwise; tests give their own (not owned).
  KvCOnlineImageManager* logoManager() const { return logoManager_; }
  void setLogoManager(KvCOnlineImageManager* manager) { logoManager_ = manager; }
  // Where errors go; the open database's sheet unless replaced (tests record them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);

  // ---- Navigation (the wizard view's buttons).
  void nextView() override;
  void previousView() override;
  void cancelWizard() override;
  // The bank changed: server address and version from the directory again, login data dropped.
  void resetDict();

  // ---- The connection test, asked for by the summary step.
  void beginHBCITest();
  void beginOFXTest();
  void cancelOnlineConnectionTest();
  // The PIN is held masked from here on: the prompt wipes its text once this returns.
  void performHBCITestWithPIN(const std::optional<kvp::SecureBuffer>& pin);
  void cancelStartHBCITest();
  void performOFXTestWithPin(const kvp::SecureBuffer& password);
  void cancelStartOFXTest();
  // The four OFX application identities, in the order they are tried.
  static QStringList ofxApplicationIdentities();

  // ---- The test job's reports (the communicators call these through a shared target).
  void jobFinishedSuccessfully(quint64 jobID);
  void jobProgressUpdate(float progress, quint64 jobID);
  void jobEndedWithError(const KvErrorPtr& error, quint64 jobID);
  void jobCanceled(quint64 jobID);
  void ofxJobFinishedSuccessfully(quint64 jobID);
  void ofxJobEndedWithError(quint64 jobID, const KvErrorPtr& error);
  void ofxJobWasCanceled(quint64 jobID);

  void showError(const KvErrorPtr& error) const;

  // ---- The new bank record on the chip card.
  // The keys of a DDV card's bank record that the wizard reads.
  static inline const QString kRecordUserID = QStringLiteral("UserID");
  static inline const QString kRecordBankCode = QStringLiteral("BLZ");
  static inline const QString kRecordAddress = QStringLiteral("CommunicationAddress");
  // A DDV card holds at most this many bank records.
  static constexpr int kMaxBankRecords = 5;
  // The record written for the wizard's data: "UserID", "BLZ", "Bankname" (the bank code as
  // well), "CommunicationAddress", "CommunicationAddressAddition" (empty), "CommunicationService"
  // (0) and "CountryCode" ("280").
  QVariantMap createNewBankRecord() const;
  // The two questions: write at all (cards that need verification), and which record of a full
  // card to replace. Null while not asked.
  KvAlert* confirmWriteOnCardAlert() const { return confirmWriteOnCardAlert_.get(); }
  KvAlert* selectBankRecordToOverwriteAlert() const {
    return selectBankRecordToOverwriteAlert_.get();
  }
  // Whether a write waits for the card's answer.
  bool isWritingBankRecord() const { return writer_ != nullptr; }
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;

 private:
  class Target;
  class CardWriter;
  void beginWritingNewBankRecord();
  void writeNewRecordOnCard();
  void writeBankRecordsToCard(const QList<QVariantMap>& records);
  void bankRecordWriteEnded(bool success, const QString& error);
  void showAccountSelectionAfterWrite();
  void wizardCtrlInit();
  void showStep(Step step, bool forward);
  void showCountryViewAsNextView(bool forward);
  void nextHBCIView();
  void nextOFXView();
  void previousHBCIView();
  void previousOFXView();
  bool ofxSettingsInformationAvailable() const;
  bool lookupServerURL();
  bool lookupHbciVersion();
  void closeWizardView();
  void finish();
  void testFailed(const KvErrorPtr& error);
  KvCDHBCIProvider* createHBCIProvider();
  KvCDOFXProvider* createOFXProvider();
  QWidget* summaryWindow() const;

  KvCOnlineManager* onlineManager_ = nullptr;        // not owned
  KvCOpenDatabaseManager* openDBManager_ = nullptr;  // not owned
  KvWizardProtocol* delegate_ = nullptr;             // not owned; null once told the end
  int bankingMode_ = 0;
  bool countryWasUserSelected_ = false;
  bool needServerURLFromUser_ = false;
  bool needHbciVersionFromUser_ = false;
  bool editOFXSettingManually_ = false;
  bool editOFXServerURLManually_ = false;
  float ofxProgressStep_ = 0.25f;
  std::optional<quint64> jobID_;
  std::shared_ptr<KvWizardInformations> wizardInformations_;
  QPointer<KvWizardView> wizardMainView_;
  QPointer<KvWizardContextView> currentView_;
  std::optional<Step> currentStep_;
  std::shared_ptr<Target> target_;
  Directory directory_;
  KvCOnlineImageManager* logoManager_ = nullptr;  // not owned
  std::function<void(const KvErrorPtr&)> errorPresenter_;
  std::shared_ptr<KvAlert> confirmWriteOnCardAlert_;
  std::shared_ptr<KvAlert> selectBankRecordToOverwriteAlert_;
  std::unique_ptr<CardWriter> writer_;
};
