#pragma once

#include <QtCore/QString>

#include <memory>

namespace kvp {
class ManagedObjectContext;
class PersistentStoreCoordinator;
}  // namespace kvp

// Builds an OFX bank directory file from a CSV list ("name;fid;org;url" lines after a first
// line naming "ofxhome") and applies the fixed corrections, whose server addresses come from a
// table ("fid;org;url" lines); a correction that needs an address the table does not give is
// left out. The build runs it to make the resource "OFXBankInfo.data".
//
// One thread; not copyable.
class KvOFXBankInfoImporter {
 public:
  // Empty paths take the user's Desktop places ("ParsedBankInfos/BankInfosOFXHome.csv",
  // "ImportedOFXBankInfo.data"); without a corrections table no correction adds anything.
  KvOFXBankInfoImporter(QString csvPath = QString(), QString storePath = QString(),
                        QString correctionsPath = QString());
  ~KvOFXBankInfoImporter();
  KvOFXBankInfoImporter(const KvOFXBankInfoImporter&) = delete;
  KvOFXBankInfoImporter& operator=(const KvOFXBankInfoImporter&) = delete;

  // Removes the store file, then imports the list and the corrections; false when the store
  // could not be made or saved.
  bool import();
  bool importFromOFXHomeFile();
  void importFromMoneydancerFile() {}
  bool commitHardcodedChangesToDatabase();

  std::shared_ptr<kvp::PersistentStoreCoordinator> persistentStoreCoordinator();
  kvp::ManagedObjectContext* managedObjectContextForImport();
  // The user's Desktop folder.
  static QString applicationFilesDirectory();

 private:
  QString serverAddressFor(const QString& fid, const QString& org) const;

  QString csvPath_;
  QString storePath_;
  QString correctionsPath_;
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator_;
  std::unique_ptr<kvp::ManagedObjectContext> context_;
};
