#pragma once

#include "CryptStoreKey.h"
#include "CryptStoreStatement.h"
#include "KvKeyDerivationCost.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

struct sqlite3;

// One SQLCipher connection of a store (or of the metadata probe): opening and keying in the file
// format the store writes, statement preparation with the optional SQL log, the last SQLite error,
// and the exclusive transaction of a save. A connection belongs to the thread that uses it and
// holds no lock.
class CryptStoreConnection {
 public:
  // Key derivation rounds of files made or re-keyed now (new stores, attached copies): a wrong
  // password must cost a guesser as much as it can without slowing an open noticeably. Files are
  // made with `KvKeyDerivationCost::storeRounds()`, which is this count except in the cheap test
  // runs.
  static constexpr int kdfIterations = KvKeyDerivationCost::kStoreRounds;
  // The rounds of files made before; an open tries the current count first, then this one, and
  // keeps the one that reads the file.
  static constexpr int legacyKdfIterations = 4000;
  // The page cache of a store's connection, in KiB: room for the transactions table of some
  // 150,000 entries (1 KB pages), so that a report reading the table twice (the transactions,
  // then their splits) decrypts each page once. SQLite takes the memory only as pages are read.
  static constexpr int pageCacheKiB = 24 * 1024;
  // How long a statement waits for another connection's lock on the file before it fails as
  // busy: a save waits for a worker's read-only connection to finish its statement, and the
  // worker for the save.
  static constexpr int busyTimeoutMs = 10000;
  // The pause between two tries of a save's transaction that met another connection's lock.
  static constexpr int busyRetryMs = 20;

  CryptStoreConnection() = default;
  ~CryptStoreConnection();
  CryptStoreConnection(const CryptStoreConnection&) = delete;
  CryptStoreConnection& operator=(const CryptStoreConnection&) = delete;

  // Opens (and creates) the file at `path` and keys it with `key`: the key derived for the
  // file's salt (its first 16 bytes; a fresh random one for a new file) and the current count,
  // or the older count when the file does not read with that; `key` keeps what it derived for
  // the next connection. An empty password leaves the file unencrypted and makes no key call.
  // `readOnly` opens an existing file with SQLITE_OPEN_READONLY (never created, never written).
  // A failed open releases the handle.
  bool open(const QString& path, const std::shared_ptr<const CryptStoreKey>& key,
            bool readOnly = false);
  // The same with a key of its own for `password` (derived anew).
  bool open(const QString& path, const QString& password, bool readOnly = false);
  // Registers the store's SQL functions.
  bool addCustomSQLFunctions();
  // Sets the page cache of the connection.
  bool configureCacheSize(int kib = pageCacheKiB);
  // True when no connection is open or it closed; a failed close keeps the handle.
  bool close();
  bool isOpen() const { return m_database != nullptr; }
  // The key derivation rounds the open connection reads its file with (0 when unkeyed).
  int openKdfIterations() const { return m_kdfIterations; }
  sqlite3* handle() const { return m_database; }

  // Prepares `sql` on this connection (see the static overload).
  CryptStoreStatement prepare(const QString& sql) const;
  // Prepares `sql` in full. While the SQL log is on the text is logged first (it never holds a
  // key: keys are bound or passed through the key call). Code 26 (wrong key or no database)
  // gives an invalid statement without a log line; other failures log "STATEMENT ERROR %d".
  static CryptStoreStatement prepare(sqlite3* database, const QString& sql);

  // Prepares, steps to completion and releases `sql`; true only when all three succeeded.
  bool execute(const QString& sql) const;

  int lastErrorCode() const;
  QString lastErrorMessage() const;

  // Whether a table of that name exists; false (and `exists` untouched) when the query fails.
  bool hasTable(const QString& name, bool* exists) const;

  // "BEGIN EXCLUSIVE;" (tried again while another connection's lock keeps it busy, within
  // busyTimeoutMs), the block, then "COMMIT;" when it returned true or "ROLLBACK;".
  // True when the block succeeded and the closing statement was released without error.
  bool performInTransaction(const std::function<bool()>& block) const;

  // Attaches the new file at `path` as `internalName`, keyed with `key` (empty: unencrypted)
  // derived for the key's fresh salt (CryptStoreKey::freshSalt) with the current count. Path and
  // key are bound as parameters; the name must be a plain identifier.
  bool attachDatabase(const QString& path, const CryptStoreKey& key,
                      const QString& internalName) const;
  // The same with a key of its own for `password`.
  bool attachDatabase(const QString& path, const QString& password,
                      const QString& internalName) const;
  // Copies schema and rows of the main database into the attached one.
  bool exportToDatabase(const QString& internalName) const;
  bool detachDatabase(const QString& internalName) const;

 private:
  static bool isPlainIdentifier(const QString& name);
  bool beginExclusiveTransaction() const;
  // Opens and keys the file with `rawKey` (empty: unencrypted); `readable` tells whether its
  // first page decrypted.
  bool openWith(const QByteArray& path, const QByteArray& rawKey, bool readOnly, bool* readable);

  sqlite3* m_database = nullptr;
  int m_kdfIterations = 0;
};
