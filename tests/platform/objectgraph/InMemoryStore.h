#pragma once

#include "FetchRequest.h"
#include "IncrementalStore.h"
#include "PropertyDescription.h"
#include "SaveChangesRequest.h"

#include <QtCore/QHash>
#include <QtCore/QMap>

#include <memory>

namespace kvtest {

// A store that keeps saved rows in memory, shared by every store object opened on the same
// URL in the process (so a second coordinator sees what the first saved). Written for the
// object graph's tests and benchmarks: it implements the store interface as a real store
// would, evaluating predicates and sorts on saved values.
class InMemoryStore final : public kvp::IncrementalStore {
 public:
  static const QString StoreType;  // "InMemoryTestStore"
  static void registerType();
  // Forgets the rows of every URL.
  static void resetAll();

  InMemoryStore(kvp::PersistentStoreCoordinator* coordinator, const QString& configurationName,
                const QUrl& url, const QVariantMap& options);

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

  // Test hooks.
  int valueReads() const { return m_valueReads; }
  int relationshipReads() const { return m_relationshipReads; }
  int fetches() const { return m_fetches; }
  int saves() const { return m_saves; }
  void failNextSave() { m_failNextSave = true; }
  qint64 rowCount() const;
  qint64 rowVersion(const kvp::ObjectID& id) const;

  // A related row: its key and its own entity.
  struct Ref {
    qint64 key = 0;
    const kvp::EntityDescription* entity = nullptr;
  };
  // Values by property index of the row's entity: attributes in `values`, relationships in
  // `related`.
  struct Row {
    const kvp::EntityDescription* entity = nullptr;
    std::vector<QVariant> values;
    std::vector<QList<Ref>> related;
    qint64 version = 0;
  };
  struct Data {
    QVariantMap metadata;
    // Root entity name to key to row.
    QHash<QString, QMap<qint64, Row>> tables;
    QHash<QString, qint64> lastKeys;
  };

 private:
  bool fetch(const kvp::FetchRequest& request, kvp::StoreRequestResult* result,
             kvp::StoreError* error);
  bool save(const kvp::SaveChangesRequest& request, kvp::StoreError* error);
  void writeValue(Row& row, const kvp::PropertyDescription* property, const QVariant& value);
  const Row* row(const kvp::ObjectID& id) const;

  std::shared_ptr<Data> m_data;
  int m_valueReads = 0;
  int m_relationshipReads = 0;
  int m_fetches = 0;
  int m_saves = 0;
  bool m_failNextSave = false;
};

}  // namespace kvtest
