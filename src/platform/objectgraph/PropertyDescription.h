#pragma once

#include <QtCore/QString>

namespace kvp {

class EntityDescription;

// A property of an entity: an attribute or a relationship. Owned by the entity that declares
// it; sub-entities inherit it with the same slot index.
class PropertyDescription {
 public:
  enum class Kind { Attribute, Relationship };

  virtual ~PropertyDescription() = default;
  PropertyDescription(const PropertyDescription&) = delete;
  PropertyDescription& operator=(const PropertyDescription&) = delete;

  Kind kind() const { return m_kind; }
  bool isAttribute() const { return m_kind == Kind::Attribute; }
  bool isRelationship() const { return m_kind == Kind::Relationship; }
  const QString& name() const { return m_name; }
  // The entity that declares the property (for an inherited property, an ancestor).
  const EntityDescription* entity() const { return m_entity; }
  bool isOptional() const { return m_optional; }
  // Position of the property in `EntityDescription::properties()` of its entity and of
  // every sub-entity.
  int index() const { return m_index; }

 protected:
  PropertyDescription(Kind kind, QString name, bool optional)
      : m_kind(kind), m_name(std::move(name)), m_optional(optional) {}

 private:
  friend class ManagedObjectModel;
  Kind m_kind;
  QString m_name;
  bool m_optional = true;
  const EntityDescription* m_entity = nullptr;  // not owned: the declaring entity
  int m_index = -1;
};

}  // namespace kvp
