/*
 * Brings the statements of an OFX file into accounts of the open database. importOFXFile reads and
 * checks the file, fills the lists through analyzeOFXMessage and shows the window;
 * updateWithInformation takes over what the user changes there; acceptImportSettings or
 * cancelImportSettings closes it. The state is a set of parallel lists in which index i stands for
 * the same found account, so they have to keep the same length and order. On accept,
 * startImportingWithOptions walks these lists and hands the transactions to the online manager.
 * Success, failure and cancelling end in finishImport or tellCanceled, which report a single
 * ending to the database.
 */
#include "KvCImportOFXManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDUser.h"
#include "KvCImportOFXAccount.h"
#include "KvCImportOFXGuiCtrlProtocol.h"
#include "KvCImportOFXMessage.h"
#include "KvCImportOFXServices.h"
#include "KvCImportQueue.h"
#include "KvCImportUnreadRecords.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvLibraryError.h"
#include "Localization.h"
#include "LocalizedCount.h"

#include "ObjectGraphTypes.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

// These keys are shared with the window. dataDictionary writes them, and updateWithInformation
// reads the checks, targets, currencies and number format back under the same spelling, so a
// changed key has to change on both sides.
const QString kOfxFound = QStringLiteral("AccountsFound");
const QString kOfxInDatabase = QStringLiteral("AccountsInDatabase");
const QString kOfxChecks = QStringLiteral("AccountsToImportCheckArray");
const QString kOfxTargets = QStringLiteral("AccountsToImportToAccountsArray");
const QString kOfxCurrencies = QStringLiteral("AccountsCurrencyArray");
const QString kOfxCurrencySelection = QStringLiteral("AccountsCurrencySelectionAvailableArray");
const QString kOfxEntries = QStringLiteral("AccountsEntriesArray");
const QString kOfxNumberFormat = QStringLiteral("NumberFormat");

// Each element is wrapped with its own type T, so whoever unpacks the list has to ask for that
// same type, or one that QVariant converts to.
template <typename T>
QVariantList ofxVariantList(const QList<T>& list) {
  QVariantList result;
  for (const T& value : list) result.append(QVariant::fromValue(value));
  return result;
}

QString ofxCoreText(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// Why the file's transactions were left out, each count with its own singular or plural.
QString leftOutDescription(qint64 unfinished, qint64 incomplete) {
  // With 2 cut short and 1 incomplete the sentence is chosen for 3, while the two parts are chosen
  // for 2 and 1. The total fills the lowest placeholder first; the two parts then go in with one
  // arg call, so a percent sign inside the first part is not taken as a placeholder for the
  // second.
  const qint64 all = unfinished + incomplete;
  return kvp::trCount("_IMPORT_OFX_TRANSACTIONS_LEFT_OUT_DESC", all)
      .arg(all)
      .arg(kvp::trCount("_IMPORT_OFX_TRANSACTIONS_CUT_SHORT", unfinished).arg(unfinished),
           kvp::trCount("_IMPORT_OFX_TRANSACTIONS_INCOMPLETE", incomplete).arg(incomplete));
}

}  // namespace

KvCImportOFXManager::KvCImportOFXManager(const QUrl& file) : ofxFileURL_(file) {}

KvCImportOFXManager::~KvCImportOFXManager() = default;

KvCOpenDatabaseManager* KvCImportOFXManager::openDatabaseManager() const {
  return database_.manager();
}

void KvCImportOFXManager::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  database_.set(manager);
}

KvCImportOFXGuiCtrlProtocol* KvCImportOFXManager::guiCtrl() const {
  // The raw pointer can't tell that the window is gone. For a controller that is a QObject the
  // guarded pointer becomes null when it is destroyed, and the flag separates that case from a
  // controller that never was a QObject, for which the raw pointer is used as it is.
  if (guiCtrlIsObject_ && guiCtrlObject_.isNull()) return nullptr;
  return ofxImportGuiCtrl_;
}

void KvCImportOFXManager::releaseGuiCtrl() {
  // After this guiCtrl() returns null, so a late updateWithInformation still changes the lists but
  // no longer reaches the window.
  ofxImportGuiCtrl_ = nullptr;
  guiCtrlObject_.clear();
  guiCtrlIsObject_ = false;
}

void KvCImportOFXManager::finishImport() {
  // The flag is shared with tellCanceled: whichever comes first decides how the import ends, and a
  // second call of either does nothing. No method here clears it again.
  if (ended_) return;
  ended_ = true;
  database_.tellEndedLater(this, this, KvCImportQueue::OFX);
}

void KvCImportOFXManager::tellCanceled() {
  if (ended_) return;
  ended_ = true;
  database_.tellCanceledLater(this, KvCImportQueue::OFX);
}

void KvCImportOFXManager::presentErrorAndFinishImport(const KvErrorPtr& error) {
  // A null error means success, so this is the regular way out of an import too. An error is
  // logged and presented before the ending is reported.
  if (error) {
    KvError::addErrorToLogger(error);
    if (KvCOpenDatabaseManager* database = openDatabaseManager()) database->presentError(error);
  }
  finishImport();
}

QList<KvCDAccount*> KvCImportOFXManager::allAvailableAccountsFromDatabase() const {
  // The order of the returned list matters, because target codes are positions in it. Without a
  // user of the expected type or without a main account list it is empty, and each found account
  // then starts as a new one.
  const auto* user = openDatabaseManager()
                         ? dynamic_cast<const KvCDUser*>(openDatabaseManager()->currentUser())
                         : nullptr;
  if (!user || !user->mainAccountList()) return {};
  return KvCAccountsManager::allAccountsSortedByAccountListStructureInAccountList(
      user->mainAccountList());
}

void KvCImportOFXManager::importOFXFile() {
  const std::shared_ptr<const KvCImportOFXServices> services = KvCImportOFXServices::installed();
  // Nothing has been shown or changed yet, so a missing file, database or reader ends the import
  // without an error message.
  if (ofxFileURL_.isEmpty() || !QFileInfo::exists(ofxFileURL_.toLocalFile()) ||
      !openDatabaseManager() || !services->canReadFiles()) {
    finishImport();
    return;
  }
  KvCImportOFXGuiCtrlProtocol* gui = nullptr;
  // An installed provider takes precedence over the database's window, even when it returns null.
  if (guiCtrlProvider_) {
    gui = guiCtrlProvider_(this);
  } else if (KvCOpenDatabaseGuiCtrlProtocol* window =
                 openDatabaseManager()->openDatabaseGuiCtrl()) {
    gui = dynamic_cast<KvCImportOFXGuiCtrlProtocol*>(window->importOFXGuiCtrlForOFXManager(this));
  }
  ofxImportGuiCtrl_ = gui;
  // The protocol is no QObject itself, so this cast asks the concrete controller. Null means its
  // lifetime can't be followed, and guiCtrl() then relies on the raw pointer.
  guiCtrlObject_ = dynamic_cast<QObject*>(gui);
  guiCtrlIsObject_ = guiCtrlObject_ != nullptr;
  std::shared_ptr<const KvLibraryError> libraryError;
  currentMessage_ = services->importOFXFileFromURL(ofxFileURL_, &libraryError);
  // Reading can fail in two ways: with an error from the library, which wins even if a message was
  // returned as well, or with no message and no error, which gets the general text below.
  if (libraryError) {
    // The library's error as the user sees errors.
    presentErrorAndFinishImport(KvError::errorWithKvOFXError(libraryError));
    return;
  }
  if (!currentMessage_) {
    presentErrorAndFinishImport(KvError::errorWithTitleDescription(
        ofxCoreText("_IMPORT_OFX_COULD_NOT_INTERPRET_FILE_ERROR_TITLE"),
        ofxCoreText("_IMPORT_OFX_COULD_NOT_INTERPRET_FILE_ERROR_DESC")));
    return;
  }
  // Has to be filled before analyzeOFXMessage, which searches it for matching accounts. It isn't
  // fetched again afterwards, so the target codes keep pointing at the same entries until the
  // import runs.
  availableDatabaseAccounts_ = allAvailableAccountsFromDatabase();
  analyzeOFXMessage(*currentMessage_);
  if (const qsizetype outside = currentMessage_->transactionsOutsideStatements(); outside > 0) {
    // A transaction outside every statement may belong to one of them or to none: importing
    // the statements without it would lose it without a word.
    presentErrorAndFinishImport(KvError::errorWithTitleDescription(
        ofxCoreText("_IMPORT_OFX_TRANSACTIONS_OUTSIDE_STATEMENTS_TITLE"),
        kvp::trCount("_IMPORT_OFX_TRANSACTIONS_OUTSIDE_STATEMENTS_DESC", outside).arg(outside)));
    return;
  }
  if (currentOFXAccounts_.isEmpty()) {
    presentErrorAndFinishImport(KvError::errorWithTitleDescription(
        ofxCoreText("_IMPORT_OFX_NO_ACCOUNTS_ERROR_TITLE"),
        ofxCoreText("_IMPORT_OFX_NO_ACCOUNTS_ERROR_DESCRIPTION")));
    return;
  }
  // The data goes in before the window is shown, so it opens filled. Without a window nobody could
  // accept or cancel, so the import counts as cancelled.
  if (KvCImportOFXGuiCtrlProtocol* shown = guiCtrl()) {
    shown->updateGUIWithData(dataDictionary());
    shown->showOFXImportGuiSettings();
  } else {
    tellCanceled();
  }
}

std::shared_ptr<KvCImportOFXStatement> KvCImportOFXManager::statementOf(
    const KvCImportOFXAccount* account) const {
  if (!currentMessage_ || !account) return nullptr;
  // Bank statements are asked first, so an account found in both groups counts as a bank account;
  // isCreditCard decides the same way.
  if (auto statement = currentMessage_->statementsForBankAccount(account)) return statement;
  return currentMessage_->statementsForCreditCardAccount(account);
}

bool KvCImportOFXManager::isCreditCard(const KvCImportOFXAccount* account) const {
  return currentMessage_ && account && !currentMessage_->statementsForBankAccount(account) &&
         currentMessage_->statementsForCreditCardAccount(account);
}

// Rebuilds the parallel lists from the message. The loop appends exactly one value to each list
// per found account, also for one without a statement, so that the indices stay aligned.
void KvCImportOFXManager::analyzeOFXMessage(const KvCImportOFXMessage& message) {
  currentOFXAccounts_ = message.accountsFound();
  checkArray_.clear();
  targetAccounts_.clear();
  currenciesForAccounts_.clear();
  currencySelectionArray_.clear();
  statementResponsesForAccounts_.clear();
  creditCards_.clear();
  for (const auto& account : currentOFXAccounts_) {
    const std::shared_ptr<KvCImportOFXStatement> statement = statementOf(account.get());
    statementResponsesForAccounts_.append(statement);
    creditCards_.append(isCreditCard(account.get()));
    // Without a statement there is nothing to import: shown unticked, never imported.
    checkArray_.append(statement != nullptr);
    currencySelectionArray_.append(statement != nullptr);
    QString currency = statement ? statement->defaultCurrency() : QString();
    // 0 stands for a new account; an existing one is coded as its position plus 2. If the second
    // database account matches, i is 1 and the target 3, and the import later takes 3 - 2 = 1
    // again.
    qint64 target = 0;
    for (qsizetype i = 0; i < availableDatabaseAccounts_.size(); ++i) {
      KvCDAccount* existing = availableDatabaseAccounts_[i];
      // The first account with the same number wins. Its own currency replaces the statement's and
      // can't be chosen in the window, since the transactions go into an account that already has
      // one.
      if (account && existing->account_id() == account->accountID()) {
        target = i + 2;
        currencySelectionArray_.last() = false;
        currency = existing->currency();
        break;
      }
    }
    targetAccounts_.append(target);
    currenciesForAccounts_.append(currency);
  }
  encoding_ = message.encoding();
  format_ = message.headerData();
  headerVersion_ = message.headerVersion();
  ofxVersion_ = message.ofxVersion();
}

QVariantMap KvCImportOFXManager::dataDictionary() const {
  QVariantMap data;
  data.insert(kOfxFound, ofxVariantList(currentOFXAccounts_));
  QVariantList accounts;
  for (KvCDAccount* account : availableDatabaseAccounts_)
    accounts.append(QVariant::fromValue<kvp::ManagedObject*>(account));
  data.insert(kOfxInDatabase, accounts);
  data.insert(kOfxChecks, ofxVariantList(checkArray_));
  data.insert(kOfxTargets, ofxVariantList(targetAccounts_));
  data.insert(kOfxCurrencies, ofxVariantList(currenciesForAccounts_));
  data.insert(kOfxCurrencySelection, ofxVariantList(currencySelectionArray_));
  QVariantList entries;
  // A missing statement or transaction list becomes an empty list instead of being skipped, so
  // that entry i still belongs to account i.
  for (const auto& statement : statementResponsesForAccounts_)
    entries.append(QVariant::fromValue(statement && statement->transactionsToImport()
                                           ? *statement->transactionsToImport()
                                           : KvCImportOFXStatement::Transactions()));
  data.insert(kOfxEntries, entries);
  if (!encoding_.isNull()) data.insert(QStringLiteral("FileEncoding"), encoding_);
  if (!format_.isNull()) data.insert(QStringLiteral("FileFormat"), format_);
  data.insert(QStringLiteral("FileHeaderVersion"), headerVersion_);
  data.insert(QStringLiteral("FileOFXVersion"), ofxVersion_);
  data.insert(kOfxNumberFormat, numberFormat_);
  return data;
}

void KvCImportOFXManager::updateGui() {
  if (KvCImportOFXGuiCtrlProtocol* gui = guiCtrl()) gui->updateGUIWithData(dataDictionary());
}

void KvCImportOFXManager::updateWithInformation(const QVariantMap& information) {
  const qsizetype count = currentOFXAccounts_.size();
  // Only a change of targets, currencies or number format is answered with the complete data:
  // import flags are stored, and the window keeps its rows as the user clicked them.
  bool targetChanged = false, currencyChanged = false, numberFormatChanged = false;
  // Lists of another length than the accounts found are not taken.
  if (information.contains(kOfxChecks) && information.value(kOfxChecks).toList().size() == count) {
    // The length test above protects the parallel lists: the loops here and in the import index
    // them by account position, some without a bounds check.
    checkArray_.clear();
    for (const QVariant& v : information.value(kOfxChecks).toList()) checkArray_.append(v.toBool());
  }
  if (information.contains(kOfxTargets) &&
      information.value(kOfxTargets).toList().size() == count) {
    targetAccounts_.clear();
    for (const QVariant& v : information.value(kOfxTargets).toList())
      targetAccounts_.append(v.toLongLong());
    targetChanged = true;
  }
  if (information.contains(kOfxCurrencies) &&
      information.value(kOfxCurrencies).toList().size() == count) {
    currenciesForAccounts_ = information.value(kOfxCurrencies).toStringList();
    currencyChanged = true;
  }
  if (information.contains(kOfxNumberFormat)) {
    numberFormat_ = information.value(kOfxNumberFormat).toLongLong();
    numberFormatChanged = true;
  }
  // Brings the currencies back in line with the targets. Target 3 takes the currency of database
  // account 1 and locks the choice, overriding a currency the window sent for that row. A code
  // below 2 or beyond the list means a new account, whose currency can be chosen if it has a
  // statement; currencies sent in this call are kept there.
  if (targetChanged || currencyChanged || numberFormatChanged) {
    for (qsizetype i = 0; i < count; ++i) {
      const qint64 target = targetAccounts_[i];
      if (target >= 2 && target - 2 < availableDatabaseAccounts_.size()) {
        currencySelectionArray_[i] = false;
        currenciesForAccounts_[i] = availableDatabaseAccounts_[target - 2]->currency();
      } else {
        currencySelectionArray_[i] = statementResponsesForAccounts_[i] != nullptr;
        if (!currencyChanged)
          currenciesForAccounts_[i] = statementResponsesForAccounts_[i]
                                          ? statementResponsesForAccounts_[i]->defaultCurrency()
                                          : QString();
      }
    }
    updateGui();
  }
}

QVariantMap KvCImportOFXManager::importSettingsFromDictionary(const QVariantMap& options) {
  // Pairs the window's option names with the online manager's setting names. The window's
  // spellings must stay exactly as they are. An option the window didn't send is left out of the
  // result rather than set to false.
  static const QList<QPair<QString, QString>> kKeys{
      {QStringLiteral("AutoAssingCategory"), QStringLiteral("auto_assign_categories")},
      {QStringLiteral("FormateWords"), QStringLiteral("format_words")},
      {QStringLiteral("RemoveSpaces"), QStringLiteral("kill_spaces")},
      {QStringLiteral("AutoContact"), QStringLiteral("auto_assign_contacts")},
      {QStringLiteral("CreateMissingContact"), QStringLiteral("auto_create_contacts")}};
  QVariantMap settings;
  for (const auto& [window, online] : kKeys)
    if (options.contains(window)) settings.insert(online, options.value(window));
  return settings;
}

void KvCImportOFXManager::cancelImportSettings() {
  // The window is dismissed before it is released, because guiCtrl() returns null afterwards.
  if (KvCImportOFXGuiCtrlProtocol* gui = guiCtrl()) gui->dismissOFXImportGuiSettings();
  releaseGuiCtrl();
  tellCanceled();
}

void KvCImportOFXManager::acceptImportSettings() {
  KvCImportOFXGuiCtrlProtocol* gui = guiCtrl();
  // The options are read while the window is still there. If it is already gone they stay empty,
  // and startImportingWithOptions then ends without importing.
  const QVariantMap options = gui ? gui->importSettings() : QVariantMap();
  if (gui) gui->dismissOFXImportGuiSettings();
  releaseGuiCtrl();
  if (openDatabaseManager())
    if (auto* accounts =
            dynamic_cast<KvCAccountsManager*>(openDatabaseManager()->accountsManager()))
      if (accounts->services())
        accounts->services()->incrementCounterForStatsKey(QStringLiteral("import_ofx_file"));
  startImportingWithOptions(options);
}

void KvCImportOFXManager::startImportingWithOptions(const QVariantMap& options) {
  // Announced before the first account is created or changed, and also when the check below ends
  // the import.
  database_.startsWriting(KvCImportQueue::OFX);
  KvCOpenDatabaseManager* database = openDatabaseManager();
  auto* accounts =
      database ? dynamic_cast<KvCAccountsManager*>(database->accountsManager()) : nullptr;
  KvCOnlineManagerInterface* online = database ? database->onlineManager() : nullptr;
  if (options.isEmpty() || !online || !accounts) {
    finishImport();
    return;
  }
  const QVariantMap settings = importSettingsFromDictionary(options);
  // Collects the errors of the whole run. One account's failure doesn't stop the others, and the
  // user gets the chain once, at the end.
  KvErrorPtr errors;
  qsizetype unfinished = 0, incomplete = 0;
  KvCImportUnreadRecords unread;
  for (qsizetype i = 0; i < currentOFXAccounts_.size(); ++i) {
    const std::shared_ptr<KvCImportOFXStatement>& statement = statementResponsesForAccounts_[i];
    // The tick alone isn't enough: the window can send a tick for an account without a statement.
    if (!checkArray_.value(i) || !statement) continue;
    // This refusal and the next come before an account is created or its currency changed, so a
    // refused statement leaves no empty account behind.
    if (statement->isCutShort()) {
      // Transactions after the cut are missing, and one left open may hold those after it:
      // nothing of the statement is taken, and the user hears which it is.
      KvError::chainError(&errors, KvError::errorWithTitleDescription(
                                       ofxCoreText("_IMPORT_OFX_INCOMPLETE_STATEMENT_TITLE"),
                                       ofxCoreText("_IMPORT_OFX_INCOMPLETE_STATEMENT_DESC")
                                           .arg(currentOFXAccounts_[i]->accountID())));
      continue;
    }
    if (const qsizetype misplaced = statement->misplacedTransactionCount(); misplaced > 0) {
      // Its list may be one part of several, and a transaction elsewhere may or may not be one
      // of its own: the statement is refused whole, every one of its transactions named.
      const qsizetype all = statement->allTransactionCount();
      KvError::chainError(&errors, KvError::errorWithTitleDescription(
                                       ofxCoreText("_IMPORT_OFX_MISPLACED_TRANSACTIONS_TITLE"),
                                       kvp::trCount("_IMPORT_OFX_MISPLACED_TRANSACTIONS_DESC", all)
                                           .arg(currentOFXAccounts_[i]->accountID())
                                           .arg(all)
                                           .arg(misplaced)));
      continue;
    }
    // Counted only for statements that are taken; refused ones were reported as a whole above.
    unfinished += statement->unfinishedTransactionCount();
    incomplete += statement->incompleteTransactionCount();
    const KvCImportOFXAccount& found = *currentOFXAccounts_[i];
    // Which were left out, in file order.
    QList<std::pair<qsizetype, QString>> leftOut;
    for (const qsizetype number : statement->unfinishedTransactionNumbers())
      leftOut.append({number, ofxCoreText("_IMPORT_OFX_TRANSACTION_CUT_SHORT")});
    for (const qsizetype number : statement->incompleteTransactionNumbers())
      leftOut.append({number, ofxCoreText("_IMPORT_OFX_TRANSACTION_INCOMPLETE")});
    // The two lists were appended one after the other. Numbers 5 cut short and 2 and 7 incomplete
    // arrive as 5, 2, 7 and are listed as 2, 5, 7, each with its own reason.
    std::sort(leftOut.begin(), leftOut.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, reason] : leftOut)
      unread.add(ofxCoreText("_IMPORT_OFX_TRANSACTION_NUMBER").arg(number).arg(found.accountID()),
                 reason);
    const qint64 target = targetAccounts_.value(i);
    KvCDAccount* account = nullptr;
    // The same range test as in updateWithInformation, so the import picks the account whose
    // currency the window showed. Other codes create a new one.
    if (target >= 2 && target - 2 < availableDatabaseAccounts_.size()) {
      account = availableDatabaseAccounts_[target - 2];
    } else {
      account = accounts->addNewAccountToAccountList(nullptr);
      if (!account) continue;
      // The account number is what analyzeOFXMessage compares, so a later import of the same
      // account finds this one as its target.
      account->setAccount_id(found.accountID());
      account->setTitle(found.accountID());
      if (creditCards_.value(i))
        account->setImage_name(QStringLiteral("#creditcard"));
      else
        account->setBank_id(found.bankID());
    }
    // The currency is settled before the transactions are handed over. An empty one leaves the
    // account's currency alone, and for an existing target the list holds the account's own, so
    // normally nothing changes.
    const QString currency = currenciesForAccounts_.value(i);
    if (!currency.isEmpty() && currency != account->currency())
      accounts->changeCurrencyForAccount(currency, account);
    KvErrorPtr error;
    if (!online->importOFXTransactionsFromFileImportToAccountWithImportSettings(
            statement->transactionsToImport().value_or(KvCImportOFXStatement::Transactions()),
            account, settings, &error))
      KvError::chainError(&errors, error);
  }
  // Left-out transactions are reported as an error even though the others of their statements were
  // handed over, so that the user knows what to add by hand.
  if (unfinished + incomplete > 0)
    KvError::chainError(&errors,
                        KvError::errorWithTitleDescription(
                            ofxCoreText("_IMPORT_OFX_TRANSACTIONS_LEFT_OUT_TITLE"),
                            leftOutDescription(unfinished, incomplete) +
                                (unread.isEmpty() ? QString() : u'\n' + unread.listText())));
  // Still null if nothing was refused, left out or failed; then only the ending is reported.
  presentErrorAndFinishImport(errors);
}
