// Budgets, charts and reports: the budget tree and the analyses tree, each its folders (the two
// roots paired by role, A's analyses root made when it is missing) and then its objects. The
// parent of every folder and object follows the later change whatever the attribute decision
// was, and a bounded guard keeps each of them below its root.

#include "KvCDatabaseMergeManager.h"

#include "KvCDUser.h"

#include "Decimal.h"
#include "EntityDescription.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>

namespace {

using Kind = KvCDatabaseMergeManager::AnalyserKind;

// Two trees are merged one after the other, and for each the folders come first, because objects
// find their new parent through the folder map. A build step pairs by sync id, marks what is
// recorded as deleted and makes A's copies of B's unmatched entries. A merge step then settles the
// attributes of each pair and, apart from that, its parent. What differs between the kinds lies in
// two tables, so all kinds share the same steps. Objects to be deleted are only detached and
// collected in analyserObjectsToDelete.
struct AnalyserKindInfo {
  const char* entity;
  const char* rootKey;  // the user record's root of the tree
  const char* question;
  bool folder;
};

// The numeric value of the kind is the index, so the rows must stand in the order of the enum's
// values. A new kind needs a row at its place, or the lookup takes the wrong row or reads past the
// array.
const AnalyserKindInfo& kindInfo(Kind kind) {
  static const AnalyserKindInfo infos[] = {
      {"BudgetList", "mainBudgetList", "_BUDGET_LIST_CONFLICT_QUEST", true},
      {"Budget", "mainBudgetList", "_BUDGET_CONFLICT_QUEST", false},
      {"AnalysesList", "mainAnalysesList", "_ANALYSES_LIST_CONFLICT_QUEST", true},
      {"Chart", "mainAnalysesList", "_CHART_CONFLICT_QUEST", false},
      {"Report", "mainAnalysesList", "_REPORT_CONFLICT_QUEST", false},
  };
  return infos[int(kind)];
}

// Says how an attribute is compared when no winner is known. No means that it is copied along with
// the others but does not count as a difference.
enum class KindCompare { No, Unsigned, Decimal, Boolean, Double, DecimalUnlessAutoScale };
struct KindAttribute {
  const char* key;
  KindCompare compare;
};

// The same list drives both the copy and the comparison, so a new attribute entered here takes
// part in both. Folder kinds get an empty list, as they have their own functions.
QList<KindAttribute> kindAttributes(Kind kind) {
  switch (kind) {
    case Kind::Budget:
      // The remaining amount, its circa flag and the status travel with the budget, but a
      // difference in these alone leads to no question.
      return {{"budget_type", KindCompare::Unsigned},
              {"budget_amount", KindCompare::Decimal},
              {"budget_remaining_amount", KindCompare::No},
              {"budget_is_circa_remaining_amount", KindCompare::No},
              {"budget_status", KindCompare::No},
              {"budget_warning_factor", KindCompare::Double}};
    case Kind::Chart:
      return {{"chart_type", KindCompare::Unsigned},
              {"chart_auto_scale", KindCompare::Boolean},
              {"chart_max_amount", KindCompare::DecimalUnlessAutoScale},
              {"chart_min_amount", KindCompare::DecimalUnlessAutoScale},
              {"chart_merge_values", KindCompare::Boolean},
              {"chart_pack_data_modus", KindCompare::Unsigned},
              {"chart_data_source_type", KindCompare::Unsigned},
              {"chart_result_mode", KindCompare::Unsigned}};
    case Kind::Report:
      return {{"report_type", KindCompare::Unsigned}};
    default:
      return {};
  }
}

const QString& analyserIDKey() {
  static const QString key = QStringLiteral("sync_unique_id");
  return key;
}

const QString& analyserDateKey() {
  static const QString key = QStringLiteral("sync_last_change_date");
  return key;
}

bool budgetValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Writes a raw value with the announcement calls around it. The build steps below use the bare
// setter instead for objects they have just inserted.
void budgetSetAnnounced(kvp::ManagedObject* a, const QString& key, const QVariant& value) {
  a->willChangeValueForKey(key);
  a->setPrimitiveValueForKey(value, key);
  a->didChangeValueForKey(key);
}

kvp::ManagedObject* listOf(const kvp::ManagedObject* object) {
  return object->relatedObject(QStringLiteral("list"));
}

// A null object or one without an entity gives false, so callers can pass a map result without a
// test of their own.
bool isAnalyserEntity(const kvp::ManagedObject* object, const char* entity) {
  return object && object->entity() && object->entity()->name() == QLatin1String(entity);
}

void transferFolder(kvp::ManagedObject* b, kvp::ManagedObject* a) {
  for (const char* name : {"name", "is_open", "color", "color_marked"}) {
    const QString key = QLatin1String(name);
    const QVariant value = b->primitiveValueForKey(key);
    // A folder of B without a colour leaves A's colour in place; the other attributes are taken
    // over even when they are absent in B.
    if (key == QLatin1String("color") && budgetValueAbsent(value)) continue;
    budgetSetAnnounced(a, key, value);
  }
  a->setPrimitiveValueForKey(b->primitiveValueForKey(analyserDateKey()), analyserDateKey());
}

// Folder names: two absent names are equal, an absent and a present one differ.
bool foldersDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
  // is_open is not compared although transferFolder copies it, so two folders that differ only in
  // being open or closed raise no question.
  const QString nameKey = QStringLiteral("name"), colorKey = QStringLiteral("color");
  const QVariant nameA = a->primitiveValueForKey(nameKey), nameB = b->primitiveValueForKey(nameKey);
  if (budgetValueAbsent(nameA) != budgetValueAbsent(nameB)) return true;
  if (!budgetValueAbsent(nameA) && a->stringValue(nameKey) != b->stringValue(nameKey)) return true;
  if (a->boolValue(QStringLiteral("color_marked")) != b->boolValue(QStringLiteral("color_marked")))
    return true;
  const QVariant colorA = a->primitiveValueForKey(colorKey),
                 colorB = b->primitiveValueForKey(colorKey);
  if (budgetValueAbsent(colorA) && budgetValueAbsent(colorB)) return false;
  if (budgetValueAbsent(colorA) != budgetValueAbsent(colorB)) return true;
  return a->dataValue(colorKey) != b->dataValue(colorKey);
}

// Goes through the list of the kind and stops at the first difference. Folder kinds have no
// entries and so never differ here.
bool kindAttributesDiffer(Kind kind, const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
  for (const KindAttribute& attribute : kindAttributes(kind)) {
    if (attribute.compare == KindCompare::No) continue;
    // While A scales automatically, its limits are passed over. A chart of B that does not scale
    // automatically has been caught before this, since chart_auto_scale stands ahead of the limits
    // in the list.
    if (attribute.compare == KindCompare::DecimalUnlessAutoScale &&
        a->boolValue(QStringLiteral("chart_auto_scale")))
      continue;
    const QString key = QLatin1String(attribute.key);
    const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
    // Absence is settled before the values are read: absent against absent is equal, while an
    // absent amount against a stored 0 is a difference.
    if (budgetValueAbsent(x) && budgetValueAbsent(y)) continue;
    if (budgetValueAbsent(x) != budgetValueAbsent(y)) return true;
    switch (attribute.compare) {
      case KindCompare::Unsigned:
        if (quint64(a->integerValue(key)) != quint64(b->integerValue(key))) return true;
        break;
      case KindCompare::Boolean:
        if (a->boolValue(key) != b->boolValue(key)) return true;
        break;
      case KindCompare::Double:
        // Exact: a warning factor moved by a little is still the user's change.
        if (a->doubleValue(key) != b->doubleValue(key)) return true;
        break;
      case KindCompare::Decimal:
      case KindCompare::DecimalUnlessAutoScale:
        if (a->decimalValue(key) != b->decimalValue(key)) return true;
        break;
      case KindCompare::No:
        break;
    }
  }
  return false;
}

// Limits the walk up the parents. A loop that does not pass through the starting point would
// otherwise never end; when the limit is reached, the entry is placed under the root.
constexpr int kAnalyserChainBound = 1000;

// Later-change rule: A's date (before any transfer) earlier than B's, and B's before the merge.
// An A without date was never changed since it was made: a dated change of B is the later one
// (otherwise B's move of an object A never touched would be dropped, while the merge in the
// other direction kept it).
bool analyserLaterChangeApplies(const QDateTime& dateA, const QDateTime& dateB,
                                const QDateTime& start) {
  // With the merge starting at 12:00, A changed at 10:00 and B at 11:00 gives true. Equal dates
  // give false, and so does B at 12:30, which is not before the start. If A has no date, B at
  // 11:00 gives true.
  return dateB.isValid() && (!dateA.isValid() || dateA < dateB) && dateB < start;
}

}  // namespace

// Fills folders with B's folder as the key and A's as the value. The roots are paired first, then
// A's deleted folders are removed from the candidates, and only then are B's folders matched or
// made. A false result means that a root, the user record or a list could not be had.
bool KvCDatabaseMergeManager::buildAnalyserFolderMapTable(
    Kind kind, const QList<kvp::ManagedObject*>& foldersB, ObjectMapTable& folders,
    KvErrorPtr* error) {
  const AnalyserKindInfo& info = kindInfo(kind);
  const QString rootKey = QLatin1String(info.rootKey);
  const QString entity = QLatin1String(info.entity);
  if (!m_userA) return false;
  kvp::ManagedObject* rootA = m_userA->relatedObject(rootKey);
  kvp::ManagedObject* rootB = m_userB ? m_userB->relatedObject(rootKey) : nullptr;
  // Budgets need a root on both sides, and a missing one fails the merge. For analyses B's root
  // may be missing, and then no root pair is entered.
  if (kind == Kind::BudgetFolder) {
    if (!rootA || !rootB) return false;
    folders.setObjectForKey(rootA, rootB);
  } else {
    if (!rootA) {
      rootA = m_mocA->insertNewObjectForEntityForName(entity);
      if (!rootA) return false;
      m_userA->setRelatedObject(rootKey, rootA);
      // Only a root made just now takes over B's name and colours. An existing one keeps its own,
      // because the later merge loop skips B's root.
      if (rootB) transferFolder(rootB, rootA);
    }
    if (rootB) folders.setObjectForKey(rootA, rootB);
  }
  const auto deleted = deletedSyncIDsForKindWithError(entity, error);
  if (!deleted) return false;
  auto candidates = allObjectsOfEntityNamedOfMocWithError(entity, m_mocA.get(), error);
  if (!candidates) return false;
  // Runs backwards so that removing an entry does not shift those still to be visited.
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* folder = candidates->at(i);
    // The root leaves the candidates before the deletion test, so it can neither be marked as
    // deleted nor be matched by id with an ordinary folder of B.
    if (folder == rootA) {
      candidates->removeAt(i);
    } else if (deleted->contains(folder->stringValue(analyserIDKey()))) {
      candidates->removeAt(i);
      folder->setRelatedObject(QStringLiteral("list"), nullptr);
      analyserObjectsToDelete.insert(folder);
      // What A keeps in it would be left in no folder at all once it is deleted (an object A
      // made there, unknown to B, is never merged): it goes under the root. A pair moves on
      // from there by the later change.
      for (kvp::ManagedObject* member : folder->relatedObjects(QStringLiteral("list_objects")))
        if (!deleted->contains(member->stringValue(analyserIDKey())))
          member->setRelatedObject(QStringLiteral("list"), rootA);
    }
  }
  // This exit has to come after the loop above: A's deleted folders must be detached and marked
  // even when B has no folders at all.
  if (foldersB.isEmpty()) return true;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* folder : std::as_const(*candidates)) {
    const QString id = folder->stringValue(analyserIDKey());
    // Entries without an id are left out, since they would otherwise all share the empty key and
    // be matched at random.
    if (!id.isEmpty()) byID.insert(id, folder);
  }
  QList<std::pair<kvp::ManagedObject*, kvp::ManagedObject*>> made;
  for (kvp::ManagedObject* b : foldersB) {
    if (b == rootB) continue;
    const QString id = b->stringValue(analyserIDKey());
    if (!id.isEmpty() && byID.contains(id)) {
      // Taking the entry out of the table uses it up. If two folders of B carry the same id, the
      // first gets A's folder and the second goes on to the steps below, so no folder of A is
      // paired twice.
      folders.setObjectForKey(byID.take(id), b);
      continue;
    }
    // An id recorded as deleted is not brought back by B's copy; that folder stays without a
    // counterpart.
    if (deleted->contains(id)) continue;
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(entity);
    if (!a) continue;
    // The id and the change date are copied as well. The pair then has the same date on both
    // sides, so if that date is valid the merge step does not decide on it again.
    for (const char* key :
         {"is_open", "color", "color_marked", "name", "sync_unique_id", "sync_last_change_date"})
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    folders.setObjectForKey(a, b);
    made.append(std::pair{b, a});
  }
  // Parents once every new folder exists: a new folder may lie below another new one.
  for (const auto& [b, a] : made) {
    kvp::ManagedObject* parentB = listOf(b);
    // A parent of B without a counterpart, such as a folder recorded as deleted, is replaced by
    // the root.
    const auto mapped = parentB ? folders.objectForKey(parentB) : std::nullopt;
    a->setRelatedObject(QStringLiteral("list"), mapped ? *mapped : rootA);
  }
  return true;
}

// Works in three steps: settle the attributes, let the later change decide on the parent, then
// make sure that the folder still hangs below the root. The last step runs whatever the first two
// did.
bool KvCDatabaseMergeManager::mergeAnalyserFolderAWithFolderB(Kind kind, kvp::ManagedObject* a,
                                                              kvp::ManagedObject* b,
                                                              ObjectMapTable& folders,
                                                              KvErrorPtr*) {
  // Both dates are read before anything is written. transferFolder overwrites A's date with B's,
  // and the later-change test below would then see equal dates and drop the move.
  const QDateTime dateA = a->dateValue(analyserDateKey()), dateB = b->dateValue(analyserDateKey());
  // Equal valid dates mean that there is nothing to decide. Two missing dates do not count as
  // equal and go on to the winner test.
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    if (w == b) {
      transferFolder(b, a);
    } else if (!w) {
      // No winner leads to a question only if the folders really differ. Otherwise the case is
      // handled like an answer that keeps A, which leaves the attributes alone and just deals with
      // the date.
      const quint64 answer =
          foldersDiffer(a, b)
              ? askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                    kvp::tr(kindInfo(kind).question, "KvCDatabaseMerge"),
                    QVariant::fromValue<kvp::ManagedObject*>(a),
                    QVariant::fromValue<kvp::ManagedObject*>(b), false, QString(), std::nullopt,
                    QVariant())
              : quint64(AnswerKeepA);
      if (answer == AnswerTakeB)
        transferFolder(b, a);
      else if (answer != AnswerCancel)
        raiseKeptDateToB(a, b);
    }
  }
  // This also runs after the user has kept A. If A was changed at 10:00 and B at 11:00, A may keep
  // its name and colour but still moves to B's parent, takes is_open and gets 11:00 as its date.
  if (analyserLaterChangeApplies(dateA, dateB, m_currentSyncDate)) {
    a->setPrimitiveValueForKey(b->primitiveValueForKey(QStringLiteral("is_open")),
                               QStringLiteral("is_open"));
    if (kvp::ManagedObject* parentB = listOf(b))
      if (const auto mapped = folders.objectForKey(parentB))
        a->setRelatedObject(QStringLiteral("list"), *mapped);
    a->setPrimitiveValueForKey(dateB, analyserDateKey());
  }
  kvp::ManagedObject* root =
      m_userA ? m_userA->relatedObject(QLatin1String(kindInfo(kind).rootKey)) : nullptr;
  if (root && a != root) {
    // Single moves from both sides can together close a loop. If x lies in y in A and y is then
    // moved into x, the walk from x goes to y and back to x. It stops there without having met the
    // root, and x is hung under the root.
    kvp::ManagedObject* up = listOf(a);
    int steps = 0;
    while (up && up != root && up != a && ++steps <= kAnalyserChainBound) up = listOf(up);
    if (up != root) a->setRelatedObject(QStringLiteral("list"), root);
  }
  return true;
}

// The folder map must be complete, as it supplies the parents of new objects. Pairing by id and
// the treatment of deleted ids follow the folder version, but an object has no members that need a
// new place.
bool KvCDatabaseMergeManager::buildAnalyserObjectMapTable(
    Kind kind, const QList<kvp::ManagedObject*>& objectsB, ObjectMapTable& objects,
    KvErrorPtr* error, ObjectMapTable& folders) {
  const QString entity = QLatin1String(kindInfo(kind).entity);
  auto candidates = allObjectsOfEntityNamedOfMocWithError(entity, m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(entity, error);
  if (!deleted) return false;
  // The whole pass is skipped when no deletion is recorded. It comes before the exit for an empty
  // list of B, so deletions take effect in A in either case.
  for (qsizetype i = candidates->size() - 1; i >= 0 && !deleted->isEmpty(); --i) {
    kvp::ManagedObject* object = candidates->at(i);
    if (!deleted->contains(object->stringValue(analyserIDKey()))) continue;
    candidates->removeAt(i);
    object->setRelatedObject(QStringLiteral("list"), nullptr);
    analyserObjectsToDelete.insert(object);
  }
  if (objectsB.isEmpty()) return true;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* object : std::as_const(*candidates)) {
    const QString id = object->stringValue(analyserIDKey());
    if (!id.isEmpty()) byID.insert(id, object);
  }
  kvp::ManagedObject* root =
      m_userA ? m_userA->relatedObject(QLatin1String(kindInfo(kind).rootKey)) : nullptr;
  for (kvp::ManagedObject* b : objectsB) {
    const QString id = b->stringValue(analyserIDKey());
    if (!id.isEmpty() && byID.contains(id)) {
      objects.setObjectForKey(byID.take(id), b);
      continue;
    }
    if (deleted->contains(id)) continue;
    kvp::ManagedObject* parentB = listOf(b);
    const auto mapped = parentB ? folders.objectForKey(parentB) : std::nullopt;
    // The parent is chosen before the object is inserted. If there is neither a mapped folder nor
    // a root, the object is passed over and nothing without a parent is left in A.
    kvp::ManagedObject* parent = mapped ? *mapped : root;
    if (!parent) continue;
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(entity);
    if (!a) continue;
    // This copies the shared settings and replaces the filter members through the account,
    // category and contact maps, so those maps must already be filled. The kind's own attributes,
    // the parent, the id and the date are added afterwards.
    transferAttributesExceptListFromAnalyserObjectBToAnalyserObjectA(b, a);
    for (const KindAttribute& attribute : kindAttributes(kind))
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(attribute.key)),
                                 QLatin1String(attribute.key));
    a->setRelatedObject(QStringLiteral("list"), parent);
    a->setPrimitiveValueForKey(b->primitiveValueForKey(analyserIDKey()), analyserIDKey());
    a->setPrimitiveValueForKey(b->primitiveValueForKey(analyserDateKey()), analyserDateKey());
    objects.setObjectForKey(a, b);
  }
  return true;
}

// Takes over everything but the parent and the sync id. The date goes along, so A then counts as
// changed when B was.
void KvCDatabaseMergeManager::transferAttributesFromAnalyserObjectBToAnalyserObjectA(
    Kind kind, kvp::ManagedObject* b, kvp::ManagedObject* a) {
  transferAttributesExceptListFromAnalyserObjectBToAnalyserObjectA(b, a);
  for (const KindAttribute& attribute : kindAttributes(kind))
    budgetSetAnnounced(a, QLatin1String(attribute.key),
                       b->primitiveValueForKey(QLatin1String(attribute.key)));
  a->setPrimitiveValueForKey(b->primitiveValueForKey(analyserDateKey()), analyserDateKey());
}

// Follows the same three steps as the folder merge, but a question is asked only if the shared
// settings or the attributes of the kind differ.
bool KvCDatabaseMergeManager::mergeAnalyserObjectAWithObjectB(Kind kind, kvp::ManagedObject* a,
                                                              kvp::ManagedObject* b,
                                                              ObjectMapTable& folders,
                                                              KvErrorPtr*) {
  // The dates have to be read before the transfer, which replaces A's date and would hide the
  // later change from the test further down.
  const QDateTime dateA = a->dateValue(analyserDateKey()), dateB = b->dateValue(analyserDateKey());
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    if (w == b) {
      transferAttributesFromAnalyserObjectBToAnalyserObjectA(kind, b, a);
    } else if (!w && !(sameAnalyserObjectAAndAnalyserObjectB(a, b) &&
                       !kindAttributesDiffer(kind, a, b))) {
      // The question gets the names of the filtered accounts, categories and contacts of both
      // sides. B's are looked up through its counterparts in A, and a side without names gets no
      // key at all.
      QVariantMap info;
      const auto add = [&](const char* key, const std::optional<QStringList>& names) {
        if (names && !names->isEmpty()) info.insert(QLatin1String(key), *names);
      };
      add("accountNamesOfA", assingedAccountNamesInAForAnalyserObjectAorB(a));
      add("accountNamesOfB", assingedAccountNamesInAForAnalyserObjectAorB(b));
      add("categoryNamesOfA", assingedCategoryNamesInAForAnalyserObjectAorB(a));
      add("categoryNamesOfB", assingedCategoryNamesInAForAnalyserObjectAorB(b));
      add("contactNamesOfA", assingedContactNamesInAForAnalyserObjectAorB(a));
      add("contactNamesOfB", assingedContactNamesInAForAnalyserObjectAorB(b));
      const quint64 answer =
          askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              kvp::tr(kindInfo(kind).question, "KvCDatabaseMerge"),
              QVariant::fromValue<kvp::ManagedObject*>(a),
              QVariant::fromValue<kvp::ManagedObject*>(b), false, QString(), info, QVariant());
      if (answer == AnswerTakeB)
        transferAttributesFromAnalyserObjectBToAnalyserObjectA(kind, b, a);
      else if (answer != AnswerCancel)
        raiseKeptDateToB(a, b);
    } else if (!w) {
      // There is no winner, but both sides have the same content: no question is needed, and only
      // the date is dealt with.
      raiseKeptDateToB(a, b);
    }
  }
  // The parent follows B even where the user kept A's attributes. If B's folder has no
  // counterpart, A's object stays where it is but still takes B's date.
  if (analyserLaterChangeApplies(dateA, dateB, m_currentSyncDate)) {
    if (kvp::ManagedObject* parentB = listOf(b))
      if (const auto mapped = folders.objectForKey(parentB))
        if (*mapped != listOf(a)) a->setRelatedObject(QStringLiteral("list"), *mapped);
    a->setPrimitiveValueForKey(dateB, analyserDateKey());
  }
  kvp::ManagedObject* root =
      m_userA ? m_userA->relatedObject(QLatin1String(kindInfo(kind).rootKey)) : nullptr;
  if (root) {
    kvp::ManagedObject* own = listOf(a);
    kvp::ManagedObject* up = own;
    int steps = 0;
    // Climbs from the object's folder to the root. An object without a folder, a chain that ends
    // early, a return to the first folder or too many steps all end with up not being the root,
    // and the object is moved directly under the root. One that already lies there skips the loop.
    while (up && up != root && ++steps <= kAnalyserChainBound) {
      up = listOf(up);
      if (up == own) break;
    }
    if (up != root) a->setRelatedObject(QStringLiteral("list"), root);
  }
  return true;
}

// Runs the budget tree and then the analyses tree. A failed load or build returns false, and a
// failure in the budget tree keeps the analyses from being started. Cancelling is not a failure
// and returns true.
bool KvCDatabaseMergeManager::mergeBudgetsChartsAndReportsWithErrorMinProgressMaxProgress(
    KvErrorPtr* error, float min, float max) {
  const auto sortedB = [&](const char* entity) {
    auto list = allObjectsOfEntityNamedOfMocWithError(QLatin1String(entity), m_mocB.get(), error);
    // Sorting by sync id gives the questions an order that does not depend on how the objects were
    // loaded. The sort is stable, so objects with the same id keep their loaded order.
    if (list)
      std::stable_sort(list->begin(), list->end(), [](auto* x, auto* y) {
        return x->stringValue(analyserIDKey()) < y->stringValue(analyserIDKey());
      });
    return list;
  };
  // One tree: its folders, then each kind of object in it. False on a failed build.
  const auto mergeTree = [&](Kind folderKind, std::initializer_list<Kind> objectKinds) {
    // The folder map lives for one tree only and is shared by all object kinds in it, so charts
    // and reports find the same analyses folders.
    ObjectMapTable folders;
    if (isThreadCancelled()) return true;
    const auto foldersB = sortedB(kindInfo(folderKind).entity);
    if (!foldersB) return false;
    if (!buildAnalyserFolderMapTable(folderKind, *foldersB, folders, error)) return false;
    kvp::ManagedObject* rootB =
        m_userB ? m_userB->relatedObject(QLatin1String(kindInfo(folderKind).rootKey)) : nullptr;
    for (kvp::ManagedObject* b : std::as_const(*foldersB)) {
      // Cancelling only leaves this loop; B's folders are still refreshed below, and the check at
      // the start of the object loop then ends the tree.
      if (isThreadCancelled()) break;
      // B's root is left out because the build step has already paired it, and the roots are not
      // to be moved or asked about.
      if (b == rootB) continue;
      const auto a = folders.objectForKey(b);
      if (a && isAnalyserEntity(*a, kindInfo(folderKind).entity))
        mergeAnalyserFolderAWithFolderB(folderKind, *a, b, folders, error);
    }
    for (kvp::ManagedObject* b : std::as_const(*foldersB)) m_mocB->refreshObject(b, false);
    for (Kind kind : objectKinds) {
      if (isThreadCancelled()) return true;
      const auto objectsB = sortedB(kindInfo(kind).entity);
      if (!objectsB) return false;
      ObjectMapTable objects;
      if (!buildAnalyserObjectMapTable(kind, *objectsB, objects, error, folders)) return false;
      for (kvp::ManagedObject* b : std::as_const(*objectsB)) {
        if (isThreadCancelled()) break;
        const auto a = objects.objectForKey(b);
        if (a && isAnalyserEntity(*a, kindInfo(kind).entity))
          mergeAnalyserObjectAWithObjectB(kind, *a, b, folders, error);
      }
      for (kvp::ManagedObject* b : std::as_const(*objectsB)) m_mocB->refreshObject(b, false);
    }
    return true;
  };
  if (!isThreadCancelled()) {
    updateGuiProgressDescription(kvp::tr("_MERGE_BUDGETS", "KvCDatabaseMerge"));
    updateGuiProgressTo(min);
  }
  if (!mergeTree(Kind::BudgetFolder, {Kind::Budget})) return false;
  if (!isThreadCancelled()) {
    updateGuiProgressDescription(kvp::tr("_MERGE_CHARTS", "KvCDatabaseMerge"));
    // The analyses begin at a third of the range: with min 10 and max 40 the bar goes to 10 + 0.33
    // * 30 = 19.9.
    updateGuiProgressTo(float(min + 0.33 * (max - min)));
  }
  return mergeTree(Kind::AnalysesFolder, {Kind::Chart, Kind::Report});
}
