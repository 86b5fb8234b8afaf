/*
 * Keeps keychain items in the desktop's Secret Service through libsecret's blocking calls, with
 * service and account as the attributes that identify an item. Adding looks the item up first,
 * then stores it; if the default keyring is missing, it makes one and stores again. A failed call
 * returns Failed and moves the GError's text into lastError_, while finding nothing is NotFound
 * and leaves that text alone. Calls can wait for the user, for instance for a keyring password.
 */
#include "KvSecretServiceKeychainStore.h"

// GLib's headers use "signals" as a name; Qt defines it as a keyword.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

namespace {

// The entry with the null name ends the attribute list. Stored items are matched by the schema
// name and the attribute names, so changing one of them leaves earlier items unfound.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"org.kavaro.GenericPassword",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// Takes over the GError and frees it. The caller's pointer is stale afterwards and must be set to
// null before another GLib call gets it.
QString takeError(GError* error) {
  if (!error) return QString();
  const QString text = QString::fromUtf8(error->message);
  g_error_free(error);
  return text;
}

// Makes a keyring under the "default" alias; the service asks the user for its password.
bool createDefaultCollection(GError** error) {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error);
  if (!service) return false;
  SecretCollection* collection = secret_collection_create_sync(
      service, "Login", SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_CREATE_NONE, nullptr, error);
  // Released before the result is tested, so success and failure both give the reference back.
  g_object_unref(service);
  if (!collection) return false;
  g_object_unref(collection);
  return true;
}

}  // namespace

bool KvSecretServiceKeychainStore::isServiceAvailable(QString* reason) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) {
    const QString text = takeError(error);
    if (reason) *reason = text.isEmpty() ? QStringLiteral("no Secret Service") : text;
    return false;
  }
  g_object_unref(service);
  return true;
}

KvKeychainStore::Status KvSecretServiceKeychainStore::addItem(const QString& service,
                                                              const QString& account,
                                                              const QByteArray& value) {
  // The service would replace an item with the same attributes; the keychain refuses duplicates.
  const Status existing = findItem(service, account, nullptr);
  if (existing == Status::Ok) return Status::Duplicate;
  // Only a definite NotFound lets the store go ahead: after a failed lookup an existing item might
  // be replaced. findItem() has already set lastError_.
  if (existing != Status::NotFound) return existing;
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  // The label is what keyring programs display; lookups go by the attributes.
  const QByteArray label = (service + QStringLiteral(": ") + account).toUtf8();
  // A lambda because the same call may run twice. It passes pointers into the byte arrays above,
  // which therefore have to live until the last try.
  const auto store = [&](GError** error) {
    return secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(), nullptr, error,
        "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
  };
  GError* error = nullptr;
  if (store(&error)) return Status::Ok;
  // The "default" alias names a keyring that does not exist (a desktop that never made its login
  // keyring): the service makes one under that alias, asking the user for its password as other
  // clients of the service do, and the item goes there.
  if (error && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
    const QString missing = takeError(error);
    error = nullptr;
    if (!createDefaultCollection(&error)) {
      const QString made = takeError(error);
      // Keeps both causes, first the missing keyring, then why none could be made; without a
      // second text the first stands alone.
      lastError_ = made.isEmpty() ? missing : missing + QStringLiteral("; ") + made;
      return Status::Failed;
    }
    if (store(&error)) return Status::Ok;
  }
  // Reached when the first try failed for another reason or when the second try failed; `error`
  // holds the matching one in both cases.
  lastError_ = takeError(error);
  return Status::Failed;
}

KvKeychainStore::Status KvSecretServiceKeychainStore::findItem(const QString& service,
                                                               const QString& account,
                                                               QByteArray* value) {
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  GError* error = nullptr;
  gchar* secret =
      secret_password_lookup_sync(schema(), nullptr, &error, "service", serviceUtf8.constData(),
                                  "account", accountUtf8.constData(), nullptr);
  // A null secret alone does not tell a missing item from a failed call, so the error is tested
  // first.
  if (error) {
    lastError_ = takeError(error);
    return Status::Failed;
  }
  if (!secret) return Status::NotFound;
  // A null `value` asks only whether the item exists, as addItem() does.
  if (value) *value = QByteArray(secret);
  // libsecret's own function clears the secret's memory before freeing it, which g_free() would
  // not do.
  secret_password_free(secret);
  return Status::Ok;
}

KvKeychainStore::Status KvSecretServiceKeychainStore::deleteItem(const QString& service,
                                                                 const QString& account) {
  const QByteArray serviceUtf8 = service.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  GError* error = nullptr;
  const gboolean removed =
      secret_password_clear_sync(schema(), nullptr, &error, "service", serviceUtf8.constData(),
                                 "account", accountUtf8.constData(), nullptr);
  if (error) {
    lastError_ = takeError(error);
    return Status::Failed;
  }
  // FALSE without an error means that no item matched.
  return removed ? Status::Ok : Status::NotFound;
}

KvKeychainStore::Status KvSecretServiceKeychainStore::listAccounts(const QString& service,
                                                                   QStringList* accounts) {
  accounts->clear();
  const QByteArray serviceUtf8 = service.toUtf8();
  GError* error = nullptr;
  // Leaving out the account matches the items of each account. Without SECRET_SEARCH_ALL the
  // search would return one match at most.
  GList* found = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error,
                                             "service", serviceUtf8.constData(), nullptr);
  if (error) {
    lastError_ = takeError(error);
    return Status::Failed;
  }
  for (GList* entry = found; entry; entry = entry->next) {
    GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(entry->data));
    if (!attributes) continue;
    // The text belongs to the table, so it is copied into the list before the table is released.
    if (const auto* account = static_cast<const gchar*>(g_hash_table_lookup(attributes, "account")))
      accounts->append(QString::fromUtf8(account));
    g_hash_table_unref(attributes);
  }
  // Frees the list and drops the reference held on each item.
  g_list_free_full(found, g_object_unref);
  return accounts->isEmpty() ? Status::NotFound : Status::Ok;
}
