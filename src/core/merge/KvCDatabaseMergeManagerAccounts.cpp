// The account tree: folders, then accounts. Pairs by sync ID (the two root folders by their
// role), objects deleted on the other side into the trash set, new ones created under their
// mapped folder, attributes by the winner rule or by asking. Folder and open state follow the
// later change whatever the attribute decision was, and a guard keeps the tree free of loops.

#include "KvCDatabaseMergeManager.h"

#include "Localization.h"

#include "KvCDUser.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtGui/QImage>

namespace {

QString accountMergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

QVariant accountMergeObject(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

// How one attribute travels: copied into a new object, taken from B, compared for a question.
enum class Transfer { Always, WhenBHasOne, Never };
// Decides whether an undecided pair is worth a question. Rows with No are left out of the
// comparison though they may still be transferred; the other values pick the typed read used on
// both sides.
enum class Compare { No, Text, Boolean, Data, Integer, Decimal };
// One row serves three loops: attributesDiffer reads compare, transferAttributes reads transfer,
// and copyCreatedAttributes uses just the key, so a new object receives the Never rows as well.
struct AccountAttribute {
  const char* key;
  Transfer transfer;
  Compare compare;
};

// is_open is Never because neither the winner rule nor an answer may change it: a new folder gets
// it by copying, an existing one in the later-change step of the folder merge. A different amount
// travels with B's other values but raises no question.
const AccountAttribute kFolderAttributes[] = {
    {"amount", Transfer::WhenBHasOne, Compare::No},
    {"currency", Transfer::WhenBHasOne, Compare::Text},
    {"title", Transfer::Always, Compare::Text},
    {"enabled", Transfer::Always, Compare::Boolean},
    {"color", Transfer::WhenBHasOne, Compare::Data},
    {"color_marked", Transfer::Always, Compare::Boolean},
    {"is_open", Transfer::Never, Compare::No},
};

// holder_name reaches A when the account is created and is left alone afterwards. account_kind,
// balance and info_dict follow a win of B without causing a question themselves. Flags such as
// included_in_funds are compared as Integer, so a flag missing on one side counts as a difference,
// which a Boolean row would not check.
const AccountAttribute kAccountAttributes[] = {
    {"account_id", Transfer::Always, Compare::Text},
    {"account_kind", Transfer::Always, Compare::No},
    {"balance", Transfer::WhenBHasOne, Compare::No},
    {"start_amount", Transfer::WhenBHasOne, Compare::Decimal},
    {"city", Transfer::Always, Compare::Text},
    {"country_id", Transfer::Always, Compare::Integer},
    {"color", Transfer::WhenBHasOne, Compare::Data},
    {"color_marked", Transfer::Always, Compare::Integer},
    {"bank_id", Transfer::Always, Compare::Text},
    {"bank_name", Transfer::Always, Compare::Text},
    {"bic", Transfer::Always, Compare::Text},
    {"currency", Transfer::WhenBHasOne, Compare::Text},
    {"included_in_funds", Transfer::Always, Compare::Integer},
    {"info_dict", Transfer::Always, Compare::No},
    {"old_account", Transfer::Always, Compare::Integer},
    {"holder_name", Transfer::Never, Compare::No},
    {"homepage", Transfer::Always, Compare::Text},
    {"iban", Transfer::Always, Compare::Text},
    {"title", Transfer::Always, Compare::Text},
    {"comment", Transfer::Always, Compare::Text},
    {"image_name", Transfer::Always, Compare::Text},
};

// An invalid variant and a typed null both count as no value.
bool isAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Taking the table as an array reference lets N be deduced, so a row added to a table is covered
// without a count to maintain. The search ends at the first difference, as the callers need just
// yes or no.
template <std::size_t N>
bool attributesDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b,
                      const AccountAttribute (&table)[N]) {
  for (const AccountAttribute& attribute : table) {
    if (attribute.compare == Compare::No) continue;
    const QString key = QLatin1String(attribute.key);
    // Handled before the absence tests, so a missing flag is not a difference by itself; what
    // counts is what boolValue gives for each side.
    if (attribute.compare == Compare::Boolean) {
      if (a->boolValue(key) != b->boolValue(key)) return true;
      continue;
    }
    const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
    if (isAbsent(x) && isAbsent(y)) continue;
    // The typed reads alone would miss this case: a start_amount missing in A and a stored 0 in B
    // both read as zero, yet they count as different here.
    if (isAbsent(x) != isAbsent(y)) return true;
    switch (attribute.compare) {
      case Compare::Text:
        if (a->stringValue(key) != b->stringValue(key)) return true;
        break;
      case Compare::Data:
        if (a->dataValue(key) != b->dataValue(key)) return true;
        break;
      case Compare::Integer:
        if (a->integerValue(key) != b->integerValue(key)) return true;
        break;
      case Compare::Decimal:
        if (!(a->decimalValue(key) == b->decimalValue(key))) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// B's values through the raw setters (no stamp), each announced as a change; then B's date.
template <std::size_t N>
void transferAttributes(kvp::ManagedObject* b, kvp::ManagedObject* a,
                        const AccountAttribute (&table)[N]) {
  for (const AccountAttribute& attribute : table) {
    if (attribute.transfer == Transfer::Never) continue;
    const QString key = QLatin1String(attribute.key);
    const QVariant value = b->primitiveValueForKey(key);
    // Keeps A's currency, color or amounts when B has none. An Always row goes on and writes B's
    // missing value over A's, so a title removed in B is removed in A too.
    if (attribute.transfer == Transfer::WhenBHasOne && isAbsent(value)) continue;
    a->willChangeValueForKey(key);
    a->setPrimitiveValueForKey(value, key);
    a->didChangeValueForKey(key);
  }
  // With B's date in A, the next merge finds equal dates and skips the pair's attributes. It also
  // means that callers must read A's date before calling this, or the later-change rule would
  // compare B's date with itself.
  a->setPrimitiveValueForKey(b->primitiveValueForKey(QStringLiteral("sync_last_change_date")),
                             QStringLiteral("sync_last_change_date"));
}

// For objects just inserted, hence no change notices and no regard for the transfer column. A
// currency missing in B arrives as missing, so giveMainCurrencyWhereNone has to run after this,
// not before.
template <std::size_t N>
void copyCreatedAttributes(kvp::ManagedObject* b, kvp::ManagedObject* a,
                           const AccountAttribute (&table)[N]) {
  for (const AccountAttribute& attribute : table)
    a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(attribute.key)),
                               QLatin1String(attribute.key));
}

// Folders and accounts name their parent relation alike, so both merges and both loop guards can
// use this.
kvp::ManagedObject* parentFolder(const kvp::ManagedObject* object) {
  return object->relatedObject(QStringLiteral("list"));
}

// Later-change rule: A's date (before any transfer) earlier than B's, and B's before the merge.
// An A without date was never changed since it was made: a dated change of B is the later one
// (otherwise B's move of an object A never touched would be dropped without a question, and the
// merge in the other direction would keep it).
bool laterChangeApplies(const QDateTime& dateA, const QDateTime& dateB, const QDateTime& start) {
  // With a merge start of 12:00, A at 09:00 and B at 10:00 apply. Equal dates do not, nor does a B
  // at 12:00 or later, since both comparisons are strict. A B without a date has no later change
  // to follow.
  return dateB.isValid() && (!dateA.isValid() || dateA < dateB) && dateB < start;
}

// A chain that has not met the root after this many steps is treated as a loop, and its folder or
// account is hung directly below the root.
constexpr int kFolderChainBound = 1000;

}  // namespace

// A device may send a new account or folder without a currency; one made here always has one
// (the main currency), and without one its balance would show without a currency and its folder
// could not add it up.
void KvCDatabaseMergeManager::giveMainCurrencyWhereNone(kvp::ManagedObject* object) const {
  const QString key = QStringLiteral("currency");
  // A currency that came from B is kept, and without a main currency the object stays as it is.
  // The value is set raw, so the sync date copied from B is not disturbed.
  if (!object || !m_userA || !object->stringValue(key).isEmpty()) return;
  const QString main = m_userA->stringValue(QStringLiteral("main_currency"));
  if (!main.isEmpty()) object->setPrimitiveValueForKey(main, key);
}

// Fills the map with B's folder as key and A's folder as value. The steps depend on their order:
// the roots are paired first, deleted folders leave the candidates next, and then B's folders are
// matched and the rest created. A missing root on either side ends in false, because new folders
// would have no place to go.
bool KvCDatabaseMergeManager::buildAccountListsMapTableWithBAccountListsWithAccountListsMapTable(
    const QList<kvp::ManagedObject*>& listsB, ObjectMapTable& map, KvErrorPtr* error) {
  kvp::ManagedObject* rootA =
      m_userA ? m_userA->relatedObject(QStringLiteral("mainAccountList")) : nullptr;
  kvp::ManagedObject* rootB =
      m_userB ? m_userB->relatedObject(QStringLiteral("mainAccountList")) : nullptr;
  if (!rootA || !rootB) return false;
  // Has to be in the map before folders are created: a new folder directly below B's root finds
  // A's root through this pair.
  map.setObjectForKey(rootA, rootB);
  auto candidates =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("AccountList"), m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(QStringLiteral("AccountList"), error);
  if (!deleted) return false;
  const QString idKey = QStringLiteral("sync_unique_id");
  // Runs backwards so that removeAt does not shift the positions still to be visited. The root is
  // taken out before the deletion test and so cannot enter the trash set.
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* folder = candidates->at(i);
    if (folder == rootA) {
      candidates->removeAt(i);
      continue;
    }
    if (deleted->contains(folder->stringValue(idKey))) {
      candidates->removeAt(i);
      accountObjectsToDelete.insert(folder);
    }
  }
  if (!listsB.isEmpty()) {
    QHash<QString, kvp::ManagedObject*> byID;
    for (kvp::ManagedObject* folder : std::as_const(*candidates)) {
      const QString id = folder->stringValue(idKey);
      // A folder without a sync ID cannot be matched, and several of them would otherwise share
      // the empty key.
      if (!id.isEmpty()) byID.insert(id, folder);
    }
    QList<kvp::ManagedObject*> created;
    for (kvp::ManagedObject* b : listsB) {
      if (b == rootB) continue;
      const QString id = b->stringValue(idKey);
      // take removes the match, so one folder of A is paired with at most one of B. An unmatched
      // ID found among the deleted ones is not created again; new folders below such a parent find
      // no pair for it and go below the root.
      if (!id.isEmpty() && byID.contains(id))
        map.setObjectForKey(byID.take(id), b);
      else if (!deleted->contains(id))
        created << b;
    }
    fillMapTableByCreateNewAccountListsForAccountListsFromBWithAccountListsMapTable(created, map);
  }
  // The root folder is skipped by the attribute merge, so its currency is aligned with the user's
  // main currency here, even when B has no folders. The comparison avoids a write when nothing
  // changes.
  const QString mainCurrency = m_userA->stringValue(QStringLiteral("main_currency"));
  const QString currencyKey = QStringLiteral("currency");
  if (!mainCurrency.isEmpty() && mainCurrency != rootA->stringValue(currencyKey)) {
    rootA->willChangeValueForKey(currencyKey);
    rootA->setPrimitiveValueForKey(mainCurrency, currencyKey);
    rootA->didChangeValueForKey(currencyKey);
  }
  return true;
}

// The new folders take over B's sync ID and date, so that the next merge pairs them by ID and sees
// them as unchanged.
void KvCDatabaseMergeManager::
    fillMapTableByCreateNewAccountListsForAccountListsFromBWithAccountListsMapTable(
        const QList<kvp::ManagedObject*>& listsB, ObjectMapTable& map) {
  QList<std::pair<kvp::ManagedObject*, kvp::ManagedObject*>> made;
  for (kvp::ManagedObject* b : listsB) {
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("AccountList"));
    if (!a) continue;
    copyCreatedAttributes(b, a, kFolderAttributes);
    giveMainCurrencyWhereNone(a);
    for (const char* key : {"sync_unique_id", "sync_last_change_date"})
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    map.setObjectForKey(a, b);
    made.append(std::pair{b, a});
  }
  // Parents once every new folder exists: a new folder may hang below another new one.
  kvp::ManagedObject* rootA = m_userA->relatedObject(QStringLiteral("mainAccountList"));
  for (const auto& [b, a] : made) {
    kvp::ManagedObject* parentB = parentFolder(b);
    // Empty when B's folder has no parent or when that parent has no counterpart in A. Both cases
    // fall back to the root, so no new folder is left outside the tree.
    const auto mapped = parentB ? map.objectForKey(parentB) : std::nullopt;
    a->setRelatedObject(QStringLiteral("list"), mapped ? *mapped : rootA);
  }
}

bool KvCDatabaseMergeManager::mergeAccountListAWithAccountListBWithAccountListsMapTable(
    kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable& map, KvErrorPtr*) {
  const QString dateKey = QStringLiteral("sync_last_change_date");
  // Read before anything is written, since a transfer replaces A's date and the later-change test
  // below needs the old one.
  const QDateTime dateA = a->dateValue(dateKey), dateB = b->dateValue(dateKey);
  // Two missing dates are not taken as equal: such a pair still goes through the winner rule.
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    if (w == b) {
      transferAttributes(b, a, kFolderAttributes);
    } else if (!w && attributesDiffer(a, b, kFolderAttributes)) {
      // Reached when no winner is found and the tables show a difference. Any answer other than
      // AnswerTakeB leaves A's attributes as they are.
      if (askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              accountMergeText("_ACCOUNT_LIST_CONFLICT_QUEST"), accountMergeObject(a),
              accountMergeObject(b), false, QString(), std::nullopt, QVariant()) == AnswerTakeB)
        transferAttributes(b, a, kFolderAttributes);
    }
  }
  // Independent of the answer above: with A at 09:00 and B at 10:00, a user who keeps A's title
  // still gets B's open state, B's parent and B's date.
  if (laterChangeApplies(dateA, dateB, m_currentSyncDate)) {
    a->setPrimitiveValueForKey(b->primitiveValueForKey(QStringLiteral("is_open")),
                               QStringLiteral("is_open"));
    // A parent without a counterpart leaves the folder where it is in A, unlike at creation, where
    // the root steps in.
    if (kvp::ManagedObject* parentB = parentFolder(b))
      if (const auto mapped = map.objectForKey(parentB))
        a->setRelatedObject(QStringLiteral("list"), *mapped);
    a->setPrimitiveValueForKey(b->primitiveValueForKey(dateKey), dateKey);
  }
  // Cycle guard; it also ends on a loop that does not pass through this folder (one already in
  // A), after a bound no tree reaches.
  kvp::ManagedObject* root =
      m_userA ? m_userA->relatedObject(QStringLiteral("mainAccountList")) : nullptr;
  // If folder X was moved below its own child Y, the walk goes from Y to X, meets the start and
  // stops short of the root. X is then hung below the root and Y stays below X. A chain that ends
  // without a parent is handled the same way.
  if (root && a != root) {
    kvp::ManagedObject* up = parentFolder(a);
    int steps = 0;
    while (up && up != root && up != a && ++steps <= kFolderChainBound) up = parentFolder(up);
    if (up != root) a->setRelatedObject(QStringLiteral("list"), root);
  }
  return true;
}

// Works like the folder step but keeps its pairs in mappedAccounts, where the later phases find
// them. The folder map must be complete, as new accounts are placed through it, and the deleted
// entry and split IDs must be loaded, as the collection below reads them.
bool KvCDatabaseMergeManager::buildAccountsMapTableWithBAccountsWithErrorWithAccountListsMapTable(
    const QList<kvp::ManagedObject*>& accountsB, KvErrorPtr* error, ObjectMapTable& lists) {
  auto candidates =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Account"), m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(QStringLiteral("Account"), error);
  if (!deleted) return false;
  const QString idKey = QStringLiteral("sync_unique_id");
  // Entries (and their splits) that the other side deleted, below an account.
  // A deleted account gives up the splits of its deleted entries; an account only in A those of
  // every entry.
  const auto collectDeletedEntries = [&](kvp::ManagedObject* account, bool accountDeleted) {
    for (kvp::ManagedObject* day : account->relatedObjects(QStringLiteral("day_balances")))
      for (kvp::ManagedObject* entry : day->relatedObjects(QStringLiteral("entries"))) {
        const bool entryDeleted =
            deletedTransactionIDs && deletedTransactionIDs->contains(entry->stringValue(idKey));
        if (deletedSplitTransactionIDs && !deletedSplitTransactionIDs->isEmpty() &&
            (entryDeleted || !accountDeleted))
          for (kvp::ManagedObject* split : entry->relatedObjects(QStringLiteral("splits")))
            if (deletedSplitTransactionIDs->contains(split->stringValue(idKey))) {
              // Cut from its entry and noted for removal; the object itself is not deleted at this
              // point.
              split->setRelatedObject(QStringLiteral("entry"), nullptr);
              transactionObjectsToDelete.insert(split);
            }
        if (entryDeleted) {
          entry->setRelatedObject(QStringLiteral("day_balance"), nullptr);
          transactionObjectsToDelete.insert(entry);
        }
      }
  };
  if (!deleted->isEmpty()) {
    for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
      kvp::ManagedObject* account = candidates->at(i);
      if (!deleted->contains(account->stringValue(idKey))) continue;
      candidates->removeAt(i);
      accountObjectsToDelete.insert(account);
      // Without deleted entries the walk through all days would find nothing, because a deleted
      // account gives up splits of deleted entries alone.
      if (deletedTransactionIDs && !deletedTransactionIDs->isEmpty())
        collectDeletedEntries(account, true);
    }
  }
  // Emptied before the early return, so that a B without accounts leaves no pairs from an earlier
  // merge.
  mappedAccounts.removeAllObjects();
  if (accountsB.isEmpty()) return true;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* account : std::as_const(*candidates)) {
    const QString id = account->stringValue(idKey);
    if (!id.isEmpty()) byID.insert(id, account);
  }
  QList<kvp::ManagedObject*> created;
  for (kvp::ManagedObject* b : accountsB) {
    const QString id = b->stringValue(idKey);
    if (!id.isEmpty() && byID.contains(id))
      mappedAccounts.setObjectForKey(byID.take(id), b);
    else if (!deleted->contains(id))
      created << b;
  }
  // What take left in byID are the accounts with an ID that no account of B matched. The later
  // merge of contents visits mapped pairs, so deletions below these accounts have to be gathered
  // now.
  for (kvp::ManagedObject* onlyInA : std::as_const(byID)) collectDeletedEntries(onlyInA, false);
  fillMapTableByCreateNewAccountsForAccountsFromBWithAccountListsMapTable(created, lists);
  return true;
}

void KvCDatabaseMergeManager::
    fillMapTableByCreateNewAccountsForAccountsFromBWithAccountListsMapTable(
        const QList<kvp::ManagedObject*>& accountsB, ObjectMapTable& lists) {
  kvp::ManagedObject* rootA =
      m_userA ? m_userA->relatedObject(QStringLiteral("mainAccountList")) : nullptr;
  for (kvp::ManagedObject* b : accountsB) {
    kvp::ManagedObject* folderB = parentFolder(b);
    const auto mapped = folderB ? lists.objectForKey(folderB) : std::nullopt;
    kvp::ManagedObject* folder = mapped ? *mapped : rootA;
    // The folder is settled before the insert, so no account without a folder is left in the
    // context. One pass is enough here, as the folders all exist and accounts do not nest.
    if (!folder) continue;
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("Account"));
    if (!a) continue;
    copyCreatedAttributes(b, a, kAccountAttributes);
    giveMainCurrencyWhereNone(a);
    a->setRelatedObject(QStringLiteral("list"), folder);
    for (const char* key : {"sync_unique_id", "sync_last_change_date"})
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    mappedAccounts.setObjectForKey(a, b);
  }
}

// Follows the same two decisions as the folder merge, attributes first and place second, but adds
// the pictures to the question and has no open state to carry.
bool KvCDatabaseMergeManager::mergeAccountAWithAccountBWithAccountListsMapTable(
    kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable& lists, KvErrorPtr*) {
  const QString dateKey = QStringLiteral("sync_last_change_date");
  const QDateTime dateA = a->dateValue(dateKey), dateB = b->dateValue(dateKey);
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    if (w == b) {
      transferAttributes(b, a, kAccountAttributes);
    } else if (!w && attributesDiffer(a, b, kAccountAttributes)) {
      std::optional<QVariantMap> info;
      const auto addImage = [&](const char* key, kvp::ManagedObject* account, const QUrl& db) {
        const QString name = account->stringValue(QStringLiteral("image_name"));
        // Names that are empty or start with # bring no picture into the question. If this holds
        // for both accounts, info stays empty.
        if (name.isEmpty() || name.startsWith('#')) return;
        if (!info) info.emplace();
        const QImage image = askDelegateForImageOfKindWithNameForDatabaseURL(
            ResourceFileKind::AccountImages, name, db);
        if (!image.isNull()) info->insert(QLatin1String(key), image);
      };
      // Each name is looked up with the database URL of its own side, since the same name may
      // stand for different pictures in A and B.
      addImage("accountAImage", a, m_databaseAURL);
      addImage("accountBImage", b, m_databaseBURL);
      if (askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              accountMergeText("_ACCOUNT_CONFLICT_QUEST"), accountMergeObject(a),
              accountMergeObject(b), false, QString(), info, QVariant()) == AnswerTakeB)
        transferAttributes(b, a, kAccountAttributes);
    }
  }
  if (laterChangeApplies(dateA, dateB, m_currentSyncDate)) {
    if (kvp::ManagedObject* folderB = parentFolder(b))
      if (const auto mapped = lists.objectForKey(folderB))
        a->setRelatedObject(QStringLiteral("list"), *mapped);
    a->setPrimitiveValueForKey(b->primitiveValueForKey(dateKey), dateKey);
  }
  kvp::ManagedObject* root =
      m_userA ? m_userA->relatedObject(QStringLiteral("mainAccountList")) : nullptr;
  if (root) {
    // An account is not part of the folder chain, so a loop shows as a return to its first folder.
    // With F below G and G below F, the walk goes F, G, F and breaks; the account moves to the
    // root. An account already below the root skips the walk.
    kvp::ManagedObject* own = parentFolder(a);
    kvp::ManagedObject* up = own;
    int examined = 0;
    while (up && up != root && ++examined <= kFolderChainBound) {
      up = parentFolder(up);
      if (up == own) break;
    }
    if (up != root) a->setRelatedObject(QStringLiteral("list"), root);
  }
  return true;
}

// Folders come before accounts because accounts are placed through the folder pairs, and the
// deleted entry and split IDs are loaded between the two because pairing the accounts uses them.
// Cancelling skips steps but is not reported as a failure.
bool KvCDatabaseMergeManager::mergeAccountTreeWithError(KvErrorPtr* error) {
  const QString idKey = QStringLiteral("sync_unique_id");
  ObjectMapTable folders;
  if (!isThreadCancelled()) {
    auto listsB =
        allObjectsOfEntityNamedOfMocWithError(QStringLiteral("AccountList"), m_mocB.get(), error);
    if (!listsB) return false;
    // Sorting by sync ID makes the order of matching, creation and questions independent of the
    // order in which the store returns the folders.
    std::stable_sort(listsB->begin(), listsB->end(), [&](auto* x, auto* y) {
      return x->stringValue(idKey) < y->stringValue(idKey);
    });
    if (!buildAccountListsMapTableWithBAccountListsWithAccountListsMapTable(*listsB, folders,
                                                                            error))
      return false;
    kvp::ManagedObject* rootB =
        m_userB ? m_userB->relatedObject(QStringLiteral("mainAccountList")) : nullptr;
    for (kvp::ManagedObject* b : std::as_const(*listsB)) {
      if (isThreadCancelled()) break;
      if (b == rootB) continue;
      // Finds nothing for a folder that was deleted in the meantime and therefore neither matched
      // nor created.
      if (const auto a = folders.objectForKey(b))
        mergeAccountListAWithAccountListBWithAccountListsMapTable(*a, b, folders, error);
    }
    // Lets B's folders drop their loaded values. It waits for the whole loop, as merging a folder
    // also reads its parent in B.
    for (kvp::ManagedObject* b : std::as_const(*listsB)) m_mocB->refreshObject(b, false);
  }
  // Both sets are fetched before either member is assigned, so a failure leaves the members as
  // they were.
  const auto entries = deletedSyncIDsForKindWithError(QStringLiteral("Entry"), error);
  if (!entries) return false;
  const auto splits = deletedSyncIDsForKindWithError(QStringLiteral("SplitEntry"), error);
  if (!splits) return false;
  // Kept until the contents of the accounts are merged; the phase releases them.
  deletedTransactionIDs = *entries;
  deletedSplitTransactionIDs = *splits;
  bool ok = true;
  if (!isThreadCancelled()) {
    auto accountsB =
        allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Account"), m_mocB.get(), error);
    ok = accountsB.has_value();
    if (ok) {
      std::stable_sort(accountsB->begin(), accountsB->end(), [&](auto* x, auto* y) {
        return x->stringValue(idKey) < y->stringValue(idKey);
      });
      ok = buildAccountsMapTableWithBAccountsWithErrorWithAccountListsMapTable(*accountsB, error,
                                                                               folders);
    }
    if (ok) {
      for (kvp::ManagedObject* b : std::as_const(*accountsB)) {
        if (isThreadCancelled()) break;
        if (const auto a = mappedAccounts.objectForKey(b))
          mergeAccountAWithAccountBWithAccountListsMapTable(*a, b, folders, error);
      }
      // The accounts are released after the last merge that reads them, and just those that still
      // belong to B's context are handed to it.
      for (kvp::ManagedObject* b : std::as_const(*accountsB))
        if (b->managedObjectContext() == m_mocB.get()) m_mocB->refreshObject(b, false);
    }
  }
  return ok;
}
