#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <memory>
#include <mutex>
#include <optional>

class KvBankInfoBank;
class KvBankInfoOnlineService;
namespace kvp {
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
}  // namespace kvp

// The FinTS bank directory: banks by bank code, BIC or name with their main offices, check-digit
// methods, IBAN rules and online services. A read-only store (no password) of the model
// "BankInfoModel", the resource "BankInfo.data" (in the resources, else beside the program)
// unless a path is given. The stack is built at the first look-up; a failed step is logged and
// tried again at the next use, and look-ups answer none meanwhile. Search texts are always
// arguments of the predicates, never part of their format. Records are copies.
//
// Safe to call from several threads: one lock serialises the stack and every look-up.
class KvBankInfoManager {
 public:
  using BankPtr = std::shared_ptr<KvBankInfoBank>;
  using Banks = QList<BankPtr>;

  explicit KvBankInfoManager(QString dataPath = QString());
  ~KvBankInfoManager();
  KvBankInfoManager(const KvBankInfoManager&) = delete;
  KvBankInfoManager& operator=(const KvBankInfoManager&) = delete;

  static std::shared_ptr<KvBankInfoManager> sharedBankInfoManager();

  static std::shared_ptr<const kvp::ManagedObjectModel> managedObjectModel();
  // The directory's store at `path` without password; read-only unless `forWriting` (the
  // importer). None, logged, when it cannot be added.
  static std::shared_ptr<kvp::PersistentStoreCoordinator> coordinatorForStoreAtPath(
      const std::shared_ptr<const kvp::ManagedObjectModel>& model, const QString& path,
      bool forWriting = false);
  // Whether the store could be opened (opens it when not yet done).
  bool isOpen();

  // The first match that is a main office, else the first match; none without match.
  BankPtr mainBankForBankIDCountry(const QString& bankID, std::optional<qint64> country);
  // BIC of 8 (gets "XXX") or 11 characters; the single main office with it, else none.
  BankPtr mainBankForBIC(const QString& bic);
  // BIC of 8 (gets "XXX") or 11 characters; the first bank with it, branch or main office.
  BankPtr bankForBIC(const QString& bic);
  Banks banksForBankIDCountry(const QString& bankID, std::optional<qint64> country);
  // One bank per bank code (a main office before its branches); none when nothing matches.
  std::optional<Banks> findBanksForBankIDPrefixCountry(const QString& prefix,
                                                       std::optional<qint64> country);
  std::optional<Banks> findBanksForBicPrefixCountry(const QString& prefix,
                                                    std::optional<qint64> country);
  // `text` in name or city, ignoring case and diacritics.
  std::optional<Banks> findBanksForBanknameCountry(const QString& text,
                                                   std::optional<qint64> country);
  Banks banksForBankName(const QString& text);
  Banks banksForZipCode(const QString& zipCode);
  Banks banksForLocation(const QString& text);
  // The main office's first PIN/TAN (type 11) or DDV (type 0) service.
  std::shared_ptr<const KvBankInfoOnlineService> pinTanServiceForBankIDCountry(
      const QString& bankID, std::optional<qint64> country);
  std::shared_ptr<const KvBankInfoOnlineService> ddvServiceForBankIDCountry(
      const QString& bankID, std::optional<qint64> country);
  // Only for 280: the different IBAN rules; none otherwise.
  std::optional<QSet<qint64>> allDifferentIBANRuleNumbersForCountry(std::optional<qint64> country);
  // The different check-digit methods, ascending; none when there are none.
  std::optional<QList<qint64>> allDifferentPruefziffermetodenForCountry(
      std::optional<qint64> country);

  // A record of a managed "Bank" with its services and main office.
  static BankPtr bankFromObject(const kvp::ManagedObject* bank);

 private:
  kvp::ManagedObjectContext* managedObjectContext();
  std::optional<QList<kvp::ManagedObject*>> fetch(const QString& format,
                                                  const QVariantList& arguments);
  kvp::ManagedObject* mainBankObject(const QString& bankID, std::optional<qint64> country);
  std::shared_ptr<const KvBankInfoOnlineService> serviceOfType(const QString& bankID,
                                                               std::optional<qint64> country,
                                                               qint64 type);
  std::optional<Banks> onePerBankCode(const std::optional<QList<kvp::ManagedObject*>>& matches);
  static Banks records(const std::optional<QList<kvp::ManagedObject*>>& objects);

  QString dataPath_;
  std::recursive_mutex mutex_;
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator_;
  std::unique_ptr<kvp::ManagedObjectContext> context_;
};
