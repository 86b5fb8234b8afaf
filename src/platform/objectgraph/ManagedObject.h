#pragma once

#include "Decimal.h"
#include "IncrementalStoreNode.h"
#include "ObjectGraphTypes.h"
#include "ObjectID.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <vector>

namespace kvp {

class EntityDescription;
class ManagedObjectContext;
class PropertyDescription;
class RelationshipDescription;

// One object of the graph. Objects are made and owned by their context (insert, fetch,
// objectWithID) and live as long as the context; pointers to them stay valid that long, also
// after the object was deleted. Entity classes derive from it and are registered with
// `ManagedObjectFactory`.
//
// Values: attributes hold QVariants of the attribute's type (see AttributeDescription), nil is
// an invalid QVariant. A to-one relationship holds a `ManagedObject*` (null for none), a
// to-many one a list without duplicates (ordered relationships keep their order, unordered
// ones the order of addition). As QVariant, a to-one value is `QVariant::fromValue<
// ManagedObject*>` and a to-many value `QVariant::fromValue<QList<ManagedObject*>>`.
//
// Every change of a relationship keeps its inverse in step (an object added to an ordered
// inverse is appended). Every change goes to the context's change tracking and undo.
//
// A fault is an object whose values have not been read yet: the first access to an attribute
// reads all attribute values from the store; each relationship is read on its own first access.
//
// Thread: the thread of its context.
class ManagedObject {
 public:
  // Made by the context through `ManagedObjectFactory`; do not construct directly.
  ManagedObject(const EntityDescription* entity, ManagedObjectContext* context);
  virtual ~ManagedObject();
  ManagedObject(const ManagedObject&) = delete;
  ManagedObject& operator=(const ManagedObject&) = delete;

  const EntityDescription* entity() const { return m_entity; }
  ManagedObjectContext* managedObjectContext() const { return m_context; }
  const ObjectID& objectID() const { return m_objectID; }

  bool isFault() const { return m_fault; }
  bool isInserted() const { return m_inserted; }
  bool isDeleted() const { return m_deleted; }
  // Saved object with unsaved changes of its values.
  bool isUpdated() const;
  bool hasChanges() const { return m_inserted || m_deleted || isUpdated(); }

  // Key-value access (fires the fault; relationship values as described above). An unknown
  // key reads nil and is logged; writing it is ignored and logged.
  QVariant valueForKey(const QString& key) const;
  void setValueForKey(const QVariant& value, const QString& key);
  // Key path through to-one relationships ("account.title"); nil when a step is nil.
  QVariant valueForKeyPath(const QString& keyPath) const;
  // The stored value without will/did-change calls of this object. For relationships the
  // inverse is still kept in step.
  QVariant primitiveValueForKey(const QString& key) const;
  void setPrimitiveValueForKey(const QVariant& value, const QString& key);

  // Typed reads (nil reads as empty text, 0, false, an invalid date, empty data).
  QString stringValue(const QString& key) const;
  qint64 integerValue(const QString& key) const;
  double doubleValue(const QString& key) const;
  bool boolValue(const QString& key) const;
  QDateTime dateValue(const QString& key) const;
  QByteArray dataValue(const QString& key) const;
  // A decimal attribute (other numbers converted); nil reads as zero.
  Decimal decimalValue(const QString& key) const;

  // Relationships.
  ManagedObject* relatedObject(const QString& key) const;
  template <typename T>
  T* relatedObjectAs(const QString& key) const {
    return dynamic_cast<T*>(relatedObject(key));
  }
  QList<ManagedObject*> relatedObjects(const QString& key) const;
  qsizetype relatedObjectCount(const QString& key) const;
  bool containsRelatedObject(const QString& key, const ManagedObject* object) const;
  void setRelatedObject(const QString& key, ManagedObject* object);
  // To-many: adds at the end (no effect when already a member).
  void addRelatedObject(const QString& key, ManagedObject* object);
  void removeRelatedObject(const QString& key, ManagedObject* object);
  // Ordered to-many: inserts at `index` (a member is moved there).
  void insertRelatedObject(const QString& key, ManagedObject* object, qsizetype index);
  void removeRelatedObjectAtIndex(const QString& key, qsizetype index);
  void setRelatedObjects(const QString& key, const QList<ManagedObject*>& objects);

  // Property name to current value for every property whose value differs from the last
  // saved state (for an inserted object: every property with a value). To-many
  // relationships count as changed when any member was added or removed since the save.
  QVariantMap changedValues() const;
  // The last saved (or read) values of `keys` (all attributes and to-one relationships when
  // empty).
  QVariantMap committedValuesForKeys(const QStringList& keys = {}) const;

  // Hooks for entity classes; the base implementations do nothing.
  // Called around every change of a value: setters, undo, redo and refreshes with merge.
  virtual void willChangeValueForKey(const QString& key);
  virtual void didChangeValueForKey(const QString& key);
  // Once, when the object is first inserted into a context (not when an undo re-inserts it).
  virtual void awakeFromInsert();
  // When a fault has read its values from the store.
  virtual void awakeFromFetch();
  // After undo, redo or refresh changed the object; `events` is a set of SnapshotEvent bits.
  enum SnapshotEvent {
    SnapshotEventUndoInsertion = 1 << 1,
    SnapshotEventUndoDeletion = 1 << 2,
    SnapshotEventUndoUpdate = 1 << 3,
    SnapshotEventRollback = 1 << 4,
    SnapshotEventRefresh = 1 << 5,
    SnapshotEventMergePolicy = 1 << 6,
  };
  virtual void awakeFromSnapshotEvents(int events);
  // When the context processes the object's deletion, before the delete rules run.
  virtual void prepareForDeletion();
  // Before and after the object is turned back into a fault.
  virtual void willTurnIntoFault();
  virtual void didTurnIntoFault();
  // Around a save that contains the object.
  virtual void willSave();
  virtual void didSave();

 private:
  friend class ManagedObjectContext;

  // One property's storage. Relationships are read from the store on first access (`loaded`);
  // large to-many relationships keep an index for membership tests. The state of a to-many
  // relationship is made on its first change, so that a slot costs little: a fetched object
  // has one for each of its properties.
  struct Slot {
    struct ToMany {
      QList<ManagedObject*> members;  // not owned
      std::unique_ptr<QSet<ManagedObject*>> index;
      // Saved members, kept from the first change of a saved object's to-many relationship
      // until the next save.
      std::unique_ptr<QList<ManagedObject*>> committedMembers;
    };

    QVariant value;
    ManagedObject* toOne = nullptr;  // not owned
    std::unique_ptr<ToMany> many;
    bool loaded = false;

    static constexpr qsizetype IndexThreshold = 16;

    QList<ManagedObject*> members() const { return many ? many->members : QList<ManagedObject*>(); }
    qsizetype memberCount() const { return many ? many->members.size() : 0; }
    const QList<ManagedObject*>* committedMembers() const {
      return many ? many->committedMembers.get() : nullptr;
    }
    ToMany& toMany() {
      if (!many) many = std::make_unique<ToMany>();
      return *many;
    }
    bool contains(const ManagedObject* object) const {
      if (!many) return false;
      if (many->index) return many->index->contains(const_cast<ManagedObject*>(object));
      return many->members.contains(const_cast<ManagedObject*>(object));
    }
    void insert(ManagedObject* object, qsizetype position) {
      ToMany& m = toMany();
      if (position < 0 || position >= m.members.size())
        m.members.append(object);
      else
        m.members.insert(position, object);
      if (m.index) {
        m.index->insert(object);
      } else if (m.members.size() > IndexThreshold) {
        m.index = std::make_unique<QSet<ManagedObject*>>(m.members.cbegin(), m.members.cend());
      }
    }
    qsizetype remove(ManagedObject* object) {
      if (!many) return -1;
      const qsizetype position = many->members.indexOf(object);
      if (position < 0) return -1;
      many->members.removeAt(position);
      if (many->index) many->index->remove(object);
      return position;
    }
    void setMembers(const QList<ManagedObject*>& list) {
      if (list.isEmpty() && !many) return;
      ToMany& m = toMany();
      m.members = list;
      m.index.reset();
      if (m.members.size() > IndexThreshold)
        m.index = std::make_unique<QSet<ManagedObject*>>(m.members.cbegin(), m.members.cend());
    }
    void clear() {
      value = QVariant();
      toOne = nullptr;
      many.reset();
      loaded = false;
    }
  };

  const PropertyDescription* property(const QString& key) const;
  const RelationshipDescription* relationship(const QString& key, bool toMany) const;
  void fireFault() const;
  void loadRelationship(int index) const;
  // The storage of the properties exists from the first access on: a fault that is never
  // touched (most objects of a long fetched list) costs no storage per property, and one whose
  // attributes are only read keeps the values the store handed over (see `m_fetched`).
  Slot& slot(int index) const {
    if (m_slots.empty()) allocateStorage();
    return m_slots[size_t(index)];
  }
  // The value of the attribute at `index` while the object has no storage yet.
  QVariant fetchedValue(int index) const;
  // The saved value of an attribute or to-one relationship (nil for a to-many one).
  QVariant committedValue(int index) const;
  // The saved value to replace; the snapshot is made first.
  QVariant& committedValueToWrite(int index) const {
    keepSnapshot();
    return m_committed[size_t(index)];
  }
  // Makes the snapshot of the saved values from the present ones unless it exists. Called
  // before anything changes a value or to-one relationship the snapshot would still follow.
  void keepSnapshot() const;
  void allocateStorage() const;

  // Primitive edits used by setters, undo and inverse upkeep. `notify` frames the edit with
  // will/did-change; `recordUndo` records it for change tracking and undo.
  void writeAttribute(int index, const QVariant& value, bool notify);
  void writeToOne(int index, ManagedObject* object, bool notify, bool keepInverse);
  bool addMember(int index, ManagedObject* object, qsizetype position, bool notify,
                 bool keepInverse);
  bool removeMember(int index, ManagedObject* object, bool notify, bool keepInverse);
  void inverseAdd(const RelationshipDescription* relationship, ManagedObject* owner);
  void inverseRemove(const RelationshipDescription* relationship, ManagedObject* owner);
  void markChanged(int index);
  void noteMembersWillChange(int index);
  void setValues(const QVariantMap& values);
  void setValues(const IncrementalStoreNode& node);
  void resetSnapshot();
  void turnIntoFault();

  const EntityDescription* m_entity;  // not owned
  ManagedObjectContext* m_context;    // not owned: the context owns the object
  ObjectID m_objectID;
  mutable std::vector<Slot> m_slots;
  // The attribute values the store read for the object, shared with the store's own copy, while
  // the object has no storage: reading the objects of a long fetched list then costs no block
  // per object (the heap growth of that is most of the time of a first fetch). Moved into the
  // storage, and dropped, when it is made.
  mutable QList<IncrementalStoreNode::AttributeValue> m_fetched;
  // The snapshot of saved attribute values and to-one relationships. Empty while it follows the
  // slots: the values of an object read from the store and unchanged since are the saved ones
  // (a loaded to-one relationship its object, one not loaded nil), so reading the faults of a
  // long fetched list makes no snapshot. `keepSnapshot()` makes it before the first change.
  mutable std::vector<QVariant> m_committed;
  mutable bool m_fault = false;
  bool m_inserted = false;
  bool m_deleted = false;
  bool m_inStore = false;  // the store has a row for it
  bool m_deletionProcessed = false;
  bool m_awake = false;    // awakeFromInsert was called
  int m_changedCount = 0;  // properties changed since the last save
};

}  // namespace kvp
