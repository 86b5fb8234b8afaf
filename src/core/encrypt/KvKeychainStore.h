#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Where keychain items live: generic-password items addressed by service and account, each
// holding a value. Implementations: the Secret Service (libsecret) and an owner-only file.
class KvKeychainStore {
 public:
  enum class Status { Ok, NotFound, Duplicate, Unavailable, Failed };

  virtual ~KvKeychainStore() = default;

  // Adds a new item; Duplicate (and nothing changed) when one exists for service and account.
  virtual Status addItem(const QString& service, const QString& account,
                         const QByteArray& value) = 0;
  virtual Status findItem(const QString& service, const QString& account, QByteArray* value) = 0;
  virtual Status deleteItem(const QString& service, const QString& account) = 0;
  // Account names of the service's items, in the store's order; NotFound when there are none.
  virtual Status listAccounts(const QString& service, QStringList* accounts) = 0;
  // What went wrong last, for error texts and logs.
  virtual QString lastErrorText() const = 0;
};
