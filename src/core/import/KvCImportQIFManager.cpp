/*
 * Reads a QIF file into records of accounts, categories and transactions, guesses its encoding and
 * its date and number formats, and lets the import window correct these and map the accounts
 * before the import starts. `importQIFFile` leads through `loadQIFFile` to the window, whose
 * changes come back through `updateImportSettingsFromGUI`; a format or encoding among them makes
 * it read the file again. The parser goes line by line: `lastType_` tells which kind of record the
 * lines fill, and a '^' line closes it. Records point to each other with raw pointers that last
 * until the next read.
 */
#include "KvCImportQIFManager.h"

#include "KvCAmountCharacters.h"
#include "KvCAccountsManager.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDUser.h"
#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportQIFAccountObject.h"
#include "KvCImportQIFCategoryObject.h"
#include "KvCImportQIFEntryObject.h"
#include "KvCImportQIFGuiCtrlProtocol.h"
#include "KvCImportQueue.h"
#include "KvCImportTextDecoder.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "KeyedArchivable.h"
#include "ObjectGraphTypes.h"
#include "UserDefaults.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

// Holds the date format, the number format and, when there is one, the encoding's code.
// `acceptImportSettings` writes it, and the next import prefers these values to detection.
const QString KvCImportQIFManager::kLastSettingsKey = QStringLiteral("LastQIFImportSettings");

// The readers of dates and amounts: the CSV import's plain readings, set to one pattern or
// one pair of separators at a time. Made on the main thread (they take the program's shared
// formatter settings); used by whichever thread reads while the other waits.
struct KvCImportQIFManager::Readers {
  KvCImportCSVDataInterpreter date;
  // Keeps its separators between calls; `unreadableAmountReason` relies on those of the last
  // amount read.
  KvCImportCSVDataInterpreter number;
  // Held over both setting up a reader and reading with it, so that no other thread changes the
  // pattern or separators in between.
  QMutex mutex;
};

namespace {

bool qifIsLineEnd(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 ||
         u == 0x2029;
}

bool qifIsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView qifTrimmedBlanks(QStringView text) {
  while (!text.isEmpty() && qifIsBlank(text.front())) text = text.sliced(1);
  while (!text.isEmpty() && qifIsBlank(text.back())) text.chop(1);
  return text;
}

// What an "L" or "S" value names. A name in brackets is an account (a transfer), never a
// category: "[Savings]", "[Assets:Savings]" (writers that nest accounts join the levels with
// ':'), with blanks around it and a class after it ("[Savings]/Private"), which is not kept.
// A category path before the brackets ("Food:[Savings]") stays the category. A value without
// brackets is a category path as written.
struct QIFCategoryField {
  QString categoryPath;
  std::optional<QString> transferAccountName;
};

// Splits at the first '['. "Food:[Savings]" has it at 5, so the path "Food:" is cut to "Food" and
// the account is "Savings"; "[Savings]/Private" gives an empty path and "Savings".
QIFCategoryField qifCategoryField(QStringView value) {
  const qsizetype open = value.indexOf(u'[');
  if (open < 0) return {value.toString(), std::nullopt};
  QIFCategoryField field;
  // Blanks and colons are cut in turn, so that "Food : [Savings]" gives "Food" too, without an
  // empty last level.
  QStringView path = qifTrimmedBlanks(value.first(open));
  while (path.endsWith(u':')) path = qifTrimmedBlanks(path.chopped(1));
  field.categoryPath = path.toString();
  // An unclosed or empty bracket names no account.
  if (const qsizetype close = value.indexOf(u']', open + 1); close > open + 1)
    field.transferAccountName = value.sliced(open + 1, close - open - 1).toString();
  return field;
}

QVariantList qifVariantList(const QList<qint64>& values) {
  QVariantList list;
  for (const qint64 value : values) list.append(value);
  return list;
}

QVariantList qifVariantList(const QList<bool>& values) {
  QVariantList list;
  for (const bool value : values) list.append(value);
  return list;
}

quint64 qifLocaleCurrencyNumber() {
  const std::shared_ptr<KvCCurrency> currency =
      KvCCurrencyManager::sharedManager().currencyForCurrentLocale();
  return currency ? currency->iso_num() : 0;
}

// The codes of detection in the order they are tried.
constexpr quint64 kQIFDetectionOrder[] = {0, 1, 5, 6, 7, 8, 9, 10};

}  // namespace

KvCImportQIFManager::KvCImportQIFManager(const QUrl& file)
    : qifFileURL_(file),
      encodingObjects_(KvCImportEncodingObject::buildEncodingsArray()),
      readers_(std::make_unique<Readers>()) {}

// Must run on the thread this object lives in, as it delivers the object's posted calls itself
// while the import thread winds down.
KvCImportQIFManager::~KvCImportQIFManager() {
  // The end delivered while waiting closes only the batch mode: the window and the database
  // may be gone.
  tearingDown_ = true;
  // A plain wait could lock both threads, each waiting for the other. So the wait is cut into
  // slices of 5 ms, with the posted calls delivered after each.
  if (importThread_) {
    // The thread may wait for a hand-over to this thread: deliver them while waiting.
    while (!importThread_->wait(QDeadlineTimer(5)))
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Calls posted between the last delivery and the thread's end are still pending and would be
    // lost with the object.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  }
  releaseGuiCtrl();
}

void KvCImportQIFManager::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  database_.set(manager);
}

KvCOpenDatabaseManager* KvCImportQIFManager::openDatabaseManager() const {
  return database_.manager();
}

KvCAccountsManager* KvCImportQIFManager::accountsManager() const {
  return database_.accountsManager();
}

KvCTransactionsManager* KvCImportQIFManager::transactionsManager() const {
  return database_.transactionsManager();
}

// A controller that is a QObject is watched through `guiCtrlObject_`, so its deletion gives null
// here instead of a dangling pointer. Another kind cannot be watched and is returned as set.
KvCImportQIFGuiCtrlProtocol* KvCImportQIFManager::guiCtrl() const {
  if (guiCtrlIsObject_ && guiCtrlObject_.isNull()) return nullptr;
  return guiCtrl_;
}

// All three go together: a cleared `guiCtrlObject_` with `guiCtrlIsObject_` still set would read
// as a deleted window.
void KvCImportQIFManager::releaseGuiCtrl() {
  guiCtrl_ = nullptr;
  guiCtrlObject_.clear();
  guiCtrlIsObject_ = false;
}

void KvCImportQIFManager::tellCanceled() { database_.tellCanceledLater(this, KvCImportQueue::QIF); }

void KvCImportQIFManager::finishImport() {
  database_.tellEndedLater(this, this, KvCImportQueue::QIF);
}

// ---------------------------------------------------------------------------------------------
// Start and settings.

void KvCImportQIFManager::importQIFFile() {
  // A queued file deleted meanwhile, or no window: told as a cancellation, so that the
  // open database goes on with its queue.
  if (qifFileURL_.isEmpty() || !QFileInfo::exists(qifFileURL_.toLocalFile())) {
    tellCanceled();
    return;
  }
  KvCImportQIFGuiCtrlProtocol* gui = nullptr;
  if (guiCtrlProvider_) {
    gui = guiCtrlProvider_(this);
  } else if (openDatabaseManager() && openDatabaseManager()->openDatabaseGuiCtrl()) {
    gui = dynamic_cast<KvCImportQIFGuiCtrlProtocol*>(
        openDatabaseManager()->openDatabaseGuiCtrl()->importQIFGuiCtrlForQIFManager(this));
  }
  guiCtrl_ = gui;
  guiCtrlObject_ = dynamic_cast<QObject*>(gui);
  // Remembers that there was a QObject, so that `guiCtrl` can tell a deleted window from a
  // controller that never was one.
  guiCtrlIsObject_ = guiCtrlObject_ != nullptr;
  loadQIFFile();
  if (!gui) tellCanceled();
}

// The order matters: the mapping needs the database accounts, the reading needs the encoding, and
// the number format and the lists per account need the records read.
void KvCImportQIFManager::loadQIFFile() {
  if (KvCAccountsManager* accounts = accountsManager())
    if (KvCDUser* user = accounts->currentUser())
      if (const KvCDAccountList* list = user->mainAccountList())
        availableDatabaseAccounts_ = list->allIncludesAccounts();
  testFileForAvailableEncodings(qifFileURL_);
  readDataFromFile();
  initializeSettingsAndShowGui();
}

// Gives first values to the lists that run parallel to `accounts_`, one item per file account at
// the same position. The mapping comes before the currencies, as each currency follows from its
// account's mapping.
void KvCImportQIFManager::initializeSettingsAndShowGui() {
  currentNumberFormat_ = checkForCorrectNumberFormat();
  autoMapAccountsInFileToAvailableAccounts();
  const qsizetype count = qsizetype(accounts_.size());
  checkArray_ = QList<bool>(count, true);
  currencies_.clear();
  for (qsizetype i = 0; i < count; ++i)
    currencies_.append(currencyNumberForMapping(mapping_ ? mapping_->value(i) : 0));
  advancedAssignments_ = {0, 1, 2, 3};
  accountListsMade_ = true;
  updateGuiCtrl();
  if (KvCImportQIFGuiCtrlProtocol* gui = guiCtrl()) gui->showQIFImportGuiSettings();
}

// Finds for each file account the first database account whose title equals its name in lower
// case, and stores that position plus 2; 0 is a new account. "savings" matching "Savings" at
// position 2 gets 4. The mapping stays absent when either side has no accounts.
void KvCImportQIFManager::autoMapAccountsInFileToAvailableAccounts() {
  mapping_.reset();
  currencySelectionEnabled_.clear();
  if (accounts_.empty() || availableDatabaseAccounts_.isEmpty()) {
    currencySelectionEnabled_ = QList<bool>(qsizetype(accounts_.size()), true);
    return;
  }
  mapping_ = QList<qint64>();
  for (const auto& account : accounts_) {
    const QString name = account->name.toLower();
    qint64 value = 0;
    for (qsizetype i = 0; i < availableDatabaseAccounts_.size(); ++i)
      if (availableDatabaseAccounts_[i]->title().toLower() == name) {
        value = i + 2;
        break;
      }
    mapping_->append(value);
    // The currency can be chosen for a new account; an existing one brings its own.
    currencySelectionEnabled_.append(value == 0);
  }
}

// Tries the mapped account's currency, then the database's main currency, then the locale's.
// Mapping 4 looks at position 2; 0, 1 and codes beyond the list count as a new account, and a
// currency code that is not found falls through to the next source.
qint64 KvCImportQIFManager::currencyNumberForMapping(qint64 mapping) const {
  const KvCCurrencyManager& currencies = KvCCurrencyManager::sharedManager();
  const qint64 position = mapping - 2;
  if (mapping != 0 && position >= 0 && position < availableDatabaseAccounts_.size())
    if (const auto currency =
            currencies.currencyForIsoCode(availableDatabaseAccounts_[position]->currency()))
      return qint64(currency->iso_num());
  // A new account is kept in the money the database counts in, not in that of the locale.
  if (KvCOpenDatabaseManager* database = openDatabaseManager())
    if (const auto currency = currencies.currencyForIsoCode(database->mainCurrency()))
      return qint64(currency->iso_num());
  return qint64(qifLocaleCurrencyNumber());
}

void KvCImportQIFManager::extendAccountListsToFileAccounts() {
  // A read in another encoding may find more accounts than the lists were made for: those
  // get the first values (a new account, ticked, in the locale's currency).
  if (!accountListsMade_) return;
  // The lists grow but never shrink here, so choices already made stay at their positions. With
  // lists made for 2 accounts and 3 now found, each gets one item more.
  const qsizetype count = qsizetype(accounts_.size());
  if (mapping_)
    while (mapping_->size() < count) mapping_->append(0);
  while (checkArray_.size() < count) checkArray_.append(true);
  while (currencies_.size() < count)
    currencies_.append(
        currencyNumberForMapping(mapping_ ? mapping_->value(currencies_.size()) : 0));
  while (currencySelectionEnabled_.size() < count) currencySelectionEnabled_.append(true);
}

// Leaves out the account lists when they are empty, and the mapping and the encoding when absent.
QVariantMap KvCImportQIFManager::settingsForGui() const {
  QVariantMap settings;
  QVariantList encodings;
  for (const auto& encoding : encodingObjects_)
    encodings.append(QVariant::fromValue(kvp::ArchivableObject(encoding)));
  settings.insert(QStringLiteral("CharacterEncodingsArray"), encodings);
  if (currentEncoding_)
    settings.insert(QStringLiteral("CharacterEncoding"),
                    QVariant::fromValue(kvp::ArchivableObject(currentEncoding_)));
  settings.insert(QStringLiteral("DateFormat"), currentDateFormat_);
  settings.insert(QStringLiteral("NumberFormat"), currentNumberFormat_);
  if (!availableDatabaseAccounts_.isEmpty()) {
    QVariantList list;
    for (KvCDAccount* account : availableDatabaseAccounts_)
      list.append(QVariant::fromValue(static_cast<kvp::ManagedObject*>(account)));
    settings.insert(QStringLiteral("AvailableAccounts"), list);
  }
  if (!accounts_.empty()) {
    QVariantList list;
    // These raw pointers into `accounts_` die with the next read, so the window needs the new
    // dictionary that `updateImportSettingsFromGUI` sends after a reread.
    for (const auto& account : accounts_) list.append(QVariant::fromValue(account.get()));
    settings.insert(QStringLiteral("AccountsInFile"), list);
  }
  if (mapping_) settings.insert(QStringLiteral("AccountsMapping"), qifVariantList(*mapping_));
  if (!checkArray_.isEmpty())
    settings.insert(QStringLiteral("AccountsToImportArray"), qifVariantList(checkArray_));
  if (!currencies_.isEmpty())
    settings.insert(QStringLiteral("AccountsCurrenciesMapping"), qifVariantList(currencies_));
  if (!currencySelectionEnabled_.isEmpty())
    settings.insert(QStringLiteral("CurrencySelectionEnabled"),
                    qifVariantList(currencySelectionEnabled_));
  settings.insert(QStringLiteral("AdvancedAssignmentsArray"), qifVariantList(advancedAssignments_));
  return settings;
}

void KvCImportQIFManager::updateGuiCtrl() {
  if (KvCImportQIFGuiCtrlProtocol* gui = guiCtrl()) gui->updateGUIWithSettings(settingsForGui());
}

// Applies the keys that are present. Their order counts: the mapping derives currencies, which a
// currency list in the same dictionary then replaces, and format and encoding changes share a
// single reread at the end.
void KvCImportQIFManager::updateImportSettingsFromGUI(const QVariantMap& settings) {
  auto numbers = [](const QVariant& value) {
    QList<qint64> list;
    for (const QVariant& item : value.toList()) list.append(item.toLongLong());
    return list;
  };
  if (settings.contains(QStringLiteral("AccountsMapping"))) {
    mapping_ = numbers(settings.value(QStringLiteral("AccountsMapping")));
    for (qsizetype i = 0; i < mapping_->size(); ++i) {
      const qint64 value = (*mapping_)[i];
      while (currencies_.size() <= i) currencies_.append(currencyNumberForMapping(0));
      while (currencySelectionEnabled_.size() <= i) currencySelectionEnabled_.append(true);
      // Undoes the offset of 2: code 5 is position 3. An existing account sets its own currency
      // and locks the choice; 0 keeps the currency so far and opens the choice; other codes, such
      // as 1, keep the currency and lock the choice.
      const qint64 position = value - 2;
      if (value != 0 && position >= 0 && position < availableDatabaseAccounts_.size()) {
        currencies_[i] = currencyNumberForMapping(value);
        currencySelectionEnabled_[i] = false;
      } else {
        currencySelectionEnabled_[i] = value == 0 ? true : false;
      }
    }
    if (KvCImportQIFGuiCtrlProtocol* gui = guiCtrl())
      gui->updateGUIWithSettings(
          {{QStringLiteral("CurrencySelectionEnabled"), qifVariantList(currencySelectionEnabled_)},
           {QStringLiteral("AccountsCurrenciesMapping"), qifVariantList(currencies_)}});
  }
  if (settings.contains(QStringLiteral("AccountsToImportArray"))) {
    checkArray_.clear();
    for (const QVariant& item : settings.value(QStringLiteral("AccountsToImportArray")).toList())
      checkArray_.append(item.toBool());
  }
  if (settings.contains(QStringLiteral("StandardAccount"))) {
    const qint64 position = settings.value(QStringLiteral("StandardAccount")).toLongLong();
    // Here the number is the plain position, without the mapping's offset of 2; one outside the
    // list clears the account.
    accountForImport_ = position >= 0 && position < availableDatabaseAccounts_.size()
                            ? availableDatabaseAccounts_[position]
                            : nullptr;
  }
  if (settings.contains(QStringLiteral("AccountsCurrenciesMapping")))
    currencies_ = numbers(settings.value(QStringLiteral("AccountsCurrenciesMapping")));
  if (settings.contains(QStringLiteral("AdvancedAssignmentsArray"))) {
    const QList<qint64> assignments =
        numbers(settings.value(QStringLiteral("AdvancedAssignmentsArray")));
    // Four targets 0…3, one per field; anything else keeps the assignments there are.
    bool valid = assignments.size() == 4;
    for (const qint64 target : assignments) valid = valid && target >= 0 && target <= 3;
    if (valid) advancedAssignments_ = assignments;
  }
  bool reread = false;
  if (settings.contains(QStringLiteral("DateFormat"))) {
    const quint64 code = settings.value(QStringLiteral("DateFormat")).toULongLong();
    // The flag stops `readDataFromFile` from choosing a format again. Sending the code already in
    // force does not set it, so the reread may still bring a saved or detected format.
    if (code != currentDateFormat_) dateFormatChangedByUser_ = true;
    currentDateFormat_ = code;
    reread = true;
  }
  if (settings.contains(QStringLiteral("NumberFormat"))) {
    currentNumberFormat_ = settings.value(QStringLiteral("NumberFormat")).toULongLong();
    reread = true;
  }
  if (settings.contains(QStringLiteral("CharacterEncoding"))) {
    // A position in `encodingObjects_`, not an encoding's code as in the saved settings. One
    // outside the list keeps the encoding, but the file is read again all the same.
    const qint64 position = settings.value(QStringLiteral("CharacterEncoding")).toLongLong();
    if (position >= 0 && position < qint64(encodingObjects_.size()))
      currentEncoding_ = encodingObjects_[size_t(position)];
    reread = true;
  }
  if (reread) {
    readDataFromFile();
    extendAccountListsToFileAccounts();
    updateGuiCtrl();
  }
}

// Fetches the choices while the sheet is still open, takes them over, saves the formats for next
// time and starts the import. Without a window the dictionary is empty and the values already held
// apply.
void KvCImportQIFManager::acceptImportSettings() {
  KvCImportQIFGuiCtrlProtocol* gui = guiCtrl();
  const QVariantMap settings = gui ? gui->importSettings() : QVariantMap();
  if (gui) gui->dismissQIFImportGuiSettings();
  settingsForImport_ = settings;
  updateImportSettingsFromGUI(settings);
  QVariantMap last{{QStringLiteral("DateFormat"), currentDateFormat_},
                   {QStringLiteral("NumberFormat"), currentNumberFormat_}};
  if (currentEncoding_) last.insert(QStringLiteral("Encoding"), currentEncoding_->encoding());
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(last, kLastSettingsKey);
  if (KvCAccountsManager* accounts = accountsManager())
    if (accounts->services())
      accounts->services()->incrementCounterForStatsKey(QStringLiteral("import_qif_file"));
  startImportingWithSettings(settingsForImport_);
}

void KvCImportQIFManager::cancelImportSettings() {
  if (KvCImportQIFGuiCtrlProtocol* gui = guiCtrl()) gui->dismissQIFImportGuiSettings();
  releaseGuiCtrl();
  tellCanceled();
}

// ---------------------------------------------------------------------------------------------
// Reading.

void KvCImportQIFManager::testFileForAvailableEncodings(const QUrl& file) {
  QFile handle;
  QByteArray bytes;
  if (kvp::openReadOnly(handle, file.toLocalFile())) bytes = handle.readAll();
  const KvCImportTextDecoder::Probe probe(bytes);
  // An encoding qualifies when the bytes decode and "!type" stands in the first 500 characters.
  // The second test drops encodings that accept nearly any bytes: UTF-16 text read as a one-byte
  // encoding has a zero character between the letters and does not match.
  auto qualifies = [&](quint64 code) {
    if (!handle.isOpen() || !probe.decodes(code)) return false;
    QString text;
    if (!KvCImportTextDecoder::decode(code, bytes, &text)) return false;
    return QStringView(text).left(500).contains(QLatin1String("!type"), Qt::CaseInsensitive);
  };
  currentEncoding_.reset();
  const QVariantMap last =
      kvp::UserDefaults::standardUserDefaults().dictionaryForKey(kLastSettingsKey);
  // The encoding of the last import goes first, provided it reads this file as well.
  if (last.contains(QStringLiteral("Encoding"))) {
    const quint64 code = last.value(QStringLiteral("Encoding")).toULongLong();
    if (auto saved = KvCImportEncodingObject::objectWithStringEncoding(encodingObjects_, code);
        saved && qualifies(code)) {
      saved->setAvailable(true);
      currentEncoding_ = saved;
    }
  }
  // The test covers the whole list, not just up to the first match, because the flags go to the
  // window with the encodings.
  for (const auto& encoding : encodingObjects_)
    encoding->setAvailable(qualifies(encoding->encoding()));
  for (const quint64 code : KvCImportEncodingObject::automaticChoiceOrder(true)) {
    if (currentEncoding_) break;
    const auto encoding = KvCImportEncodingObject::objectWithStringEncoding(encodingObjects_, code);
    if (encoding && encoding->available()) currentEncoding_ = encoding;
  }
}

// Drops the records of the last read together with the pointers into them: `entries_` point to
// accounts and categories, `topCategories_` and `pathCache_` into `categoryStore_`, `lastAccount_`
// into `accounts_`. Clearing an owner without these would leave dangling pointers.
void KvCImportQIFManager::unloadNeededArray() {
  entries_.clear();
  accounts_.clear();
  topCategories_.clear();
  pathCache_.clear();
  categoryStore_.clear();
  datesTestArray_.clear();
  currentAccountObject_.reset();
  currentCategoryObject_.reset();
  currentEntryObject_.reset();
  currentSplitEntryObject_.reset();
  lastAccount_ = nullptr;
}

// Reads the whole file in the current encoding, then settles the date format: one changed by the
// user stays, else the saved one is taken, else it is detected from the sample dates, if there are
// some.
void KvCImportQIFManager::readDataFromFile() {
  QString text;
  bool read = false;
  if (currentEncoding_) {
    QFile handle;
    if (kvp::openReadOnly(handle, qifFileURL_.toLocalFile())) {
      read = currentEncoding_->decodeData(handle.readAll(), &text);
      if (!read)
        qWarning().noquote() << QStringLiteral("Error: %1")
                                    .arg(QStringLiteral("the file is no text in this encoding"));
    } else {
      qWarning().noquote() << QStringLiteral("Error: %1").arg(handle.errorString());
    }
  } else {
    qWarning().noquote()
        << QStringLiteral("Error: %1").arg(QStringLiteral("no encoding reads the file"));
  }
  // A failed read is parsed as empty text, so that records of an earlier read do not stay behind.
  readDataFromText(read ? text : QString());
  if (dateFormatChangedByUser_) return;
  const QVariantMap last =
      kvp::UserDefaults::standardUserDefaults().dictionaryForKey(kLastSettingsKey);
  if (last.contains(QStringLiteral("DateFormat"))) {
    currentDateFormat_ = last.value(QStringLiteral("DateFormat")).toULongLong();
    return;
  }
  if (!datesTestArray_.isEmpty()) findDateFormatInArrayWithStrings(datesTestArray_);
}

void KvCImportQIFManager::readDataFromText(const QString& text) {
  unloadNeededArray();
  currentAccountObject_ = std::make_unique<KvCImportQIFAccountObject>();
  currentCategoryObject_ = std::make_unique<KvCImportQIFCategoryObject>();
  currentEntryObject_ = std::make_unique<KvCImportQIFEntryObject>();
  currentSplitEntryObject_ = std::make_unique<KvCImportQIFSplitEntryObject>();
  inAutoSwitchBlock_ = false;
  // Records before any header are transactions.
  lastType_ = 3;
  const QStringView all(text);
  qsizetype start = 0;
  currentLine_ = 0;
  // Runs one step past the last character, so that a last line without a line end is processed
  // too. After a final line end this step yields an empty line, which changes nothing.
  for (qsizetype i = 0; i <= all.size(); ++i) {
    if (i < all.size() && !qifIsLineEnd(all[i])) continue;
    ++currentLine_;
    processLine(all.mid(start, i - start));
    // CR LF ends one line (the empty text between them is no line of the file).
    if (i + 1 < all.size() && all[i] == u'\r' && all[i + 1] == u'\n') ++i;
    start = i + 1;
  }
}

// Headers and '^' are recognized in any section. Other lines go to the section in force, and are
// passed over while `lastType_` is -1.
void KvCImportQIFManager::processLine(QStringView line) {
  if (!line.isEmpty() && line[0] == u'!') {
    readNewTypeFromLine(line);
  } else if (!line.isEmpty() && line[0] == u'^') {
    endCreatingForCurrentType();
  } else if (lastType_ == 1) {
    readCategoryContentFromLine(line);
  } else if (lastType_ == 2) {
    readAccountContentFromLine(line);
  } else if (lastType_ == 3) {
    readEntryContentFromLine(line);
  }
}

// Sets the section from the start of the header, whatever its letter case. An unknown header gives
// -1, so that its lines are not taken for entries.
void KvCImportQIFManager::readNewTypeFromLine(QStringView line) {
  const QString lower = line.toString().toLower();
  auto starts = [&](const char* prefix) { return lower.startsWith(QLatin1String(prefix)); };
  // The account list of an AutoSwitch option names accounts, not the blocks that follow.
  if (starts("!option:autoswitch")) inAutoSwitchBlock_ = true;
  if (starts("!clear:autoswitch")) inAutoSwitchBlock_ = false;
  if (starts("!type:cat")) {
    lastType_ = 1;
  } else if (starts("!account")) {
    // With -1 the '^' lines of the list close nothing either, so these accounts neither join
    // `accounts_` nor become `lastAccount_`.
    lastType_ = inAutoSwitchBlock_ ? -1 : 2;
  } else if (starts("!type:bank") || starts("!type:banco") || starts("!type:cash") ||
             starts("!type:ccard")) {
    lastType_ = 3;
  } else if (starts("!type:invst")) {
    lastType_ = -1;
  } else if (starts("!type:oth ")) {
    // The blank belongs to the prefix: "!Type:Oth L" opens entries, "!Type:Other" does not.
    lastType_ = 3;
  } else {
    lastType_ = -1;
  }
}

void KvCImportQIFManager::readCategoryContentFromLine(QStringView line) {
  if (line.isEmpty()) return;
  const QString value = line.mid(1).toString();
  if (line[0] == u'N')
    currentCategoryObject_->name = value;
  else if (line[0] == u'D')
    currentCategoryObject_->statement = value;
}

void KvCImportQIFManager::readAccountContentFromLine(QStringView line) {
  if (line.isEmpty()) return;
  const QString value = line.mid(1).toString();
  switch (line[0].unicode()) {
    case u'N':
      currentAccountObject_->name = value;
      break;
    case u'D':
      currentAccountObject_->statement = value;
      break;
    case u'T':
      // Compared with the whole line, letter case included: "TBank" is known, while "Tbank" gives
      // Other, and `endCreatingAccount` then marks a new account as not to be imported.
      if (line == QLatin1String("TCash"))
        currentAccountObject_->type = KvCImportQIFAccountObject::Cash;
      else if (line == QLatin1String("TCCard"))
        currentAccountObject_->type = KvCImportQIFAccountObject::CreditCard;
      else if (line == QLatin1String("TBank"))
        currentAccountObject_->type = KvCImportQIFAccountObject::Bank;
      else
        currentAccountObject_->type = KvCImportQIFAccountObject::Other;
      break;
    default:
      break;
  }
}

// Fills the open entry, or its open split, by the first letter of the line. A repeated P, for
// example, replaces the earlier value, while A adds a line and '$' closes a split.
void KvCImportQIFManager::readEntryContentFromLine(QStringView line) {
  if (line.isEmpty()) return;
  KvCImportQIFEntryObject& entry = *currentEntryObject_;
  if (entry.line == 0) entry.line = currentLine_;
  const QStringView rest = line.mid(1);
  switch (line[0].unicode()) {
    case u'D':
      entry.date = rest.toString();
      if (datesTestArray_.size() < kDateSamples) datesTestArray_.append(*entry.date);
      break;
    case u'T':
      entry.amount = killUselessAmountChars(rest.toString());
      break;
    case u'P':
      entry.remittee = rest.toString();
      break;
    case u'M':
      entry.name = rest.toString();
      break;
    case u'A':
      // Empty lines at the start leave no line feed: "A", "AMain St", "ACity" give "", then "Main
      // St", then both joined.
      if (entry.comment && !entry.comment->isEmpty()) {
        *entry.comment += QLatin1Char('\n');
        *entry.comment += rest;
      } else {
        entry.comment = rest.toString();
      }
      break;
    case u'C':
      entry.isCleared = true;
      break;
    case u'N':
      entry.checkNumber = rest.toString();
      break;
    case u'L':
      if (rest.size() >= 2) {
        const QIFCategoryField field = qifCategoryField(rest);
        entry.category = categoryForLineValue(field.categoryPath);
        entry.transferAccountName = field.transferAccountName;
      }
      break;
    case u'S':
      if (rest.size() >= 2) {
        const QIFCategoryField field = qifCategoryField(rest);
        currentSplitEntryObject_->category = categoryForLineValue(field.categoryPath);
        currentSplitEntryObject_->transferAccountName = field.transferAccountName;
      }
      break;
    case u'E':
      currentSplitEntryObject_->name = rest.toString();
      break;
    case u'$':
      // This line completes the split, so its S and E lines must come before it. The amount keeps
      // its currency signs here, unlike that of the entry.
      currentSplitEntryObject_->amount = rest.toString();
      entry.addSplitEntry(*currentSplitEntryObject_);
      *currentSplitEntryObject_ = KvCImportQIFSplitEntryObject();
      break;
    default:
      break;
  }
}

void KvCImportQIFManager::endCreatingForCurrentType() {
  switch (lastType_) {
    case 1:
      endCreatingCategory();
      break;
    case 2:
      endCreatingAccount();
      break;
    case 3:
      currentEntryObject_->account = lastAccount_;
      // The move leaves `currentEntryObject_` null, and the next content line writes through it,
      // so a new record must follow at once.
      entries_.push_back(std::move(currentEntryObject_));
      currentEntryObject_ = std::make_unique<KvCImportQIFEntryObject>();
      // A split begun without its "$" line ends with its record: it must not land in the next.
      *currentSplitEntryObject_ = KvCImportQIFSplitEntryObject();
      break;
    default:
      break;
  }
}

// Closes an account block and makes its account the one that later entries belong to. A name
// already in `accounts_` selects that account, and the other fields of the new block are dropped.
void KvCImportQIFManager::endCreatingAccount() {
  if (KvCImportQIFAccountObject* known = getAccountForName(currentAccountObject_->name)) {
    lastAccount_ = known;
  } else {
    // A block without a T line counts as Other too, since that is the record's default.
    if (currentAccountObject_->type == KvCImportQIFAccountObject::Other)
      currentAccountObject_->importThisAccount = false;
    if (currentAccountObject_->currencyCode.isEmpty())
      if (const auto currency = KvCCurrencyManager::sharedManager().currencyForCurrentLocale())
        currentAccountObject_->currencyCode = currency->iso_code();
    // Taken before the move. The record itself stays where it is, so the pointer remains valid
    // while `accounts_` grows.
    lastAccount_ = currentAccountObject_.get();
    accounts_.push_back(std::move(currentAccountObject_));
  }
  currentAccountObject_ = std::make_unique<KvCImportQIFAccountObject>();
}

void KvCImportQIFManager::endCreatingCategory() {
  // A name in brackets names an account, in a category list too: never a category.
  QString& name = currentCategoryObject_->name;
  const bool bracketed = name.contains(u'[');
  // "Food:[Savings]" is inserted as "Food"; "[Savings]" leaves an empty name and is dropped.
  if (bracketed) name = qifCategoryField(name).categoryPath;
  if (!bracketed || !name.isEmpty())
    insertCategoryWithSubcategoryStringToArray(*currentCategoryObject_);
  currentCategoryObject_ = std::make_unique<KvCImportQIFCategoryObject>();
}

// Compares names exactly, letter case included, unlike the matching with database accounts.
KvCImportQIFAccountObject* KvCImportQIFManager::getAccountForName(const QString& name) const {
  for (const auto& account : accounts_)
    if (account->name == name) return account.get();
  return nullptr;
}

KvCImportQIFCategoryObject* KvCImportQIFManager::getCategoryWithNameInArray(
    const QString& name, const QList<KvCImportQIFCategoryObject*>& list) {
  for (KvCImportQIFCategoryObject* category : list)
    if (category->name == name) return category;
  return nullptr;
}

// The store owns each record separately, so the returned pointer stays valid while the store
// grows. The caller has to hang the record into the tree.
KvCImportQIFCategoryObject* KvCImportQIFManager::newCategory(const QString& name) {
  auto record = std::make_unique<KvCImportQIFCategoryObject>();
  record->name = name;
  record->keywords = name.toLower();
  categoryStore_.push_back(std::move(record));
  return categoryStore_.back().get();
}

// Walks down from the top level and creates what is missing. "Car:Fuel" finds or makes Car, then
// Fuel below it; the statement goes to a new Fuel, not to Car, and a Fuel already there keeps its
// own.
void KvCImportQIFManager::insertCategoryWithSubcategoryStringToArray(
    const KvCImportQIFCategoryObject& record) {
  const QStringList levels = record.name.split(u':');
  if (levels.size() == 1) {
    if (KvCImportQIFCategoryObject* known =
            getCategoryWithNameInArray(record.name, topCategories_)) {
      // A single name listed again replaces the statement. `categoryForLineValue` cannot blank it
      // this way, because it inserts just the paths it did not find.
      known->statement = record.statement;
      return;
    }
    KvCImportQIFCategoryObject* created = newCategory(record.name);
    created->statement = record.statement;
    topCategories_.append(created);
    return;
  }
  QList<KvCImportQIFCategoryObject*>* list = &topCategories_;
  for (qsizetype i = 0; i < levels.size(); ++i) {
    KvCImportQIFCategoryObject* found = getCategoryWithNameInArray(levels[i], *list);
    if (!found) {
      found = newCategory(levels[i]);
      if (i == levels.size() - 1) found->statement = record.statement;
      list->append(found);
    }
    list = &found->subCategories;
  }
}

// Follows the path level by level and gives null at the first missing name, even if the levels
// above exist; it creates nothing.
KvCImportQIFCategoryObject* KvCImportQIFManager::getCategoryForName(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  if (const auto cached = pathCache_.constFind(path); cached != pathCache_.cend()) return *cached;
  const QList<KvCImportQIFCategoryObject*>* list = &topCategories_;
  KvCImportQIFCategoryObject* found = nullptr;
  for (const QStringView level : QStringView(path).split(u':')) {
    found = nullptr;
    for (KvCImportQIFCategoryObject* category : *list)
      if (category->name == level) {
        found = category;
        break;
      }
    if (!found) return nullptr;
    list = &found->subCategories;
  }
  return found;
}

// Finds the record of a path or makes it, so an entry may name a category that no category list
// holds. Entries with the same path share one record.
KvCImportQIFCategoryObject* KvCImportQIFManager::categoryForLineValue(const QString& path) {
  if (path.isEmpty()) return nullptr;
  // A path once found keeps its record: the tree only grows.
  if (const auto cached = pathCache_.constFind(path); cached != pathCache_.cend()) return *cached;
  KvCImportQIFCategoryObject* found = getCategoryForName(path);
  if (!found) {
    KvCImportQIFCategoryObject record;
    record.name = path;
    insertCategoryWithSubcategoryStringToArray(record);
    found = getCategoryForName(path);
  }
  if (found) pathCache_.insert(path, found);
  return found;
}

QString KvCImportQIFManager::killUselessChars(const QString& text) {
  qsizetype start = 0;
  while (start < text.size() && qifIsBlank(text[start])) ++start;
  return start == 0 ? text : text.mid(start);
}

// Takes out dollar, pound and euro signs wherever they stand: "-$5.00" becomes "-5.00".
QString KvCImportQIFManager::killUselessAmountChars(const QString& text) {
  QString cleaned;
  cleaned.reserve(text.size());
  for (const QChar c : text)
    if (c != u'$' && c != u'\u00A3' && c != u'\u20AC') cleaned.append(c);
  // Comes after the signs: "$ 12.50" has its blank in front only once the sign is gone.
  return killUselessChars(cleaned);
}

std::optional<QString> KvCImportQIFManager::mostliklyDecimalSeperatorFromData() const {
  if (entries_.empty()) return std::nullopt;
  QStringList amounts;
  for (const auto& entry : entries_)
    if (entry->amount) amounts.append(*entry->amount);
  return KvCImportCSVDataInterpreter::decimalSeparatorFromAmountFields(amounts);
}

// Counts the possible group separators and lets the most frequent win, with the comma as fallback.
// "1.234,56" counts one point and one comma; with ',' as decimal separator the commas drop to -1
// and the point wins.
std::optional<QString>
KvCImportQIFManager::mostliklyDecimalGroupFromDataWithPossibleDecimalSeperator(
    const std::optional<QString>& decimalSeparator) const {
  if (entries_.empty()) return std::nullopt;
  qint64 spaces = 0, commas = 0, points = 0, apostrophes = 0;
  // The first 50 values that some format reads: unreadable ones never vote, however many of
  // them come first.
  int voted = 0;
  for (size_t k = 0; k < entries_.size() && voted < 50; ++k) {
    if (!entries_[k]->amount ||
        !KvCImportCSVDataInterpreter::readsInSomeNumberFormat(*entries_[k]->amount))
      continue;
    ++voted;
    const QString& text = *entries_[k]->amount;
    // The last two characters are left out: a separator there, as in "1234,5", cannot group
    // thousands.
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
      const QChar c = text[i];
      if (KvCAmountCharacters::isBlank(c))
        ++spaces;
      else if (c == u',')
        ++commas;
      else if (c == u'.')
        ++points;
      else if (KvCAmountCharacters::isApostrophe(c))
        ++apostrophes;
    }
  }
  // Takes the decimal separator itself out of the vote, since its count says nothing about groups.
  if (decimalSeparator == QStringLiteral(","))
    commas = -1;
  else if (decimalSeparator == QStringLiteral("."))
    points = -1;
  // Every format reads blanks (the amount readers skip them): they choose the blank format only
  // where no point, comma or apostrophe groups, else "-1 234,56" beside "-1.000,00" would
  // choose the one format that cannot read the second.
  if (points > commas && points > apostrophes) return QStringLiteral(".");
  if (apostrophes > commas && apostrophes > points) return QStringLiteral("'");
  // With "-1 234,56" alone, one blank is counted and the comma is out of the vote, so the blank is
  // chosen.
  if (spaces > 0 && commas <= 0 && points <= 0 && apostrophes <= 0) return QStringLiteral(" ");
  return QStringLiteral(",");
}

// The saved format wins without a look at the amounts. Else the guessed separators become the code
// for which `separatorsForNumberFormat` gives them back: comma with point is 1, comma with
// apostrophe 4, point with apostrophe 3.
quint64 KvCImportQIFManager::checkForCorrectNumberFormat() const {
  const QVariantMap last =
      kvp::UserDefaults::standardUserDefaults().dictionaryForKey(kLastSettingsKey);
  if (last.contains(QStringLiteral("NumberFormat")))
    return last.value(QStringLiteral("NumberFormat")).toULongLong();
  const std::optional<QString> decimal = mostliklyDecimalSeperatorFromData();
  if (!decimal) return 0;
  const std::optional<QString> group =
      mostliklyDecimalGroupFromDataWithPossibleDecimalSeperator(decimal);
  if (*decimal == QStringLiteral(",")) {
    if (group == QStringLiteral("'")) return 4;
    if (group == QStringLiteral(" ")) return 2;
    return 1;
  }
  return group == QStringLiteral("'") ? 3 : 0;
}

// Gives each date one vote, for the first code in the order that reads it, and takes the code with
// the most votes. A date that several formats read counts for the earliest alone.
void KvCImportQIFManager::findDateFormatInArrayWithStrings(const QStringList& dates) {
  int scores[std::size(kQIFDetectionOrder)] = {};
  for (const QString& text : dates)
    for (size_t k = 0; k < std::size(kQIFDetectionOrder); ++k)
      if (dateFromString(text, kQIFDetectionOrder[k])) {
        ++scores[k];
        break;
      }
  size_t best = 0;
  // The strict comparison leaves a tie to the earlier code: 3 votes each for 0 and 6 give 0, and
  // so do no votes at all.
  for (size_t k = 1; k < std::size(kQIFDetectionOrder); ++k)
    if (scores[k] > scores[best]) best = k;
  currentDateFormat_ = kQIFDetectionOrder[best];
}

// Codes 7 and 8 have a pattern here, its doubled apostrophe standing for a literal one, but
// `dateFromString` reads them without it. Code 1 and unknown codes share the default.
QString KvCImportQIFManager::datePatternForFormat(quint64 code) {
  switch (code) {
    case 0:
      return QStringLiteral("M/d/y");
    case 5:
      return QStringLiteral("ddMMyyyy");
    case 6:
      return QStringLiteral("d/M/y");
    case 7:
      return QStringLiteral("d/M''y");
    case 8:
      return QStringLiteral("M/d''y");
    case 9:
      return QStringLiteral("MMddyyyy");
    case 10:
      return QStringLiteral("MM-dd-yyyy");
    default:
      return QStringLiteral("d.M.y");
  }
}

// The decimal separator comes first, the group separator second; 0 and unknown codes give the
// default pair.
std::pair<QString, QString> KvCImportQIFManager::separatorsForNumberFormat(quint64 code) {
  switch (code) {
    case 1:
      return {QStringLiteral(","), QStringLiteral(".")};
    case 2:
      return {QStringLiteral(","), QStringLiteral(" ")};
    case 3:
      return {QStringLiteral("."), QStringLiteral("'")};
    case 4:
      return {QStringLiteral(","), QStringLiteral("'")};
    default:
      return {QStringLiteral("."), QStringLiteral(",")};
  }
}

namespace {

// Leading blanks passed over, digits up to the first other character; 0 without digits.
std::optional<int> qifLeadingInteger(QStringView part) {
  qsizetype i = 0;
  while (i < part.size() && part[i].isSpace()) ++i;
  qint64 value = 0;
  for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i) {
    value = value * 10 + (part[i].unicode() - u'0');
    // Stops long before the value could overflow, and keeps the conversion to int below exact.
    if (value > 1000000) return std::nullopt;
  }
  return int(value);
}

}  // namespace

// None means that the text does not fit the format, which detection relies on. Codes 7 and 8 are
// cut into three numbers here: "4/25'07" with code 8 gives month 4, day 25 and year 2007.
std::optional<QDateTime> KvCImportQIFManager::dateFromString(const QString& text,
                                                             quint64 code) const {
  if (code == 7 || code == 8) {
    QList<QStringView> parts;
    qsizetype start = 0;
    const QStringView view(text);
    for (qsizetype i = 0; i <= view.size(); ++i)
      if (i == view.size() || view[i] == u'.' || view[i] == u'/' || view[i] == u'\'') {
        parts.append(view.mid(start, i - start));
        start = i + 1;
        if (parts.size() > 3) break;
      }
    if (parts.size() != 3) {
      qWarning().noquote() << QStringLiteral("Date could not be scanned!");
      return std::nullopt;
    }
    const std::optional<int> first = qifLeadingInteger(parts[0]);
    const std::optional<int> second = qifLeadingInteger(parts[1]);
    std::optional<int> year = qifLeadingInteger(parts[2]);
    if (!first || !second || !year) return std::nullopt;
    // Two-digit years turn at 51: 50 becomes 2050 and 51 becomes 1951, while 100 and above stay as
    // written.
    if (*year >= 0 && *year <= 99) *year += *year < 51 ? 2000 : 1900;
    const int day = code == 8 ? *second : *first;
    const int month = code == 8 ? *first : *second;
    const QDateTime date = KvHelper::helper()->getDateForDayMonthYear(day, month, *year);
    if (!date.isValid()) return std::nullopt;
    return date;
  }
  // Locked across both calls, as the pattern must still be the same when the text is read.
  const QMutexLocker locker(&readers_->mutex);
  readers_->date.setNewDateFormat(datePatternForFormat(code));
  return readers_->date.dateFromString(text);
}

std::optional<kvp::Decimal> KvCImportQIFManager::amountFromString(
    const QString& text, quint64 code, const KvCAmountCharacters::LandingCurrency& landing) const {
  const auto [decimal, group] = separatorsForNumberFormat(code);
  const QMutexLocker locker(&readers_->mutex);
  readers_->number.setNewNumberDecimalSeparator(decimal);
  readers_->number.setNewNumberGroupSeparator(group);
  readers_->number.setAmountCurrency(landing);
  return readers_->number.decimalFromString(text);
}

// Sets the currency but not the separators: those of the last `amountFromString` call still apply,
// so ask right after the reading that failed.
QString KvCImportQIFManager::unreadableAmountReason(
    const QString& text, const KvCAmountCharacters::LandingCurrency& landing) const {
  const QMutexLocker locker(&readers_->mutex);
  readers_->number.setAmountCurrency(landing);
  return readers_->number.unreadableAmountReason(text);
}

// Copies the list under the lock, so the caller can go through it while the list itself changes;
// the entries it points to are shared.
QList<KvCDBasisEntry*> KvCImportQIFManager::entriesForAutoCatAssignment() const {
  const QMutexLocker locker(&lock_);
  return entriesForAutoCatAssignment_;
}
