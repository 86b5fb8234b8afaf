#include "EntityDescription.h"

#include "ThreadLocalOrNull.h"

#include <array>
#include <atomic>

namespace kvp {

namespace {

struct CachedLookup {
  quint64 serial = 0;
  QString name;
  const PropertyDescription* property = nullptr;
};

std::atomic<quint64> nextSerial{1};

}  // namespace

EntityDescription::EntityDescription() : m_serial(nextSerial.fetch_add(1)) {}

QList<const EntityDescription*> EntityDescription::allSubentities() const {
  QList<const EntityDescription*> result;
  for (const EntityDescription* sub : m_subentities) {
    result.append(sub);
    result.append(sub->allSubentities());
  }
  return result;
}

const EntityDescription* EntityDescription::rootEntity() const {
  const EntityDescription* entity = this;
  while (entity->m_super) entity = entity->m_super;
  return entity;
}

bool EntityDescription::isKindOfEntity(const EntityDescription* entity) const {
  for (const EntityDescription* e = this; e; e = e->m_super)
    if (e == entity) return true;
  return false;
}

QList<const AttributeDescription*> EntityDescription::attributes() const {
  QList<const AttributeDescription*> result;
  for (const PropertyDescription* p : m_properties)
    if (p->isAttribute()) result.append(static_cast<const AttributeDescription*>(p));
  return result;
}

QList<const RelationshipDescription*> EntityDescription::relationships() const {
  QList<const RelationshipDescription*> result;
  for (const PropertyDescription* p : m_properties)
    if (p->isRelationship()) result.append(static_cast<const RelationshipDescription*>(p));
  return result;
}

const PropertyDescription* EntityDescription::propertyNamed(const QString& name) const {
  // Property names are nearly always the same literals asked for again and again (sorting,
  // drawing and filtering thousands of records), and hashing them dominated those loops. A
  // small cache per thread, placed by where the name's characters live and confirmed by
  // comparing the names themselves, answers those without hashing.
  constexpr size_t kSlots = 64;
  using Cache = std::array<CachedLookup, kSlots>;
  Cache* const cache = kvp::threadLocalOrNull<Cache>();
  if (!cache) return m_propertiesByName.value(name);  // the thread's objects are gone
  const quintptr place = quintptr(name.constData()) >> 4;
  CachedLookup& entry = (*cache)[(place ^ (m_serial * 0x9E3779B97F4A7C15ull >> 40)) % kSlots];
  if (entry.serial == m_serial && entry.name == name) return entry.property;
  const PropertyDescription* property = m_propertiesByName.value(name);
  entry.serial = m_serial;
  entry.name = name;
  entry.property = property;
  return property;
}

const AttributeDescription* EntityDescription::attributeNamed(const QString& name) const {
  const PropertyDescription* p = propertyNamed(name);
  return p && p->isAttribute() ? static_cast<const AttributeDescription*>(p) : nullptr;
}

const RelationshipDescription* EntityDescription::relationshipNamed(const QString& name) const {
  const PropertyDescription* p = propertyNamed(name);
  return p && p->isRelationship() ? static_cast<const RelationshipDescription*>(p) : nullptr;
}

}  // namespace kvp
