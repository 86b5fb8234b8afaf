#pragma once

#include "AttributeDescription.h"
#include "RelationshipDescription.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <vector>

namespace kvp {

class ManagedObjectModel;

// An entity of a model: its name, the class that represents its objects, its place in the
// entity hierarchy and its properties. Immutable once the model is built; owned by the model.
class EntityDescription {
 public:
  EntityDescription(const EntityDescription&) = delete;
  EntityDescription& operator=(const EntityDescription&) = delete;

  const QString& name() const { return m_name; }
  // Name of the class registered with `ManagedObjectFactory` for objects of this entity.
  const QString& managedObjectClassName() const { return m_className; }
  bool isAbstract() const { return m_abstract; }
  const ManagedObjectModel* managedObjectModel() const { return m_model; }

  const EntityDescription* superentity() const { return m_super; }
  // Direct sub-entities, in model order.
  const QList<const EntityDescription*>& subentities() const { return m_subentities; }
  // All sub-entities at any depth, depth first in model order (not this entity).
  QList<const EntityDescription*> allSubentities() const;
  // The entity at the top of the super-entity chain (this one when it has no super-entity).
  const EntityDescription* rootEntity() const;
  // True for this entity and every entity below it.
  bool isKindOfEntity(const EntityDescription* entity) const;

  // All properties, inherited ones first (in the order of the chain from the root), each at
  // the position given by `PropertyDescription::index()`.
  const QList<const PropertyDescription*>& properties() const { return m_properties; }
  QList<const AttributeDescription*> attributes() const;
  QList<const RelationshipDescription*> relationships() const;
  // The property, attribute or relationship of that name (inherited ones included), or null.
  const PropertyDescription* propertyNamed(const QString& name) const;
  const AttributeDescription* attributeNamed(const QString& name) const;
  const RelationshipDescription* relationshipNamed(const QString& name) const;

  // SHA-256 over the facts that fix the stored form of the entity (name, super-entity, abstract
  // flag, attribute names and types, relationship names, destinations, inverses, to-many and
  // ordered flags), property order not counting.
  const QByteArray& versionHash() const { return m_versionHash; }

 private:
  friend class ManagedObjectModel;
  EntityDescription();

  QString m_name;
  QString m_className;
  bool m_abstract = false;
  const ManagedObjectModel* m_model = nullptr;  // not owned: the owning model
  const EntityDescription* m_super = nullptr;   // not owned
  QList<const EntityDescription*> m_subentities;
  std::vector<std::unique_ptr<PropertyDescription>> m_ownProperties;
  QList<const PropertyDescription*> m_properties;
  QHash<QString, const PropertyDescription*> m_propertiesByName;
  QByteArray m_versionHash;
  quint64 m_serial;  // unique for the program's run: tells entities apart in the lookup cache
};

}  // namespace kvp
