#pragma once

#include <QtCore/QString>

#include <memory>

namespace kvp {
class ManagedObjectContext;
class PersistentStoreCoordinator;
}  // namespace kvp

// Builds a bank directory store from the published lists: the German bank-code list (fixed
// columns, ISO Latin-1; the IBAN-rule column may be missing) and the FinTS institutes list (';'
// fields, ISO Latin-1). A build tool: the program "kavaro-bankinfo-import" runs it at build time.
// Not thread-safe.
class KvBankInfoImporter {
 public:
  // The store to make at `storePath` (an existing file is replaced).
  explicit KvBankInfoImporter(QString storePath);
  ~KvBankInfoImporter();
  KvBankInfoImporter(const KvBankInfoImporter&) = delete;
  KvBankInfoImporter& operator=(const KvBankInfoImporter&) = delete;

  // Reads the German list (empty path: none) and the FinTS list (empty path: none), then saves.
  // False, logged, when a list cannot be read, a line is malformed in a way that would store
  // wrong data (a check-digit code that does not survive the round trip), or the save fails;
  // the store file is then removed.
  bool importGermanListFinTSList(const QString& germanListPath, const QString& fintsListPath);

  int bankCount() const { return bankCount_; }
  int serviceCount() const { return serviceCount_; }

 private:
  bool importGermanList(const QString& path);
  bool importFinTSList(const QString& path);

  QString storePath_;
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator_;
  std::unique_ptr<kvp::ManagedObjectContext> context_;
  int bankCount_ = 0;
  int serviceCount_ = 0;
};
