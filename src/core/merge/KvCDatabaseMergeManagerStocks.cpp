// The depot: folders (the two roots paired by role), stocks, and per pair of stocks their daily
// prices and their buys and sales. Prices pair by sync ID on the same day, else by day; buys
// only by sync ID, since two equal purchases may well be two purchases. Downloaded prices are
// never asked about: the next download settles them.

#include "KvCDatabaseMergeManager.h"

#include "KvCDStockListObject.h"
#include "KvCDUser.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "EntityDescription.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtCore/QMap>

namespace {

// The string is built once and then shared by reference, which matters because the key is read for
// each stock, price and buy in the loops below.
const QString& stockIDKey() {
  static const QString key = QStringLiteral("sync_unique_id");
  return key;
}

const QString& stockDateKey() {
  static const QString key = QStringLiteral("sync_last_change_date");
  return key;
}

// A value counts as absent both when the variant is invalid and when it is null, so callers need a
// single test before they compare or overwrite.
bool stockValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

QString stockText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// Wraps the pointer under its exact base type; reading it back from the variant has to name the
// same type, so a derived pointer type must not be put in here.
QVariant stockObject(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

// Fields given to a folder that A lacks. The sync ID and change date come from stockIdentity, and
// the parent is set separately once the new folders exist.
const char* const kNewFolderKeys[] = {
    "amount", "currency", "included_in_funds", "is_open", "color", "color_marked", "name"};
// Fields given to a stock that A lacks, with both ends of the price range, since there is no range
// in A to combine them with. Prices and buys are not copied here: mergeStockAWithStockB creates
// them later through the map.
const char* const kNewStockKeys[] = {"color",
                                     "color_marked",
                                     "name",
                                     "symbol",
                                     "currency",
                                     "datasource",
                                     "data_start_date",
                                     "data_end_date",
                                     "included_in_funds",
                                     "last_update",
                                     "last_stock_rate",
                                     "last_stock_rate_date_time",
                                     "last_rate_change",
                                     "last_opening_rate",
                                     "last_day_high_rate",
                                     "last_day_low_rate",
                                     "last_stock_volume"};
// Fields A takes over when B wins. Left out on purpose are currency and color, which transferStock
// takes only if B has a value, and data_start_date and data_end_date, which mergeStockAWithStockB
// combines from both sides.
const char* const kTakenStockKeys[] = {"color_marked",
                                       "name",
                                       "datasource",
                                       "included_in_funds",
                                       "last_update",
                                       "last_stock_rate",
                                       "last_stock_rate_date_time",
                                       "last_rate_change",
                                       "last_opening_rate",
                                       "last_day_high_rate",
                                       "last_day_low_rate",
                                       "last_stock_volume",
                                       "symbol",
                                       "value_of_shares",
                                       "win_or_loss_value"};
// Used both for creating a price and for taking one over from B.
const char* const kPriceKeys[] = {"date",       "adj_close_amount", "close_amount", "high_amount",
                                  "low_amount", "open_amount",      "volume"};
// A difference in date or adj_close_amount alone does not lead to a question: neither is in this
// list, though both are transferred when B's price is taken.
const char* const kComparedPriceKeys[] = {"close_amount", "high_amount", "low_amount",
                                          "open_amount", "volume"};
const char* const kBuyKeys[] = {"date", "is_sale", "price", "quantity"};

// Writes the primitive value between the two change notices, so that observers of A's object learn
// of it. stockCopy below writes the same way but without notices, which suits new objects and the
// sync fields.
void stockSetAnnounced(kvp::ManagedObject* a, const QString& key, const QVariant& value) {
  a->willChangeValueForKey(key);
  a->setPrimitiveValueForKey(value, key);
  a->didChangeValueForKey(key);
}

// The source b comes first and the target a second, here and in the other copying helpers;
// swapping them would write into B.
void stockCopy(kvp::ManagedObject* b, kvp::ManagedObject* a, const char* key) {
  a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
}

// Without the flag an absent value in B clears A's value. With it A keeps what it has: if A's
// color is set and B has none, A's color stays.
void stockTake(kvp::ManagedObject* b, kvp::ManagedObject* a, const char* key,
               bool onlyWhenBHasOne = false) {
  const QVariant value = b->primitiveValueForKey(QLatin1String(key));
  if (onlyWhenBHasOne && stockValueAbsent(value)) return;
  stockSetAnnounced(a, QLatin1String(key), value);
}

// A new object in A carries B's sync ID and change date. The ID lets the next merge pair the two,
// and the equal dates make the merge steps skip them as unchanged.
void stockIdentity(kvp::ManagedObject* b, kvp::ManagedObject* a) {
  stockCopy(b, a, "sync_unique_id");
  stockCopy(b, a, "sync_last_change_date");
}

// Texts: two missing values are equal, otherwise compared exactly.
bool stockTextsDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* name) {
  const QString key = QLatin1String(name);
  const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
  if (stockValueAbsent(x) && stockValueAbsent(y)) return false;
  if (stockValueAbsent(x) != stockValueAbsent(y)) return true;
  return a->stringValue(key) != b->stringValue(key);
}

// Same rule as for texts: two missing values are equal, and one missing value is a difference
// before the bytes are looked at.
bool stockDataDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* name) {
  const QString key = QLatin1String(name);
  const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
  if (stockValueAbsent(x) && stockValueAbsent(y)) return false;
  if (stockValueAbsent(x) != stockValueAbsent(y)) return true;
  return a->dataValue(key) != b->dataValue(key);
}

// The absence tests come first so that a missing number differs from a stored 0. Two present
// values are compared as decimals, not as floating point numbers.
bool stockNumbersDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b,
                        const char* name) {
  const QString key = QLatin1String(name);
  const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
  if (stockValueAbsent(x) && stockValueAbsent(y)) return false;
  if (stockValueAbsent(x) != stockValueAbsent(y)) return true;
  return a->decimalValue(key) != b->decimalValue(key);
}

// Compares just the boolean readings and does not look for absent values. Where absence matters,
// as for is_sale, the caller tests it in addition.
bool stockBoolsDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* name) {
  return a->boolValue(QLatin1String(name)) != b->boolValue(QLatin1String(name));
}

// The same calendar day; equal instants need no calendar (most prices of two copies).
bool stockSameDay(const QDateTime& x, const QDateTime& y) {
  return x == y || KvHelper::helper()->sameDateDate2(x, y);
}

// Tolerates a null object and an object without an entity. The merge loops use it to check what
// the map returned before they treat it as a folder, stock, price or buy.
bool isStockEntity(const kvp::ManagedObject* object, const char* entity) {
  return object && object->entity() && object->entity()->name() == QLatin1String(entity);
}

// Folders and stocks name their parent folder through the same relation, so this one step climbs
// from a stock to its folder and on up to the root.
kvp::ManagedObject* stockParent(const kvp::ManagedObject* object) {
  return object->relatedObject(QStringLiteral("list"));
}

// A null stock, or an object of another class, fails the cast and gives an empty name, so a
// question about a price or buy without a stock can still be built.
QString stockNameForGui(kvp::ManagedObject* stock) {
  auto* named = dynamic_cast<KvCDStockListObject*>(stock);
  return named ? named->name_for_gui() : QString();
}

// Takes over B's fields and its change date, but not the parent. Moving the folder is decided
// separately by the later-change rule in mergeStockFolderAWithStockFolderB.
void transferStockFolder(kvp::ManagedObject* b, kvp::ManagedObject* a) {
  stockTake(b, a, "amount", true);
  stockTake(b, a, "currency", true);
  stockTake(b, a, "name");
  stockTake(b, a, "included_in_funds");
  stockTake(b, a, "is_open");
  stockTake(b, a, "color", true);
  stockTake(b, a, "color_marked");
  stockCopy(b, a, "sync_last_change_date");
}

// Neither the folder nor the range of downloaded prices is touched here; mergeStockAWithStockB
// settles both after this call. The sync date is overwritten, so a caller that still needs A's old
// date must have read it before.
void transferStock(kvp::ManagedObject* b, kvp::ManagedObject* a) {
  stockTake(b, a, "currency", true);
  stockTake(b, a, "color", true);
  for (const char* key : kTakenStockKeys) stockTake(b, a, key);
  stockCopy(b, a, "sync_last_change_date");
}

// A's object keeps its own sync ID and its stock. A price that was paired by day therefore still
// has an ID different from B's after the transfer.
void transferPriceOrBuy(kvp::ManagedObject* b, kvp::ManagedObject* a, bool price) {
  if (price)
    for (const char* key : kPriceKeys) stockTake(b, a, key);
  else
    for (const char* key : kBuyKeys) stockTake(b, a, key);
  stockCopy(b, a, "sync_last_change_date");
}

}  // namespace

// Fills the map from B's folder (the key) to A's folder (the value), creating the folders that A
// lacks. It fails when either side has no root, because unplaced folders and stocks fall back to
// A's root.
bool KvCDatabaseMergeManager::buildStockFolderMapTableWithBStockFolders(
    const QList<kvp::ManagedObject*>& foldersB, ObjectMapTable& folders, KvErrorPtr* error) {
  kvp::ManagedObject* rootA =
      m_userA ? m_userA->relatedObject(QStringLiteral("mainStockList")) : nullptr;
  kvp::ManagedObject* rootB =
      m_userB ? m_userB->relatedObject(QStringLiteral("mainStockList")) : nullptr;
  if (!rootA || !rootB) return false;
  // The roots are paired before any sync ID is looked at, so their IDs need not agree. Children of
  // B's root then find A's root through the same lookup as for other folders.
  folders.setObjectForKey(rootA, rootB);
  auto candidates =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("StockList"), m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(QStringLiteral("StockList"), error);
  if (!deleted) return false;
  // Runs from the end so that removeAt does not shift entries still to be visited.
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* folder = candidates->at(i);
    // A's root leaves the candidates before the deletion test. It can therefore neither be marked
    // for deletion nor be paired by ID with an ordinary folder of B.
    if (folder == rootA) {
      candidates->removeAt(i);
    } else if (deleted->contains(folder->stringValue(stockIDKey()))) {
      candidates->removeAt(i);
      // The folder is only noted here, not deleted, so the pointers held by the relations and the
      // map stay usable during the merge.
      stockObjectsToDelete.insert(folder);
    }
  }
  if (!foldersB.isEmpty()) {
    QHash<QString, kvp::ManagedObject*> byID;
    for (kvp::ManagedObject* folder : std::as_const(*candidates)) {
      const QString id = folder->stringValue(stockIDKey());
      // Folders without an ID cannot be paired and simply stay in A. With a duplicate ID the later
      // folder replaces the earlier one in the hash.
      if (!id.isEmpty()) byID.insert(id, folder);
    }
    QList<std::pair<kvp::ManagedObject*, kvp::ManagedObject*>> made;
    for (kvp::ManagedObject* b : foldersB) {
      if (b == rootB) continue;
      const QString id = b->stringValue(stockIDKey());
      if (!id.isEmpty() && byID.contains(id)) {
        // take() removes the folder from the hash, so one folder of A is never paired with two
        // folders of B.
        folders.setObjectForKey(byID.take(id), b);
        continue;
      }
      // A folder whose ID is recorded as deleted is not created again in A. It gets no map entry
      // either, so its children fall back to A's root below.
      if (deleted->contains(id)) continue;
      kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("StockList"));
      if (!a) continue;
      for (const char* key : kNewFolderKeys) stockCopy(b, a, key);
      stockIdentity(b, a);
      folders.setObjectForKey(a, b);
      // The pairs are kept for the second pass, which sets the parents of new folders only; paired
      // folders keep their place until they are merged.
      made.append(std::pair{b, a});
    }
    // Parents once every new folder exists: a new folder may lie below another new one.
    for (const auto& [b, a] : made) {
      // Suppose B has a new folder Y inside a new folder X, and Y comes first in the list. In the
      // first pass X would not be in the map yet, and Y would wrongly land under the root.
      kvp::ManagedObject* parentB = stockParent(b);
      const auto mapped = parentB ? folders.objectForKey(parentB) : std::nullopt;
      a->setRelatedObject(QStringLiteral("list"), mapped ? *mapped : rootA);
    }
  }
  // A's root follows the main currency of A's user, not B's root. The merge loop skips the root
  // pair, so this is where its currency is settled, even when B has no folders.
  const QString mainCurrency = m_userA->stringValue(QStringLiteral("main_currency"));
  const QString currencyKey = QStringLiteral("currency");
  if (!mainCurrency.isEmpty() && mainCurrency != rootA->stringValue(currencyKey))
    stockSetAnnounced(rootA, currencyKey, mainCurrency);
  return true;
}

namespace {

// Later-change rule: A's date (as read at the start) earlier than B's, and B's before the merge.
// An A without date was never changed since it was made: a dated change of B is the later one
// (otherwise B's move of an object A never touched would be dropped without a question, and the
// merge in the other direction would keep it).
bool stockLaterChangeApplies(const QDateTime& dateA, const QDateTime& dateB,
                             const QDateTime& start) {
  // With a start at 12:00, A at 10:00 and B at 11:00 gives true, and so does A without a date. B
  // at 12:30 gives false, as do equal dates and a B without a date.
  return dateB.isValid() && (!dateA.isValid() || dateA < dateB) && dateB < start;
}

}  // namespace

// Settles one pair in three steps: the fields by winner or question, then the open state and the
// parent by the later-change rule, and last a check that the folder still hangs below the root.
bool KvCDatabaseMergeManager::mergeStockFolderAWithStockFolderB(kvp::ManagedObject* a,
                                                                kvp::ManagedObject* b,
                                                                ObjectMapTable& folders,
                                                                KvErrorPtr*) {
  // Both dates are read before anything is written, because transferStockFolder overwrites A's
  // date and the later-change rule below needs the old one.
  const QDateTime dateA = a->dateValue(stockDateKey()), dateB = b->dateValue(stockDateKey());
  // Only two valid equal dates count as unchanged. Two missing dates prove nothing, so such a pair
  // goes on to the comparison.
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    // A null result means that the dates do not decide. The user is then asked, but only if one of
    // the compared fields really differs; any answer other than taking B leaves A's fields as they
    // are.
    kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    if (w == b) {
      transferStockFolder(b, a);
    } else if (!w && (stockTextsDiffer(a, b, "name") || stockTextsDiffer(a, b, "currency") ||
                      stockBoolsDiffer(a, b, "included_in_funds") ||
                      stockBoolsDiffer(a, b, "color_marked") || stockDataDiffer(a, b, "color"))) {
      if (askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              stockText("_STOCK_LIST_CONFLICT_QUEST"), stockObject(a), stockObject(b), false,
              QString(), std::nullopt, QVariant()) == AnswerTakeB)
        transferStockFolder(b, a);
    }
  }
  // Independent of the winner and of the user's answer: even if A's fields were kept, a later
  // change in B still brings over the open state and the place in the tree.
  if (stockLaterChangeApplies(dateA, dateB, m_currentSyncDate)) {
    a->setPrimitiveValueForKey(b->primitiveValueForKey(QStringLiteral("is_open")),
                               QStringLiteral("is_open"));
    // If B's parent has no partner in A, the folder stays where it is.
    if (kvp::ManagedObject* parentB = stockParent(b))
      if (const auto mapped = folders.objectForKey(parentB))
        a->setRelatedObject(QStringLiteral("list"), *mapped);
    // A's date rises to B's, so the next merge sees equal dates and does not raise the same pair
    // again.
    a->setPrimitiveValueForKey(dateB, stockDateKey());
  }
  // Moves taken from B can close a circle with A's own order. If Y lies below X in A and B's later
  // move puts X below Y, the climb from X goes to Y and back to X.
  kvp::ManagedObject* root =
      m_userA ? m_userA->relatedObject(QStringLiteral("mainStockList")) : nullptr;
  if (root && a != root) {
    kvp::ManagedObject* up = stockParent(a);
    // The step limit ends the climb when it runs into a circle that does not contain this folder,
    // which the test against a would not notice.
    const std::size_t bound = folders.count() + 1;
    std::size_t steps = 0;
    while (up && up != root && up != a && steps++ < bound) up = stockParent(up);
    // A folder whose climb did not end at the root is hung directly below it; otherwise it and its
    // contents could not be reached from the root.
    if (up != root) a->setRelatedObject(QStringLiteral("list"), root);
  }
  return true;
}

// Fills the map from B's stock to A's stock and creates the missing ones. It needs the finished
// folder map, since a new stock is placed in the partner of its folder in B.
bool KvCDatabaseMergeManager::buildStocksMapTableWithBStocks(
    const QList<kvp::ManagedObject*>& stocksB, ObjectMapTable& stocks, KvErrorPtr* error,
    ObjectMapTable& folders, const QSet<QString>& deletedEntryIDs,
    const QSet<QString>& deletedBuyIDs) {
  auto candidates =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Stock"), m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(QStringLiteral("Stock"), error);
  if (!deleted) return false;
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* stock = candidates->at(i);
    if (!deleted->contains(stock->stringValue(stockIDKey()))) continue;
    candidates->removeAt(i);
    // The stock leaves its folder at once, while the object itself is only noted for deletion.
    stock->setRelatedObject(QStringLiteral("list"), nullptr);
    stockObjectsToDelete.insert(stock);
  }
  if (stocksB.isEmpty()) return true;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* stock : std::as_const(*candidates)) {
    const QString id = stock->stringValue(stockIDKey());
    if (!id.isEmpty()) byID.insert(id, stock);
  }
  // Creation waits until the pairing is finished. By then byID holds just the stocks of A that
  // found no partner, which is what the next step works on.
  QList<kvp::ManagedObject*> created;
  for (kvp::ManagedObject* b : stocksB) {
    const QString id = b->stringValue(stockIDKey());
    if (!id.isEmpty() && byID.contains(id))
      stocks.setObjectForKey(byID.take(id), b);
    else if (!deleted->contains(id))
      created << b;
  }
  // Stocks only in A give up the prices and buys that B deleted.
  const auto dropDeleted = [&](kvp::ManagedObject* stock, const char* relation,
                               const QSet<QString>& ids) {
    // Detaches the members whose IDs were deleted and notes them for deletion. Paired stocks get
    // the same treatment later in mapPricesOrBuys, which these stocks never reach.
    if (ids.isEmpty()) return;
    for (kvp::ManagedObject* member : stock->relatedObjects(QLatin1String(relation)))
      if (ids.contains(member->stringValue(stockIDKey()))) {
        member->setRelatedObject(QStringLiteral("stock"), nullptr);
        stockObjectsToDelete.insert(member);
      }
  };
  for (kvp::ManagedObject* onlyInA : std::as_const(byID)) {
    dropDeleted(onlyInA, "stock_entries", deletedEntryIDs);
    dropDeleted(onlyInA, "buys", deletedBuyIDs);
  }
  kvp::ManagedObject* rootA =
      m_userA ? m_userA->relatedObject(QStringLiteral("mainStockList")) : nullptr;
  for (kvp::ManagedObject* b : std::as_const(created)) {
    kvp::ManagedObject* parentB = stockParent(b);
    const auto mapped = parentB ? folders.objectForKey(parentB) : std::nullopt;
    // A stock whose folder has no partner, for example because that folder was deleted, goes to
    // A's root. With neither available it is not created.
    kvp::ManagedObject* parent = mapped ? *mapped : rootA;
    if (!parent) continue;
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("Stock"));
    if (!a) continue;
    for (const char* key : kNewStockKeys) stockCopy(b, a, key);
    // The copied date equals B's, so mergeStockAWithStockB later skips the fields of this new
    // stock and goes on to its prices and buys, which is how they come into A.
    stockIdentity(b, a);
    a->setRelatedObject(QStringLiteral("list"), parent);
    // The new stock must enter the map; without the entry the merge loop would pass it by and it
    // would stay without prices and buys.
    stocks.setObjectForKey(a, b);
  }
  return true;
}

// Settles the fields, the price range and the folder of one pair, then its prices and after them
// its buys. Equal dates skip the fields and the range only: the members have dates of their own
// and are merged in any case.
bool KvCDatabaseMergeManager::mergeStockAWithStockB(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                                    ObjectMapTable& folders,
                                                    const QSet<QString>& deletedEntryIDs,
                                                    const QSet<QString>& deletedBuyIDs,
                                                    KvErrorPtr* error) {
  // Read before transferStock can replace A's date; the later-change rule further down depends on
  // the old value.
  const QDateTime dateA = a->dateValue(stockDateKey()), dateB = b->dateValue(stockDateKey());
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    kvp::ManagedObject* chosen =
        winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    if (chosen == b) {
      transferStock(b, a);
    } else if (!chosen &&
               (stockTextsDiffer(a, b, "name") || stockTextsDiffer(a, b, "currency") ||
                stockTextsDiffer(a, b, "symbol") || stockBoolsDiffer(a, b, "included_in_funds") ||
                stockBoolsDiffer(a, b, "color_marked") ||
                a->integerValue(QStringLiteral("datasource")) !=
                    b->integerValue(QStringLiteral("datasource")) ||
                stockDataDiffer(a, b, "color"))) {
      if (askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              stockText("_STOCK_CONFLICT_QUEST"), stockObject(a), stockObject(b), false, QString(),
              std::nullopt, QVariant()) == AnswerTakeB) {
        transferStock(b, a);
        // Records the user's choice as if B had won by date, so that the range rules below may
        // also take a value of B where one side has none.
        chosen = b;
      }
    }
    // The range of downloaded prices: the later end (not after the merge) and the earlier start.
    const QString endKey = QStringLiteral("data_end_date");
    // With a merge date of 10 March, an end of 1 March in A and 5 March in B gives 5 March. If B's
    // end is 12 March, A keeps 1 March.
    const QDateTime endA = a->dateValue(endKey), endB = b->dateValue(endKey);
    if (endA.isValid() && endB.isValid()) {
      if (endA < endB && endB < m_currentSyncDate) stockSetAnnounced(a, endKey, endB);
    } else if (chosen == b) {
      stockSetAnnounced(a, endKey, b->primitiveValueForKey(endKey));
    }
    const QString startKey = QStringLiteral("data_start_date");
    const QDateTime startA = a->dateValue(startKey), startB = b->dateValue(startKey);
    if (startA.isValid() && startB.isValid()) {
      // The earlier start is taken whichever side won, so the range can grow towards the past but
      // is not shortened here.
      if (startA > startB) stockSetAnnounced(a, startKey, startB);
    } else if (chosen == b) {
      stockSetAnnounced(a, startKey, b->primitiveValueForKey(startKey));
    }
  }
  // As with folders, the move follows the later change, even when the user kept A's fields. The
  // fallback to the root comes afterwards and also covers a place set here.
  if (stockLaterChangeApplies(dateA, dateB, m_currentSyncDate)) {
    if (kvp::ManagedObject* parentB = stockParent(b))
      if (const auto mapped = folders.objectForKey(parentB))
        a->setRelatedObject(QStringLiteral("list"), *mapped);
    a->setPrimitiveValueForKey(dateB, stockDateKey());
  }
  // Climbs from the stock's folder towards the root. The climb stops on returning to that folder,
  // and the limit of 1000 steps ends it in a circle further up; a stock that does not reach the
  // root is put directly into it.
  kvp::ManagedObject* root =
      m_userA ? m_userA->relatedObject(QStringLiteral("mainStockList")) : nullptr;
  if (root) {
    kvp::ManagedObject* own = stockParent(a);
    kvp::ManagedObject* up = own;
    int steps = 0;
    while (up && up != root && ++steps <= 1000) {
      up = stockParent(up);
      if (up == own) break;
    }
    if (up != root) a->setRelatedObject(QStringLiteral("list"), root);
  }
  // A cancelled merge is not an error: the loops stop early and the method still returns true. The
  // same holds for the buys below.
  if (!isThreadCancelled()) {
    ObjectMapTable entries;
    const QList<kvp::ManagedObject*> entriesB = b->relatedObjects(QStringLiteral("stock_entries"));
    // Pairs and creates first, merges afterwards. Prices created here already have B's values and
    // date, so for a dated price the merge step returns at once.
    if (!buildStockEntriesMapTableWithBStocksEntries(
            entriesB, a->relatedObjects(QStringLiteral("stock_entries")), entries, deletedEntryIDs,
            a, error))
      return false;
    for (kvp::ManagedObject* entryB : entriesB) {
      if (isThreadCancelled()) break;
      const auto entryA = entries.objectForKey(entryB);
      // There is no entry for a price of B whose ID was deleted, because the mapping step neither
      // pairs nor creates it.
      if (entryA && isStockEntity(*entryA, "StockEntry"))
        mergeStockEntryAWithStockEntryB(*entryA, entryB, error);
    }
    // Comes after the loop, when the values of B's prices are no longer needed for this stock.
    for (kvp::ManagedObject* entryB : entriesB) m_mocB->refreshObject(entryB, false);
  }
  if (isThreadCancelled()) return true;
  ObjectMapTable buys;
  const QList<kvp::ManagedObject*> buysB = b->relatedObjects(QStringLiteral("buys"));
  if (!buildStockBuyMapTableWithBStocksBuys(buysB, a->relatedObjects(QStringLiteral("buys")), buys,
                                            deletedBuyIDs, a, error))
    return false;
  for (kvp::ManagedObject* buyB : buysB) {
    if (isThreadCancelled()) break;
    const auto buyA = buys.objectForKey(buyB);
    if (buyA && isStockEntity(*buyA, "StockBuy")) mergeStockBuyAWithStockBuyB(*buyA, buyB, error);
  }
  for (kvp::ManagedObject* buyB : buysB) m_mocB->refreshObject(buyB, false);
  return true;
}

namespace {

// Prices or buys of one stock pair: by sync ID (prices only on the same day), prices then by day,
// the rest created on A's stock.
void mapPricesOrBuys(KvCDatabaseMergeManager& self, const QList<kvp::ManagedObject*>& membersB,
                     const QList<kvp::ManagedObject*>& membersA,
                     KvCDatabaseMergeManager::ObjectMapTable& map, const QSet<QString>& deletedIDs,
                     kvp::ManagedObject* stockA, bool prices) {
  // Works on its own copy of the list, since deleted members are taken out of it and the caller's
  // list must stay as it is.
  QList<kvp::ManagedObject*> candidates = membersA;
  if (!deletedIDs.isEmpty())
    for (qsizetype i = candidates.size() - 1; i >= 0; --i) {
      kvp::ManagedObject* member = candidates.at(i);
      if (!deletedIDs.contains(member->stringValue(stockIDKey()))) continue;
      candidates.removeAt(i);
      // Detached from the stock now, deleted later through the shared set stockObjectsToDelete.
      member->setRelatedObject(QStringLiteral("stock"), nullptr);
      self.stockObjectsToDelete.insert(member);
    }
  // Stands after the deletions on purpose: what was deleted must leave A's stock even if B has no
  // members left.
  if (membersB.isEmpty()) return;
  const QString dayKey = QStringLiteral("date");
  // Ordered by sync ID, so that the pairing by day is the same on every run.
  QMap<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* member : std::as_const(candidates)) {
    const QString id = member->stringValue(stockIDKey());
    // Members of A without an ID are not entered and so are never paired, not even by day.
    if (!id.isEmpty()) byID.insert(id, member);
  }
  QList<kvp::ManagedObject*> unmatched;
  for (kvp::ManagedObject* b : membersB) {
    const QString id = b->stringValue(stockIDKey());
    const auto found = id.isEmpty() ? byID.end() : byID.find(id);
    // A price with the same ID but another day is not a match. A's price then stays in byID, free
    // to be paired by day with a different price of B.
    if (found != byID.end() &&
        (!prices || stockSameDay(found.value()->dateValue(dayKey), b->dateValue(dayKey)))) {
      map.setObjectForKey(found.value(), b);
      byID.erase(found);
    } else if (!deletedIDs.contains(id)) {
      // Waits for the pairing by day or for creation. A member of B whose ID was deleted is
      // dropped here, so it does not come back.
      unmatched << b;
    }
  }
  if (prices && !unmatched.isEmpty() && !byID.isEmpty()) {
    // Runs from the end because matched prices are removed from the list, and stops as soon as A
    // has none left to offer.
    for (qsizetype i = unmatched.size() - 1; i >= 0 && !byID.isEmpty(); --i) {
      kvp::ManagedObject* b = unmatched.at(i);
      const QDateTime day = b->dateValue(dayKey);
      if (!day.isValid()) continue;
      // The lowest sync ID on the day wins. If A has prices "a1" and "a2" on 3 May and B has "b7"
      // on that day, "b7" is paired with "a1" and "a2" stays in A untouched.
      for (auto it = byID.begin(); it != byID.end(); ++it) {
        const QDateTime dayA = it.value()->dateValue(dayKey);
        if (!dayA.isValid() || !stockSameDay(dayA, day)) continue;
        map.setObjectForKey(it.value(), b);
        // Erasing invalidates the iterator, so the break below must follow; it also keeps one
        // price of B from being paired twice.
        byID.erase(it);
        unmatched.removeAt(i);
        break;
      }
    }
  }
  const QString entity = QLatin1String(prices ? "StockEntry" : "StockBuy");
  // For buys this is every one left without an ID match, for prices those that found no partner by
  // day either.
  for (kvp::ManagedObject* b : std::as_const(unmatched)) {
    kvp::ManagedObject* a = self.mocA()->insertNewObjectForEntityForName(entity);
    if (!a) continue;
    if (prices)
      for (const char* key : kPriceKeys) stockCopy(b, a, key);
    else
      for (const char* key : kBuyKeys) stockCopy(b, a, key);
    stockIdentity(b, a);
    a->setRelatedObject(QStringLiteral("stock"), stockA);
    map.setObjectForKey(a, b);
  }
}

}  // namespace

bool KvCDatabaseMergeManager::buildStockEntriesMapTableWithBStocksEntries(
    const QList<kvp::ManagedObject*>& entriesB, const QList<kvp::ManagedObject*>& entriesA,
    ObjectMapTable& map, const QSet<QString>& deletedEntryIDs, kvp::ManagedObject* stockA,
    KvErrorPtr*) {
  // The last argument turns on the same-day test and the second pairing by day, and selects the
  // StockEntry entity.
  mapPricesOrBuys(*this, entriesB, entriesA, map, deletedEntryIDs, stockA, true);
  return true;
}

bool KvCDatabaseMergeManager::buildStockBuyMapTableWithBStocksBuys(
    const QList<kvp::ManagedObject*>& buysB, const QList<kvp::ManagedObject*>& buysA,
    ObjectMapTable& map, const QSet<QString>& deletedBuyIDs, kvp::ManagedObject* stockA,
    KvErrorPtr*) {
  // With false an ID match is enough whatever the day, so a buy whose date was corrected on one
  // side still finds its partner.
  mapPricesOrBuys(*this, buysB, buysA, map, deletedBuyIDs, stockA, false);
  return true;
}

// The dates decide first. If they do not, A is kept or the user is asked, and the date is then
// adjusted to make the decision last.
bool KvCDatabaseMergeManager::mergeStockEntryAWithStockEntryB(kvp::ManagedObject* a,
                                                              kvp::ManagedObject* b, KvErrorPtr*) {
  const QDateTime dateA = a->dateValue(stockDateKey()), dateB = b->dateValue(stockDateKey());
  if (dateA.isValid() && dateB.isValid() && dateA == dateB) return true;
  kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
  if (w == b) {
    transferPriceOrBuy(b, a, true);
    return true;
  }
  // A won by date and is already the newer one, so neither its values nor its date need a change.
  if (w) return true;
  // Kept against B (downloaded, equal or the user's answer): no older than B, so that the next
  // synchronisation keeps the decision.
  kvp::ManagedObject* stock = a->relatedObject(QStringLiteral("stock"));
  bool differ = false;
  // The numbers are compared only for a datasource of 0 or a price without a stock. For any other
  // datasource differ stays false, so A's price is kept without a question.
  if (!stock || stock->integerValue(QStringLiteral("datasource")) == 0)
    for (const char* key : kComparedPriceKeys) differ = differ || stockNumbersDiffer(a, b, key);
  // Equal prices count as kept in A, so they too have their date raised. A cancelled question
  // changes nothing, neither the values nor A's date.
  const quint64 answer =
      differ
          ? askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                stockText("_STOCK_ENTRY_CONFLICT_QUEST").arg(stockNameForGui(stock)),
                stockObject(a), stockObject(b), false, QString(), std::nullopt, QVariant())
          : quint64(AnswerKeepA);
  if (answer == AnswerTakeB)
    transferPriceOrBuy(b, a, true);
  else if (answer != AnswerCancel)
    raiseKeptDateToB(a, b);
  return true;
}

// Same order of decisions as for prices, but without a look at the stock's datasource: a buy that
// differs is asked about for any stock.
bool KvCDatabaseMergeManager::mergeStockBuyAWithStockBuyB(kvp::ManagedObject* a,
                                                          kvp::ManagedObject* b, KvErrorPtr*) {
  const QDateTime dateA = a->dateValue(stockDateKey()), dateB = b->dateValue(stockDateKey());
  if (dateA.isValid() && dateB.isValid() && dateA == dateB) return true;
  kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
  if (w == b) {
    transferPriceOrBuy(b, a, false);
    return true;
  }
  if (w) return true;
  const QString dayKey = QStringLiteral("date");
  const QDateTime dayA = a->dateValue(dayKey), dayB = b->dateValue(dayKey);
  // Two missing days are equal, one missing day is a difference, and two present days need only
  // fall on the same calendar day. Another time on that day does not lead to a question.
  const bool sameDay = (!dayA.isValid() && !dayB.isValid()) ||
                       (dayA.isValid() && dayB.isValid() && stockSameDay(dayA, dayB));
  // Absence is tested as well as the value, so a buy without is_sale differs from one that stores
  // false, although both may read as false.
  const bool sameSale = stockValueAbsent(a->primitiveValueForKey(QStringLiteral("is_sale"))) ==
                            stockValueAbsent(b->primitiveValueForKey(QStringLiteral("is_sale"))) &&
                        !stockBoolsDiffer(a, b, "is_sale");
  // One differing field among day, sale flag, price and quantity is enough to ask.
  const bool differ = !(sameDay && sameSale && !stockNumbersDiffer(a, b, "price") &&
                        !stockNumbersDiffer(a, b, "quantity"));
  kvp::ManagedObject* stock = a->relatedObject(QStringLiteral("stock"));
  const quint64 answer =
      differ
          ? askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                stockText("_STOCK_BUY_CONFLICT_QUEST").arg(stockNameForGui(stock)), stockObject(a),
                stockObject(b), false, QString(), std::nullopt, QVariant())
          : quint64(AnswerKeepA);
  if (answer == AnswerTakeB)
    transferPriceOrBuy(b, a, false);
  else if (answer != AnswerCancel)
    // Kept against B: no older than B, so that the next synchronisation keeps the decision.
    raiseKeptDateToB(a, b);
  return true;
}

// Runs the depot merge in a fixed order: map the folders, merge them, then map the stocks and
// merge each pair with its members. Cancelling returns true between steps; false means that
// reading or mapping failed.
bool KvCDatabaseMergeManager::mergeStocksWithErrorMinProgressMaxProgress(KvErrorPtr* error,
                                                                         float min, float) {
  if (isThreadCancelled()) return true;
  updateGuiProgressDescription(stockText("_MERGE_STOCKS"));
  updateGuiProgressTo(min);
  // Sorting B's objects by sync ID makes the order of questions and of created objects the same on
  // every run. A failed read is passed on as an empty result, with no sorting.
  const auto sortedB = [&](const char* entity) {
    auto list = allObjectsOfEntityNamedOfMocWithError(QLatin1String(entity), m_mocB.get(), error);
    if (list)
      std::stable_sort(list->begin(), list->end(), [](auto* x, auto* y) {
        return x->stringValue(stockIDKey()) < y->stringValue(stockIDKey());
      });
    return list;
  };
  ObjectMapTable folders;
  if (isThreadCancelled()) return true;
  const auto foldersB = sortedB("StockList");
  if (!foldersB) return false;
  // The map must be complete before the first pair is merged, because moving a folder looks up the
  // partner of its new parent.
  if (!buildStockFolderMapTableWithBStockFolders(*foldersB, folders, error)) return false;
  kvp::ManagedObject* rootB =
      m_userB ? m_userB->relatedObject(QStringLiteral("mainStockList")) : nullptr;
  for (kvp::ManagedObject* b : std::as_const(*foldersB)) {
    if (isThreadCancelled()) break;
    // The root pair serves only as a parent in the map; its currency was settled while the map was
    // built.
    if (b == rootB) continue;
    const auto a = folders.objectForKey(b);
    if (a && isStockEntity(*a, "StockList"))
      mergeStockFolderAWithStockFolderB(*a, b, folders, error);
  }
  for (kvp::ManagedObject* b : std::as_const(*foldersB)) m_mocB->refreshObject(b, false);
  if (isThreadCancelled()) return true;
  const auto stocksB = sortedB("Stock");
  if (!stocksB) return false;
  // The IDs of deleted prices and buys are read once for the whole merge and handed to each stock,
  // instead of being read again for every pair.
  const auto deletedEntries = deletedSyncIDsForKindWithError(QStringLiteral("StockEntry"), error);
  if (!deletedEntries) return false;
  const auto deletedBuys = deletedSyncIDsForKindWithError(QStringLiteral("StockBuy"), error);
  if (!deletedBuys) return false;
  ObjectMapTable stocks;
  // Comes after the folder merge, so new stocks are placed in a tree whose folders already have
  // their final positions.
  if (!buildStocksMapTableWithBStocks(*stocksB, stocks, error, folders, *deletedEntries,
                                      *deletedBuys))
    return false;
  for (kvp::ManagedObject* b : std::as_const(*stocksB)) {
    if (isThreadCancelled()) break;
    const auto a = stocks.objectForKey(b);
    // A stock of B without a partner, such as a deleted one, is passed over. A failure inside a
    // pair ends the whole step with false, unlike in the folder loop above, which does not look at
    // the result.
    if (a && isStockEntity(*a, "Stock") &&
        !mergeStockAWithStockB(*a, b, folders, *deletedEntries, *deletedBuys, error))
      return false;
  }
  for (kvp::ManagedObject* b : std::as_const(*stocksB)) m_mocB->refreshObject(b, false);
  return true;
}
