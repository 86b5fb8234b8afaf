/*
 * Refreshes accounts over FinTS or OFX and keeps the outcome in one encrypted update file per sync
 * ID. A request is checked against the account's dictionary and gets its PIN or password from the
 * keychain; then it starts, waits behind another job of its login or is turned down. Relay passes
 * the communicators' reports to the finished and failed methods, which write the update file, drop
 * the job's record and start waiting entries. The running tables, the waiting queues and the file
 * cache are shared by all these steps without a lock, so calls belong on one thread.
 */
#include "KvWidgetOnlineManager.h"
#include "DataFolder.h"
#include "SystemError.h"

#include "KvWidgetOnlineManagerDelegateProtocol.h"

#include "KvCDateFormatter.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCHBCICommunicator.h"
#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCNumberFormatter.h"
#include "KvCOFXCommunicator.h"
#include "KvCOFXCommunicatorTargetProtocol.h"
#include "KvCWidgetAccountFiles.h"
#include "KvKeychainController.h"

#include "KavaroHBCIController.h"
#include "KavaroOFXController.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultObject.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvMT940Balance.h"
#include "KvOFXBankAccount.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXResult.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatementTransaction.h"
#include "KvOFXUserSettings.h"

#include "KeyedArchiver.h"
#include "ForeignFileName.h"
#include "KeyedUnarchiver.h"
#include "SecureBuffer.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

// The controller, the communicator, the settings of a job and the unregistering in the destructor
// must all use this same key.
const QString KvWidgetOnlineManager::kHBCIContextKey = QStringLiteral("KavaroWidget2014");
const QString KvWidgetOnlineManager::kOFXContextKey = QStringLiteral("KavaroWidget2014ofx");
const QString KvWidgetOnlineManager::kUpdateFilesFolder = QStringLiteral("UpdateFiles");
// Names the keychain item with the password of the update files. Under another name the stored
// password would not be found, and existing files could no longer be decrypted.
const QString KvWidgetOnlineManager::kPasswordAccount = QStringLiteral("WidgetUpdateFilePassword");

namespace {

using Files = KvCWidgetAccountFiles;
// Applies when a password is created; a stored one of another length keeps working.
constexpr int kPasswordLength = 25;
// 1,048,576 bytes. readUpdateFile compares the size before it loads the file into memory.
constexpr qint64 kMaxUpdateFileBytes = qint64(1) * 1024 * 1024;

// Keys of the provider dictionary. The presence of this first one marks a FinTS account; without
// it the account is handled as OFX.
const QString kHBCIMedium = QStringLiteral("hbci_medium");
const QString kOrg = QStringLiteral("org");
const QString kFid = QStringLiteral("fid");
const QString kUserID = QStringLiteral("user_id");
const QString kBankID = QStringLiteral("bank_id");
const QString kCustomerID = QStringLiteral("customer_id");
const QString kServerURL = QStringLiteral("server_url");
const QString kCountryID = QStringLiteral("country_id");
const QString kVersion = QStringLiteral("version");
const QString kAppID = QStringLiteral("app_id");
const QString kOFXAccountDict = QStringLiteral("ofxAccountDict");

// A value of another type counts as missing: a number 42 gives an empty string, not "42". Callers
// therefore need just one isEmpty test.
QString textOf(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Gives an invalid date for a missing key or another type, which callers test with isValid.
QDateTime dateOf(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

// An unset text equals an empty one.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
  return a.value_or(QString()) == b.value_or(QString());
}

// One FinTS login: user ID and server URL.
bool sameProvider(const KvHBCIOnlineAccountSettings& a, const KvHBCIOnlineAccountSettings& b) {
  return sameText(a.user_id, b.user_id) && sameText(a.server_url, b.server_url);
}

// One OFX login: user ID, server URL, FID and ORG.
bool sameOFXProvider(const KvOFXUserSettings& a, const KvOFXUserSettings& b) {
  return a.userID() == b.userID() && a.serverURL() == b.serverURL() &&
         a.financialInstituteID() == b.financialInstituteID() &&
         a.financialInstituteOrganization() == b.financialInstituteOrganization();
}

// Both protocols store their amounts through here, so the update file holds them rounded by the
// same rule.
QVariant roundedAmount(const kvp::Decimal& amount) {
  return QVariant::fromValue(
      amount.roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler()));
}

// The restriction is applied on every call, also to a folder that existed before.
void makeOwnerOnlyFolder(const QString& path) {
  kvp::DataFolder::made(path);
  kvp::DataFolder::restrictToOwner(path);
}

}  // namespace

// Hears the communicators for the manager, which is not shared: the communicators keep their
// targets weakly, and the manager's destructor detaches this relay first.
class KvWidgetOnlineManager::Relay : public KvCHBCICommunicatorTargetProtocol,
                                     public KvCOFXCommunicatorTargetProtocol {
 public:
  explicit Relay(KvWidgetOnlineManager* manager) : manager_(manager) {}
  // After this the reports find no manager and do nothing, even if a communicator still holds the
  // relay for a moment.
  void detach() { manager_ = nullptr; }

  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>& result,
                                              quint64 jobID) override {
    if (manager_) manager_->hbciJobFinished(jobID, result);
  }
  void jobProgressUpdateJobID(float progress, quint64 jobID) override {
    if (manager_) manager_->progress(false, jobID, progress);
  }
  void jobEndedWithErrorResultJobID(const KvErrorPtr& error,
                                    const std::shared_ptr<KvHBCIResultObject>&,
                                    quint64 jobID) override {
    // Just this error domain counts as a refused login, which makes the manager delete the stored
    // PIN. Other errors, such as a lost connection, must leave the PIN in place.
    if (manager_)
      manager_->hbciJobFailed(jobID, error && error->domain() == u"AuthenticationError", false);
  }
  void jobCanceledWithJobID(quint64 jobID) override {
    // A cancelled job takes the path of a failed one without a refused login: the PIN stays and
    // the try date is written.
    if (manager_) manager_->hbciJobFailed(jobID, false, true);
  }
  // The widget cannot take a TAN: the job ends with the library's TAN error.
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString&, const std::optional<QByteArray>&, std::function<void(const QString&)>,
      std::function<void()>, quint64) override {
    return false;
  }

  void ofxJobFinishedSuccessfullyWithResult(quint64 jobID,
                                            const std::shared_ptr<KvOFXResult>& result) override {
    if (manager_) manager_->ofxJobFinished(jobID, result);
  }
  void ofxJobProgressUpdate(quint64 jobID, float progress) override {
    if (manager_) manager_->progress(true, jobID, progress);
  }
  void ofxJobEndedWithErrorResult(quint64 jobID, const KvErrorPtr& error,
                                  const std::shared_ptr<KvOFXResult>&) override {
    // The same test as for FinTS; here it decides whether the stored OFX password is deleted.
    if (manager_) manager_->ofxJobFailed(jobID, error && error->domain() == u"AuthenticationError");
  }
  void ofxJobWasCanceled(quint64 jobID) override {
    if (manager_) manager_->ofxJobFailed(jobID, false);
  }

 private:
  KvWidgetOnlineManager* manager_;  // not owned; null once the manager goes away
};

KvWidgetOnlineManager::KvWidgetOnlineManager(Environment environment)
    : environment_(std::move(environment)), relay_(std::make_shared<Relay>(this)) {
  // The standard location can be empty as well. Then the communicator getters return null and no
  // update file has a path, so no job starts.
  if (environment_.documentsFolder.isEmpty())
    environment_.documentsFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

KvWidgetOnlineManager::~KvWidgetOnlineManager() {
  // The order matters: reports are cut off first, so none reaches a manager that is being
  // destroyed, and the queues are emptied before the communicators go. The context keys are
  // unregistered last, when no communicator uses them any more.
  relay_->detach();
  waitingJobsQueue_.clear();
  waitingOFXJobsQueue_.clear();
  hbci_.reset();  // cancels its jobs without reports
  ofx_.reset();
  if (hbciKeyRegistered_)
    KavaroHBCIController::defaultHBCIController().unregisterContextKey(kHBCIContextKey);
  if (ofxKeyRegistered_) {
    // Must choose the same controller as ofxCommunicator did. One passed in through the
    // environment therefore has to outlive this manager.
    KavaroOFXController& ofx = environment_.ofxController
                                   ? *environment_.ofxController
                                   : KavaroOFXController::defaultOFXController();
    ofx.unregisterContextKey(kOFXContextKey);
  }
}

QDateTime KvWidgetOnlineManager::now() const {
  // The environment's clock replaces the system time where one is set; all stored dates and the
  // refresh interval go by this method.
  return environment_.now ? environment_.now() : QDateTime::currentDateTimeUtc();
}

qsizetype KvWidgetOnlineManager::runningJobCount() const {
  return qsizetype(runningJobsDict_.size() + runningOFXJobsDict_.size());
}

qsizetype KvWidgetOnlineManager::waitingJobCount() const {
  return qsizetype(waitingJobsQueue_.size() + waitingOFXJobsQueue_.size());
}

// ---- Communicators.

KvCHBCICommunicator* KvWidgetOnlineManager::hbciCommunicator() {
  // Created at the first job and reused afterwards, so a widget that refreshes nothing makes no
  // folders. After a null answer the next call tries again.
  if (hbci_) return hbci_.get();
  if (environment_.documentsFolder.isEmpty()) return nullptr;
  const QString folder = QDir(environment_.documentsFolder).filePath(QStringLiteral("HBCI"));
  makeOwnerOnlyFolder(environment_.documentsFolder);
  makeOwnerOnlyFolder(folder);
  // The folder helpers' results are not looked at above, so this test decides whether there is a
  // place to save to.
  if (!QFileInfo(folder).isDir()) return nullptr;
  KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(kHBCIContextKey,
                                                                               folder);
  // Tells the destructor that there is a key to unregister.
  hbciKeyRegistered_ = true;
  hbci_ = std::make_unique<KvCHBCICommunicator>(kHBCIContextKey);
  hbci_->setHbciFolderURL(QUrl::fromLocalFile(folder));
  return hbci_.get();
}

KvCOFXCommunicator* KvWidgetOnlineManager::ofxCommunicator() {
  // Works like hbciCommunicator, with a folder and context key of its own, so the two protocols
  // share no saved data here.
  if (ofx_) return ofx_.get();
  if (environment_.documentsFolder.isEmpty()) return nullptr;
  const QString folder = QDir(environment_.documentsFolder).filePath(QStringLiteral("OFX"));
  makeOwnerOnlyFolder(environment_.documentsFolder);
  makeOwnerOnlyFolder(folder);
  if (!QFileInfo(folder).isDir()) return nullptr;
  KavaroOFXController* controller = environment_.ofxController
                                        ? environment_.ofxController
                                        : &KavaroOFXController::defaultOFXController();
  // The key is registered with its folder before the communicator that works under it is created.
  controller->registerContextKeyWithSavePath(kOFXContextKey, folder);
  ofxKeyRegistered_ = true;
  ofx_ = std::make_unique<KvCOFXCommunicator>(kOFXContextKey, controller);
  ofx_->setOfxFolderURL(QUrl::fromLocalFile(folder));
  return ofx_.get();
}

// ---- Requests.

bool KvWidgetOnlineManager::startJobForAccountDictionaryForceStart(const QVariantMap& account,
                                                                   bool forceStart) {
  // True means that the job was started or queued. False covers unusable data, a missing PIN or
  // password, a try too short a time ago, an account already in progress and a failed start.
  const QVariantMap relation = account.value(Files::kOnlineRelation).toMap();
  const QString syncID = textOf(account, Files::kSyncIdentifier);
  const QVariantMap provider = relation.value(Files::kOnlineProvider).toMap();
  // The sync ID later becomes a file name, so an unsuitable one is turned down before anything is
  // sent.
  if (relation.isEmpty() || !Files::isSafeIdentifier(syncID) || provider.isEmpty()) return false;
  const bool fints = provider.contains(kHBCIMedium);
  if (fints && provider.value(kHBCIMedium).toLongLong() != KvHBCISecurityProfile::kMediumNone)
    return false;  // chip cards and key files are the application's
  if (!fints && textOf(provider, kOrg).isEmpty()) return false;
  // Nothing is refreshed that could not be kept encrypted.
  if (!keychainIsAvailable()) return false;
  if (!forceStart) {
    // The update file goes before the relation because the widget records its own tries there. A
    // failed try counts too, since writeTryDate stores its date.
    const std::optional<QVariantMap> updateFile = widgetOnlineFileForAccountSyncID(syncID);
    const QVariantMap& reference = updateFile ? *updateFile : relation;
    QDateTime last = dateOf(reference, Files::kLastImportTryDate);
    // The import date stands in when no try was recorded. With neither date the account counts as
    // due.
    if (!last.isValid()) last = dateOf(reference, Files::kLastImportDate);
    // A try date in the future blocks as well.
    if (last.isValid() && last.secsTo(now()) < kRefreshIntervalSeconds) return false;
  }
  return fints ? startHBCIRequest(account, relation, provider, syncID)
               : startOFXRequest(relation, provider, syncID);
}

bool KvWidgetOnlineManager::startHBCIRequest(const QVariantMap&, const QVariantMap& relation,
                                             const QVariantMap& provider, const QString& syncID) {
  const QString updAccountID = textOf(provider, Files::kUPDAccountID);
  // The TAN method must be present, but its value may be 0; then no default method is set further
  // down.
  if (updAccountID.isEmpty() || !provider.contains(Files::kUPDTANMethod)) return false;
  const QString userID = textOf(provider, kUserID);
  const QString bankID = textOf(provider, kBankID);
  const QString serverURL = textOf(provider, kServerURL);
  // A missing country turns into "0". The same text goes into the keychain lookup and the
  // settings, so a later deletion finds the item that was read here.
  const QString country = QString::number(provider.value(kCountryID).toLongLong());
  if (bankID.isEmpty() || serverURL.isEmpty() || userID.isEmpty()) return false;
  QString pin = KvKeychainController::getPasswordForServiceAccount(
      KvKeychainController::hbciPinServiceName(),
      KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(userID, bankID, country));
  // Ties the wiping of this local copy to the scope, so the returns below need no call of their
  // own.
  const kvp::WipeOnExit wipePin(pin);
  // The widget does not ask for a PIN; without a stored one there is no request.
  if (pin.isEmpty()) return false;
  auto settings = std::make_shared<KvHBCIOnlineAccountSettings>(kHBCIContextKey);
  settings->account_id = updAccountID;
  settings->bank_id = bankID;
  settings->user_id = userID;
  if (const QString customer = textOf(provider, kCustomerID); !customer.isEmpty())
    settings->customer_id = customer;
  settings->hbci_version = quint64(provider.value(kVersion).toULongLong());
  settings->server_url = serverURL;
  settings->country = country;
  settings->pin = kvp::SecureBuffer(pin);
  auto profile = std::make_shared<KvHBCISecurityProfile>(KvHBCISecurityProfile::initForPINTAN());
  if (const qint64 tanMethod = provider.value(Files::kUPDTANMethod).toLongLong(); tanMethod != 0)
    profile->setDefaultTANmethod(QString::number(tanMethod));
  settings->setSecurityProfile(profile);
  auto jobValues = std::make_shared<KvHBCI_HKKAZ_JobValues>();
  const QDateTime lastImport = dateOf(relation, Files::kLastImportDate);
  // Asks again for a stretch before the last import, so bookings that arrived late are included.
  // The date comes from the relation, not from the update file: repeated refreshes fetch the whole
  // span since that import, which is needed because each result replaces the stored day counts.
  // Without a valid date no start is set.
  if (lastImport.isValid()) jobValues->minDatum = lastImport.addSecs(-kStartDateOffsetSeconds);

  // Checked last, when the settings are complete, because the login is compared through them.
  switch (busyState(settings.get(), syncID, true)) {
    case Busy::Running:
      return false;
    case Busy::LoginBusy:
      // The delegate hears nothing yet; checkToStartJobsFromQueue reports the start when the
      // entry's turn comes.
      waitingJobsQueue_.push_back(Waiting{settings, jobValues, nullptr, nullptr, syncID});
      return true;
    case Busy::Free:
      break;
  }
  if (!startBalanceAndTransactions(settings, jobValues, syncID)) return false;
  if (delegate_) delegate_->startProgressForAccountSyncID(syncID);
  return true;
}

bool KvWidgetOnlineManager::startOFXRequest(const QVariantMap& relation,
                                            const QVariantMap& provider, const QString& syncID) {
  // All six keys must be present, and the four texts read below must not be empty either.
  for (const QString* key : {&kUserID, &kOFXAccountDict, &kFid, &kOrg, &kCountryID, &kServerURL})
    if (!provider.contains(*key)) return false;
  const QString userID = textOf(provider, kUserID);
  const QString fid = textOf(provider, kFid);
  const QString org = textOf(provider, kOrg);
  const QString serverURL = textOf(provider, kServerURL);
  if (userID.isEmpty() || fid.isEmpty() || org.isEmpty() || serverURL.isEmpty()) return false;
  const QString country = QString::number(provider.value(kCountryID).toLongLong());
  // The bank part of the keychain name joins FID and ORG: "1234" and "ABC" give "1234-ABC".
  // ofxJobFailed builds the same name to delete the item, so both places must change together.
  QString password = KvKeychainController::getPasswordForServiceAccount(
      KvKeychainController::ofxPinServiceName(),
      KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
          userID, QStringLiteral("%1-%2").arg(fid, org), country));
  if (password.isEmpty()) return false;
  auto settings = std::make_shared<KvOFXUserSettings>(kOFXContextKey);
  settings->setUserID(userID);
  settings->setUserPassword(password);
  // The settings have taken the password by now, so this local copy is no longer needed.
  kvp::SecureBuffer::wipe(password);
  settings->setFinancialInstituteOrganization(org);
  settings->setFinancialInstituteID(fid);
  settings->setServerURL(serverURL);
  settings->setOfxVersion(quint64(provider.value(kVersion).toULongLong()));
  // The keychain item's country: a refused login deletes the item it was read from.
  settings->setCountryID(country);
  const QStringList app = textOf(provider, kAppID).split(QLatin1Char(';'));
  // Expects name and version in one text: "ABC;100" sets the name "ABC" and the version "100".
  // With one part or three, the settings keep their defaults.
  if (app.size() == 2) {
    settings->setAuthenticateAsAppName(app.at(0));
    settings->setAuthenticateAsAppVersion(app.at(1));
  }
  const QVariantMap accountDict = provider.value(kOFXAccountDict).toMap();
  const QString bankKey = QStringLiteral("ofxAccBankID");
  const QString accountKey = QStringLiteral("ofxAccAccountID");
  const QString typeKey = QStringLiteral("ofxAccAccountType");
  // Bank, account and type identify the account and are required; the branch and the checksum are
  // set just where the dictionary has them.
  if (!accountDict.contains(bankKey) || !accountDict.contains(accountKey) ||
      !accountDict.contains(typeKey))
    return false;
  auto bankAccount = std::make_shared<KvOFXBankAccount>(
      textOf(accountDict, bankKey), textOf(accountDict, accountKey),
      quint64(accountDict.value(typeKey).toULongLong()));
  if (accountDict.contains(QStringLiteral("ofxAccBranchID")))
    bankAccount->setBranchID(textOf(accountDict, QStringLiteral("ofxAccBranchID")));
  if (accountDict.contains(QStringLiteral("ofxAccKeyChecksum")))
    bankAccount->setAcctKeyChecksum(textOf(accountDict, QStringLiteral("ofxAccKeyChecksum")));
  auto job = std::make_shared<KvOFXJobGetBalanceAndTransactions>(bankAccount);
  const QDateTime lastImport = dateOf(relation, Files::kLastImportDate);
  // The same overlap before the last import as for FinTS, again reckoned from the relation.
  if (lastImport.isValid())
    job->setStartDateForTranscations(lastImport.addSecs(-kStartDateOffsetSeconds));

  switch (busyState(settings.get(), syncID, true)) {
    case Busy::Running:
      return false;
    case Busy::LoginBusy:
      // The FinTS members stay null in an OFX entry. True is returned because the request was
      // accepted, though nothing has been sent.
      waitingOFXJobsQueue_.push_back(Waiting{nullptr, nullptr, settings, job, syncID});
      return true;
    case Busy::Free:
      break;
  }
  if (!startOFXBalanceAndTransactions(settings, job, syncID)) return false;
  if (delegate_) delegate_->startProgressForAccountSyncID(syncID);
  return true;
}

// Running means that this account itself is in progress, LoginBusy that another account uses the
// same login. A login match does not end the loop, because a later record may still be this
// account, and Running must win. Null settings answer Running, which keeps a job from starting.
KvWidgetOnlineManager::Busy KvWidgetOnlineManager::busyState(
    const KvHBCIOnlineAccountSettings* settings, const QString& syncID,
    bool checkWaitingQueue) const {
  if (!settings) return Busy::Running;
  Busy answer = Busy::Free;
  for (const auto& [id, record] : runningJobsDict_) {
    if (record.syncID == syncID) return Busy::Running;
    if (record.hbciSettings && sameProvider(*record.hbciSettings, *settings))
      answer = Busy::LoginBusy;
  }
  // A new request also looks at the queue, so it lines up behind jobs of its login that wait
  // already. The queue's own check passes false: entries that merely wait must not block each
  // other.
  if (checkWaitingQueue)
    for (const Waiting& entry : waitingJobsQueue_) {
      if (entry.syncID == syncID) return Busy::Running;
      if (entry.hbciSettings && sameProvider(*entry.hbciSettings, *settings))
        answer = Busy::LoginBusy;
    }
  return answer;
}

// Looks at OFX records alone, so a FinTS job neither delays an OFX job nor counts as the same
// account.
KvWidgetOnlineManager::Busy KvWidgetOnlineManager::busyState(const KvOFXUserSettings* settings,
                                                             const QString& syncID,
                                                             bool checkWaitingQueue) const {
  if (!settings) return Busy::Running;
  Busy answer = Busy::Free;
  for (const auto& [id, record] : runningOFXJobsDict_) {
    if (record.syncID == syncID) return Busy::Running;
    if (record.ofxSettings && sameOFXProvider(*record.ofxSettings, *settings))
      answer = Busy::LoginBusy;
  }
  if (checkWaitingQueue)
    for (const Waiting& entry : waitingOFXJobsQueue_) {
      if (entry.syncID == syncID) return Busy::Running;
      if (entry.ofxSettings && sameOFXProvider(*entry.ofxSettings, *settings))
        answer = Busy::LoginBusy;
    }
  return answer;
}

std::optional<quint64> KvWidgetOnlineManager::startBalanceAndTransactions(
    const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
    const std::shared_ptr<KvHBCI_HKKAZ_JobValues>& jobValues, const QString& syncID) {
  KvCHBCICommunicator* communicator = hbciCommunicator();
  if (!settings || !communicator || syncID.isEmpty()) return std::nullopt;
  const auto& profile = settings->securityProfile();
  // A second guard against chip cards, which also covers entries started from the queue.
  if (profile && profile->hbciMedium() == KvHBCISecurityProfile::kMediumChipcard)
    return std::nullopt;
  KvErrorPtr error;
  const std::optional<quint64> id =
      communicator->startBalanceAndTransactionsForTargetJobValuesError(settings, relay_, jobValues,
                                                                       &error);
  // An ID of 0 is treated like no ID: the job counts as not started and gets no record.
  if (!id || *id == 0) return std::nullopt;
  // Reports carry just the job ID. This record leads from it to the account and, after a refused
  // login, to the settings whose PIN must be deleted.
  runningJobsDict_[*id] = Running{settings, nullptr, syncID};
  return id;
}

std::optional<quint64> KvWidgetOnlineManager::startOFXBalanceAndTransactions(
    const std::shared_ptr<KvOFXUserSettings>& settings,
    const std::shared_ptr<KvOFXJobGetBalanceAndTransactions>& job, const QString& syncID) {
  KvCOFXCommunicator* communicator = ofxCommunicator();
  // An empty password would be a certain refusal, so such a job is not sent.
  if (!settings || !communicator || settings->userPassword().isEmpty() || syncID.isEmpty())
    return std::nullopt;
  KvErrorPtr error;
  const std::optional<quint64> id =
      communicator->startJobForUserSettingsTargetJobError(settings, relay_, job, &error);
  if (!id) return std::nullopt;
  // Filled the other way round from a FinTS record: the OFX settings are set and the FinTS ones
  // null.
  runningOFXJobsDict_[*id] = Running{nullptr, settings, syncID};
  return id;
}

void KvWidgetOnlineManager::checkToStartJobsFromQueue() {
  // Walks a copy while entries that must still wait go back into the member in their old order.
  // With nothing running and the entries A1 and A2 of one login and B1 of another, A1 starts, A2
  // finds its login busy through A1's new record and goes back, and B1 starts as well.
  std::vector<Waiting> fints;
  fints.swap(waitingJobsQueue_);
  for (Waiting& entry : fints) {
    if (!entry.hbciSettings || !entry.jobValues || entry.syncID.isEmpty() ||
        busyState(entry.hbciSettings.get(), entry.syncID, false) != Busy::Free) {
      waitingJobsQueue_.push_back(std::move(entry));
      continue;
    }
    // A failed start drops the entry as well.
    if (startBalanceAndTransactions(entry.hbciSettings, entry.jobValues, entry.syncID) && delegate_)
      delegate_->startProgressForAccountSyncID(entry.syncID);
  }
  std::vector<Waiting> ofx;
  ofx.swap(waitingOFXJobsQueue_);
  // The OFX queue follows the same rules, independent of what the FinTS queue just started.
  for (Waiting& entry : ofx) {
    if (!entry.ofxSettings || !entry.ofxJob || entry.syncID.isEmpty() ||
        busyState(entry.ofxSettings.get(), entry.syncID, false) != Busy::Free) {
      waitingOFXJobsQueue_.push_back(std::move(entry));
      continue;
    }
    // The start stands before the delegate test, so the job runs without a delegate too.
    if (startOFXBalanceAndTransactions(entry.ofxSettings, entry.ofxJob, entry.syncID) && delegate_)
      delegate_->startProgressForAccountSyncID(entry.syncID);
  }
}

// ---- Reports.

void KvWidgetOnlineManager::progress(bool ofx, quint64 jobID, float value) {
  // The two protocols have separate tables, and an ID alone would not tell which one is meant.
  // Progress for a job without a record is dropped.
  const auto& table = ofx ? runningOFXJobsDict_ : runningJobsDict_;
  const auto it = table.find(jobID);
  if (!delegate_ || it == table.end()) return;
  delegate_->updateProgressForAccountSyncIDWithProgressValue(it->second.syncID, double(value));
}

void KvWidgetOnlineManager::saveSuccess(const QString& syncID, const QVariantMap& content) {
  QVariantMap file = content;
  // The progress ends before the file is saved, so the delegate hears the end first and the news
  // of changed data after it.
  if (delegate_) delegate_->endProgressForAccountSyncIDWithEndValue(syncID, 1.0);
  file.insert(Files::kSyncIdentifier, syncID);
  // Read once, so that both dates are equal after a success; after a failure just the try date
  // moves on.
  const QDateTime moment = now();
  file.insert(Files::kLastImportDate, moment);
  file.insert(Files::kLastImportTryDate, moment);
  saveWidgetOnlineFileForAccountSyncIDAndContentDict(syncID, file);
}

// Merges a FinTS result into the account's update file and then frees its login. A job without a
// record writes nothing but still lets the queue move on.
void KvWidgetOnlineManager::hbciJobFinished(quint64 jobID,
                                            const std::shared_ptr<KvHBCIResultObject>& result) {
  const auto it = runningJobsDict_.find(jobID);
  if (it != runningJobsDict_.end() && !it->second.syncID.isEmpty()) {
    // Copied, because the delegate calls made while saving could change the table that holds the
    // record.
    const QString syncID = it->second.syncID;
    // Starts from the stored content, so keys that this result does not touch survive.
    QVariantMap content = widgetOnlineFileForAccountSyncID(syncID).value_or(QVariantMap());
    const auto balance = result ? result->accountBalance() : nullptr;
    // Without a usable balance the old amount is removed, so that an outdated figure does not
    // stand beside a new import date.
    if (balance && balance->amount() && !balance->amount()->isNaN())
      content.insert(Files::kOnlineAmount, roundedAmount(*balance->amount()));
    else
      content.remove(Files::kOnlineAmount);
    // Maps a day's date text to its number of transactions. The map is built anew and replaces the
    // stored one, so days that no longer appear vanish; days with no transactions are left out.
    QVariantMap days;
    if (result)
      if (const auto balances = result->valueForKey<QList<std::shared_ptr<KvMT940Balance>>>(
              QStringLiteral("balances")))
        for (const auto& day : *balances)
          if (day && day->countOfTransactions() > 0 && !day->date().isEmpty())
            days.insert(day->date(), day->countOfTransactions());
    content.insert(Files::kDayBalanceValues, days);
    saveSuccess(syncID, content);
  }
  // The record must go before the queue is checked, or the login would still look busy and its
  // waiting jobs would stay. Erasing by ID works even if a delegate call has already removed the
  // record.
  runningJobsDict_.erase(jobID);
  checkToStartJobsFromQueue();
}

// The OFX counterpart of hbciJobFinished; here the amount is the statement's ledger balance.
void KvWidgetOnlineManager::ofxJobFinished(quint64 jobID,
                                           const std::shared_ptr<KvOFXResult>& result) {
  const auto it = runningOFXJobsDict_.find(jobID);
  if (it != runningOFXJobsDict_.end() && !it->second.syncID.isEmpty()) {
    const QString syncID = it->second.syncID;
    QVariantMap content = widgetOnlineFileForAccountSyncID(syncID).value_or(QVariantMap());
    const auto statement = result ? result->balance() : nullptr;
    if (statement && statement->ledgerBalanceAmount() && !statement->ledgerBalanceAmount()->isNaN())
      content.insert(Files::kOnlineAmount, roundedAmount(*statement->ledgerBalanceAmount()));
    else
      content.remove(Files::kOnlineAmount);
    QVariantMap days;
    if (result)
      if (const auto transactions = result->transactions())
        for (const auto& transaction : *transactions)
          if (transaction && transaction->datePosted().isValid()) {
            const QString day = KvCDateFormatter::standardTodayExtensionFormatter()->stringFromDate(
                transaction->datePosted());
            // OFX delivers single transactions, so they are counted per day: a missing day reads
            // as 0, and three postings on one day take it to 1, 2 and 3.
            days.insert(day, days.value(day).toLongLong() + 1);
          }
    content.insert(Files::kDayBalanceValues, days);
    saveSuccess(syncID, content);
  }
  // As with FinTS, the login has to be free before the waiting entries are looked at.
  runningOFXJobsDict_.erase(jobID);
  checkToStartJobsFromQueue();
}

void KvWidgetOnlineManager::writeTryDate(const QString& syncID) {
  if (syncID.isEmpty()) return;
  // Keeps the amount, the day counts and the date of the last successful import. Just the try date
  // changes, which holds off the next unforced refresh for the interval.
  QVariantMap content = widgetOnlineFileForAccountSyncID(syncID).value_or(QVariantMap());
  content.insert(Files::kSyncIdentifier, syncID);
  content.insert(Files::kLastImportTryDate, now());
  saveWidgetOnlineFileForAccountSyncIDAndContentDict(syncID, content);
  // The end value 0 marks a failure, where saveSuccess passes 1.
  if (delegate_) delegate_->endProgressForAccountSyncIDWithEndValue(syncID, 0.0);
}

void KvWidgetOnlineManager::hbciJobFailed(quint64 jobID, bool refusedLogin, bool) {
  const auto it = runningJobsDict_.find(jobID);
  if (it != runningJobsDict_.end()) {
    // A copy, because erasing the record destroys the original. It also keeps the settings alive
    // for the reference used below.
    const Running record = it->second;
    runningJobsDict_.erase(it);
    // With the stored PIN deleted, later requests stop at the empty PIN instead of sending the
    // refused one again. The waiting entries removed here were not yet reported as started, so
    // they need no end report.
    if (refusedLogin && record.hbciSettings) {
      const KvHBCIOnlineAccountSettings& settings = *record.hbciSettings;
      KvKeychainController::deleteHBCIPasswordForUserIDBankIDCountryID(
          settings.user_id.value_or(QString()), settings.bank_id.value_or(QString()),
          settings.country.value_or(QString()));
      // The waiting jobs of the login carry the refused PIN: none of them may try it again.
      std::erase_if(waitingJobsQueue_, [&](const Waiting& entry) {
        return entry.hbciSettings && sameProvider(*entry.hbciSettings, settings);
      });
    }
    writeTryDate(record.syncID);
  }
  checkToStartJobsFromQueue();
}

// Handles OFX failures and cancellations. Cancellations arrive with refusedLogin false and so keep
// the password.
void KvWidgetOnlineManager::ofxJobFailed(quint64 jobID, bool refusedLogin) {
  const auto it = runningOFXJobsDict_.find(jobID);
  if (it != runningOFXJobsDict_.end()) {
    const Running record = it->second;
    runningOFXJobsDict_.erase(it);
    if (refusedLogin && record.ofxSettings) {
      const KvOFXUserSettings& settings = *record.ofxSettings;
      // User ID, FID, ORG and country must form the same name as in startOFXRequest; otherwise the
      // refused password would stay stored.
      KvKeychainController::deleteOFXPasswordForUserIDBankIDCountryID(
          settings.userID(),
          QStringLiteral("%1-%2").arg(settings.financialInstituteID(),
                                      settings.financialInstituteOrganization()),
          settings.countryID());
      // These entries hold the refused password in their settings and would send it as soon as the
      // login is free.
      std::erase_if(waitingOFXJobsQueue_, [&](const Waiting& entry) {
        return entry.ofxSettings && sameOFXProvider(*entry.ofxSettings, settings);
      });
    }
    writeTryDate(record.syncID);
  }
  checkToStartJobsFromQueue();
}

void KvWidgetOnlineManager::cancelAllRunningJobs() {
  // The queues are emptied first, because a cancellation report calls checkToStartJobsFromQueue,
  // which would start the waiting jobs.
  waitingJobsQueue_.clear();
  waitingOFXJobsQueue_.clear();
  // FinTS jobs end without reports; OFX jobs report their cancellation, which writes the try
  // date.
  const auto fints = runningJobsDict_;
  // Emptied before the cancelling, which goes through the copy, so the loop does not depend on the
  // member.
  runningJobsDict_.clear();
  if (hbci_)
    for (const auto& [id, record] : fints) hbci_->cancelJobWithID(id);
  // The OFX records must still exist during this call, since ofxJobFailed finds the account
  // through them. What remains afterwards is dropped.
  if (ofx_) ofx_->cancelAllJobs();
  runningOFXJobsDict_.clear();
}

// ---- Update files.

QString KvWidgetOnlineManager::updateFilesFolderPath() const {
  return environment_.documentsFolder.isEmpty()
             ? QString()
             : QDir(environment_.documentsFolder).filePath(kUpdateFilesFolder);
}

QString KvWidgetOnlineManager::updateFilePathForSyncID(const QString& syncID) const {
  const QString folder = updateFilesFolderPath();
  // An empty path means that the account can have no update file; readers then find nothing and
  // the save method skips the writing.
  if (folder.isEmpty() || !Files::isSafeIdentifier(syncID)) return QString();
  return kvp::ForeignFileName::joined(folder, syncID);
}

bool KvWidgetOnlineManager::keychainIsAvailable() {
  // Looks for the password item just to learn whether the store answers. A missing item still
  // counts as available, because the first save creates it.
  QByteArray value;
  return KvKeychainController::currentStore()->findItem(Files::kPasswordService, kPasswordAccount,
                                                        &value) !=
         KvKeychainStore::Status::Unavailable;
}

QString KvWidgetOnlineManager::updateFilePassword(bool create) {
  // A null text and an empty one differ here. Null ends the method even with create set, so no new
  // password is stored after such an answer; empty means that there is none yet, and one is made
  // if create asks for it.
  const QString stored =
      KvKeychainController::getPasswordForServiceAccount(Files::kPasswordService, kPasswordAccount);
  if (stored.isNull()) return QString();
  if (!stored.isEmpty() || !create) return stored;
  QString password;
  // bounded gets 94 and yields 0 to 93; added to 0x21 this gives 0x21 to 0x7e, the printable ASCII
  // characters without the space.
  for (int i = 0; i < kPasswordLength; ++i)
    password.append(QChar(char16_t(0x21 + QRandomGenerator::system()->bounded(0x7e - 0x21 + 1))));
  KvErrorPtr error;
  if (!KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
          Files::kPasswordService, kPasswordAccount, password, &error)) {
    // Storing failed, but a password may have been stored since the first read. That one has to be
    // used, because files may already be encrypted with it.
    const QString again = KvKeychainController::getPasswordForServiceAccount(
        Files::kPasswordService, kPasswordAccount);
    if (!again.isEmpty()) return again;
    qWarning().noquote() << "No keychain store keeps the widget's update-file key"
                         << (error ? error->description() : QString());
    // A password that could not be stored is not handed out: a file encrypted with it could not be
    // read after a restart.
    return QString();
  }
  return password;
}

std::optional<QVariantMap> KvWidgetOnlineManager::widgetOnlineFileForAccountSyncID(
    const QString& syncID) {
  if (syncID.isEmpty()) return std::nullopt;
  // Each account's file is read once, when that account is first asked for; the cache then
  // answers for it, whatever other accounts it already holds.
  if (const auto it = updatedFileDictsCache_.find(syncID); it != updatedFileDictsCache_.end())
    return it->second;
  const QString path = updateFilePathForSyncID(syncID);
  if (path.isEmpty()) return std::nullopt;
  QFile file;
  if (!QFile::exists(path)) {
    // The absence is remembered too, so later asks do not go to the disk. Saving replaces this
    // entry.
    updatedFileDictsCache_[syncID] = std::nullopt;
    return std::nullopt;
  }
  // Without the key nothing is known yet: a later ask reads the file again.
  const QString password = updateFilePassword(false);
  if (password.isEmpty()) return std::nullopt;
  // A file that cannot be opened, decrypted or decoded is also cached as nothing and is not tried
  // again until the entry is saved or deleted.
  std::optional<QVariantMap> content =
      kvp::openReadOnly(file, path) ? readUpdateFile(file, password, syncID) : std::nullopt;
  updatedFileDictsCache_[syncID] = content;
  return content;
}

std::optional<QVariantMap> KvWidgetOnlineManager::readUpdateFile(QFile& file,
                                                                 const QString& password,
                                                                 const QString& syncID) {
  // An empty or oversized file is turned down before readAll.
  if (!file.isOpen() || file.size() == 0 || file.size() > kMaxUpdateFileBytes) return std::nullopt;
  const QByteArray archive =
      KvCFileEncryptDecrypt().decryptDataWithPasswordError(file.readAll(), password);
  if (archive.isEmpty()) return std::nullopt;
  // Just these classes are accepted while decoding. A value of a new type in the content needs its
  // class here, or saved files can no longer be read back.
  static const QStringList allowed = {QStringLiteral("NSDictionary"), QStringLiteral("NSString"),
                                      QStringLiteral("NSNumber"), QStringLiteral("NSDate"),
                                      QStringLiteral("NSDecimalNumber")};
  const QVariant root = kvp::KeyedUnarchiver::unarchivedObjectOfClasses(allowed, archive);
  if (root.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap content = root.toMap();
  // The content names its own account, so a file that lies under another account's name is not
  // taken for that account's data.
  if (textOf(content, Files::kSyncIdentifier) != syncID) return std::nullopt;
  return content;
}

bool KvWidgetOnlineManager::saveWidgetOnlineFileForAccountSyncIDAndContentDict(
    const QString& syncID, const QVariantMap& content) {
  if (syncID.isEmpty() || content.isEmpty()) return false;
  // The cache takes the new content before the disk does, so it is available in this run even if
  // writing fails. The return value speaks for the disk alone.
  updatedFileDictsCache_[syncID] = content;
  bool written = false;
  const QString folder = updateFilesFolderPath();
  const QString path = updateFilePathForSyncID(syncID);
  // readUpdateFile would turn down a file whose sync ID differs from its name, so none is written.
  if (!folder.isEmpty() && !path.isEmpty() && textOf(content, Files::kSyncIdentifier) == syncID) {
    makeOwnerOnlyFolder(environment_.documentsFolder);
    makeOwnerOnlyFolder(folder);
    // The first save creates the password; reading passes false and does not create one.
    const QString password = updateFilePassword(true);
    kvp::SystemError archiveError;
    const QByteArray archive =
        kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(content), &archiveError);
    // Without a password or an archive nothing is encrypted, and an existing file stays as it was.
    // The content is not written in plain form instead.
    const QByteArray encrypted =
        password.isEmpty() || archive.isEmpty()
            ? QByteArray()
            : KvCFileEncryptDecrypt().encryptDataWithPasswordError(archive, password);
    if (!encrypted.isEmpty()) {
      written = kvp::DataFolder::writeFile(path, encrypted);
    }
  }
  // Told after a failed write as well, since the cached content has changed in either case.
  if (delegate_) delegate_->updatedOnlineFileDictsForAccountSyncID(syncID);
  return written;
}

bool KvWidgetOnlineManager::deleteWidgetOnlineFileForAccountSyncID(const QString& syncID) {
  if (syncID.isEmpty()) return false;
  // Removed before the file, so the next ask looks at the disk again. If the deletion fails, the
  // file's content can therefore come back.
  updatedFileDictsCache_.erase(syncID);
  const QString path = updateFilePathForSyncID(syncID);
  // Nothing to delete counts as success, which makes a repeated call harmless.
  if (path.isEmpty() || !QFileInfo::exists(path)) return true;
  if (!kvp::DataFolder::removeFile(path)) {
    qWarning().noquote() << "error deleting updateFile:"
                         << kvp::SystemError::fromErrno(errno, path).description();
    return false;
  }
  return true;
}
