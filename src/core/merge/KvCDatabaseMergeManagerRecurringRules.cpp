// Recurring rules and their splits. Besides the usual pairing, creation and winner rule, a rule
// records whose schedule prevails when the two schedules differ: the transaction merge creates or
// drops the generated entries by it. Equality counts dates by calendar day, while a structure
// change counts them by instant, so a start moved by hours is equal yet a new schedule.

#include "KvCDatabaseMergeManager.h"

#include "KvCDAccount.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "EntityDescription.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>

namespace {

// Merges the recurring rules of B into A and then their splits. For each of the two, a map from
// B's objects to A's is built first, with missing objects created on the way, and then each pair
// is settled by change date, by comparison or by a question. Splits come second because a new or
// moved split finds its rule through the finished rule map. Accounts, categories, contacts and
// contact relations are looked up in the manager's maps, which must be filled beforehand. Rules
// with a differing schedule end up in structureChangeRecRulesAWinnerA or
// structureChangeRecRulesBWinnerB, depending on the side that prevailed.
const QString& ruleIDKey() {
  static const QString key = QStringLiteral("sync_unique_id");
  return key;
}

const QString& ruleDateKey() {
  static const QString key = QStringLiteral("sync_last_change_date");
  return key;
}

bool ruleValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// The fields a newly created rule gets from B. They are the sum of kRuleTakenKeys,
// kStructureDateKeys and kStructureNumberKeys, so a field added to one of those belongs here as
// well, or new rules would start without it.
const char* const kRuleCopiedKeys[] = {"title",
                                       "amount",
                                       "comment",
                                       "end_date",
                                       "end_modus",
                                       "end_number",
                                       "finished",
                                       "calendar_event_settings",
                                       "last_creation_date",
                                       "last_auto_update_date",
                                       "transfer_text",
                                       "repeat_factor",
                                       "repeat_modus",
                                       "start_date",
                                       "start_day",
                                       "tags",
                                       "transfer_amount"};
// Overwritten without a comparison when B's rule is taken over. A change in these does not count
// as a new schedule.
const char* const kRuleTakenKeys[] = {"title",
                                      "comment",
                                      "amount",
                                      "calendar_event_settings",
                                      "last_creation_date",
                                      "last_auto_update_date",
                                      "transfer_text",
                                      "tags",
                                      "transfer_amount",
                                      "finished"};
// The dates of the schedule. isRecurringRuleAEqualToRecurringRuleB compares them by day,
// isThereAStructureChangeBetweenRuleAAndRuleB by instant.
const char* const kStructureDateKeys[] = {"end_date", "start_date"};
// The numbers of the schedule, compared as integers by both checks.
const char* const kStructureNumberKeys[] = {"end_modus", "end_number", "repeat_factor",
                                            "repeat_modus", "start_day"};
// Used both for creating a split and for taking one over, so the two cannot drift apart.
const char* const kSplitKeys[] = {"title",         "amount", "comment",
                                  "transfer_text", "tags",   "transfer_amount"};
const char* const kRuleTextKeys[] = {"comment", "title", "transfer_text", "tags"};

// The will and did calls must enclose the write. They are used for existing objects of A; newly
// created ones are filled without them.
void ruleSetAnnounced(kvp::ManagedObject* a, const QString& key, const QVariant& value) {
  a->willChangeValueForKey(key);
  a->setPrimitiveValueForKey(value, key);
  a->didChangeValueForKey(key);
}

// An absent number is not the same as 0: absent against 0 differs, absent against absent does not.
// The check on absence has to come first, as integerValue alone gives no way to tell the two apart
// here.
bool numbersDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const QString& key) {
  const bool absentA = ruleValueAbsent(a->primitiveValueForKey(key));
  const bool absentB = ruleValueAbsent(b->primitiveValueForKey(key));
  if (absentA || absentB) return absentA != absentB;
  return a->integerValue(key) != b->integerValue(key);
}

// The strict comparison, used for schedule changes: 1 March 08:00 and 1 March 17:00 differ. Two
// missing dates are equal, and one missing date is a difference.
bool instantsDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const QString& key) {
  const QDateTime x = a->dateValue(key), y = b->dateValue(key);
  if (!x.isValid() || !y.isValid()) return x.isValid() != y.isValid();
  return x != y;
}

// The lenient comparison, used for equality: 1 March 08:00 and 1 March 17:00 are equal, while 1
// March 23:00 and 2 March 01:00 differ although they lie closer together.
bool daysDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const QString& key) {
  const QDateTime x = a->dateValue(key), y = b->dateValue(key);
  if (!x.isValid() || !y.isValid()) return x.isValid() != y.isValid();
  return !KvHelper::helper()->sameDateDate2(x, y);
}

// The counterpart of `object` of database B through `map`, else none.
kvp::ManagedObject* counterpart(const KvCDatabaseMergeManager::ObjectMapTable& map,
                                kvp::ManagedObject* object) {
  if (!object) return nullptr;
  const auto found = map.objectForKey(object);
  return found ? *found : nullptr;
}

}  // namespace

namespace {

// Ties a relationship name to the map that translates its member from B to A. The map is borrowed
// from the manager, so an entry must not outlive it.
struct RuleRelation {
  const char* key;
  const KvCDatabaseMergeManager::ObjectMapTable* map;
};

// The relationships a rule and a split share, each with the map that finds B's member in A.
QList<RuleRelation> ruleRelations(const KvCDatabaseMergeManager& self) {
  return {{"category", &self.mappedCategories},
          {"transfer_account", &self.mappedAccounts},
          {"transfer_contact", &self.mappedContacts},
          {"transfer_account_relation", &self.mappedContactAccountRelations}};
}

// Compares what rules and splits have in common. Amounts count only if both sides have one, so an
// amount missing on one side is no difference by itself.
bool sharedFieldsDiffer(const KvCDatabaseMergeManager& self, const kvp::ManagedObject* a,
                        const kvp::ManagedObject* b) {
  const QString amountKey = QStringLiteral("amount");
  if (!ruleValueAbsent(a->primitiveValueForKey(amountKey)) &&
      !ruleValueAbsent(b->primitiveValueForKey(amountKey)) &&
      a->decimalValue(amountKey) != b->decimalValue(amountKey))
    return true;
  // A missing text equals an empty one.
  for (const char* key : kRuleTextKeys)
    if (a->stringValue(QLatin1String(key)) != b->stringValue(QLatin1String(key))) return true;
  for (const RuleRelation& relation : ruleRelations(self)) {
    kvp::ManagedObject* memberA = a->relatedObject(QLatin1String(relation.key));
    kvp::ManagedObject* memberB = b->relatedObject(QLatin1String(relation.key));
    if (!memberA || !memberB) {
      if (bool(memberA) != bool(memberB)) return true;
      continue;
    }
    // Members live in different databases and cannot be compared directly, so B's member is first
    // translated into A. If it has no counterpart, the result is null and differs from A's member.
    if (counterpart(*relation.map, memberB) != memberA) return true;
  }
  return false;
}

// The four relationships of a taken-over rule or split: B's counterparts, set only when they
// differ.
void takeRelations(const KvCDatabaseMergeManager& self, kvp::ManagedObject* b,
                   kvp::ManagedObject* a) {
  for (const char* name :
       {"transfer_contact", "transfer_account_relation", "transfer_account", "category"}) {
    const QString key = QLatin1String(name);
    // Each of the four names has an entry in ruleRelations, so a map is found each time. A name
    // added to this list needs an entry there too, or the null pointer would be dereferenced
    // below.
    const KvCDatabaseMergeManager::ObjectMapTable* map = nullptr;
    for (const RuleRelation& relation : ruleRelations(self))
      if (key == QLatin1String(relation.key)) map = relation.map;
    // If B has no member, or one without a counterpart, wanted is null and A's relationship is
    // cleared.
    kvp::ManagedObject* wanted = counterpart(*map, b->relatedObject(key));
    if (a->relatedObject(key) != wanted) a->setRelatedObject(key, wanted);
  }
}

// A's change date after a take-over: the later of the two, never after the merge's time.
void settleTakenDate(kvp::ManagedObject* a, kvp::ManagedObject* b, const QDateTime& remembered,
                     const QDateTime& currentSyncDate) {
  // With A at 10:00 and B at 12:00 the later date is 12:00; if the merge's time is 11:00, A gets
  // 11:00. If neither side has a valid date, A's date is written as empty.
  const QDateTime dateB = b->dateValue(ruleDateKey());
  QDateTime date = (!remembered.isValid() || remembered < dateB) ? dateB : remembered;
  if (date.isValid() && currentSyncDate.isValid() && date > currentSyncDate) date = currentSyncDate;
  a->setPrimitiveValueForKey(date.isValid() ? QVariant(date) : QVariant(), ruleDateKey());
}

bool isEntity(const kvp::ManagedObject* object, const char* entity) {
  return object && object->entity() && object->entity()->name() == QLatin1String(entity);
}

}  // namespace

// Fills rules for the caller as well, who gets B's rules mapped to A's. Returns false only if
// fetching or building a map fails; a cancel returns true with the work done so far.
bool KvCDatabaseMergeManager::mapAndMergeRecurringsRulesFromBWithRuleMapTable(
    const QList<kvp::ManagedObject*>& rulesB, ObjectMapTable& rules, KvErrorPtr* error) {
  if (!buildRecurringRuleMapTableWithBRecurringRules(rulesB, rules, error)) return false;
  for (kvp::ManagedObject* b : rulesB) {
    if (isThreadCancelled()) break;
    const auto a = rules.objectForKey(b);
    // Rules of B without a counterpart have no entry in the map and are passed over. Those created
    // just before carry B's date, so a valid date ends their merge at once.
    if (a && isEntity(*a, "RecurringRule")) mergeRecurringRuleAWithRecurringRuleB(*a, b, error);
  }
  // After a cancel the splits are not even fetched.
  if (isThreadCancelled()) return true;
  auto splitsB =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("RecurringSplit"), m_mocB.get(), error);
  if (!splitsB) return false;
  // Sorting by sync ID fixes the order in which splits are created and asked about.
  std::stable_sort(splitsB->begin(), splitsB->end(), [](auto* x, auto* y) {
    return x->stringValue(ruleIDKey()) < y->stringValue(ruleIDKey());
  });
  ObjectMapTable splits;
  if (!buildRecurringSplitMapTableWithBRecurringSplits(*splitsB, rules, splits, error))
    return false;
  for (kvp::ManagedObject* b : std::as_const(*splitsB)) {
    if (isThreadCancelled()) break;
    const auto a = splits.objectForKey(b);
    if (a && isEntity(*a, "RecurringSplit"))
      mergeRecurringSplitAWithRecurringSplitB(*a, b, rules, error);
  }
  for (kvp::ManagedObject* b : std::as_const(*splitsB)) m_mocB->refreshObject(b, false);
  return true;
}

// Pairs by sync ID. A rule of B with an unknown ID, or with none, is handed on for creation, while
// one whose ID is in A's delete log is dropped, so a rule deleted in A does not come back from B.
bool KvCDatabaseMergeManager::buildRecurringRuleMapTableWithBRecurringRules(
    const QList<kvp::ManagedObject*>& rulesB, ObjectMapTable& rules, KvErrorPtr* error) {
  const QString entity = QStringLiteral("RecurringRule");
  auto candidates = allObjectsOfEntityNamedOfMocWithError(entity, m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(entity, error);
  if (!deleted) return false;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* rule : std::as_const(*candidates)) {
    const QString id = rule->stringValue(ruleIDKey());
    // A rule without an ID cannot match here, as deletedSyncIDsForKindWithError leaves empty IDs
    // out. A deleted rule goes to the trash set and is kept out of the lookup, so nothing can be
    // paired with it.
    if (deleted->contains(id)) {
      recurringRuleObjectsToDelete.insert(rule);
      continue;
    }
    if (!id.isEmpty()) byID.insert(id, rule);
  }
  QList<kvp::ManagedObject*> created;
  for (kvp::ManagedObject* b : rulesB) {
    const QString id = b->stringValue(ruleIDKey());
    // take uses up the entry, so no two rules of B are mapped to the same rule of A.
    if (!id.isEmpty() && byID.contains(id))
      rules.setObjectForKey(byID.take(id), b);
    else if (!deleted->contains(id))
      created << b;
  }
  fillMapTableByCreateNewRecurringRulesForRecuringRulesFromB(created, rules);
  return true;
}

// The new rules are added to the map like the paired ones, so the splits of B find them in the
// same way. A rule that is skipped here stays without an entry, and its new splits are then
// skipped too.
void KvCDatabaseMergeManager::fillMapTableByCreateNewRecurringRulesForRecuringRulesFromB(
    const QList<kvp::ManagedObject*>& rulesB, ObjectMapTable& rules) {
  for (kvp::ManagedObject* b : rulesB) {
    kvp::ManagedObject* account = counterpart(mappedAccounts, b->relatedObject("account"));
    // Without its account the rule has nowhere to live; its entries come over without rule.
    if (!account || accountObjectsToDelete.contains(account)) continue;
    kvp::ManagedObject* a =
        m_mocA->insertNewObjectForEntityForName(QStringLiteral("RecurringRule"));
    if (!a) continue;
    for (const char* key : kRuleCopiedKeys)
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    // transfer_account is missing from this list because it needs the check against the rule's own
    // account further down. A member without a counterpart simply stays unset.
    for (const char* key : {"category", "transfer_contact", "transfer_account_relation"}) {
      const QString name = QLatin1String(key);
      for (const RuleRelation& relation : ruleRelations(*this))
        if (name == QLatin1String(relation.key))
          if (kvp::ManagedObject* member = counterpart(*relation.map, b->relatedObject(name)))
            a->setRelatedObject(name, member);
    }
    kvp::ManagedObject* transfer =
        counterpart(mappedAccounts, b->relatedObject(QStringLiteral("transfer_account")));
    // Two accounts of B may have the same counterpart in A. The transfer account is then left out,
    // as the rule would otherwise transfer from an account to itself.
    if (transfer && transfer != account)
      a->setRelatedObject(QStringLiteral("transfer_account"), transfer);
    a->setRelatedObject(QStringLiteral("account"), account);
    // B's ID lets a later merge pair the two rules, and B's date marks them as being in step.
    a->setPrimitiveValueForKey(b->primitiveValueForKey(ruleIDKey()), ruleIDKey());
    a->setPrimitiveValueForKey(b->primitiveValueForKey(ruleDateKey()), ruleDateKey());
    rules.setObjectForKey(a, b);
  }
}

// Decides whether a question can be spared when the dates name no winner. It is deliberately
// coarser than the schedule check: a start moved from 08:00 to 12:00 on one day leaves the rules
// equal.
bool KvCDatabaseMergeManager::isRecurringRuleAEqualToRecurringRuleB(
    const kvp::ManagedObject* a, const kvp::ManagedObject* b) const {
  if (sharedFieldsDiffer(*this, a, b)) return false;
  for (const char* key : kStructureDateKeys)
    if (daysDiffer(a, b, QLatin1String(key))) return false;
  for (const char* key : kStructureNumberKeys)
    if (numbersDiffer(a, b, QLatin1String(key))) return false;
  const QString settings = QStringLiteral("calendar_event_settings");
  const QVariant x = a->primitiveValueForKey(settings), y = b->primitiveValueForKey(settings);
  // Settings present on one side only are a difference; missing on both sides they are equal. The
  // data is compared only when both sides have some.
  if (ruleValueAbsent(x) != ruleValueAbsent(y)) return false;
  return ruleValueAbsent(x) || a->dataValue(settings) == b->dataValue(settings);
}

// Tells whether the two schedules differ, for the case that A is kept.
// transferAttributesFromRecurringRuleBToRecurringRuleA applies the same tests field by field, so a
// change here has to be made there as well.
bool KvCDatabaseMergeManager::isThereAStructureChangeBetweenRuleAAndRuleB(
    const kvp::ManagedObject* a, const kvp::ManagedObject* b) const {
  for (const char* key : kStructureDateKeys)
    if (instantsDiffer(a, b, QLatin1String(key))) return true;
  for (const char* key : kStructureNumberKeys)
    if (numbersDiffer(a, b, QLatin1String(key))) return true;
  // An account of B without a counterpart does not count as a change, since there is no account in
  // A to compare with.
  kvp::ManagedObject* account = counterpart(mappedAccounts, b->relatedObject("account"));
  return account && account != a->relatedObject(QStringLiteral("account"));
}

// Makes A's rule match B's. The plain fields are overwritten even with absent values, the schedule
// fields are written only where they differ, because each such write marks the schedule as
// changed.
void KvCDatabaseMergeManager::transferAttributesFromRecurringRuleBToRecurringRuleA(
    kvp::ManagedObject* b, kvp::ManagedObject* a) {
  // Read before anything is written: settleTakenDate needs the date A had on entry to pick the
  // later one.
  const QDateTime remembered = a->dateValue(ruleDateKey());
  for (const char* key : kRuleTakenKeys)
    ruleSetAnnounced(a, QLatin1String(key), b->primitiveValueForKey(QLatin1String(key)));
  bool structureChanged = false;
  for (const char* name : kStructureDateKeys) {
    const QString key = QLatin1String(name);
    // Compared by instant, so a start moved from 08:00 to 12:00 on the same day is taken over and
    // marks the schedule as changed.
    if (!instantsDiffer(a, b, key)) continue;
    ruleSetAnnounced(a, key, b->primitiveValueForKey(key));
    structureChanged = true;
  }
  for (const char* name : kStructureNumberKeys) {
    const QString key = QLatin1String(name);
    if (!numbersDiffer(a, b, key)) continue;
    ruleSetAnnounced(a, key, b->primitiveValueForKey(key));
    structureChanged = true;
  }
  takeRelations(*this, b, a);
  kvp::ManagedObject* account = counterpart(mappedAccounts, b->relatedObject("account"));
  // Moving the rule to another account counts as a schedule change too. Without a counterpart the
  // rule stays in its account.
  if (account && account != a->relatedObject(QStringLiteral("account"))) {
    a->setRelatedObject(QStringLiteral("account"), account);
    structureChanged = true;
  }
  settleTakenDate(a, b, remembered, m_currentSyncDate);
  // The set holds B's rule, whereas structureChangeRecRulesAWinnerA holds A's. Whoever looks
  // something up in these sets has to use the object of the matching side.
  if (structureChanged) structureChangeRecRulesBWinnerB.insert(b);
}

// Settles one pair in a fixed order: equal dates end it, then the winner by date decides, then
// equality keeps A, and only what is left goes to the user.
bool KvCDatabaseMergeManager::mergeRecurringRuleAWithRecurringRuleB(kvp::ManagedObject* a,
                                                                    kvp::ManagedObject* b,
                                                                    KvErrorPtr*) {
  const QDateTime dateA = a->dateValue(ruleDateKey()), dateB = b->dateValue(ruleDateKey());
  // Equal valid dates mean that the rules are in step; no fields are compared and no schedule
  // change is recorded.
  if (dateA.isValid() && dateB.isValid() && dateA == dateB) return true;
  // Used wherever A stays. The schedule of A is recorded as prevailing only if it really differs
  // from B's, and the raised date keeps B from winning the next merge with an unchanged rule.
  const auto keepA = [&] {
    if (isThereAStructureChangeBetweenRuleAAndRuleB(a, b))
      structureChangeRecRulesAWinnerA.insert(a);
    raiseKeptDateToB(a, b);
  };
  kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
  if (w == b) {
    transferAttributesFromRecurringRuleBToRecurringRuleA(b, a);
  } else if (w == a || isRecurringRuleAEqualToRecurringRuleB(a, b)) {
    keepA();
  } else {
    auto* account = dynamic_cast<KvCDAccount*>(a->relatedObject(QStringLiteral("account")));
    const quint64 answer =
        askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
            kvp::tr("_LOCAL_RECURRING_RULE_CONFLICT_QUEST", "KvCDatabaseMerge")
                .arg(account ? account->title_for_gui() : QString()),
            QVariant::fromValue<kvp::ManagedObject*>(a),
            QVariant::fromValue<kvp::ManagedObject*>(b), false, QString(), std::nullopt,
            QVariant());
    // A cancel matches neither branch, so the rule keeps its fields and its date, and no schedule
    // change is recorded.
    if (answer == AnswerKeepA)
      keepA();
    else if (answer == AnswerTakeB)
      transferAttributesFromRecurringRuleBToRecurringRuleA(b, a);
  }
  return true;
}

// Pairs the splits like the rules, but creates missing ones on the spot. It needs the rule map to
// be complete, as a new split is attached through it.
bool KvCDatabaseMergeManager::buildRecurringSplitMapTableWithBRecurringSplits(
    const QList<kvp::ManagedObject*>& splitsB, ObjectMapTable& rules, ObjectMapTable& splits,
    KvErrorPtr* error) {
  const QString entity = QStringLiteral("RecurringSplit");
  auto candidates = allObjectsOfEntityNamedOfMocWithError(entity, m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(entity, error);
  if (!deleted) return false;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* split : std::as_const(*candidates)) {
    const QString id = split->stringValue(ruleIDKey());
    if (deleted->contains(id)) {
      // Deleted splits share one trash set with the deleted rules, so whoever reads the set has to
      // expect both entities.
      recurringRuleObjectsToDelete.insert(split);
      continue;
    }
    if (!id.isEmpty()) byID.insert(id, split);
  }
  for (kvp::ManagedObject* b : splitsB) {
    const QString id = b->stringValue(ruleIDKey());
    if (!id.isEmpty() && byID.contains(id)) {
      splits.setObjectForKey(byID.take(id), b);
      continue;
    }
    // Without this check a split deleted in A would be created again from B.
    if (deleted->contains(id)) continue;
    kvp::ManagedObject* rule = counterpart(rules, b->relatedObject("recurring_rule"));
    // A split is created only for a rule that exists in A and stays there. If B's rule was dropped
    // because it was deleted in A or lacked an account, its unpaired splits are dropped with it.
    if (!rule || recurringRuleObjectsToDelete.contains(rule)) continue;
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(entity);
    if (!a) continue;
    for (const char* key : kSplitKeys)
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    for (const RuleRelation& relation : ruleRelations(*this)) {
      const QString key = QLatin1String(relation.key);
      // A member without a counterpart is left unset; the split is created all the same.
      if (kvp::ManagedObject* member = counterpart(*relation.map, b->relatedObject(key)))
        a->setRelatedObject(key, member);
    }
    a->setRelatedObject(QStringLiteral("recurring_rule"), rule);
    // B's ID and date make the new split pair up in a later merge and let the merge loop of this
    // run pass over it if the date is valid.
    a->setPrimitiveValueForKey(b->primitiveValueForKey(ruleIDKey()), ruleIDKey());
    a->setPrimitiveValueForKey(b->primitiveValueForKey(ruleDateKey()), ruleDateKey());
    splits.setObjectForKey(a, b);
  }
  return true;
}

// The owning rule is not part of the comparison, so a split that only hangs on another rule counts
// as equal.
bool KvCDatabaseMergeManager::isRecurringSplitAEqualToRecurringSplitB(
    const kvp::ManagedObject* a, const kvp::ManagedObject* b) const {
  return !sharedFieldsDiffer(*this, a, b);
}

// Follows the take-over of a rule, but without a schedule: the fields are overwritten, the
// relationships translated and the later date kept within the merge's time.
void KvCDatabaseMergeManager::transferAttributesFromRecurringSplitBToRecurringSplitA(
    kvp::ManagedObject* b, kvp::ManagedObject* a, ObjectMapTable& rules) {
  if (!a || !b) return;
  const QDateTime remembered = a->dateValue(ruleDateKey());
  for (const char* key : kSplitKeys)
    ruleSetAnnounced(a, QLatin1String(key), b->primitiveValueForKey(QLatin1String(key)));
  takeRelations(*this, b, a);
  kvp::ManagedObject* rule = counterpart(rules, b->relatedObject("recurring_rule"));
  // The split moves to the counterpart of B's rule. If there is none, it stays with the rule it
  // has instead of being left without one.
  if (rule && rule != a->relatedObject(QStringLiteral("recurring_rule")))
    a->setRelatedObject(QStringLiteral("recurring_rule"), rule);
  settleTakenDate(a, b, remembered, m_currentSyncDate);
}

// Takes the same decisions in the same order as for a rule, except that nothing is recorded about
// schedules.
bool KvCDatabaseMergeManager::mergeRecurringSplitAWithRecurringSplitB(kvp::ManagedObject* a,
                                                                      kvp::ManagedObject* b,
                                                                      ObjectMapTable& rules,
                                                                      KvErrorPtr*) {
  const QDateTime dateA = a->dateValue(ruleDateKey()), dateB = b->dateValue(ruleDateKey());
  if (dateA.isValid() && dateB.isValid() && dateA == dateB) return true;
  kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
  if (w == b) {
    transferAttributesFromRecurringSplitBToRecurringSplitA(b, a, rules);
    return true;
  }
  // Reached with A as the winner or with none. Only a pair without a winner that also differs is
  // asked about; the other cases go straight to raising A's date.
  if (!w && !isRecurringSplitAEqualToRecurringSplitB(a, b)) {
    const quint64 answer =
        askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
            kvp::tr("_LOCAL_RECURRING_SPLIT_CONFLICT_QUEST", "KvCDatabaseMerge"),
            QVariant::fromValue<kvp::ManagedObject*>(a),
            QVariant::fromValue<kvp::ManagedObject*>(b), false, QString(), std::nullopt,
            QVariant::fromValue<kvp::ManagedObject*>(
                a->relatedObject(QStringLiteral("recurring_rule"))));
    if (answer == AnswerTakeB) {
      transferAttributesFromRecurringSplitBToRecurringSplitA(b, a, rules);
      return true;
    }
    // After a cancel A's date must stay as it is: a raised date would look like a decision for A.
    if (answer != AnswerKeepA) return true;
  }
  raiseKeptDateToB(a, b);
  return true;
}
