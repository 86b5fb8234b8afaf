#pragma once

#include "KvKeychainStore.h"

// Keychain items in the Secret Service of the desktop session (libsecret), one item per service
// and account under the schema "org.kavaro.GenericPassword" with the attributes "service" and
// "account". The item's secret is the value (Base64 text, already encrypted by the controller).
class KvSecretServiceKeychainStore : public KvKeychainStore {
 public:
  // Whether a Secret Service answers on the session bus now.
  static bool isServiceAvailable(QString* reason = nullptr);

  Status addItem(const QString& service, const QString& account, const QByteArray& value) override;
  Status findItem(const QString& service, const QString& account, QByteArray* value) override;
  Status deleteItem(const QString& service, const QString& account) override;
  Status listAccounts(const QString& service, QStringList* accounts) override;
  QString lastErrorText() const override { return lastError_; }

 private:
  QString lastError_;
};
