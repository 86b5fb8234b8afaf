/*
 * Translates delete rules to and from their text names, with one table serving both directions so
 * that the two functions agree.
 */
#include "RelationshipDescription.h"

namespace kvp {

namespace {
struct RuleName {
  DeleteRule rule;
  const char* name;
};
constexpr RuleName ruleNames[] = {
    {DeleteRule::Nullify, "nullify"},
    {DeleteRule::Cascade, "cascade"},
    {DeleteRule::Deny, "deny"},
    {DeleteRule::NoAction, "noAction"},
};
}  // namespace

QString RelationshipDescription::deleteRuleName(DeleteRule rule) {
  for (const auto& entry : ruleNames)
    if (entry.rule == rule) return QString::fromLatin1(entry.name);
  return {};
}

// Matching is exact and case-sensitive; for an unknown name *rule stays untouched and the result
// is false.
bool RelationshipDescription::deleteRuleFromName(const QString& name, DeleteRule* rule) {
  for (const auto& entry : ruleNames) {
    if (name == QLatin1String(entry.name)) {
      *rule = entry.rule;
      return true;
    }
  }
  return false;
}

}  // namespace kvp
