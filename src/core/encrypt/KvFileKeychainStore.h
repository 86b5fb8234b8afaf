#pragma once

#include "KvKeychainStore.h"

#include <QtCore/QVariantList>

// Keychain items in one property-list file readable by its owner only (mode 0600, folder 0700),
// for machines without a Secret Service and chosen explicitly. The values are already
// encrypted by the controller. Each change reads, changes and atomically rewrites the file under
// a lock file, so the application and the widget can share it.
class KvFileKeychainStore : public KvKeychainStore {
 public:
  // The standard file: "<configuration folder>/Kavaro/keychain.plist".
  static QString defaultFilePath();
  explicit KvFileKeychainStore(const QString& filePath = defaultFilePath());

  Status addItem(const QString& service, const QString& account, const QByteArray& value) override;
  Status findItem(const QString& service, const QString& account, QByteArray* value) override;
  Status deleteItem(const QString& service, const QString& account) override;
  Status listAccounts(const QString& service, QStringList* accounts) override;
  QString lastErrorText() const override { return lastError_; }

 private:
  bool load(QVariantList* items);
  bool save(const QVariantList& items);

  QString filePath_;
  QString lastError_;
};
