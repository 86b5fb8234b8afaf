/*
 * Holds one object's property values in slots indexed by property, reads them lazily through the
 * context, and keeps both sides of a relationship in step when one is edited. Reading an attribute
 * fires the fault; relationships load one at a time, independently of it. The public setters end
 * in writeAttribute, writeToOne, addMember and removeMember, which load the old value, preserve
 * the saved state, change the slot and then tell the context. Saved attributes and to-one pointers
 * live in `m_committed`, saved to-many members in their slot, and changedValues compares the
 * current values with both.
 */
#include "ManagedObject.h"

#include "EntityDescription.h"
#include "IncrementalStoreNode.h"
#include "ManagedObjectContext.h"
#include "ValueComparison.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <optional>
#include <utility>

namespace kvp {

ManagedObject::ManagedObject(const EntityDescription* entity, ManagedObjectContext* context)
    : m_entity(entity), m_context(context) {}

// Moves attributes from the compact fetched list into one slot per property. The list is emptied
// on the way, so from here on the slots alone hold the values. The attribute's index is used
// unchecked, which relies on setValues keeping a list only when it holds the entity's own
// attributes.
void ManagedObject::allocateStorage() const {
  m_slots.resize(size_t(m_entity->properties().size()));
  const QList<IncrementalStoreNode::AttributeValue> fetched = std::exchange(m_fetched, {});
  for (const IncrementalStoreNode::AttributeValue& given : fetched)
    m_slots[size_t(given.attribute->index())].value = given.attribute->coerce(given.value);
}

// Reads a value without making slots, so an object whose attributes are merely read keeps its
// compact list. An attribute missing from the list is nil.
QVariant ManagedObject::fetchedValue(int index) const {
  for (const IncrementalStoreNode::AttributeValue& given : std::as_const(m_fetched))
    if (given.attribute->index() == index) return given.attribute->coerce(given.value);
  return {};
}

// Without a snapshot no attribute or to-one has been changed, so the slot itself holds the saved
// value. To-many relationships answer nil, as their saved members are kept in the slot; a to-one
// that has not been read is nil too.
QVariant ManagedObject::committedValue(int index) const {
  if (!m_committed.empty()) return m_committed[size_t(index)];
  const Slot& s = slot(index);
  const PropertyDescription* p = m_entity->properties()[index];
  if (p->isAttribute()) return s.value;
  if (static_cast<const RelationshipDescription*>(p)->isToMany() || !s.loaded) return {};
  return QVariant::fromValue(s.toOne);
}

// Must run before the first change to an attribute or to-one slot, while the slots still hold
// saved values. Later calls do nothing, so the snapshot stays at the state before the first edit.
void ManagedObject::keepSnapshot() const {
  if (!m_committed.empty()) return;
  // Built aside and moved in at the end: committedValue reads from `m_committed` as soon as that
  // is not empty, so filling it in place would copy the unfinished snapshot onto itself.
  std::vector<QVariant> snapshot(size_t(m_entity->properties().size()));
  for (size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = committedValue(int(i));
  m_committed = std::move(snapshot);
}

ManagedObject::~ManagedObject() = default;

// The updated state is kept in the context's set, not in the object. Inserted and deleted objects
// do not count as updated, nor does one without a context.
bool ManagedObject::isUpdated() const {
  return !m_inserted && !m_deleted && m_context &&
         m_context->m_updated.contains(const_cast<ManagedObject*>(this));
}

const PropertyDescription* ManagedObject::property(const QString& key) const {
  const PropertyDescription* p = m_entity->propertyNamed(key);
  if (!p)
    qWarning().noquote()
        << QStringLiteral("entity %1 has no property \"%2\"").arg(m_entity->name(), key);
  return p;
}

// Besides a missing property this refuses one of the wrong kind, so callers can use the slot as
// to-one or to-many without testing again. When it returns null, a warning has been logged.
const RelationshipDescription* ManagedObject::relationship(const QString& key, bool toMany) const {
  const PropertyDescription* p = property(key);
  if (!p) return nullptr;
  if (!p->isRelationship() ||
      static_cast<const RelationshipDescription*>(p)->isToMany() != toMany) {
    qWarning().noquote() << QStringLiteral("%1.%2 is no %3 relationship")
                                .arg(m_entity->name(), key,
                                     toMany ? QStringLiteral("to-many") : QStringLiteral("to-one"));
    return nullptr;
  }
  return static_cast<const RelationshipDescription*>(p);
}

void ManagedObject::fireFault() const {
  if (!m_fault) return;
  // Cleared before loading, so that an attribute read made while the values come in does not start
  // a second load. It stays cleared when the load fails.
  m_fault = false;
  auto* self = const_cast<ManagedObject*>(this);
  StoreError error;
  if (!m_context || !m_context->loadValues(self, &error)) {
    qWarning().noquote() << QStringLiteral("cannot read the values of %1: %2")
                                .arg(m_objectID.URIRepresentation().toString(),
                                     error.localizedDescription());
    return;
  }
  // Reached only after a successful load, so an override finds the values in place.
  self->awakeFromFetch();
}

// Takes over the values a store has read, in either of two forms. A name map goes to the other
// overload. A list is kept as it came while the object has neither slots nor snapshot; otherwise
// it is written into the slots and, where there is one, the snapshot.
void ManagedObject::setValues(const IncrementalStoreNode& node) {
  if (node.attributeValues.isEmpty()) {
    setValues(node.values);
    return;
  }
  const QList<const PropertyDescription*>& properties = m_entity->properties();
  // Without storage nor snapshot the values are kept as they came; they must be the entity's own
  // attributes for that (the store may describe it with its own copy of the model).
  if (m_slots.empty() && m_committed.empty()) {
    // An attribute is the entity's own when the property at its index is the very same pointer.
    // One foreign or null entry sends the whole list down the longer path below, because
    // allocateStorage and fetchedValue go by the index alone.
    const bool own = std::all_of(
        node.attributeValues.cbegin(), node.attributeValues.cend(),
        [&](const IncrementalStoreNode::AttributeValue& given) {
          const int index = given.attribute ? given.attribute->index() : -1;
          return index >= 0 && index < properties.size() && properties.at(index) == given.attribute;
        });
    if (own) {
      m_fetched = node.attributeValues;
      return;
    }
  }
  // Dropped before any slot is made, so that values of an earlier fetch are not moved into the new
  // storage.
  m_fetched = {};
  // Without a snapshot the saved values are the ones set here.
  const bool snapshot = !m_committed.empty();
  // Storage made here is nil throughout; storage kept from before (a refreshed object) is not.
  if (!m_slots.empty()) {
    // The list may leave attributes out and those count as nil, so old values are wiped first. The
    // snapshot is wiped with them, or the nil would look like an unsaved change.
    for (const PropertyDescription* p : properties) {
      if (!p->isAttribute()) continue;
      slot(p->index()).value = QVariant();
      if (snapshot) m_committed[size_t(p->index())] = QVariant();
    }
  }
  for (const IncrementalStoreNode::AttributeValue& given : node.attributeValues) {
    if (!given.attribute) continue;
    // The store may describe the entity with its own copy of the model: then the name decides.
    const int index = given.attribute->index();
    const PropertyDescription* p =
        index >= 0 && index < properties.size() && properties.at(index) == given.attribute
            ? given.attribute
            : m_entity->propertyNamed(given.attribute->name());
    if (!p || !p->isAttribute()) continue;
    bool ok = true;
    const QVariant v = static_cast<const AttributeDescription*>(p)->coerce(given.value, &ok);
    slot(p->index()).value = v;
    if (snapshot) m_committed[size_t(p->index())] = v;
  }
}

// A name missing from the map looks up as an invalid QVariant, so the map replaces the whole set
// of attributes, not just those it names. An existing snapshot gets the same values, so no
// attribute shows as changed afterwards.
void ManagedObject::setValues(const QVariantMap& values) {
  const bool snapshot = !m_committed.empty();
  for (const PropertyDescription* p : m_entity->properties()) {
    if (!p->isAttribute()) continue;
    const auto* a = static_cast<const AttributeDescription*>(p);
    bool ok = true;
    const QVariant v = a->coerce(values.value(a->name()), &ok);
    slot(p->index()).value = v;
    if (snapshot) m_committed[size_t(p->index())] = v;
  }
}

// Reads a relationship once. `loaded` stays set even after a failed read, so the context is not
// asked again until the slot is dropped, as turnIntoFault does.
void ManagedObject::loadRelationship(int index) const {
  Slot& s = slot(index);
  if (s.loaded) return;
  // Nothing can be read for an inserted object, one without a context, or one with a temporary ID
  // in a context that has no parent. With a parent context, a temporary ID alone does not stop the
  // read.
  if (m_inserted || !m_context || (m_objectID.isTemporaryID() && !m_context->parentContext())) {
    // Nothing is read: the saved value stays nil.
    keepSnapshot();
    s.loaded = true;
    return;
  }
  // Set before the context is asked, so that a nested request for the same relationship returns at
  // once instead of recursing.
  s.loaded = true;
  const auto* r = static_cast<const RelationshipDescription*>(m_entity->properties()[index]);
  StoreError error;
  const std::optional<QList<ObjectID>> ids =
      m_context->loadRelationship(const_cast<ManagedObject*>(this), r, &error);
  if (!ids) {
    qWarning().noquote() << QStringLiteral("cannot read %1 of %2: %3")
                                .arg(r->name(), m_objectID.URIRepresentation().toString(),
                                     error.localizedDescription());
    // Nothing was read: the saved value stays nil, as it was before the attempt.
    s.loaded = false;
    // The flag is down while the snapshot is taken, because committedValue answers nil for an
    // unloaded to-one but the slot's pointer for a loaded one.
    keepSnapshot();
    s.loaded = true;
    return;
  }
  if (r->isToMany()) {
    // IDs for which the context gives no object are skipped, so this list can be shorter than the
    // answer.
    QList<ManagedObject*> members;
    members.reserve(ids->size());
    for (const ObjectID& id : *ids)
      if (ManagedObject* o = m_context->objectWithID(id)) members.append(o);
    s.setMembers(members);
  } else {
    s.toOne = ids->isEmpty() ? nullptr : m_context->objectWithID(ids->first());
    // A snapshot taken before this read holds nil for the relationship. Without this line the
    // value just read would be reported as an unsaved change.
    if (!m_committed.empty()) m_committed[size_t(index)] = QVariant::fromValue(s.toOne);
  }
}

// Value access ----------------------------------------------------------------------------

QVariant ManagedObject::valueForKey(const QString& key) const { return primitiveValueForKey(key); }

// Attributes need the object's values, which fireFault brings in; a relationship is loaded on its
// own and leaves the fault in place. A to-many value comes back as a list of object pointers, a
// to-one as a pointer that may be null.
QVariant ManagedObject::primitiveValueForKey(const QString& key) const {
  const PropertyDescription* p = property(key);
  if (!p) return {};
  if (p->isAttribute()) {
    fireFault();
    if (m_slots.empty()) return fetchedValue(p->index());
    return slot(p->index()).value;
  }
  loadRelationship(p->index());
  const Slot& s = slot(p->index());
  if (static_cast<const RelationshipDescription*>(p)->isToMany())
    return QVariant::fromValue(s.members());
  return QVariant::fromValue(s.toOne);
}

// Follows each component but the last as a to-one relationship. For "day_balance.account" the loop
// runs once, moving to the object behind `day_balance`, and `account` is then read from that
// object. A null link ends the walk with an invalid QVariant, and so does a to-many component,
// which relatedObject refuses.
QVariant ManagedObject::valueForKeyPath(const QString& keyPath) const {
  const QStringList parts = keyPath.split(QLatin1Char('.'));
  const ManagedObject* object = this;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    object = object->relatedObject(parts[i]);
    if (!object) return {};
  }
  return object->valueForKey(parts.last());
}

// Nil gives the empty list, so an invalid value can clear a to-many relationship. In a
// QVariantList a single element that is not an object pointer rejects the whole value, so callers
// do not act on part of a list.
static QList<ManagedObject*> objectList(const QVariant& value, bool* ok) {
  *ok = true;
  if (!value.isValid() || value.isNull()) return {};
  if (value.metaType() == QMetaType::fromType<QList<ManagedObject*>>())
    return value.value<QList<ManagedObject*>>();
  if (value.metaType().id() == QMetaType::QVariantList) {
    QList<ManagedObject*> list;
    for (const QVariant& v : value.toList()) {
      if (v.metaType() != QMetaType::fromType<ManagedObject*>()) {
        *ok = false;
        return {};
      }
      list.append(v.value<ManagedObject*>());
    }
    return list;
  }
  *ok = false;
  return {};
}

// An object without a context may be changed; only a read-only context stands in the way.
static bool writable(const ManagedObject* object) {
  if (object->managedObjectContext() && object->managedObjectContext()->isReadOnly()) {
    qWarning() << "objects of a read-only context cannot be changed";
    return false;
  }
  return true;
}

namespace {

// The value in the attribute's type; nothing, with a warning, when it cannot take it.
std::optional<QVariant> coercedAttributeValue(const PropertyDescription& attribute,
                                              const QVariant& value, const QString& entityName) {
  // Refusal is an empty optional rather than an invalid QVariant, because an invalid QVariant is
  // itself a legal value, nil.
  bool ok = true;
  QVariant coerced = static_cast<const AttributeDescription&>(attribute).coerce(value, &ok);
  if (ok) return coerced;
  qWarning().noquote() << QStringLiteral("%1.%2 cannot take a value of type %3")
                              .arg(entityName, attribute.name(),
                                   QString::fromLatin1(value.metaType().name()));
  return std::nullopt;
}

}  // namespace

// Checks the value and hands it to the edit for the property's kind, with change hooks called. A
// value of the wrong type is refused with a warning and leaves the property as it was.
void ManagedObject::setValueForKey(const QVariant& value, const QString& key) {
  const PropertyDescription* p = property(key);
  if (!p || !writable(this)) return;
  if (p->isAttribute()) {
    if (const auto coerced = coercedAttributeValue(*p, value, m_entity->name()))
      writeAttribute(p->index(), *coerced, true);
    return;
  }
  const auto* r = static_cast<const RelationshipDescription*>(p);
  if (r->isToMany()) {
    bool ok = true;
    const QList<ManagedObject*> list = objectList(value, &ok);
    if (!ok) {
      qWarning().noquote()
          << QStringLiteral("%1.%2 takes a list of objects").arg(m_entity->name(), key);
      return;
    }
    setRelatedObjects(key, list);
    return;
  }
  // An invalid or null value passes this test and clears the relationship; anything else must hold
  // an object pointer.
  if (value.isValid() && !value.isNull() &&
      value.metaType() != QMetaType::fromType<ManagedObject*>()) {
    qWarning().noquote() << QStringLiteral("%1.%2 takes an object").arg(m_entity->name(), key);
    return;
  }
  setRelatedObject(key, value.isValid() ? value.value<ManagedObject*>() : nullptr);
}

// Works like setValueForKey but skips this object's change hooks. Inverse sides are still kept in
// step, and the objects there do get their hooks called, because inverseAdd and inverseRemove ask
// for them regardless.
void ManagedObject::setPrimitiveValueForKey(const QVariant& value, const QString& key) {
  const PropertyDescription* p = property(key);
  if (!p || !writable(this)) return;
  if (p->isAttribute()) {
    if (const auto coerced = coercedAttributeValue(*p, value, m_entity->name()))
      writeAttribute(p->index(), *coerced, false);
    return;
  }
  const auto* r = static_cast<const RelationshipDescription*>(p);
  if (r->isToMany()) {
    bool ok = true;
    const QList<ManagedObject*> list = objectList(value, &ok);
    if (!ok) return;
    Slot& s = slot(r->index());
    loadRelationship(r->index());
    for (ManagedObject* member : s.members())
      if (!list.contains(member)) removeMember(r->index(), member, false, true);
    // Passing each position also moves members that are already there into the given order. For an
    // unordered relationship the position is -1, which leaves existing members alone.
    for (qsizetype i = 0; i < list.size(); ++i)
      if (list[i]) addMember(r->index(), list[i], r->isOrdered() ? i : -1, false, true);
    return;
  }
  writeToOne(r->index(), value.isValid() ? value.value<ManagedObject*>() : nullptr, false, true);
}

QString ManagedObject::stringValue(const QString& key) const { return valueForKey(key).toString(); }
qint64 ManagedObject::integerValue(const QString& key) const {
  return valueForKey(key).toLongLong();
}
double ManagedObject::doubleValue(const QString& key) const { return valueForKey(key).toDouble(); }
bool ManagedObject::boolValue(const QString& key) const { return valueForKey(key).toBool(); }
QDateTime ManagedObject::dateValue(const QString& key) const {
  return valueForKey(key).toDateTime();
}
QByteArray ManagedObject::dataValue(const QString& key) const {
  return valueForKey(key).toByteArray();
}

// A Decimal is returned as it is, without a detour through double that could lose digits. Nil
// gives a default Decimal, floating-point values go through fromDouble, and the rest is read as a
// whole number.
Decimal ManagedObject::decimalValue(const QString& key) const {
  const QVariant v = valueForKey(key);
  if (v.metaType() == QMetaType::fromType<Decimal>()) return v.value<Decimal>();
  if (!v.isValid() || v.isNull()) return Decimal();
  if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
    return Decimal::fromDouble(v.toDouble());
  return Decimal(static_cast<long long>(v.toLongLong()));
}

// Relationships ---------------------------------------------------------------------------

ManagedObject* ManagedObject::relatedObject(const QString& key) const {
  const RelationshipDescription* r = relationship(key, false);
  if (!r) return nullptr;
  loadRelationship(r->index());
  return slot(r->index()).toOne;
}

// An empty list can mean no members, an unsuitable key or a failed read; the last two log a
// warning.
QList<ManagedObject*> ManagedObject::relatedObjects(const QString& key) const {
  const RelationshipDescription* r = relationship(key, true);
  if (!r) return {};
  loadRelationship(r->index());
  return slot(r->index()).members();
}

qsizetype ManagedObject::relatedObjectCount(const QString& key) const {
  const RelationshipDescription* r = relationship(key, true);
  if (!r) return 0;
  loadRelationship(r->index());
  return slot(r->index()).memberCount();
}

bool ManagedObject::containsRelatedObject(const QString& key, const ManagedObject* object) const {
  const RelationshipDescription* r = relationship(key, true);
  if (!r) return false;
  loadRelationship(r->index());
  return slot(r->index()).contains(object);
}

// Null passes because it stands for clearing a to-one relationship. The to-many callers sort out
// null objects themselves.
static bool acceptsDestination(const RelationshipDescription* r, const ManagedObject* object) {
  if (!object) return true;
  if (!object->entity()->isKindOfEntity(r->destinationEntity())) {
    qWarning().noquote() << QStringLiteral("%1.%2 cannot hold an object of entity %3")
                                .arg(r->entity()->name(), r->name(), object->entity()->name());
    return false;
  }
  return true;
}

void ManagedObject::setRelatedObject(const QString& key, ManagedObject* object) {
  const RelationshipDescription* r = relationship(key, false);
  if (!r || !writable(this) || !acceptsDestination(r, object)) return;
  writeToOne(r->index(), object, true, true);
}

void ManagedObject::addRelatedObject(const QString& key, ManagedObject* object) {
  const RelationshipDescription* r = relationship(key, true);
  if (!r || !object || !writable(this) || !acceptsDestination(r, object)) return;
  addMember(r->index(), object, -1, true, true);
}

// No entity check is needed here: for an object that is not a member, removeMember returns without
// a change.
void ManagedObject::removeRelatedObject(const QString& key, ManagedObject* object) {
  const RelationshipDescription* r = relationship(key, true);
  if (!r || !object || !writable(this)) return;
  removeMember(r->index(), object, true, true);
}

void ManagedObject::insertRelatedObject(const QString& key, ManagedObject* object,
                                        qsizetype index) {
  const RelationshipDescription* r = relationship(key, true);
  if (!r || !object || !writable(this) || !acceptsDestination(r, object)) return;
  if (!r->isOrdered()) {
    addMember(r->index(), object, -1, true, true);
    return;
  }
  // A negative index means the front here, but addMember takes a negative position as the end, so
  // it is raised to 0 first. An index past the end puts the object last.
  addMember(r->index(), object, index < 0 ? 0 : index, true, true);
}

void ManagedObject::removeRelatedObjectAtIndex(const QString& key, qsizetype index) {
  const RelationshipDescription* r = relationship(key, true);
  if (!r || !writable(this)) return;
  loadRelationship(r->index());
  const Slot& s = slot(r->index());
  // An index outside the list is ignored without a warning.
  if (index < 0 || index >= s.memberCount()) return;
  removeMember(r->index(), s.members().at(index), true, true);
}

void ManagedObject::setRelatedObjects(const QString& key, const QList<ManagedObject*>& objects) {
  const RelationshipDescription* r = relationship(key, true);
  if (!r || !writable(this)) return;
  // The whole list is checked before the first edit, so an object of the wrong entity leaves the
  // relationship untouched instead of half replaced.
  for (ManagedObject* o : objects)
    if (!acceptsDestination(r, o)) return;
  loadRelationship(r->index());
  Slot& s = slot(r->index());
  const QSet<ManagedObject*> wanted(objects.cbegin(), objects.cend());
  for (ManagedObject* member : s.members())
    if (!wanted.contains(member)) removeMember(r->index(), member, true, true);
  // Take ordered members [A, B, C] and the wanted list [C, A]. B was removed above, leaving [A,
  // C]; C is moved to position 0, giving [C, A], and A is then found in place at 1. Null entries
  // do not advance the position. Of duplicates the last one decides: [A, B, A] ends as [B, A].
  qsizetype position = 0;
  for (ManagedObject* o : objects) {
    if (!o) continue;
    if (r->isOrdered()) {
      if (position < s.memberCount() && s.members().at(position) == o) {
        ++position;
        continue;
      }
      addMember(r->index(), o, position, true, true);
      ++position;
    } else {
      addMember(r->index(), o, -1, true, true);
    }
  }
}

// Primitive edits ---------------------------------------------------------------------------

void ManagedObject::writeAttribute(int index, const QVariant& value, bool notify) {
  // The saved values must be in first: on a fault the snapshot would record nil as the saved
  // value, and a later load would overwrite the new one.
  fireFault();
  Slot& s = slot(index);
  const QString& key = m_entity->properties()[index]->name();
  // QVariant compares numbers across types, so integer 1 equals double 1.0; the type test makes
  // such a switch count as a change.
  const bool same = s.value.metaType() == value.metaType() && s.value == value &&
                    s.value.isValid() == value.isValid();
  // The hooks run even when the value stays the same, unlike in the relationship edits. The
  // context is told only of real changes.
  if (notify) willChangeValueForKey(key);
  if (!same) {
    keepSnapshot();
    const QVariant old = s.value;
    s.value = value;
    if (m_context) m_context->noteAttributeChange(this, index, old, value);
  }
  if (notify) didChangeValueForKey(key);
}

// Setting the same object again does nothing, not even hooks. With `keepInverse`, the old object
// drops this one from its side and the new object takes it on. Those edits run with `keepInverse`
// false, which stops the two sides from calling each other without end.
void ManagedObject::writeToOne(int index, ManagedObject* object, bool notify, bool keepInverse) {
  loadRelationship(index);
  Slot& s = slot(index);
  ManagedObject* old = s.toOne;
  if (old == object) return;
  const auto* r = static_cast<const RelationshipDescription*>(m_entity->properties()[index]);
  if (notify) willChangeValueForKey(r->name());
  keepSnapshot();
  s.toOne = object;
  if (m_context) m_context->noteToOneChange(this, index, old, object);
  if (notify) didChangeValueForKey(r->name());
  // This side has already changed when the inverse sides follow, so hooks running there see the
  // new pointer here.
  if (keepInverse) {
    if (old) old->inverseRemove(r->inverseRelationship(), this);
    if (object) object->inverseAdd(r->inverseRelationship(), this);
  }
}

// Adds an object once, or moves one that is already in an ordered relationship. A negative
// position means the end for a new member and no move for an existing one. The result tells
// whether anything changed.
bool ManagedObject::addMember(int index, ManagedObject* object, qsizetype position, bool notify,
                              bool keepInverse) {
  loadRelationship(index);
  Slot& s = slot(index);
  const auto* r = static_cast<const RelationshipDescription*>(m_entity->properties()[index]);
  if (s.contains(object)) {
    if (!r->isOrdered() || position < 0) return false;
    const qsizetype current = s.members().indexOf(object);
    // The object is taken out before it goes back in, so the last valid place is one less than the
    // count. Moving A to 5 in [A, B, C] gives target 2: removal leaves [B, C], and inserting at 2
    // makes [B, C, A].
    const qsizetype target = qMin(position, s.memberCount() - 1);
    if (current == target) return false;
    if (notify) willChangeValueForKey(r->name());
    noteMembersWillChange(index);
    s.remove(object);
    // The context learns of a move as a removal at the old position and then an addition at the
    // new one. The inverse is left alone, because membership has not changed.
    if (m_context) m_context->noteMemberChange(this, index, object, current, false);
    s.insert(object, target);
    if (m_context) m_context->noteMemberChange(this, index, object, target, true);
    if (notify) didChangeValueForKey(r->name());
    return true;
  }
  if (notify) willChangeValueForKey(r->name());
  const qsizetype at = (position < 0 || position > s.memberCount()) ? s.memberCount() : position;
  // Has to come before the insertion, since it copies the members as they are at that moment.
  noteMembersWillChange(index);
  s.insert(object, at);
  if (m_context) m_context->noteMemberChange(this, index, object, at, true);
  if (notify) didChangeValueForKey(r->name());
  if (keepInverse) object->inverseAdd(r->inverseRelationship(), this);
  return true;
}

bool ManagedObject::removeMember(int index, ManagedObject* object, bool notify, bool keepInverse) {
  loadRelationship(index);
  Slot& s = slot(index);
  if (!s.contains(object)) return false;
  const auto* r = static_cast<const RelationshipDescription*>(m_entity->properties()[index]);
  if (notify) willChangeValueForKey(r->name());
  noteMembersWillChange(index);
  // The position the object held is known only from the removal itself, and the context needs it
  // with the change.
  const qsizetype at = s.remove(object);
  if (m_context) m_context->noteMemberChange(this, index, object, at, false);
  if (notify) didChangeValueForKey(r->name());
  if (keepInverse) object->inverseRemove(r->inverseRelationship(), this);
  return true;
}

// Runs on the object at the other end: `relationship` is the one seen from here, and `owner` is
// the object that now points here. The owner's side is already done, so the edits below leave it
// alone. The relationship is used without a null test, so an edit that keeps the inverse needs a
// relationship that has one.
void ManagedObject::inverseAdd(const RelationshipDescription* relationship, ManagedObject* owner) {
  if (relationship->isToMany()) {
    addMember(relationship->index(), owner, -1, true, false);
    return;
  }
  loadRelationship(relationship->index());
  ManagedObject* previous = slot(relationship->index()).toOne;
  if (previous == owner) return;
  // In a one-to-one pair, say A points to B and C is now set to point to B. B switches from A to C
  // here, and the step after it clears A's pointer, so that B is not claimed by two objects.
  writeToOne(relationship->index(), owner, true, false);
  // The object this one pointed to before loses it from its side.
  if (previous) previous->inverseRemove(relationship->inverseRelationship(), this);
}

void ManagedObject::inverseRemove(const RelationshipDescription* relationship,
                                  ManagedObject* owner) {
  if (relationship->isToMany()) {
    removeMember(relationship->index(), owner, true, false);
    return;
  }
  loadRelationship(relationship->index());
  // Cleared only while it still names `owner`, so a pointer that has moved on to another object is
  // kept.
  if (slot(relationship->index()).toOne == owner)
    writeToOne(relationship->index(), nullptr, true, false);
}

// Change state ------------------------------------------------------------------------------

QVariantMap ManagedObject::changedValues() const {
  // For an object in the store, edits that cancel each other out leave nothing to report, because
  // current values are compared with saved ones instead of edits being recorded.
  QVariantMap changes;
  // Every change makes the storage first: without it nothing has changed.
  if (m_slots.empty()) return changes;
  for (const PropertyDescription* p : m_entity->properties()) {
    const Slot& s = slot(p->index());
    if (p->isAttribute()) {
      // A fault's values are unread, so unchanged; its relationships are not: a delete rule
      // nullifies them without reading the values, and that change must reach the store, or
      // the row keeps naming a deleted row whose number a later insert may take.
      if (m_fault) continue;
      // There are no saved values to compare with, so whatever is set counts as a change and nil
      // is left out. For a saved object, by contrast, a cleared attribute is reported with an
      // invalid value.
      if (m_inserted || !m_inStore) {
        if (s.value.isValid()) changes.insert(p->name(), s.value);
      } else {
        // Validity, type and value are all compared, as in writeAttribute, so going from integer 1
        // to double 1.0 is reported.
        const QVariant& committed = committedValue(p->index());
        if (s.value.isValid() != committed.isValid() ||
            s.value.metaType() != committed.metaType() || s.value != committed)
          changes.insert(p->name(), s.value);
      }
      continue;
    }
    const auto* r = static_cast<const RelationshipDescription*>(p);
    if (r->isToMany()) {
      if (m_inserted || !m_inStore) {
        if (s.memberCount() > 0) changes.insert(p->name(), QVariant::fromValue(s.members()));
      } else if (const QList<ManagedObject*>* committed = s.committedMembers()) {
        const QList<ManagedObject*> members = s.members();
        // Saved [A, B] and current [B, A] differ in an ordered relationship, but are the same set,
        // and so unchanged, in an unordered one.
        const bool same = r->isOrdered()
                              ? std::equal(committed->cbegin(), committed->cend(), members.cbegin(),
                                           members.cend())
                              : (committed->size() == members.size() &&
                                 QSet<ManagedObject*>(members.cbegin(), members.cend()) ==
                                     QSet<ManagedObject*>(committed->cbegin(), committed->cend()));
        if (!same) changes.insert(p->name(), QVariant::fromValue(members));
      }
    } else if (m_inserted || !m_inStore) {
      if (s.toOne) changes.insert(p->name(), QVariant::fromValue(s.toOne));
    } else if (s.loaded && s.toOne != committedValue(p->index()).value<ManagedObject*>()) {
      changes.insert(p->name(), QVariant::fromValue(s.toOne));
    }
  }
  return changes;
}

// An empty key list asks for all properties. To-many relationships are left out even when named,
// and unknown keys are skipped without a warning.
QVariantMap ManagedObject::committedValuesForKeys(const QStringList& keys) const {
  fireFault();
  QVariantMap result;
  for (const PropertyDescription* p : m_entity->properties()) {
    if (!keys.isEmpty() && !keys.contains(p->name())) continue;
    if (p->isRelationship() && static_cast<const RelationshipDescription*>(p)->isToMany()) continue;
    // Loaded first, since a to-one that has not been read would answer nil whatever the store
    // holds.
    if (p->isRelationship()) loadRelationship(p->index());
    result.insert(p->name(), committedValue(p->index()));
  }
  return result;
}

// Makes the current values the ones that later changes are measured against.
void ManagedObject::resetSnapshot() {
  for (const PropertyDescription* p : m_entity->properties()) {
    Slot& s = slot(p->index());
    if (p->isAttribute()) {
      committedValueToWrite(p->index()) = s.value;
    } else if (static_cast<const RelationshipDescription*>(p)->isToMany()) {
      // Dropping the copy is enough: without one the members count as unchanged, and the next edit
      // takes a new copy through noteMembersWillChange.
      if (s.many) s.many->committedMembers.reset();
    } else {
      committedValueToWrite(p->index()) = QVariant::fromValue(s.toOne);
    }
  }
  m_changedCount = 0;
}

void ManagedObject::turnIntoFault() {
  // Called while the old values can still be read. Unsaved edits are lost below together with the
  // slots and the snapshot.
  willTurnIntoFault();
  // A fault keeps no storage: its values come back as those of a newly fetched object do, so
  // that turning objects that were read back into faults gives their memory back.
  std::vector<Slot>().swap(m_slots);
  // Not `clear()`: on values still shared with the store's cache that makes an empty block of
  // the same size, which every fault would then keep.
  m_fetched = {};
  // Swapped with an empty vector because `clear` would keep the allocated memory.
  std::vector<QVariant>().swap(m_committed);
  // Set before the last hook, so an attribute read in didTurnIntoFault loads the values afresh.
  m_fault = true;
  didTurnIntoFault();
}

// Copies the saved members before the first edit; later edits find the copy and leave it. An
// inserted object or one not in the store has no saved members, so no copy is made and
// changedValues reports its members as they stand.
void ManagedObject::noteMembersWillChange(int index) {
  Slot& s = slot(index);
  if (!s.committedMembers() && m_inStore && !m_inserted)
    s.toMany().committedMembers = std::make_unique<QList<ManagedObject*>>(s.members());
}

// The count starts again from 0 in resetSnapshot.
void ManagedObject::markChanged(int) { ++m_changedCount; }

// Hooks ---------------------------------------------------------------------------------------

void ManagedObject::willChangeValueForKey(const QString&) {}
// Does nothing by default. It runs once the slot holds the new value and the context has been
// told, but before the inverse side of a relationship is updated, so an override must not expect
// both sides to agree yet.
void ManagedObject::didChangeValueForKey(const QString&) {}
void ManagedObject::awakeFromInsert() {}
void ManagedObject::awakeFromFetch() {}
void ManagedObject::awakeFromSnapshotEvents(int) {}
void ManagedObject::prepareForDeletion() {}
void ManagedObject::willTurnIntoFault() {}
void ManagedObject::didTurnIntoFault() {}
void ManagedObject::willSave() {}
void ManagedObject::didSave() {}

}  // namespace kvp
