#pragma once

#include "PropertyDescription.h"

namespace kvp {

enum class DeleteRule {
  NoAction,  // nothing happens to the related objects
  Nullify,   // the deleted object is removed from the inverse relationship of each related object
  Cascade,   // the related objects are deleted as well
  Deny,      // the deletion is refused while related objects exist (checked at save)
};

// A relationship of an entity. Every relationship has an inverse in a valid model.
class RelationshipDescription final : public PropertyDescription {
 public:
  RelationshipDescription(QString name, bool optional, bool toMany, bool ordered,
                          DeleteRule deleteRule, int minCount, int maxCount)
      : PropertyDescription(Kind::Relationship, std::move(name), optional),
        m_toMany(toMany),
        m_ordered(ordered),
        m_deleteRule(deleteRule),
        m_minCount(minCount),
        m_maxCount(maxCount) {}

  const EntityDescription* destinationEntity() const { return m_destination; }
  const RelationshipDescription* inverseRelationship() const { return m_inverse; }
  bool isToMany() const { return m_toMany; }
  // Only meaningful for to-many relationships: members keep the order they were given.
  bool isOrdered() const { return m_ordered; }
  DeleteRule deleteRule() const { return m_deleteRule; }
  int minCount() const { return m_minCount; }
  int maxCount() const { return m_maxCount; }  // 0: no upper bound

  static QString deleteRuleName(DeleteRule rule);  // "nullify", "cascade", "deny", "noAction"
  static bool deleteRuleFromName(const QString& name, DeleteRule* rule);

 private:
  friend class ManagedObjectModel;
  const EntityDescription* m_destination = nullptr;    // not owned
  const RelationshipDescription* m_inverse = nullptr;  // not owned
  bool m_toMany = false;
  bool m_ordered = false;
  DeleteRule m_deleteRule = DeleteRule::Nullify;
  int m_minCount = 0;
  int m_maxCount = 0;
};

}  // namespace kvp
