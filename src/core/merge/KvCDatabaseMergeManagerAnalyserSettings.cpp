// The shared settings of budgets, charts and reports across two databases: the filter sets of an
// object of either side expressed as objects of A (B's members only through the maps of the
// earlier phases, never by name), the test whether two objects have the same settings, and the
// copy of B's settings with its filter members replaced by their counterparts in A.

#include "KvCDatabaseMergeManager.h"

#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCTagKeywordManager.h"
#include "KvHelper.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

namespace {

// The filter settings of an object from either database are turned into sets of A's objects, which
// makes two objects comparable and gives names to show. filterSetInA does the work; the methods
// for contacts, categories and the three account groups each hand it a FilterSet, a map and the
// matching set of objects to delete. The comparison and the name lists build on those methods. The
// copy does not: it goes through this key list for attributes and through the maps for relations.
// The maps and deletion sets must be filled beforehand, since B's members are found in no other
// way.
const char* const kAnalyserSettingKeys[] = {"color",
                                            "color_marked",
                                            "name",
                                            "currency",
                                            "is_using_no_category_objects",
                                            "is_using_no_contact_objects",
                                            "tags",
                                            "tags_negative",
                                            "start_date",
                                            "end_date",
                                            "auto_time_period",
                                            "time_period_modus",
                                            "is_auto_active_accounts",
                                            "is_auto_inactive_accounts",
                                            "is_auto_old_accounts",
                                            "is_all_categories",
                                            "is_merge_subcategories",
                                            "use_AND_tags",
                                            "use_categories",
                                            "use_contacts",
                                            "use_tags",
                                            "is_all_contacts",
                                            "transfer_entry_option",
                                            "gui_settings"};

// Covers both an invalid variant and a valid one that holds null, so callers can tell an unset
// attribute from an empty text.
bool analyserAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Absent equals empty for texts and data.
bool sameAnalyserText(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* name) {
  return a->stringValue(QLatin1String(name)) == b->stringValue(QLatin1String(name));
}

bool sameAnalyserData(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* name) {
  return a->dataValue(QLatin1String(name)) == b->dataValue(QLatin1String(name));
}

bool sameAnalyserFlag(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* name) {
  return a->boolValue(QLatin1String(name)) == b->boolValue(QLatin1String(name));
}

bool sameAnalyserInteger(const kvp::ManagedObject* a, const kvp::ManagedObject* b,
                         const char* name) {
  return a->integerValue(QLatin1String(name)) == b->integerValue(QLatin1String(name));
}

// Two missing dates count as equal and a single missing one as a difference. Only when both are
// valid does sameDateDate2 decide.
bool sameAnalyserDay(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* name) {
  const QDateTime x = a->dateValue(QLatin1String(name)), y = b->dateValue(QLatin1String(name));
  if (!x.isValid() || !y.isValid()) return x.isValid() == y.isValid();
  return KvHelper::helper()->sameDateDate2(x, y);
}

// Tags in any order; a repeated tag counts.
bool sameTagList(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* name) {
  const QString key = QLatin1String(name);
  const QString x = a->stringValue(key), y = b->stringValue(key);
  if (x == y) return true;
  // Reached only when the texts differ. If one side is absent, the other must hold some text, so
  // there is nothing left to compare as lists.
  if (analyserAbsent(a->primitiveValueForKey(key)) || analyserAbsent(b->primitiveValueForKey(key)))
    return false;
  const QStringList tagsA = KvCTagKeywordManager::tagsFromString(x);
  const QStringList tagsB = KvCTagKeywordManager::tagsFromString(y);
  // The sizes are compared before the members: the lists a, b and b, a pass, while a, b and a, b,
  // b fail here with 2 against 3.
  if (tagsA.size() != tagsB.size()) return false;
  for (const QString& tag : tagsA)
    if (!tagsB.contains(tag)) return false;
  for (const QString& tag : tagsB)
    if (!tagsA.contains(tag)) return false;
  return true;
}

// A missing set counts as one of size 0. With equal sizes it is enough to look for x's members in
// y, as long as neither list repeats a member.
bool sameFilterSet(const std::optional<QList<kvp::ManagedObject*>>& x,
                   const std::optional<QList<kvp::ManagedObject*>>& y) {
  if ((x ? x->size() : 0) != (y ? y->size() : 0)) return false;
  if (!x || !y) return true;
  for (kvp::ManagedObject* member : *x)
    if (!y->contains(member)) return false;
  return true;
}

enum class AccountGroup { Any, Active, Inactive, Old };

// The old flag goes before the funds flag: an old account that is included in the funds belongs to
// Old and not to Active. Each account therefore falls into exactly one of the three groups.
bool inAccountGroup(const kvp::ManagedObject* account, AccountGroup group) {
  if (group == AccountGroup::Any) return true;
  const bool old = account->boolValue(QStringLiteral("old_account"));
  const bool funds = account->boolValue(QStringLiteral("included_in_funds"));
  switch (group) {
    case AccountGroup::Active:
      return funds && !old;
    case AccountGroup::Inactive:
      return !funds && !old;
    case AccountGroup::Old:
      return old;
    case AccountGroup::Any:
      break;
  }
  return true;
}

// Describes one filter by attribute names. When the flag in precondition is off, the filter has no
// set at all. The flag in takeAll replaces the members of relation by every object of the entity
// in the group.
struct FilterSet {
  const char* entity;
  const char* precondition;  // may be null
  const char* takeAll;
  const char* relation;
  AccountGroup group;
};

// Walks A's objects of the entity and keeps those that are in the group, not marked for deletion
// and chosen by the filter. The object may come from A or B, yet the result holds objects of A
// only. Nothing chosen gives nullopt, never an empty list.
std::optional<QList<kvp::ManagedObject*>> filterSetInA(
    KvCDatabaseMergeManager& self, kvp::ManagedObject* object, const FilterSet& set,
    const KvCDatabaseMergeManager::ObjectMapTable& map, const QSet<kvp::ManagedObject*>& trash) {
  if (!object || !self.mocA()) return std::nullopt;
  // A filter that is switched off gives no set even if members are still stored in the relation.
  if (set.precondition && !object->boolValue(QLatin1String(set.precondition))) return std::nullopt;
  const auto candidates =
      self.allObjectsOfEntityNamedOfMocWithError(QLatin1String(set.entity), self.mocA(), nullptr);
  if (!candidates || candidates->isEmpty()) return std::nullopt;
  const bool takeAll = object->boolValue(QLatin1String(set.takeAll));
  QSet<kvp::ManagedObject*> members;
  if (!takeAll) {
    const QList<kvp::ManagedObject*> own = object->relatedObjects(QLatin1String(set.relation));
    // B's members are other objects than A's, even for the same account, so each is replaced by
    // its mapped counterpart, and one without a mapping drops out. An object of any other context
    // is taken to hold A's members already.
    if (object->managedObjectContext() == self.mocB()) {
      for (kvp::ManagedObject* member : own)
        if (const auto mapped = map.objectForKey(member)) members.insert(*mapped);
    } else {
      members = QSet<kvp::ManagedObject*>(own.begin(), own.end());
    }
  }
  QList<kvp::ManagedObject*> result;
  for (kvp::ManagedObject* candidate : *candidates) {
    // Group and deletion are tested for takeAll as well as for chosen members. If the object has
    // one active and one old account, the active set returns the first and the old set the second.
    if (!inAccountGroup(candidate, set.group) || trash.contains(candidate)) continue;
    if (takeAll || members.contains(candidate)) result << candidate;
  }
  if (result.isEmpty()) return std::nullopt;
  return result;
}

const FilterSet kContactSet{"Contact", "use_contacts", "is_all_contacts", "contacts",
                            AccountGroup::Any};
const FilterSet kCategorySet{"Category", "use_categories", "is_all_categories", "categories",
                             AccountGroup::Any};
// The three account filters read the same accounts relation and have no precondition; only the
// group and the automatic flag differ. An object can thus take all active accounts automatically
// and still name single old ones.
const FilterSet kActiveSet{"Account", nullptr, "is_auto_active_accounts", "accounts",
                           AccountGroup::Active};
const FilterSet kInactiveSet{"Account", nullptr, "is_auto_inactive_accounts", "accounts",
                             AccountGroup::Inactive};
const FilterSet kOldSet{"Account", nullptr, "is_auto_old_accounts", "accounts", AccountGroup::Old};

}  // namespace

// Gives contacts of A for an object of either side, or nullopt when use_contacts is off or no
// contact remains.
std::optional<QList<kvp::ManagedObject*>>
KvCDatabaseMergeManager::assignedContactsInAForAnalyserObjectAorB(kvp::ManagedObject* object) {
  return filterSetInA(*this, object, kContactSet, mappedContacts, contactObjectsToDelete);
}

std::optional<QList<kvp::ManagedObject*>>
KvCDatabaseMergeManager::assignedCategoriesInAForAnalyserObjectAorB(kvp::ManagedObject* object) {
  return filterSetInA(*this, object, kCategorySet, mappedCategories, categoriesToDelete);
}

// Splits the active accounts from the shared accounts relation. The inactive and old variants
// below work the same way with their own group and flag.
std::optional<QList<kvp::ManagedObject*>>
KvCDatabaseMergeManager::activeAccountsInAForAnalyserObjectAorB(kvp::ManagedObject* object) {
  return filterSetInA(*this, object, kActiveSet, mappedAccounts, accountObjectsToDelete);
}

std::optional<QList<kvp::ManagedObject*>>
KvCDatabaseMergeManager::inactiveAccountsInAForAnalyserObjectAorB(kvp::ManagedObject* object) {
  return filterSetInA(*this, object, kInactiveSet, mappedAccounts, accountObjectsToDelete);
}

std::optional<QList<kvp::ManagedObject*>>
KvCDatabaseMergeManager::oldAccountsInAForAnalyserObjectAorB(kvp::ManagedObject* object) {
  return filterSetInA(*this, object, kOldSet, mappedAccounts, accountObjectsToDelete);
}

namespace {

// Appends the name of each member that really is a T. Members of another type and empty names are
// left out, so the list can be shorter than the set.
template <typename T, typename Name>
void appendNames(QStringList& names, const std::optional<QList<kvp::ManagedObject*>>& members,
                 Name name) {
  if (!members) return;
  for (kvp::ManagedObject* member : *members)
    if (auto* typed = dynamic_cast<T*>(member)) {
      const QString text = name(typed);
      if (!text.isEmpty()) names << text;
    }
}

std::optional<QStringList> namesOrNothing(const QStringList& names) {
  if (names.isEmpty()) return std::nullopt;
  return names;
}

}  // namespace

// Joins the three groups in the order active, inactive, old. Since the groups do not overlap, an
// account is not listed twice by way of two groups.
std::optional<QStringList> KvCDatabaseMergeManager::assingedAccountNamesInAForAnalyserObjectAorB(
    kvp::ManagedObject* object) {
  QStringList names;
  const auto title = [](KvCDAccount* account) { return account->title_for_gui(); };
  appendNames<KvCDAccount>(names, activeAccountsInAForAnalyserObjectAorB(object), title);
  appendNames<KvCDAccount>(names, inactiveAccountsInAForAnalyserObjectAorB(object), title);
  appendNames<KvCDAccount>(names, oldAccountsInAForAnalyserObjectAorB(object), title);
  return namesOrNothing(names);
}

// The result is nullopt both when the filter gives no set and when none of the members has a name.
std::optional<QStringList> KvCDatabaseMergeManager::assingedCategoryNamesInAForAnalyserObjectAorB(
    kvp::ManagedObject* object) {
  QStringList names;
  appendNames<KvCDCategory>(names, assignedCategoriesInAForAnalyserObjectAorB(object),
                            [](KvCDCategory* category) { return category->name_for_gui(); });
  return namesOrNothing(names);
}

std::optional<QStringList> KvCDatabaseMergeManager::assingedContactNamesInAForAnalyserObjectAorB(
    kvp::ManagedObject* object) {
  QStringList names;
  appendNames<KvCDContact>(names, assignedContactsInAForAnalyserObjectAorB(object),
                           [](KvCDContact* contact) { return contact->representation_name(); });
  return namesOrNothing(names);
}

// Switches are compared first, and the details behind a switch only when it is on. Because both
// sides have the same switch by then, reading it from a alone is enough. Differences in settings
// that are switched off do not make the objects different.
bool KvCDatabaseMergeManager::sameAnalyserObjectAAndAnalyserObjectB(kvp::ManagedObject* a,
                                                                    kvp::ManagedObject* b) {
  if (!a || !b) return false;
  if (!sameAnalyserText(a, b, "name") || !sameAnalyserFlag(a, b, "color_marked") ||
      !sameAnalyserData(a, b, "color") || !sameAnalyserInteger(a, b, "transfer_entry_option") ||
      !sameAnalyserText(a, b, "currency") || !sameAnalyserInteger(a, b, "time_period_modus"))
    return false;
  if (!sameAnalyserFlag(a, b, "auto_time_period")) return false;
  // With an automatic period the stored dates are ignored: two objects that start on 1 January and
  // 1 February still match if both have auto_time_period set.
  if (!a->boolValue(QStringLiteral("auto_time_period")) &&
      (!sameAnalyserDay(a, b, "start_date") || !sameAnalyserDay(a, b, "end_date")))
    return false;
  if (!sameAnalyserFlag(a, b, "use_tags")) return false;
  if (a->boolValue(QStringLiteral("use_tags")) &&
      (!sameAnalyserFlag(a, b, "use_AND_tags") || !sameTagList(a, b, "tags") ||
       !sameTagList(a, b, "tags_negative")))
    return false;
  if (!sameAnalyserData(a, b, "gui_settings")) return false;
  if (!sameAnalyserFlag(a, b, "use_categories")) return false;
  if (a->boolValue(QStringLiteral("use_categories"))) {
    if (!sameAnalyserFlag(a, b, "is_using_no_category_objects") ||
        !sameAnalyserFlag(a, b, "is_merge_subcategories") ||
        !sameAnalyserFlag(a, b, "is_all_categories"))
      return false;
    // When all categories are taken, the stored members play no part. Otherwise both sides are
    // expressed as categories of A, as comparing B's own objects with A's would never match.
    if (!a->boolValue(QStringLiteral("is_all_categories")) &&
        !sameFilterSet(assignedCategoriesInAForAnalyserObjectAorB(a),
                       assignedCategoriesInAForAnalyserObjectAorB(b)))
      return false;
  }
  if (!sameAnalyserFlag(a, b, "use_contacts")) return false;
  if (a->boolValue(QStringLiteral("use_contacts"))) {
    if (!sameAnalyserFlag(a, b, "is_using_no_contact_objects") ||
        !sameAnalyserFlag(a, b, "is_all_contacts"))
      return false;
    if (!a->boolValue(QStringLiteral("is_all_contacts")) &&
        !sameFilterSet(assignedContactsInAForAnalyserObjectAorB(a),
                       assignedContactsInAForAnalyserObjectAorB(b)))
      return false;
  }
  using SetOf =
      std::optional<QList<kvp::ManagedObject*>> (KvCDatabaseMergeManager::*)(kvp::ManagedObject*);
  // Pairs each automatic flag with the method that builds its set, so the three account groups go
  // through the same test.
  const std::pair<const char*, SetOf> accountSets[] = {
      {"is_auto_active_accounts", &KvCDatabaseMergeManager::activeAccountsInAForAnalyserObjectAorB},
      {"is_auto_inactive_accounts",
       &KvCDatabaseMergeManager::inactiveAccountsInAForAnalyserObjectAorB},
      {"is_auto_old_accounts", &KvCDatabaseMergeManager::oldAccountsInAForAnalyserObjectAorB}};
  for (const auto& [flag, set] : accountSets) {
    if (!sameAnalyserFlag(a, b, flag)) return false;
    // The members of a group are compared only while its automatic flag is off; with the flag on,
    // both sides take the whole group.
    if (!a->boolValue(QLatin1String(flag)) && !sameFilterSet((this->*set)(a), (this->*set)(b)))
      return false;
  }
  return true;
}

// The source b comes first and the target a second. Parent, sync id and change date are not
// copied, so callers must set these themselves. The attribute values are taken over raw, which
// keeps an absent value absent.
void KvCDatabaseMergeManager::transferAttributesExceptListFromAnalyserObjectBToAnalyserObjectA(
    kvp::ManagedObject* b, kvp::ManagedObject* a) {
  if (!a || !b) return;
  for (const char* name : kAnalyserSettingKeys) {
    const QString key = QLatin1String(name);
    // The primitive setter is placed between the will and did calls so that the change is
    // announced; the order of the three calls has to stay.
    a->willChangeValueForKey(key);
    a->setPrimitiveValueForKey(b->primitiveValueForKey(key), key);
    a->didChangeValueForKey(key);
  }
  // An empty set of B, or nothing to find B's members by, leaves A's members as they are.
  const std::pair<const char*, const ObjectMapTable*> relations[] = {
      {"accounts", &mappedAccounts},
      {"categories", &mappedCategories},
      {"contacts", &mappedContacts}};
  for (const auto& [name, map] : relations) {
    const QString key = QLatin1String(name);
    const QList<kvp::ManagedObject*> membersB = b->relatedObjects(key);
    if (map->count() == 0 || membersB.isEmpty()) continue;
    // Two members of B can map to the same object of A, for example after two accounts were
    // matched to one, so each counterpart is entered once.
    QList<kvp::ManagedObject*> membersA;
    for (kvp::ManagedObject* member : membersB)
      if (const auto mapped = map->objectForKey(member))
        if (!membersA.contains(*mapped)) membersA << *mapped;
    a->setRelatedObjects(key, membersA);
  }
}
