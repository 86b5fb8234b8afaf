#pragma once

#include "PersistentStoreRequest.h"

#include <QtCore/QList>

namespace kvp {

class ManagedObject;

// The changes of one save of a context for one store. Every object already has its permanent
// ID. The store reads the objects through their public interface:
//  - inserted: `valueForKey` of every attribute and relationship (to-one: the related object or
//    null; to-many: `relatedObjects`, ordered ones in their order);
//  - updated: `changedValues()` (only the properties that differ from the last saved state);
//  - deleted: the object's ID and entity (relationship changes of the related objects arrive as
//    updates in the same request).
// Lists are in the order the objects were inserted, changed or deleted.
class SaveChangesRequest final : public PersistentStoreRequest {
 public:
  SaveChangesRequest(QList<ManagedObject*> inserted, QList<ManagedObject*> updated,
                     QList<ManagedObject*> deleted)
      : m_inserted(std::move(inserted)),
        m_updated(std::move(updated)),
        m_deleted(std::move(deleted)) {}

  RequestType requestType() const override { return RequestType::Save; }

  const QList<ManagedObject*>& insertedObjects() const { return m_inserted; }
  const QList<ManagedObject*>& updatedObjects() const { return m_updated; }
  const QList<ManagedObject*>& deletedObjects() const { return m_deleted; }

 private:
  QList<ManagedObject*> m_inserted;  // not owned: the context's objects
  QList<ManagedObject*> m_updated;
  QList<ManagedObject*> m_deleted;
};

}  // namespace kvp
