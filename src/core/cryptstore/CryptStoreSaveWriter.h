#pragma once

#include "StoreError.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

class CryptStoreConnection;
class CryptStoreSchema;
class CryptStoreStatement;
class CryptStoreValueCoder;

namespace kvp {
class ManagedObject;
class RelationshipDescription;
}

// Writes the inserted, updated and deleted objects of one save into the store's tables: rows
// with their row versions, the join rows of many-to-many pairs (from the owning side only) and
// the order columns of ordered relationships. Runs inside the save's transaction; statements
// that repeat within the save are prepared once and reused, and all are released when the
// writer goes away (before the transaction ends).
class CryptStoreSaveWriter
{
public:
    enum class JoinMode { Updated = 0, Inserted = 1, Deleted = 2 };

    // Nothing is owned; all must outlive the writer.
    CryptStoreSaveWriter(const CryptStoreConnection& connection, const CryptStoreSchema& schema,
                         const CryptStoreValueCoder& coder);
    ~CryptStoreSaveWriter();

    bool insertObjects(const QList<kvp::ManagedObject*>& objects, kvp::StoreError* error);
    bool updateObjects(const QList<kvp::ManagedObject*>& objects, kvp::StoreError* error);
    bool deleteObjects(const QList<kvp::ManagedObject*>& objects, kvp::StoreError* error);

    bool updateManyToManyRelationsForObject(kvp::ManagedObject* object, JoinMode mode, kvp::StoreError* error);
    bool updateOrderIndexFor(kvp::ManagedObject* object, const kvp::RelationshipDescription* relationship,
                             kvp::StoreError* error);

private:
    using Binder = std::function<void(CryptStoreStatement&)>;
    using Pair = std::pair<kvp::ManagedObject*, const kvp::RelationshipDescription*>;

    // Prepares `sql` once per save, binds, steps to completion and resets it for the next use.
    bool run(const QString& sql, const Binder& bind, kvp::StoreError* error);
    CryptStoreStatement* statementFor(const QString& sql);
    void reportSQLiteError(kvp::StoreError* error) const;

    const CryptStoreConnection& m_connection;
    const CryptStoreSchema& m_schema;
    const CryptStoreValueCoder& m_coder;
    std::unordered_map<QString, std::unique_ptr<CryptStoreStatement>> m_statements;
};
