#pragma once

#include "KvCOpenDatabaseManager.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QRandomGenerator>
#include <QtCore/QString>

#include <functional>
#include <optional>

class KvCDAccount;
class KvCDCategory;

namespace kvp {
class Decimal;
}

// The handle of the demo database: an ordinary open database that can fill itself with example
// contents (contacts, accounts, a year of transactions with generated series, a budget and a
// chart) through the entity managers, and whose package is skipped by backups until the user
// first saves it. The random source of the generated series and the clock that dates the
// contents can be replaced (tests seed them). Main thread only, like its base class.
class KvCOpenDemoDatabaseManager : public KvCOpenDatabaseManager {
  Q_OBJECT

 public:
  // The name of the marker file that common backup tools take as "do not back up this folder",
  // and the signature line that makes it one.
  static const QString kBackupExclusionFileName;  // "CACHEDIR.TAG"
  static const QByteArray kBackupExclusionSignature;

  using KvCOpenDatabaseManager::KvCOpenDatabaseManager;

  // The time the contents are dated from; the current time unless set.
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
  QDateTime now() const;
  // Seeds the random source of the generated series (by default seeded by the system).
  void setRandomSeed(quint32 seed) { m_random.seed(seed); }

  // Fills the open database and saves its context (plainly, without the encryption thread).
  // False when the database is not open or the save fails.
  bool createDemoData(KvErrorPtr* error = nullptr);
  // One generated series on `account` from `minDate` until a transaction passes `maxDate`:
  // steps of `dayStepStart` plus 0 … `dayStepLength` − 1 days, expenses of whole cents between
  // `amount` − `variance` and `amount` + `variance`, each with one of `categories`. Returns the
  // number of transactions made.
  qsizetype
  createRepeatingTransactionForAccountAmountAmountVarianceMinDateMaxDateDateStepsCategoriesTitleBeneficiary(
      KvCDAccount* account, qint64 amount, qint64 variance, const QDateTime& minDate,
      const QDateTime& maxDate, qint64 dayStepStart, qint64 dayStepLength,
      const QList<KvCDCategory*>& categories, const QString& title, const QString& beneficiary);

  // The save of the base class; once it succeeds the package is taken into backups again
  // (the marker file removed; a failure to remove it is ignored).
  bool saveChangesWithSyncToiCloud(KvErrorPtr* error, bool sync) override;

  // Marks or unmarks `packageURL` as excluded from backups; false when the marker could not be
  // written or removed.
  static bool setExcludedFromBackupForDatabaseURL(bool excluded, const QUrl& packageURL);
  static bool isExcludedFromBackupForDatabaseURL(const QUrl& packageURL);

  // Makes a demo package "<DEMODBKV4!id> - Demo" in `databasesFolder`, fills it, closes it and
  // excludes it from backups. `prepare` may set the clock and seed of the handle before the
  // contents are made. Returns the package, empty on failure (nothing is left behind).
  static QUrl createDemoDatabaseInFolder(
      const QUrl& databasesFolder, std::shared_ptr<KvCEntityManagerFactory> factory,
      const std::function<void(KvCOpenDemoDatabaseManager*)>& prepare = nullptr,
      KvErrorPtr* error = nullptr);

 private:
  std::function<QDateTime()> m_clock;
  QRandomGenerator m_random{QRandomGenerator::global()->generate()};
};
