#pragma once

#include "EntityDescription.h"
#include "StoreError.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <vector>

namespace kvp {

// A data model: the entities of one object graph in a fixed order. Built once from a model
// description file and then shared read-only (std::shared_ptr<const ManagedObjectModel>) by
// coordinators, contexts and stores; entity and property descriptions live as long as it.
//
// Model description file (JSON, UTF-8):
//
//   {
//     "name": "ExampleModel",
//     "entities": [                                   // model order, parents before children
//       {
//         "name": "Account",                          // letters only
//         "class": "KvCDAccount",                     // optional; default: the entity name
//         "parent": "AccountListObject",              // optional super-entity
//         "abstract": false,                          // optional, default false
//         "attributes": [
//           { "name": "title", "type": "string",      // integer16 integer32 integer64 decimal
//                                                     // double float string boolean date binary
//             "optional": true,                       // optional, default true
//             "indexed": false,                       // optional, default false
//             "default": "New account" }              // optional; JSON number, string or bool;
//                                                     // decimals as a string ("0.00"), dates as
//                                                     // seconds since 1970 (number)
//         ],
//         "relationships": [
//           { "name": "list", "destination": "AccountList",
//             "inverse": "listObjects",               // required: the inverse's name
//             "toMany": false, "ordered": false,      // optional, default false
//             "deleteRule": "nullify",                // nullify cascade deny noAction; default
//             nullify "optional": true, "minCount": 0, "maxCount": 1 }   // optional
//         ]
//       }
//     ]
//   }
//
// Sub-entities inherit every property of their parent; a sub-entity may not redeclare one.
// Every relationship must name an inverse on its destination whose inverse names it back.
class ManagedObjectModel {
 public:
  ManagedObjectModel(const ManagedObjectModel&) = delete;
  ManagedObjectModel& operator=(const ManagedObjectModel&) = delete;
  ~ManagedObjectModel();

  // Reads a model description file; null with an error for unreadable or invalid files.
  static std::shared_ptr<const ManagedObjectModel> fromFile(const QString& path,
                                                            StoreError* error = nullptr);
  // The same from the bytes of a description.
  static std::shared_ptr<const ManagedObjectModel> fromJson(const QByteArray& json,
                                                            StoreError* error = nullptr);

  const QString& name() const { return m_name; }
  // All entities in model order.
  const QList<const EntityDescription*>& entities() const { return m_entities; }
  const EntityDescription* entityNamed(const QString& name) const { return m_byName.value(name); }

  // Entity name to `EntityDescription::versionHash()`, the form stored in store metadata
  // under `StoreModelVersionHashesKey`.
  QVariantMap entityVersionHashesByName() const;
  // True when `metadata` records no version hashes (a store that never recorded them) or
  // records exactly the hashes of this model.
  bool isConfigurationCompatibleWithStoreMetadata(const QVariantMap& metadata) const;

  static const QString StoreModelVersionHashesKey;  // "NSStoreModelVersionHashes"

 private:
  ManagedObjectModel() = default;
  bool build(const QByteArray& json, StoreError* error);

  QString m_name;
  std::vector<std::unique_ptr<EntityDescription>> m_owned;
  QList<const EntityDescription*> m_entities;
  QHash<QString, const EntityDescription*> m_byName;
};

}  // namespace kvp
