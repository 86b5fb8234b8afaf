/*
 * Finds, stores and protects exchange rates between two currencies. A pair is put in one
 * alphabetical direction before it reaches the session cache, the database or the quote service,
 * and the result is inverted for a caller who asked the other way. A downloaded rate goes into
 * both the cache and the database. The database opens on first use, restored from its encrypted
 * copy when the file is gone, and saveForiCloudSync writes that copy again after changes. Closing
 * saves what is pending.
 */
#include "KvCExchangeRateManager.h"
#include "DataFolder.h"

#include "Bundle.h"
#include "CryptStore.h"
#include "KvCBlockingHttpGet.h"
#include "KvCCurrency.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCQuoteService.h"
#include "KvHelper.h"
#include "KvCDExchangeRate.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <cstdio>

const QString KvCExchangeRateManager::kStoreFileName = QStringLiteral("erData.kverdata");
const QString KvCExchangeRateManager::kPasswordResourceType = QStringLiteral("ExchangeRateDB");
const QString KvCExchangeRateManager::kUnreadableSuffix = QStringLiteral(".unreadable");

namespace {

const QString kEntity = QStringLiteral("ExchangeRate");
// A record with no source value reads as 0 and so counts as fetched, not as the user's.
constexpr qint32 kUserSource = 1;
constexpr qint32 kFetchedSource = 0;

// Renames `path` to "<path>.unreadable" (numbered when that exists), keeping what the user may
// still need; the new path, or empty when it could not be moved.
QString moveAside(const QString& path) {
  // For erData.kverdata the names tried are erData.kverdata.unreadable, then the same with -2, -3
  // and so on, so a file set aside earlier is kept. exists() follows links and is false for a link
  // whose target is gone, hence the separate isSymLink test.
  QString target = path + KvCExchangeRateManager::kUnreadableSuffix;
  for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
    target =
        path + KvCExchangeRateManager::kUnreadableSuffix + QLatin1Char('-') + QString::number(n);
  return kvp::DataFolder::rename(path, target) ? target : QString();
}

// Codes and whether from sorts after to (plain text order).
struct CanonicalPair {
  QString first;
  QString second;
  bool reversed = false;
  QString key() const { return first + second; }
};

// Gives both directions of a pair one key and one stored form. USD to EUR becomes first EUR,
// second USD, reversed true and key EURUSD; EUR to USD has the same key with reversed false. A
// rate kept under the pair means first into second, so it must be inverted for a reversed pair.
CanonicalPair canonical(const KvCCurrency& from, const KvCCurrency& to) {
  CanonicalPair pair{from.iso_code(), to.iso_code(), false};
  if (QString::compare(pair.first, pair.second, Qt::CaseSensitive) > 0) {
    std::swap(pair.first, pair.second);
    pair.reversed = true;
  }
  return pair;
}

kvp::Decimal inverse(const kvp::Decimal& rate) { return kvp::Decimal::one() / rate; }

// Accepts digits with at most one point: 1.25, .5 and 5. pass, while an empty text, a lone point,
// -1, +1 and 1e5 do not. Leading and trailing zeros count towards the 38 digits.
bool isPlainDecimal(const QByteArray& text) {
  int digits = 0;
  int points = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  return digits > 0 && digits <= 38 && points <= 1;  // 38 digits: read exactly, never rounded
}

}  // namespace

KvCExchangeRateManager::KvCExchangeRateManager(const QString& exchangeRateDBPath)
    : m_path(exchangeRateDBPath) {}

KvCExchangeRateManager::~KvCExchangeRateManager() { closeManagedObjectContext(); }

void KvCExchangeRateManager::present(const KvErrorPtr& error) const {
  if (!error) return;
  if (m_access && m_access->presentError)
    m_access->presentError(error);
  else
    qWarning().noquote() << error->description();
}

// --- the store ---------------------------------------------------------------------------------

std::shared_ptr<const kvp::ManagedObjectModel> KvCExchangeRateManager::managedObjectModel() {
  if (!m_model) {
    const QString path = kvp::Bundle::pathForResource(
        QStringLiteral("ExchangeRateModel"), QStringLiteral("json"), QStringLiteral("model"));
    if (!path.isEmpty()) m_model = kvp::ManagedObjectModel::fromFile(path);
  }
  return m_model;
}

std::shared_ptr<kvp::PersistentStoreCoordinator>
KvCExchangeRateManager::persistentStoreCoordinator() {
  // m_coordinator is set only at the end, once a store is attached. A failure on the way leaves it
  // empty, so a later call starts over from the folder checks.
  if (m_coordinator) return m_coordinator;
  const auto model = managedObjectModel();
  if (!model) {
    qWarning().noquote() << QStringLiteral("%1:%2 No model to generate a store from")
                                .arg(QStringLiteral("KvCExchangeRateManager"),
                                     QStringLiteral("persistentStoreCoordinator"));
    return nullptr;
  }
  const QString folder = QFileInfo(m_path).absolutePath();
  const QFileInfo folderInfo(folder);
  if (folderInfo.exists() && !folderInfo.isDir()) {
    present(KvError::errorWithTitleDescription(
        QString(), QStringLiteral("Expected a database folder to store data, found a file (%1).")
                       .arg(folder)));
    return nullptr;
  }
  if (!folderInfo.exists() && !kvp::DataFolder::made(folder)) {
    present(KvError::errorWithTitleDescription(
        QString(), QStringLiteral("Cannot create the folder %1.").arg(folder)));
    return nullptr;
  }

  CryptStore::registerStoreType();
  auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
  // No password: the store is a plain SQLite file; the copy among the encrypted files protects it.
  const QVariantMap options{{CryptStore::PasswordOption, QString()}};
  const QUrl url = QUrl::fromLocalFile(m_path);
  // Asked before opening, because the open may itself create the file: only a file that was there
  // beforehand is worth moving aside.
  const bool existed = QFileInfo::exists(m_path);
  kvp::StoreError error;
  kvp::IncrementalStore* store =
      coordinator->addPersistentStore(CryptStore::StoreType, QString(), url, options, &error);
  if (!store && existed) {
    // Keep the file for the user instead of dropping every user rate in it without a word.
    const QString aside = moveAside(m_path);
    qWarning().noquote()
        << QStringLiteral("Error: The exchange rate database %1 cannot be read (%2); %3")
               .arg(m_path, error.localizedDescription(),
                    aside.isEmpty()
                        ? QStringLiteral("it could not be moved aside")
                        : QStringLiteral("kept as %1, starting an empty one").arg(aside));
    if (!aside.isEmpty()) {
      // Cleared so that the error shown below, if the empty store fails too, is that of the second
      // attempt.
      error = kvp::StoreError();
      store =
          coordinator->addPersistentStore(CryptStore::StoreType, QString(), url, options, &error);
    }
  }
  if (!store) {
    present(KvError::errorWithNSError(error));
    return nullptr;
  }
  m_coordinator = std::move(coordinator);
  return m_coordinator;
}

void KvCExchangeRateManager::restoreFromEncryptedCopy() {
  // A missing access object, folder, copy or password ends the restore quietly and leaves the copy
  // where it is. Only a decryption that was tried and failed moves the copy aside.
  if (!m_access || m_access->encryptedFilesFolderPath.isEmpty()) return;
  const QString copy = KvCFileEncryptDecrypt::encryptedFilePathForDestinationFolderPath(
      m_path, m_access->encryptedFilesFolderPath);
  if (!QFileInfo::exists(copy)) return;
  const QString folder = QFileInfo(m_path).absolutePath();
  const QString password = m_access->passwordForResourceType
                               ? m_access->passwordForResourceType(kPasswordResourceType)
                               : QString();
  if (folder.isEmpty() || password.isEmpty()) return;
  KvErrorPtr error;
  const qint32 result = KvCFileEncryptDecrypt().decryptFileAtPathIntoFolderPathWithPasswordError(
      copy, folder, password, &error);
  if (result == KvCFileEncryptDecrypt::Written && QFileInfo::exists(m_path)) return;
  qWarning().noquote()
      << "Error: Decrypting exchangeRate database failed: Reset the exchangerate database";
  // The empty store that starts now must not be encrypted over the only copy of the rates.
  const QString aside = moveAside(copy);
  qWarning().noquote() << (aside.isEmpty()
                               ? QStringLiteral("The copy %1 could not be moved aside").arg(copy)
                               : QStringLiteral("The copy %1 is kept as %2").arg(copy, aside));
}

// Opens everything on first use and returns the same context until closeManagedObjectContext. The
// restore must come before the coordinator, which would otherwise create an empty database and
// hide the need for the copy. The class is registered before records are loaded, because the
// fetches here cast them to KvCDExchangeRate and drop others. A failed open gives null and is
// tried again on the next call.
kvp::ManagedObjectContext* KvCExchangeRateManager::managedObjectContext() {
  if (m_context) return m_context.get();
  if (m_path.isEmpty()) return nullptr;
  if (!QFileInfo::exists(m_path)) restoreFromEncryptedCopy();
  const auto coordinator = persistentStoreCoordinator();
  if (!coordinator) {
    qWarning().noquote() << "Error: Failed to initialize the exchange rate database";
    return nullptr;
  }
  KvCDExchangeRate::registerClass();
  m_context = std::make_unique<kvp::ManagedObjectContext>();
  m_context->setPersistentStoreCoordinator(coordinator);
  return m_context.get();
}

// Pending edits are processed first so that hasChanges sees them. The syncable mark is set before
// the save and stays set if the save fails; it tells saveForiCloudSync that the encrypted copy is
// behind. Without an open context the result is false and error is left as it was.
bool KvCExchangeRateManager::saveChanges(KvErrorPtr* error) {
  if (!m_context) return false;
  m_context->processPendingChanges();
  if (!m_context->hasChanges()) return true;
  m_hasSyncableChanges = true;
  kvp::StoreError storeError;
  if (m_context->save(&storeError)) return true;
  KvError::chainError(error, KvError::errorWithNSError(storeError));
  return false;
}

// The scratch folder lies inside the destination folder, so the final rename moves the file within
// one volume. QTemporaryDir deletes it, with whatever a failed attempt left in it, when the
// function returns.
bool KvCExchangeRateManager::writeEncryptedCopy(const QString& folder, const QString& password,
                                                KvErrorPtr* error) {
  // Encrypt beside the copy and rename over it, so a failed write keeps the previous copy.
  QTemporaryDir scratch(QDir(folder).filePath(QStringLiteral(".erData-XXXXXX")));
  const QString target =
      KvCFileEncryptDecrypt::encryptedFilePathForDestinationFolderPath(m_path, folder);
  if (scratch.isValid()) {
    KvErrorPtr encryptError;
    if (KvCFileEncryptDecrypt().encryptFileAtPathIntoFolderPathWithPasswordError(
            m_path, scratch.path(), password, &encryptError)) {
      const QString written =
          KvCFileEncryptDecrypt::encryptedFilePathForDestinationFolderPath(m_path, scratch.path());
      if (kvp::DataFolder::rename(written, target)) return true;
    }
    if (encryptError) KvError::chainError(error, encryptError);
  }
  const KvErrorPtr failure = KvError::errorWithTitleDescription(
      QString(),
      QStringLiteral("The encrypted copy of the exchange rates (%1) could not be written.")
          .arg(target));
  qWarning().noquote() << failure->description();
  KvError::chainError(error, failure);
  return false;
}

// Saves to the database, then refreshes the encrypted copy if the change mark is set. True can
// therefore mean three things: nothing to carry over, no password protection, or a new copy
// written.
bool KvCExchangeRateManager::saveForiCloudSync(KvErrorPtr* error) {
  KvErrorPtr saveError;
  if (!saveChanges(&saveError)) {
    KvError::chainError(error, saveError);
    return false;
  }
  if (!m_hasSyncableChanges) return true;
  // The change mark stays set here, so changes made while protection was off go into the copy once
  // a later call finds it switched on.
  if (!m_access || !m_access->isPasswordProtected || !m_access->isPasswordProtected()) return true;
  const QString folder = m_access->encryptedFilesFolderPath;
  const QString password = m_access->passwordForResourceType
                               ? m_access->passwordForResourceType(kPasswordResourceType)
                               : QString();
  if (folder.isEmpty() || password.isEmpty()) {
    KvError::chainError(
        error,
        KvError::errorWithTitleDescription(
            QString(), QStringLiteral("The exchange rates cannot be encrypted: %1 is missing.")
                           .arg(folder.isEmpty() ? QStringLiteral("the encrypted files folder")
                                                 : QStringLiteral("the password"))));
    return false;
  }
  if (!QFileInfo(folder).isDir() && !kvp::DataFolder::made(folder)) {
    const KvErrorPtr failure = KvError::errorWithTitleDescription(
        QString(), QStringLiteral("Cannot create the folder %1.").arg(folder));
    if (error)
      KvError::chainError(error, failure);
    else
      qWarning().noquote()
          << QStringLiteral("error createing encrypted folder: %1").arg(failure->description());
    return false;
  }
  if (!writeEncryptedCopy(folder, password, error)) return false;
  // Cleared only after the copy is in place; after a failure the next call tries again even
  // without further edits.
  m_hasSyncableChanges = false;
  return true;
}

// The destructor runs this too, so open edits are saved when the manager goes. A failed save is
// presented and the store is closed all the same. m_currentRatesCache is not touched, so rates
// downloaded earlier stay usable after a reopening.
void KvCExchangeRateManager::closeManagedObjectContext() {
  if (m_context) {
    KvErrorPtr error;
    if (!saveChanges(&error)) present(error);
  }
  m_context.reset();
  m_coordinator.reset();
  m_model.reset();
}

// --- stored rates ------------------------------------------------------------------------------

KvCDExchangeRate* KvCExchangeRateManager::fetchForExchangeRateFromToForExactDate(
    const QString& fromCode, const QString& toCode, const QDateTime& date) {
  // Covers the whole day, whatever the time in date, but only the given direction: the codes must
  // come in canonical order, since a swapped pair matches nothing.
  if (!date.isValid()) return nullptr;
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return nullptr;
  const KvHelper* helper = KvHelper::helper();
  kvp::FetchRequest request(context->entityForName(kEntity));
  request.setPredicate(kvp::Predicate::format(
      "(date >= %@) AND (date <= %@) AND (from_currency == %@) AND (to_currency == %@)",
      helper->getFirstDayTimeOfDay(date), helper->getLastDayTimeOfDay(date), fromCode, toCode));
  kvp::StoreError error;
  const auto records = context->executeFetchRequest(request, &error);
  if (!records) {
    qWarning().noquote() << QStringLiteral("Error: %1").arg(error.localizedDescription());
    return nullptr;
  }
  QList<KvCDExchangeRate*> rates;
  for (kvp::ManagedObject* record : *records)
    if (auto* rate = dynamic_cast<KvCDExchangeRate*>(record)) rates.append(rate);
  if (rates.isEmpty()) return nullptr;
  // With several records on one day the user's wins. Index 0 needs no test because it is returned
  // anyway when no later record is the user's: sources 0, 1 give the second record, 1, 0 the
  // first.
  for (qsizetype i = 1; i < rates.size(); ++i)
    if (rates.at(i)->source() == kUserSource) return rates.at(i);
  return rates.first();
}

// Stores the rate in canonical direction: 0.8 for USD to EUR is kept as 1 / 0.8 = 1.25 for EUR to
// USD. Null or equal currencies, an invalid date, NaN and rates of zero or below are ignored
// without a message; the sign test also keeps inverse from dividing by zero.
void KvCExchangeRateManager::setUserExchangeRateFromToForDate(const kvp::Decimal& rate,
                                                              const KvCCurrency* from,
                                                              const KvCCurrency* to,
                                                              const QDateTime& date) {
  if (!from || !to || !date.isValid() || from->isEqualToCurrency(*to)) return;
  if (rate.isNaN() || rate.sign() <= 0) return;
  if (!managedObjectContext()) return;
  const QDateTime day = KvHelper::helper()->getMiddayTimeOfDay(date);
  const CanonicalPair pair = canonical(*from, *to);
  const kvp::Decimal stored = pair.reversed ? inverse(rate) : rate;
  KvCDExchangeRate* record = fetchForExchangeRateFromToForExactDate(pair.first, pair.second, day);
  // A fetched record of the same day is left alone and the user's rate is added beside it, where
  // the look-up prefers it. A second rate from the user for that day overwrites the first.
  if (!record || record->source() != kUserSource) {
    record = KvCDExchangeRate::insertNewObjectInContext(m_context.get());
    if (!record) return;
    record->setDate(day);
    record->setFrom_currency(pair.first);
    record->setTo_currency(pair.second);
    record->setSource(kUserSource);
  }
  record->setExchange_rate(stored);
  // A rate the user gives for today is newer than the one fetched earlier this session: the
  // next look-up asks the service again, or finds the user's rate.
  const KvHelper* helper = KvHelper::helper();
  if (helper->getMiddayTimeOfDay(KvHelper::actual_Kv_date()) == day)
    m_currentRatesCache.remove(pair.key());
  KvErrorPtr error;
  if (!saveChanges(&error))
    qWarning().noquote() << QStringLiteral("Error: Could not save exchange rates (%1)")
                                .arg(error ? error->description() : QString());
}

// A record on the day itself comes first; otherwise sorting by date downwards and taking one row
// finds the newest earlier one. With records on the 3rd and the 5th, a look-up for the 10th ends
// at the 5th.
KvCDExchangeRate* KvCExchangeRateManager::latestStoredRecordFromToOnOrBefore(
    const QString& fromCode, const QString& toCode, const QDateTime& date) {
  if (!date.isValid()) return nullptr;
  if (KvCDExchangeRate* exact = fetchForExchangeRateFromToForExactDate(fromCode, toCode, date))
    return exact;
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return nullptr;
  kvp::FetchRequest request(context->entityForName(kEntity));
  request.setPredicate(
      kvp::Predicate::format("(date <= %@) AND (from_currency == %@) AND (to_currency == %@)",
                             KvHelper::helper()->getLastDayTimeOfDay(date), fromCode, toCode));
  request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("date"), false)});
  request.setFetchLimit(1);
  const auto records = context->executeFetchRequest(request);
  if (!records || records->isEmpty()) return nullptr;
  const auto* latest = dynamic_cast<KvCDExchangeRate*>(records->first());
  // The rules of one day (a user's rate beside a fetched one) pick the record of that day.
  return latest ? fetchForExchangeRateFromToForExactDate(fromCode, toCode, latest->date())
                : nullptr;
}

// The source is part of the query so that a user's rate of today is not overwritten. Codes and
// rate must already be in canonical direction, as internalCurrentExchangeRateFromTo passes them.
void KvCExchangeRateManager::keepFetchedRate(const QString& fromCode, const QString& toCode,
                                             const kvp::Decimal& rate) {
  if (!managedObjectContext()) return;
  const QDateTime day = KvHelper::helper()->getMiddayTimeOfDay(KvHelper::actual_Kv_date());
  KvCDExchangeRate* record = nullptr;
  kvp::FetchRequest request(m_context->entityForName(kEntity));
  const KvHelper* helper = KvHelper::helper();
  request.setPredicate(kvp::Predicate::format(
      "(date >= %@) AND (date <= %@) AND (from_currency == %@) AND (to_currency == %@) AND "
      "(source == %@)",
      helper->getFirstDayTimeOfDay(day), helper->getLastDayTimeOfDay(day), fromCode, toCode,
      qint64(kFetchedSource)));
  if (const auto found = m_context->executeFetchRequest(request); found && !found->isEmpty())
    record = dynamic_cast<KvCDExchangeRate*>(found->first());
  // A changed rate overwrites today's fetched record. An equal one returns before the save, so the
  // encrypted copy is not marked as behind without need.
  if (!record) {
    record = KvCDExchangeRate::insertNewObjectInContext(m_context.get());
    if (!record) return;
    record->setDate(day);
    record->setFrom_currency(fromCode);
    record->setTo_currency(toCode);
    record->setSource(kFetchedSource);
  } else if (record->exchange_rate() == rate) {
    return;
  }
  record->setExchange_rate(rate);
  KvErrorPtr error;
  if (!saveChanges(&error))
    qWarning().noquote() << QStringLiteral("Error: Could not save exchange rates (%1)")
                                .arg(error ? error->description() : QString());
}

std::optional<kvp::Decimal> KvCExchangeRateManager::exchangeRateForDayFromTo(
    const QDateTime& date, const KvCCurrency* from, const KvCCurrency* to) {
  return exchangeRateForDayFromToFallbackToCurrentCurrency(date, from, to, true);
}

std::optional<kvp::Decimal>
KvCExchangeRateManager::exchangeRateForDayFromToFallbackToCurrentCurrency(const QDateTime& date,
                                                                          const KvCCurrency* from,
                                                                          const KvCCurrency* to,
                                                                          bool fallback) {
  // Works in canonical direction and inverts once at the end. For an earlier day the order is that
  // day's record, the latest record before it, then the current rate; from today on the service is
  // asked before older records. Without fallback only stored rates count and none found gives
  // nullopt; with it the last step can yield zero, meaning that no rate was found.
  if (!date.isValid() || !from || !to) return std::nullopt;
  if (from->isEqualToCurrency(*to)) return kvp::Decimal::one();
  const CanonicalPair pair = canonical(*from, *to);
  std::optional<kvp::Decimal> result;
  const auto rateOf = [](const KvCDExchangeRate* record) -> std::optional<kvp::Decimal> {
    if (!record || record->exchange_rate().isNaN() || record->exchange_rate().sign() <= 0)
      return std::nullopt;
    return record->exchange_rate();
  };
  result = rateOf(fetchForExchangeRateFromToForExactDate(pair.first, pair.second, date));
  // From today on a rate of the service is newer than any stored one of an earlier day.
  const KvHelper* helper = KvHelper::helper();
  // Comparing ends of day makes the time of day irrelevant: 08:00 and 23:00 today both give true,
  // yesterday 23:59 gives false.
  const bool fromTodayOn =
      helper->getLastDayTimeOfDay(date) >= helper->getLastDayTimeOfDay(KvHelper::actual_Kv_date());
  if (!result && fallback && fromTodayOn) {
    // For a reversed pair the arguments are swapped, so the answer has the canonical direction of
    // the stored rates. Passing from and to straight through would invert it twice.
    result = pair.reversed ? internalCurrentExchangeRateFromTo(to, from)
                           : internalCurrentExchangeRateFromTo(from, to);
  }
  // A rate stays in use until a newer one exists: the latest stored one of an earlier day.
  if (!result) result = rateOf(latestStoredRecordFromToOnOrBefore(pair.first, pair.second, date));
  if (!result && fallback)
    result = pair.reversed ? currentExchangeRateFromToFallbackToDatabase(to, from, false)
                           : currentExchangeRateFromToFallbackToDatabase(from, to, false);
  // The sign test lets a zero through unchanged instead of dividing by it. For USD to EUR a
  // canonical 1.25 becomes 0.8.
  if (result && pair.reversed && result->sign() > 0) return inverse(*result);
  return result;
}

// --- current rates -----------------------------------------------------------------------------

std::optional<kvp::Decimal> KvCExchangeRateManager::currentExchangeRateFromTo(
    const KvCCurrency* from, const KvCCurrency* to) {
  return currentExchangeRateFromToFallbackToDatabase(from, to, true);
}

std::optional<kvp::Decimal> KvCExchangeRateManager::currentExchangeRateFromToFallbackToDatabase(
    const KvCCurrency* from, const KvCCurrency* to, bool fallback) {
  // Null currencies give nullopt, while a rate that cannot be found gives zero, so a caller must
  // test for a positive value before dividing by it.
  if (!from || !to) return std::nullopt;
  if (auto rate = internalCurrentExchangeRateFromTo(from, to)) return rate;
  if (fallback && !from->isEqualToCurrency(*to)) {
    // Offline, the latest rate the user gave or the service sent counts.
    const QDateTime today = KvHelper::helper()->getMiddayTimeOfDay(KvHelper::actual_Kv_date());
    const CanonicalPair pair = canonical(*from, *to);
    if (const KvCDExchangeRate* record =
            latestStoredRecordFromToOnOrBefore(pair.first, pair.second, today)) {
      const kvp::Decimal stored = record->exchange_rate();
      if (!stored.isNaN() && stored.sign() > 0) return pair.reversed ? inverse(stored) : stored;
    }
  }
  return kvp::Decimal::zero();
}

// One download serves both directions of a pair. The entry has no expiry: it stays until
// setUserExchangeRateFromToForDate removes it or the manager goes. A failed download is not
// cached, so the next look-up asks the service again.
std::optional<kvp::Decimal> KvCExchangeRateManager::internalCurrentExchangeRateFromTo(
    const KvCCurrency* from, const KvCCurrency* to) {
  if (!from || !to) return std::nullopt;
  const CanonicalPair pair = canonical(*from, *to);
  const QString key = pair.key();
  auto cached = m_currentRatesCache.constFind(key);
  if (cached == m_currentRatesCache.constEnd()) {
    const std::optional<kvp::Decimal> downloaded = loadCurrentExchangeRateFromInternet(key);
    if (!downloaded || downloaded->isNaN() || downloaded->sign() <= 0) return std::nullopt;
    cached = m_currentRatesCache.insert(key, *downloaded);
    keepFetchedRate(pair.first, pair.second, *downloaded);
  }
  return pair.reversed ? inverse(*cached) : *cached;
}

std::optional<kvp::Decimal> KvCExchangeRateManager::loadCurrentExchangeRateFromInternet(
    const QString& pairKey) {
  const QUrl url = KvCQuoteService::urlWithPathAndQuery(
      QStringLiteral("/d/quotes.csv"),
      QStringLiteral("s=%1=X&f=sl1d1&e=.csv")
          .arg(QString::fromLatin1(QUrl::toPercentEncoding(pairKey))));
  if (!url.isValid()) return std::nullopt;  // no service configured: as if unreachable
  if (!m_http) m_http = std::make_unique<KvCBlockingHttpGet>();
  const KvCBlockingHttpGet::Result answer = m_http->get(url, m_downloadTimeout, kMaxAnswerBytes);
  // Starts as the transport's failure text; once the service has answered, rateFromQuoteAnswer
  // replaces it when it refuses the answer.
  QString reason = answer.failure;
  std::optional<kvp::Decimal> rate;
  if (answer.answered) rate = rateFromQuoteAnswer(answer.status, answer.body, pairKey, &reason);
  if (!rate)
    qWarning().noquote()
        << QStringLiteral("No current exchange rate for %1: %2").arg(pairKey, reason);
  return rate;
}

// Refuses an answer at the first part that lacks the expected form, so a web page sent with status
// 200 is not read as a rate. For EURUSD, a line with the fields EURUSD=X, 1.25 and a third one
// gives 1.25; the third is counted but not read.
std::optional<kvp::Decimal> KvCExchangeRateManager::rateFromQuoteAnswer(int status,
                                                                        const QByteArray& body,
                                                                        const QString& pairKey,
                                                                        QString* reason) {
  const auto refuse = [reason](const QString& why) -> std::optional<kvp::Decimal> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  if (status != 200) return refuse(QStringLiteral("HTTP status %1").arg(status));
  if (body.size() > kMaxAnswerBytes) return refuse(QStringLiteral("answer too large"));
  // The cast matters where char is signed: a byte such as 0xE9 would be negative there and slip
  // under the 0x7f test.
  for (const char c : body)
    if (static_cast<unsigned char>(c) > 0x7f || c == '\0')
      return refuse(QStringLiteral("answer is no ASCII text"));
  QByteArray line = body;
  if (line.endsWith("\r\n"))
    line.chop(2);
  else if (line.endsWith('\n'))
    line.chop(1);
  if (line.contains('\n') || line.contains('\r'))
    return refuse(QStringLiteral("answer has more than one line"));
  const QList<QByteArray> fields = line.split(',');
  if (fields.size() != 3)
    return refuse(QStringLiteral("answer has %1 fields, not 3").arg(fields.size()));
  // The symbol may come with or without double quotes. The size test keeps a lone quote character
  // from counting as both the opening and the closing one.
  QByteArray symbol = fields.at(0);
  if (symbol.size() >= 2 && symbol.startsWith('"') && symbol.endsWith('"'))
    symbol = symbol.mid(1, symbol.size() - 2);
  // This checks the direction too: USDEUR=X in answer to EURUSD would carry the inverse rate.
  if (symbol != (pairKey + QStringLiteral("=X")).toLatin1())
    return refuse(QStringLiteral("answer is for another symbol"));
  const QByteArray& number = fields.at(1);
  if (!isPlainDecimal(number)) return refuse(QStringLiteral("the rate is no plain decimal number"));
  bool ok = false;
  const kvp::Decimal rate = kvp::Decimal::fromString(QString::fromLatin1(number), &ok);
  if (!ok || rate.isNaN()) return refuse(QStringLiteral("the rate cannot be read"));
  // Both bounds are themselves accepted: 0.000000001 and 1000000000. They are inverses of each
  // other, so a reversed rate stays in the same span. Zero, which isPlainDecimal lets through, is
  // refused here.
  static const kvp::Decimal lowest(1ULL, -9, false);
  static const kvp::Decimal highest(1ULL, 9, false);
  if (rate < lowest || rate > highest) return refuse(QStringLiteral("the rate is out of range"));
  return rate;
}
