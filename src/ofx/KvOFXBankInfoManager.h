#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>

class KvOFXBankInfoBank;
namespace kvp {
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
}  // namespace kvp

// The OFX bank directory: which banks offer OFX, with FID, ORG, server address and OFX version
// of each of their services. A read-only store of the model "BankInfoModelOFX", the resource
// "OFXBankInfo.data" (in the resources, else beside the program) unless a path is given. The stack
// is built at the first look-up; a part that fails is logged and built again at its next use, and
// every look-up gives none meanwhile. Search texts are always arguments of the predicates, never
// part of their format.
//
// Main thread only; not copyable.
class KvOFXBankInfoManager {
 public:
  using BankPtr = std::shared_ptr<KvOFXBankInfoBank>;
  using Banks = QList<BankPtr>;

  // `dataPath` empty: the resource "OFXBankInfo.data", else that file beside the program.
  explicit KvOFXBankInfoManager(QString dataPath = QString());
  ~KvOFXBankInfoManager();
  KvOFXBankInfoManager(const KvOFXBankInfoManager&) = delete;
  KvOFXBankInfoManager& operator=(const KvOFXBankInfoManager&) = delete;

  static std::shared_ptr<KvOFXBankInfoManager> sharedBankInfoManager();

  static std::shared_ptr<const kvp::ManagedObjectModel> managedObjectModel();
  std::shared_ptr<kvp::PersistentStoreCoordinator> persistentStoreCoordinator();
  kvp::ManagedObjectContext* managedObjectContext();
  // The directory's store at `path` (no password) under the directory model; none, logged,
  // when it cannot be added. Shared with the importer that writes the directory.
  static std::shared_ptr<kvp::PersistentStoreCoordinator> coordinatorForStoreAtPath(
      const std::shared_ptr<const kvp::ManagedObjectModel>& model, const QString& path);
  // A context on `coordinator`; none, logged, without a coordinator.
  static std::unique_ptr<kvp::ManagedObjectContext> contextForCoordinator(
      const std::shared_ptr<kvp::PersistentStoreCoordinator>& coordinator);

  // The name of the lowest-numbered bank of the services with exactly these FID, ORG and
  // address (ignoring case and diacritics), in `country` when given; none when there is none.
  std::optional<QString> bankNameWithFIDORGServerURLCountry(const QString& fid, const QString& org,
                                                            const QString& serverURL,
                                                            std::optional<qint64> country);
  // Banks whose name or whose services' FID or ORG contain `text`; none when there are none.
  std::optional<Banks> findBanksForString(const QString& text);
  // Banks whose name contains `name` (in `country` when given); none when there are none.
  std::optional<Banks> findBanksForBankNameCountry(const QString& name,
                                                   std::optional<qint64> country);
  // Banks of the services with this FID (ORG); none when no service has it, otherwise the
  // list filtered by `country`, possibly empty.
  std::optional<Banks> findBanksWithFIDCountry(const QString& fid, std::optional<qint64> country);
  std::optional<Banks> findBanksWithORGCountry(const QString& org, std::optional<qint64> country);
  // The fetch result (possibly empty); none when the fetch fails.
  std::optional<Banks> banksForBankName(const QString& name);
  std::optional<Banks> allBanks();

  // A record of a managed "Bank" with its services.
  static BankPtr bankFromObject(const kvp::ManagedObject* bank);

 private:
  std::optional<QList<kvp::ManagedObject*>> fetch(const QString& entity, const QString& format,
                                                  const QVariantList& arguments);
  std::optional<Banks> banksOfServices(const QList<kvp::ManagedObject*>& services,
                                       std::optional<qint64> country) const;

  QString dataPath_;
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator_;
  std::unique_ptr<kvp::ManagedObjectContext> context_;
};
