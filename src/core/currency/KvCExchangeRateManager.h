#pragma once

#include "Decimal.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KvCBlockingHttpGet;
class KvCCurrency;
class KvCDExchangeRate;

namespace kvp {
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
}  // namespace kvp

// The exchange rates of one open database: rates the user set per day and currency pair and the
// last rates fetched from the quote service (one record per pair and day, kept for use while
// offline), in the store file "erData.kverdata" of the database package (a plain store of the
// model "ExchangeRateModel", one file at rest) with an encrypted copy among the database's
// encrypted files; current rates are also cached in memory for the manager's life. A stored
// rate counts until a newer one exists.
//
// A rate of (from, to) is the number of `to` units one `from` unit is worth. A pair is stored
// and cached once, with the alphabetically smaller code first; the other direction is 1 ÷ rate.
// A missing rate is 0 (or none) and is never inverted.
//
// Main thread only (the store's context lives there; workers hop to it). A current rate that
// is not cached is downloaded while the caller waits, at most the download time-out (3.0 s),
// without running the event loop. Copying is switched off.
class KvCExchangeRateManager {
 public:
  static const QString kStoreFileName;  // "erData.kverdata"
  static const QString
      kPasswordResourceType;  // "ExchangeRateDB": the key-file entry of the copy's password
  static const QString
      kUnreadableSuffix;  // ".unreadable": files that do not open are kept aside so
  static constexpr std::chrono::milliseconds kDownloadTimeout{3000};
  static constexpr qint64 kMaxAnswerBytes = 1024;

  // What the open database provides (its back reference). Every member may be empty.
  struct DatabaseAccess {
    // The database's folder of encrypted files (the copy is "<folder>/erData.kverdata.crypt").
    QString encryptedFilesFolderPath;
    // The password of a key-file entry (called with kPasswordResourceType); empty when unknown.
    std::function<QString(const QString& resourceType)> passwordForResourceType;
    // Whether the database is password-protected (copies are written only then).
    std::function<bool()> isPasswordProtected;
    // Shows an error to the user; without it errors are logged.
    std::function<void(const KvErrorPtr& error)> presentError;
  };

  // Nothing is opened yet. An empty path: no store (look-ups fall back, nothing is stored).
  explicit KvCExchangeRateManager(const QString& exchangeRateDBPath);
  // Saves and closes the store (closeManagedObjectContext).
  ~KvCExchangeRateManager();
  KvCExchangeRateManager(const KvCExchangeRateManager&) = delete;
  KvCExchangeRateManager& operator=(const KvCExchangeRateManager&) = delete;

  const QString& exchangeRateDBPath() const { return m_path; }
  // setOpenDBManager: none when the open database goes away (openDatabaseManagerWillDeallocate).
  void setDatabaseAccess(std::optional<DatabaseAccess> access) { m_access = std::move(access); }
  bool hasDatabaseAccess() const { return m_access.has_value(); }

  // The store's context, opened on first use: a missing store file is restored from the
  // encrypted copy first; a file that does not open as a store is renamed aside (logged) and an
  // empty store starts. Null without a path or when no store can be opened (presented/logged).
  kvp::ManagedObjectContext* managedObjectContext();
  // False (no error) when the store was never opened; true without changes; otherwise marks
  // the store as changed since the last copy and saves (a failure goes to `error`).
  bool saveChanges(KvErrorPtr* error = nullptr);
  // Saves, then, when the store changed since the last copy and the database is
  // password-protected, writes the encrypted copy (to a temporary file that replaces the old
  // copy). The changed mark clears only after a copy was written; a failure goes to `error`.
  bool saveForiCloudSync(KvErrorPtr* error = nullptr);
  // The next saveForiCloudSync writes the copy (the database password changed).
  void setHasSyncableChanges() { m_hasSyncableChanges = true; }
  bool hasSyncableChanges() const { return m_hasSyncableChanges; }
  // Saves an open store (a failure is presented) and releases context, coordinator and model.
  void closeManagedObjectContext();

  // The current rate: cached or downloaded (and then kept in the store), else (with the
  // fallback) the latest stored rate of today or an earlier day, else 0. None when a currency is
  // missing.
  std::optional<kvp::Decimal> currentExchangeRateFromTo(const KvCCurrency* from,
                                                        const KvCCurrency* to);
  std::optional<kvp::Decimal> currentExchangeRateFromToFallbackToDatabase(const KvCCurrency* from,
                                                                          const KvCCurrency* to,
                                                                          bool fallback);
  // The stored rate of the day of `date`; else, for today or a later day and with the fallback,
  // the current rate; else the latest stored rate of an earlier day; else (with the fallback)
  // the current rate without the database fallback (0 when there is none). 1 for equal
  // currencies; none when an argument is missing, or when nothing is found and the fallback is
  // off.
  std::optional<kvp::Decimal> exchangeRateForDayFromTo(const QDateTime& date,
                                                       const KvCCurrency* from,
                                                       const KvCCurrency* to);
  std::optional<kvp::Decimal> exchangeRateForDayFromToFallbackToCurrentCurrency(
      const QDateTime& date, const KvCCurrency* from, const KvCCurrency* to, bool fallback);
  // Stores a user rate (source 1) for the day of `date` at 12:00:00 and saves. Does nothing for
  // a missing argument, equal currencies, a rate not above 0 or a store that does not open.
  void setUserExchangeRateFromToForDate(const kvp::Decimal& rate, const KvCCurrency* from,
                                        const KvCCurrency* to, const QDateTime& date);

  // Inner steps.
  // The stored record of the pair (codes in canonical order) on the day of `date`: the first
  // user record after the first record when there are several, else the first. Owned by the
  // context; null when there is none.
  KvCDExchangeRate* fetchForExchangeRateFromToForExactDate(const QString& fromCode,
                                                           const QString& toCode,
                                                           const QDateTime& date);
  // The record of the day of `date` when there is one, else the latest stored one of an
  // earlier day (codes in canonical order); null when there is none.
  KvCDExchangeRate* latestStoredRecordFromToOnOrBefore(const QString& fromCode,
                                                       const QString& toCode,
                                                       const QDateTime& date);
  // The cached or downloaded current rate in the arguments' direction; none for no rate.
  std::optional<kvp::Decimal> internalCurrentExchangeRateFromTo(const KvCCurrency* from,
                                                                const KvCCurrency* to);
  // Downloads the current rate of a pair key ("EURUSD"); none for any failure (logged).
  std::optional<kvp::Decimal> loadCurrentExchangeRateFromInternet(const QString& pairKey);
  // The rate in a quote service answer, read strictly: status 200, at most kMaxAnswerBytes of
  // ASCII, one line (a final line break allowed) of exactly three comma-separated fields: the
  // pseudo-symbol "<pairKey>=X" (quotes optional), a plain decimal (digits, at most one ".")
  // between 10^-9 and 10^9 read exactly, and a date. None otherwise, with the reason.
  static std::optional<kvp::Decimal> rateFromQuoteAnswer(int status, const QByteArray& body,
                                                         const QString& pairKey,
                                                         QString* reason = nullptr);

  // The time a download may take (tests shorten it).
  void setDownloadTimeout(std::chrono::milliseconds timeout) { m_downloadTimeout = timeout; }

 private:
  std::shared_ptr<kvp::PersistentStoreCoordinator> persistentStoreCoordinator();
  std::shared_ptr<const kvp::ManagedObjectModel> managedObjectModel();
  void restoreFromEncryptedCopy();
  bool writeEncryptedCopy(const QString& folder, const QString& password, KvErrorPtr* error);
  void present(const KvErrorPtr& error) const;
  // Keeps a downloaded rate as today's fetched record (source 0), for use while offline.
  void keepFetchedRate(const QString& fromCode, const QString& toCode, const kvp::Decimal& rate);

  QString m_path;
  std::optional<DatabaseAccess> m_access;
  QHash<QString, kvp::Decimal> m_currentRatesCache;  // pair key → rate > 0, canonical direction
  std::shared_ptr<const kvp::ManagedObjectModel> m_model;
  std::shared_ptr<kvp::PersistentStoreCoordinator> m_coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> m_context;
  bool m_hasSyncableChanges = false;
  std::chrono::milliseconds m_downloadTimeout = kDownloadTimeout;
  std::unique_ptr<KvCBlockingHttpGet> m_http;
};
