#include "EntityDescription.h"

namespace kvp {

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
  return m_propertiesByName.value(name);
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
