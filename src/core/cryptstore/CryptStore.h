#pragma once

#include "CryptStorePropertiesCache.h"

#include "FetchRequest.h"
#include "IncrementalStore.h"
#include "SaveChangesRequest.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CryptStoreConnection;
class CryptStoreKey;
class CryptStoreSchema;
class CryptStoreStatement;
class CryptStoreValueCoder;

// The persistent store of a database: keeps the whole object graph of one database in one
// SQLCipher file, encrypted page by page with the database password (an empty password writes
// a plain SQLite file). Registered with the coordinator under the type "CryptStore"; the
// password comes from the option "cryptstore_password", or its keys from "cryptstore_key". The
// store keeps no password of its own: it holds the keys, and its options hold the keys alone.
//
// Threads: the coordinator calls a store only with its lock held, so the connection, the
// key counters and the properties cache are used by one thread at a time (also when a worker
// context reads through the coordinator); the store holds no lock of its own. Failures are
// reported in the domain "NSSQLiteErrorDomain" (the SQLite code, its message under
// "CryptStoreErrorMessage") or "NSCocoaErrorDomain" with code 0 and a description.
class CryptStore : public kvp::IncrementalStore {
 public:
  static const QString StoreType;       // "CryptStore"
  static const QString PasswordOption;  // "cryptstore_password"
  // True: the file is opened read-only (it must exist) and every save is refused with an error.
  static const QString ReadOnlyOption;  // "cryptstore_read_only"
  // True: the connection keeps its lock on the file from its first statement until it closes,
  // so that no statement takes the lock again and looks at the file anew (for a file read in
  // tens of thousands of small statements). Meanwhile no other connection writes the file, nor
  // reads it once this one has written: for files no one else uses, such as a merge's input and
  // its working copy.
  static const QString ExclusiveOption;  // "cryptstore_exclusive"
  // A page cache of that many KiB instead of the connection's standard one, for a file read
  // once through (a merge's input and working copy): its pages are not read again soon, and a
  // cache as large as the file would hold a second copy of it in memory.
  static const QString PageCacheKiBOption;  // "cryptstore_page_cache_kib"
  // The keys derived from the password so far (a std::shared_ptr<const CryptStoreKey>): the
  // store keys its file with them and derives only what is missing. Given alone, or with
  // PasswordOption when it is that password's. The store puts its own into its options in place
  // of the password, so that the read-only stores made from them (workers' connections) get the
  // keys, never the password, and derive nothing again.
  static const QString KeyOption;  // "cryptstore_key"

  CryptStore(kvp::PersistentStoreCoordinator* coordinator, const QString& configurationName,
             const QUrl& url, const QVariantMap& options);
  ~CryptStore() override;

  // Registers the store type with the object graph (once per process is enough).
  static void registerStoreType();

  bool loadMetadata(kvp::StoreError* error) override;
  bool executeRequest(const kvp::PersistentStoreRequest& request,
                      kvp::ManagedObjectContext* context, kvp::StoreRequestResult* result,
                      kvp::StoreError* error) override;
  std::optional<kvp::IncrementalStoreNode> newValuesForObjectWithID(
      const kvp::ObjectID& objectID, kvp::ManagedObjectContext* context,
      kvp::StoreError* error) override;
  std::optional<QList<kvp::ObjectID>> newValueForRelationship(
      const kvp::RelationshipDescription* relationship, const kvp::ObjectID& objectID,
      kvp::ManagedObjectContext* context, kvp::StoreError* error) override;
  std::optional<QList<kvp::ObjectID>> obtainPermanentIDsForObjects(
      const QList<kvp::ManagedObject*>& objects, kvp::StoreError* error) override;

  // Whether a link stands at the store's place at `path` or at one of its journals' (named in
  // the links alert): such a store is not opened.
  static bool refusesLinkAtStoreFiles(const QString& path);
  // Reads a store file's metadata before a store is added. `passwordCorrect` turns false when
  // the file cannot be read with `password` (or is a readable file without store metadata).
  static std::optional<QVariantMap> metadataForCryptStoreAtURL(const QUrl& url,
                                                               const QString& password,
                                                               bool* passwordCorrect,
                                                               kvp::StoreError* error);
  // The same with the keys of an open (see CryptStoreKey): what it derives is kept in `key`.
  static std::optional<QVariantMap> metadataForCryptStoreAtURL(
      const QUrl& url, const std::shared_ptr<const CryptStoreKey>& key, bool* passwordCorrect,
      kvp::StoreError* error);
  // The options that key a store with `key` when it is the key of `password` (the key alone),
  // else with `password`.
  static void insertKeyOptions(QVariantMap* options,
                               const std::shared_ptr<const CryptStoreKey>& key,
                               const QString& password);

  // An attribute value written into the re-keyed copy before it replaces the store file.
  struct CopyValue {
    kvp::ObjectID objectID;
    QString attributeName;
    QVariant value;
  };
  // Re-keys the store file with `newPassword` (empty: no encryption) by exporting it into a
  // new file that then replaces the old one. `copyValues` go into the new file with its new
  // key, so that what checks a password is never out of step with the key. `beforeCommit`
  // runs once the new file is complete and synced, just before it replaces the old one; false
  // from it abandons the change. On failure the old file and password stay in use and the
  // store keeps working. The replacement is one rename: a kill at any moment leaves the old
  // file or the new one at the store path.
  // Holds the coordinator's lock while it works.
  enum class PasswordChange {
    Failed,       // the old file and password stay in use
    Changed,      // the new file is in place and open
    NotReopened,  // the new file is in place (only the new password opens it) but did not open
  };
  PasswordChange changePasswordTo(const QString& newPassword,
                                  const QList<CopyValue>& copyValues = {},
                                  const std::function<bool()>& beforeCommit = {});
  // The same with the new password's key (whose fresh salt may be derived ahead); the key
  // forgets its password once the change is committed.
  PasswordChange changePasswordTo(const std::shared_ptr<const CryptStoreKey>& newKey,
                                  const QList<CopyValue>& copyValues = {},
                                  const std::function<bool()>& beforeCommit = {});
  // Why the last changePasswordTo failed when a file operation refused it: the errno of the
  // failed write or sync of the new file (ENOSPC also when SQLite found the disk full without
  // one); 0 when it failed otherwise, when nothing tells, or when it did not fail.
  int passwordChangeSystemError() const { return m_passwordChangeSystemError; }
  // True when the open file can be read with the store's password.
  bool isPasswordCorrect() const;

  bool openDatabase();
  bool closeDatabase();
  bool isDatabaseOpen() const;

  // The next primary key of an entity table (one above the highest handed out or stored);
  // 0 when the table cannot be read.
  qint64 maximumObjectIDInTable(const QString& table);
  // The connection's last SQLite error (null when there is none).
  kvp::StoreError sqlliteDatabaseError() const;

  const CryptStoreSchema& schema() const { return *m_schema; }
  const CryptStorePropertiesCache& propertiesCache() const { return m_propertiesCache; }
  QString storeFilePath() const;

 private:
  bool loadMetadataFromDatabase(kvp::StoreError* error);
  bool createMetadataForNewDatabase(kvp::StoreError* error);
  static std::optional<QVariantMap> getMetadataForDatabase(const CryptStoreConnection& connection);
  bool saveMetadataToDatabase();
  bool saveWithRequest(const kvp::SaveChangesRequest& request, kvp::StoreError* error);
  bool executeDictionaryFetchRequest(const kvp::FetchRequest& request,
                                     kvp::StoreRequestResult* result, kvp::StoreError* error);
  bool executeFetchRequest(const kvp::FetchRequest& request, kvp::StoreRequestResult* result,
                           kvp::StoreError* error);
  // Reads the values of the object at `place` of the last large fetch and of up to
  // `readAheadSize` - 1 objects after it that the cache does not hold, into the cache with one
  // statement; false when that failed.
  bool readAheadFrom(qsizetype place);
  // The place of `id` in the list of the last large fetch; -1 when not in it.
  qsizetype readAheadPlace(const kvp::ObjectID& id);
  void reportFailure(kvp::StoreError* error, const QString& fallbackDescription) const;
  bool reopenAfterFailedPasswordChange(const std::shared_ptr<const CryptStoreKey>& oldKey);
  // The keys the file is keyed with, also in the store's options (which hold no password).
  void setKey(const std::shared_ptr<const CryptStoreKey>& key);
  // The statement that reads `relationship` of objects of `entity`, prepared on first use and
  // kept for the connection's life: walking a list touches a relationship of every object, and
  // preparing the statement cost more than running it. Null when it cannot be prepared.
  struct RelationshipRead;
  RelationshipRead* relationshipRead(const kvp::RelationshipDescription* relationship,
                                     const kvp::EntityDescription* entity, kvp::StoreError* error);
  PasswordChange changePasswordLocked(const std::shared_ptr<const CryptStoreKey>& newKey,
                                      const QList<CopyValue>& copyValues,
                                      const std::function<bool()>& beforeCommit);
  bool writeCopyValues(const QList<CopyValue>& copyValues);

  std::unique_ptr<CryptStoreConnection> m_connection;
  std::unique_ptr<CryptStoreSchema> m_schema;
  std::unique_ptr<CryptStoreValueCoder> m_coder;
  CryptStorePropertiesCache m_propertiesCache;
  QHash<QString, qint64> m_maxObjectIDCache;
  int m_passwordChangeSystemError = 0;  // passwordChangeSystemError()
  // Released before the connection closes.
  QHash<std::pair<const kvp::RelationshipDescription*, const kvp::EntityDescription*>,
        std::shared_ptr<RelationshipRead>>
      m_relationshipReads;
  // The objects of the last fetch with more rows than the cache keeps (in the order of the
  // result, and the place of each): reading the values of one of them that the cache does not
  // hold reads those of the next ones with it, so that walking a long list in any order costs
  // a statement per `readAheadSize` objects, not per object.
  static constexpr qsizetype readAheadSize = 500;
  QList<kvp::ObjectID> m_readAheadIDs;
  // The statements of full reads ahead by root entity; released before the connection closes.
  QHash<const kvp::EntityDescription*, std::shared_ptr<CryptStoreStatement>> m_readAheadStatements;
  // Fetch statements by their SQL, kept so that a fetch run again (a list searched at every
  // keystroke, its text bound) is not compiled again; at most `keptFetchStatements`, released
  // before the connection closes.
  static constexpr qsizetype keptFetchStatements = 16;
  QHash<QString, std::shared_ptr<CryptStoreStatement>> m_fetchStatements;
  // The kept statement of `sql`, prepared on first use; null when it does not prepare. Reset it
  // after use.
  CryptStoreStatement* keptFetchStatement(const QString& sql);
  QHash<kvp::ObjectID, qsizetype> m_readAheadPlaces;
  // Where the last read ahead ended: a list read in its order finds its next miss just after it,
  // without the places of the whole list.
  qsizetype m_readAheadEnd = 0;
  std::shared_ptr<const CryptStoreKey> m_key;  // never null
  bool m_readOnly = false;
  bool m_exclusive = false;
  int m_pageCacheKiB = 0;  // 0: the connection's standard cache
};
