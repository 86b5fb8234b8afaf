// Recurring rules, day balances, entries, transfers and attachments of the previous version.
#include "Kavaro3DatabaseImportManager.h"

#include "FetchRequest.h"
#include "Kavaro3ImportValues.h"
#include "KvCDBasisEntry.h"
#include "KvCDEntityObject.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"
#include "Decimal.h"
#include "ForeignFileName.h"
#include "Localization.h"
#include "OpenedFolder.h"
#include "ManagedObjectContext.h"
#include "SortDescriptor.h"
#include "StoreError.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <algorithm>

using namespace kv3import;

namespace {

// What the user is told about a link in the old package that was not followed.
QString kv3LinkText(const QString& item) {
  return kvp::tr("_KV3_LINK_NOT_FOLLOWED", "Kv3ImporterLocalizable").arg(item);
}

// A transfer entry's date is read from its real_entry. If that entry or the date is absent, the
// result is an invalid QDateTime, which importTransactionsWithError sorts to the end and skips.
QDateTime dateOfOldObject(const kvp::ManagedObject* object) {
  if (isEntity(object, "TransferEntry"))
    return oldValue(oldObject(object, QStringLiteral("real_entry")), QStringLiteral("date"))
        .toDateTime();
  return oldValue(object, QStringLiteral("date")).toDateTime();
}

// Copies any value the old entity has under `oldKey`, a stored null included.
void copyStoredValue(const kvp::ManagedObject* from, const char* oldKey, kvp::ManagedObject* to,
                     const char* newKey) {
  const QVariant v = oldValue(from, QString::fromLatin1(oldKey));
  // A key the old entity lacks reads as an invalid QVariant; the new attribute then stays as
  // insertion left it.
  if (v.isValid()) to->setValueForKey(v, QString::fromLatin1(newKey));
}

// Finds the new object made from an old one. A null map, a null key and an unknown key all give
// nullptr, so callers can pass the result of oldObject straight in and test once.
kvp::ManagedObject* mapped(KvMapTable<kvp::ManagedObject*>* map, const kvp::ManagedObject* key) {
  if (!map || !key) return nullptr;
  return map->objectForKey(key).value_or(nullptr);
}

}  // namespace

// Converts the old rules with their splits. It needs the account map and the category map filled
// beforehand, and has to run before importTransactionsWithError, which uses `rules` to link
// entries to the new rules. The two unnamed numbers are not used, so no progress is reported here.
bool Kavaro3DatabaseImportManager::importRecurringRulesWithError(KvErrorPtr* error, double, double,
                                                                 ObjectMap* categories,
                                                                 ObjectMap* rules) {
  // Without the account map no rule could be placed; this returns false and leaves `error`
  // untouched.
  if (!m_accountsMapTable) return false;
  // An old store whose model has no such entity has no rules to convert, which counts as success.
  if (!m_moc_kavaro3DB->entityForName(QStringLiteral("RecurringEntryRule"))) return true;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("RecurringEntryRule"));
  kvp::StoreError fetchError;
  const auto old = m_moc_kavaro3DB->executeFetchRequest(request, &fetchError);
  if (!old) {
    KvError::chainError(error, KvError::errorWithNSError(fetchError));
    return false;
  }
  for (kvp::ManagedObject* oldRule : *old) {
    kvp::ManagedObject* account =
        mapped(m_accountsMapTable.get(), oldObject(oldRule, QStringLiteral("account")));
    // Tested before anything is inserted, so a rule whose account was not converted leaves no
    // half-filled object behind. It gets no entry in `rules` either, and its entries are later
    // imported without a rule.
    if (!account) continue;
    kvp::ManagedObject* rule =
        m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("RecurringRule"));
    if (!rule) continue;
    copyNonEmptyText(oldRule, "sync_unique_identifier", rule, "sync_unique_id");
    copyStoredValue(oldRule, "amount", rule, "amount");
    copyNonEmptyText(oldRule, "name", rule, "title");
    copyNonEmptyText(oldRule, "comment", rule, "comment");
    copyNonEmptyText(oldRule, "tags", rule, "tags");
    copyNonEmptyText(oldRule, "remittee", rule, "transfer_text");
    // These keys have the same name in both models, so one loop copies them all.
    for (const char* key : {"start_date", "end_date", "start_day", "end_number",
                            "last_creation_date", "repeat_factor"})
      copyStoredValue(oldRule, key, rule, key);
    // Only 1, 2 and 4 are carried over. Anything else becomes 0: a stored 3 does, and so does a
    // missing value, which already reads as 0.
    const qint64 endModus = oldValue(oldRule, QStringLiteral("end_modus")).toLongLong();
    rule->setValueForKey(endModus == 1 || endModus == 2 || endModus == 4 ? endModus : qint64(0),
                         QStringLiteral("end_modus"));
    // Two old fields are folded into one. Values 1 to 4 stay as they are; 6 together with a
    // special value of 0 to 3 becomes 101 to 104, so 6 with special 2 gives 103. Everything else,
    // such as 5, or 6 without a special value, gives 0.
    const qint64 repeat = oldValue(oldRule, QStringLiteral("repeat_modus")).toLongLong();
    const QVariant special = oldValue(oldRule, QStringLiteral("special_repeat_modus"));
    qint64 newRepeat = 0;
    if (repeat >= 1 && repeat <= 4)
      newRepeat = repeat;
    else if (repeat == 6 && special.isValid() && special.toLongLong() >= 0 &&
             special.toLongLong() <= 3)
      newRepeat = 101 + special.toLongLong();
    rule->setValueForKey(newRepeat, QStringLiteral("repeat_modus"));
    if (kvp::ManagedObject* c = mapped(categories, oldObject(oldRule, QStringLiteral("category"))))
      rule->setRelatedObject(QStringLiteral("category"), c);
    // The second account is linked only if the old rule is flagged as a transfer; if that account
    // was not converted, the rule is kept without the link.
    if (oldValue(oldRule, QStringLiteral("is_transfer")).toBool())
      if (kvp::ManagedObject* t = mapped(m_accountsMapTable.get(),
                                         oldObject(oldRule, QStringLiteral("transfer_account"))))
        rule->setRelatedObject(QStringLiteral("transfer_account"), t);
    // The flag decides, not the relation: split entries stored on a rule without the flag are not
    // read.
    if (oldValue(oldRule, QStringLiteral("has_split_entry")).toBool()) {
      for (kvp::ManagedObject* oldSplit : oldObjects(oldRule, QStringLiteral("split_entries"))) {
        kvp::ManagedObject* split =
            m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("RecurringSplit"));
        if (!split) continue;
        copyStoredValue(oldSplit, "amount", split, "amount");
        copyNonEmptyText(oldSplit, "title", split, "title");
        if (kvp::ManagedObject* c =
                mapped(categories, oldObject(oldSplit, QStringLiteral("category"))))
          split->setRelatedObject(QStringLiteral("category"), c);
        split->setRelatedObject(QStringLiteral("recurring_rule"), rule);
      }
    }
    copyStoredValue(oldRule, "ical_event_settings", rule, "calendar_event_settings");
    rule->setRelatedObject(QStringLiteral("account"), account);
    // Keyed by the old rule, because createKv4EntryFromKv3Entry only has the old entry's
    // recurring_entry_rule to search with.
    if (rules) rules->setObjectForKey(rule, oldRule);
  }
  return true;
}

// Goes through the converted accounts one by one, sorts each account's objects by date, opens a
// day balance whenever the day changes and converts each object into it. Objects that cannot be
// converted are left out without stopping the import, so the result is always true; `error` is
// only handed on for attachment warnings.
bool Kavaro3DatabaseImportManager::importTransactionsWithError(KvErrorPtr* error, double start,
                                                               double end, ObjectMap* categories,
                                                               ObjectMap* rules) {
  qint64 total = 0;
  if (m_moc_kavaro3DB->entityForName(QStringLiteral("BasisEntry"))) {
    kvp::FetchRequest count;
    count.setEntityName(QStringLiteral("BasisEntry"));
    // The count serves progress only. A negative result is raised to 0, and with 0 `report` does
    // nothing.
    total = std::max<qint64>(0, m_moc_kavaro3DB->countForFetchRequest(count));
  }
  // Both maps outlive the account loop because the two halves of a transfer can lie in different
  // accounts. Whichever half is converted first waits here until the other one collects it; a half
  // whose partner never comes stays an unlinked entry.
  ObjectMap pendingEntries;
  ObjectMap pendingTransfers;
  qint64 handled = 0;
  // The share of the step's entries begun so far; the end of an account's list counts the next
  // one, so the share is kept at the step's end (the last account's would pass it, even 1).
  auto report = [&] {
    // With start 0.4, end 0.8, 200 entries and 99 handled, the share is 100/200 and the progress
    // becomes 0.4 + 0.5 * 0.4 = 0.6.
    if (total > 0)
      updateProgressFromThreadTo(start + std::min(1.0, double(handled + 1) / double(total)) *
                                             (end - start));
  };
  for (kvp::ManagedObject* oldAccount : m_convertedAccounts) {
    kvp::ManagedObject* account = mapped(m_accountsMapTable.get(), oldAccount);
    if (!account) {
      report();
      continue;
    }
    // Keeps the date beside its object, so that sorting does not look it up again for each
    // comparison, which for a transfer entry would go through real_entry.
    struct Dated {
      kvp::ManagedObject* object;
      QDateTime date;
    };
    std::vector<Dated> sorted;
    for (kvp::ManagedObject* o : oldObjects(oldAccount, QStringLiteral("entries")))
      sorted.push_back({o, dateOfOldObject(o)});
    // Dated objects come first in ascending order, undated ones last. Two undated objects compare
    // as equal, as the sort requires, and equal dates keep the order of the old relation.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Dated& a, const Dated& b) {
      if (a.date.isValid() != b.date.isValid()) return a.date.isValid();
      return a.date.isValid() && a.date < b.date;
    });
    kvp::ManagedObject* dayBalance = nullptr;
    QList<kvp::ManagedObject*> kv4;
    QList<kvp::ManagedObject*> kv3;
    for (const Dated& item : sorted) {
      // Counted before the date test, so skipped objects still move the progress on.
      ++handled;
      if (handled % 10 == 0) report();
      if (!item.date.isValid()) continue;
      // Because the list is sorted, objects of one day follow each other and one comparison with
      // the current balance is enough. Unsorted input would open several balances for the same
      // day.
      if (!dayBalance || !KvHelper::helper()->sameDateDate2(
                             dayBalance->dateValue(QStringLiteral("date")), item.date)) {
        // The finished day is put in order before its lists are cleared; a single entry needs no
        // ordering.
        if (dayBalance && kv4.size() >= 2) reorderKv4TransactionsInDayBalance(dayBalance, kv4, kv3);
        kv4.clear();
        kv3.clear();
        // The first object of a day supplies the old balance for the whole day; the later ones of
        // that day join the same new balance.
        dayBalance = createKv4DayBalance(
            item.date, oldObject(item.object, QStringLiteral("day_balance")), account);
        // With no balance set, the next object of the same day tries again to create one.
        if (!dayBalance) continue;
      }
      kvp::ManagedObject* entry =
          isEntity(item.object, "TransferEntry")
              ? createKv4EntryFromKv3TransferEntry(item.object, dayBalance, &pendingEntries,
                                                   &pendingTransfers, categories)
              : createKv4EntryFromKv3Entry(item.object, dayBalance, &pendingEntries,
                                           &pendingTransfers, categories, rules, error);
      // Both lists grow together, so kv4[i] always comes from kv3[i];
      // reorderKv4TransactionsInDayBalance depends on that pairing.
      if (entry) {
        kv4.append(entry);
        kv3.append(item.object);
      }
    }
    // No change of day follows the last day of an account, so it is put in order here.
    if (dayBalance && kv4.size() >= 2) reorderKv4TransactionsInDayBalance(dayBalance, kv4, kv3);
    report();
  }
  // Reaches the end of the step even if nothing was counted or accounts were skipped.
  updateProgressFromThreadTo(end);
  return true;
}

// Belongs after importTransactionsWithError: a day balance is created before its first entry, so
// an earlier call could delete one that is still to be filled.
void Kavaro3DatabaseImportManager::removeEmptyDayBalances() {
  // A day whose objects all failed to convert would leave a day balance without entries,
  // which the ledger does not allow.
  for (kvp::ManagedObject* object : m_moc_kavaro4DB->insertedObjects())
    if (object->entity()->name() == QLatin1String("DayBalance") &&
        object->relatedObjectCount(QStringLiteral("entries")) == 0)
      m_moc_kavaro4DB->deleteObject(object);
}

// Creates the new balance for one day of one account. `oldBalance` may be null, in which case both
// amounts are zero; an invalid date or a null account inserts nothing.
kvp::ManagedObject* Kavaro3DatabaseImportManager::createKv4DayBalance(
    const QDateTime& date, kvp::ManagedObject* oldBalance, kvp::ManagedObject* account) {
  if (!date.isValid() || !account) return nullptr;
  kvp::ManagedObject* balance =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("DayBalance"));
  if (!balance) return nullptr;
  // At midday, a shift of an hour or so, such as a daylight saving change, does not move the
  // balance to a neighbouring day.
  balance->setValueForKey(KvHelper::helper()->getMiddayTimeOfDay(date), QStringLiteral("date"));
  auto decimalOf = [oldBalance](const char* key) {
    const QVariant v = oldValue(oldBalance, QString::fromLatin1(key));
    return v.isValid() ? v : QVariant::fromValue(kvp::Decimal::zero());
  };
  // The old amounts are taken over as stored, not added up from the entries.
  balance->setValueForKey(decimalOf("start_balance"), QStringLiteral("start_balance"));
  balance->setValueForKey(decimalOf("end_balance"), QStringLiteral("end_balance"));
  balance->setRelatedObject(QStringLiteral("account"), account);
  return balance;
}

// Copies what both kinds of entry have in common. For a transfer entry the caller passes its
// real_entry as `old`, so both halves get the same texts, state and category. The sync identifier
// and import data differ per half and are left to the callers.
void Kavaro3DatabaseImportManager::transferStdEntryProperties(kvp::ManagedObject* old,
                                                              kvp::ManagedObject* entry,
                                                              ObjectMap* categories) {
  if (!old || !entry) return;
  copyNonEmptyText(old, "name", entry, "title");
  copyNonEmptyText(old, "remittee", entry, "transfer_text");
  // Only a marked entry is written to; otherwise the flag stays as insertion left it.
  if (oldValue(old, QStringLiteral("marked")).toBool())
    entry->setValueForKey(qint64(1), QStringLiteral("flag"));
  copyStoredValue(old, "active", entry, "is_active");
  copyNonEmptyText(old, "comment", entry, "comment");
  copyNonEmptyText(old, "tags", entry, "tags");
  const QVariant state = oldValue(old, QStringLiteral("reconcileState"));
  // States 0 to 2 keep their number; a missing value or one such as 3 leaves the new attribute
  // alone.
  if (state.isValid() && state.toLongLong() >= 0 && state.toLongLong() <= 2)
    entry->setValueForKey(state.toLongLong(), QStringLiteral("reconcile_state"));
  copyStoredValue(old, "valuta_date", entry, "valuta_date");
  copyNonEmptyText(old, "check_number", entry, "check_number");
  if (kvp::ManagedObject* c = mapped(categories, oldObject(old, QStringLiteral("category"))))
    entry->setRelatedObject(QStringLiteral("category"), c);
}

// Unpacks the archived bank data and stores each known part under its own source name. An empty or
// unreadable archive is passed over, but the identifier at the end is copied in any case.
void Kavaro3DatabaseImportManager::copyImportData(kvp::ManagedObject* old,
                                                  kvp::ManagedObject* entry) {
  auto* basis = dynamic_cast<KvCDBasisEntry*>(entry);
  const QByteArray archive = oldValue(old, QStringLiteral("import_data")).toByteArray();
  if (basis && !archive.isEmpty()) {
    const auto data = KvCDEntityObject::dictionaryFromArchive(archive);
    if (data && !data->isEmpty()) {
      const QVariantMap hbci = data->value(QStringLiteral("hbci")).toMap();
      if (!hbci.isEmpty())
        basis->setImportDataDictionaryForDataSource(hbci, QStringLiteral("hbci_mt940_kavaro3"));
      const QVariantMap dkkku = data->value(QStringLiteral("hbci_dkkku")).toMap();
      if (!dkkku.isEmpty())
        basis->setImportDataDictionaryForDataSource(dkkku, QStringLiteral("hbci_dkkku_kavaro3"));
    }
  }
  copyNonEmptyText(old, "import_data_identifier", entry, "import_data_identifier");
}

// Converts an ordinary entry with its splits, attachments and import data, and links it to its
// transfer partner if that was converted already. Returns nullptr, with nothing inserted, if the
// old entry has no amount.
kvp::ManagedObject* Kavaro3DatabaseImportManager::createKv4EntryFromKv3Entry(
    kvp::ManagedObject* old, kvp::ManagedObject* dayBalance, ObjectMap* pendingEntries,
    ObjectMap* pendingTransfers, ObjectMap* categories, ObjectMap* rules, KvErrorPtr* error) {
  if (!old || !dayBalance) return nullptr;
  const QVariant amount = oldValue(old, QStringLiteral("amount"));
  if (!amount.isValid()) return nullptr;
  kvp::ManagedObject* entry =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("Entry"));
  if (!entry) return nullptr;
  entry->setRelatedObject(QStringLiteral("day_balance"), dayBalance);
  entry->setValueForKey(amount, QStringLiteral("amount"));
  transferStdEntryProperties(old, entry, categories);
  copyNonEmptyText(old, "sync_unique_identifier", entry, "sync_unique_id");
  copyNonEmptyText(old, "iCalEventUID", entry, "calendar_event_uid");
  copyStoredValue(old, "original_date", entry, "original_date");
  if (kvp::ManagedObject* rule =
          mapped(rules, oldObject(old, QStringLiteral("recurring_entry_rule"))))
    entry->setRelatedObject(QStringLiteral("recurring_rule"), rule);

  kvp::ManagedObject* transfer = oldObject(old, QStringLiteral("transfer_entry"));
  // A transfer half without an account is not reached through any account's list, so the entry
  // does not wait for it.
  if (transfer && oldObject(transfer, QStringLiteral("account"))) {
    // createKv4EntryFromKv3TransferEntry filed its new entry under the old transfer entry. If it
    // is there, both directions are set and the waiting half is removed; otherwise this entry
    // waits under its own old object, which is the other half's real_entry.
    if (kvp::ManagedObject* other = mapped(pendingTransfers, transfer)) {
      entry->setRelatedObject(QStringLiteral("transfer_entry"), other);
      other->setRelatedObject(QStringLiteral("transfer_entry"), entry);
      pendingTransfers->removeObjectForKey(transfer);
    } else {
      pendingEntries->setObjectForKey(entry, old);
    }
  }
  for (kvp::ManagedObject* oldSplit : oldObjects(old, QStringLiteral("split_entries"))) {
    kvp::ManagedObject* split =
        m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("SplitEntry"));
    if (!split) continue;
    copyNonEmptyText(oldSplit, "name", split, "title");
    copyStoredValue(oldSplit, "amount", split, "amount");
    if (kvp::ManagedObject* c = mapped(categories, oldObject(oldSplit, QStringLiteral("category"))))
      split->setRelatedObject(QStringLiteral("category"), c);
    split->setRelatedObject(QStringLiteral("entry"), entry);
  }
  // A failed attachment adds a warning at most; the entry itself is kept.
  for (kvp::ManagedObject* media : oldObjects(old, QStringLiteral("media_objects")))
    importKv3MediaObjectIntoKv4Entry(media, entry, error);
  // Has to come before the CSV part, which builds an identifier only if none was copied here.
  copyImportData(old, entry);
  const QString csv = oldString(old, QStringLiteral("csv_import_string"));
  if (!csv.isEmpty()) {
    const QDateTime date = oldValue(old, QStringLiteral("date")).toDateTime();
    if (date.isValid() && entry->stringValue(QStringLiteral("import_data_identifier")).isEmpty()) {
      const auto dates = KvCDateFormatter::createStandard_US_Formatter();
      const auto numbers = KvCNumberFormatter::standard_US_Formatter();
      // The identifier is the date, a # and the amount, both in fixed US format, so it does not
      // change with the user's locale. Entries with the same formatted date and amount get the
      // same one.
      entry->setValueForKey(
          QStringLiteral("%1#%2").arg(dates->stringFromDate(date),
                                      numbers->stringFromNumber(amount.value<kvp::Decimal>())),
          QStringLiteral("import_data_identifier"));
    }
    // The original CSV line is kept even if no identifier was built.
    if (auto* basis = dynamic_cast<KvCDBasisEntry*>(entry))
      basis->setImportDataDictionaryForDataSource({{QStringLiteral("originalDataString"), csv}},
                                                  QStringLiteral("csv_transaction"));
  }
  return entry;
}

// Converts the other side of a transfer. The old object refers to a real entry that holds the
// amount and texts, so the amount is derived from it: sign reversed, multiplied by the factor,
// then rounded. With -50 and a factor of 1.1 the result is 55.
kvp::ManagedObject* Kavaro3DatabaseImportManager::createKv4EntryFromKv3TransferEntry(
    kvp::ManagedObject* old, kvp::ManagedObject* dayBalance, ObjectMap* pendingEntries,
    ObjectMap* pendingTransfers, ObjectMap* categories) {
  if (!old || !dayBalance) return nullptr;
  kvp::ManagedObject* real = oldObject(old, QStringLiteral("real_entry"));
  // `real` may still be null here; oldValue accepts that, and the next line rejects it before
  // anything is inserted.
  const QVariant realAmount = oldValue(real, QStringLiteral("amount"));
  if (!real || !realAmount.isValid()) return nullptr;
  kvp::Decimal amount = realAmount.value<kvp::Decimal>() * kvp::Decimal(-1);
  const QVariant factor = oldValue(old, QStringLiteral("transfer_factor"));
  // A missing, zero or negative factor is ignored, which has the same effect as 1.
  if (factor.isValid() && factor.toDouble() > 0) {
    bool ok = false;
    // Going through text with 15 digits drops the binary noise of the double: 1.1 becomes exactly
    // 1.1 instead of 1.100000000000000088.
    const kvp::Decimal f =
        kvp::Decimal::fromString(QString::number(factor.toDouble(), 'g', 15), &ok);
    if (ok) amount = amount * f;
  }
  // Rounded once, after the multiplication, so the factor acts on the full amount.
  amount = amount.roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler());
  kvp::ManagedObject* entry =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("Entry"));
  if (!entry) return nullptr;
  entry->setRelatedObject(QStringLiteral("day_balance"), dayBalance);
  entry->setValueForKey(QVariant::fromValue(amount), QStringLiteral("amount"));
  transferStdEntryProperties(real, entry, categories);
  // The sync identifier and import data come from the transfer entry itself, as each half is a
  // record of its own; the calendar event belongs to the real entry.
  copyNonEmptyText(old, "sync_unique_identifier", entry, "sync_unique_id");
  copyNonEmptyText(real, "iCalEventUID", entry, "calendar_event_uid");
  copyImportData(old, entry);
  // Mirror of the pairing in createKv4EntryFromKv3Entry: that method files under the old entry,
  // which is `real` here, and looks up under the old transfer entry, which is `old` here.
  if (kvp::ManagedObject* other = mapped(pendingEntries, real)) {
    entry->setRelatedObject(QStringLiteral("transfer_entry"), other);
    other->setRelatedObject(QStringLiteral("transfer_entry"), entry);
    pendingEntries->removeObjectForKey(real);
  } else {
    pendingTransfers->setObjectForKey(entry, old);
  }
  return entry;
}

// Restores the old order within a day, which sorting by date alone does not give. `kv4` and `kv3`
// must match position by position.
void Kavaro3DatabaseImportManager::reorderKv4TransactionsInDayBalance(
    kvp::ManagedObject* dayBalance, const QList<kvp::ManagedObject*>& kv4,
    const QList<kvp::ManagedObject*>& kv3) {
  // If the relation holds other entries than the ones just converted, the order is left as it is.
  if (!dayBalance || kv4.size() != kv3.size() ||
      dayBalance->relatedObjectCount(QStringLiteral("entries")) != kv4.size())
    return;
  // Keyed by the new entry, because the sort below runs over the relation's own list, whose order
  // may differ from `kv4`.
  QHash<const kvp::ManagedObject*, QVariant> index;
  for (qsizetype i = 0; i < kv4.size(); ++i)
    index.insert(kv4[i], oldValue(kv3[i], QStringLiteral("day_index")));
  QList<kvp::ManagedObject*> entries = dayBalance->relatedObjects(QStringLiteral("entries"));
  // Entries with day_index 2, 0, 1 end up as 0, 1, 2; equal indexes keep their places.
  std::stable_sort(entries.begin(), entries.end(),
                   [&index](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
                     const QVariant ia = index.value(a);
                     const QVariant ib = index.value(b);
                     if (!ia.isValid() || !ib.isValid()) return false;
                     return ia.toLongLong() < ib.toLongLong();
                   });
  dayBalance->setRelatedObjects(QStringLiteral("entries"), entries);
}

// Puts each new rule's entries in order of original_date, latest first. It has to run after
// importTransactionsWithError, which fills the relation; a failed fetch shows only in `error`.
void Kavaro3DatabaseImportManager::sortEntriesInKavaro4RecurringRulesWithError(KvErrorPtr* error) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("RecurringRule"));
  kvp::StoreError fetchError;
  const auto rules = m_moc_kavaro4DB->executeFetchRequest(request, &fetchError);
  if (!rules) {
    KvError::chainError(error, KvError::errorWithNSError(fetchError));
    return;
  }
  for (kvp::ManagedObject* rule : *rules) {
    QList<kvp::ManagedObject*> entries = rule->relatedObjects(QStringLiteral("entries"));
    if (entries.size() < 2) continue;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
                       return a->dateValue(QStringLiteral("original_date")) >
                              b->dateValue(QStringLiteral("original_date"));
                     });
    rule->setRelatedObjects(QStringLiteral("entries"), entries);
  }
}

// Creates the new attachment and links it to the entry before touching any file. Each early return
// after that leaves an attachment with its title and type but no file_name, which is set only once
// the copy has succeeded.
void Kavaro3DatabaseImportManager::importKv3MediaObjectIntoKv4Entry(kvp::ManagedObject* old,
                                                                    kvp::ManagedObject* entry,
                                                                    KvErrorPtr* error) {
  if (!isEntity(old, "MediaObject") || !entry) return;
  kvp::ManagedObject* media =
      m_moc_kavaro4DB->insertNewObjectForEntityForName(QStringLiteral("MediaObject"));
  if (!media) return;
  copyNonEmptyText(old, "sync_unique_identifier", media, "sync_unique_id");
  copyNonEmptyText(old, "title", media, "title");
  // Most numbers stay the same, but 20 becomes 3 and 21 becomes 11; an unlisted or missing type
  // becomes 0.
  static const QHash<qint64, qint64> types{{1, 1}, {2, 2}, {10, 10}, {20, 3}, {21, 11}, {30, 30}};
  media->setValueForKey(types.value(oldValue(old, QStringLiteral("media_type")).toLongLong(), 0),
                        QStringLiteral("media_type"));
  copyStoredValue(old, "last_file_modification_date", media, "last_modification_date");
  media->setRelatedObject(QStringLiteral("entry"), entry);

  const QString fileName = oldString(old, QStringLiteral("file_name"));
  if (fileName.isEmpty()) return;
  // The name comes from the old store: it may only name a file inside the attachment folder.
  if (!kvp::ForeignFileName::isAcceptable(fileName)) {
    addWarning(error,
               QStringLiteral("An attachment's file name was not used: %1").arg(fileName.left(80)));
    return;
  }
  // The old package came from elsewhere (a download, an archive, another machine): its
  // attachment folder and files are read with no link followed, so a link planted there never
  // carries a file of the user's into the new database.
  const kvp::OpenedFolder package =
      kvp::OpenedFolder::atPath(QDir::cleanPath(m_kavaro3DecryptedDatabaseURL.toLocalFile()));
  const QString folderName = QStringLiteral("mediaObjects");
  if (package.kindOf(folderName) == kvp::OpenedFolder::Kind::Link) {
    // The folder is shared by all attachments, so the flag keeps the warning from being repeated
    // for each of them.
    if (!m_reportedLinkedMediaFolder) {
      m_reportedLinkedMediaFolder = true;
      addWarning(error, kv3LinkText(folderName));
    }
    return;
  }
  const kvp::OpenedFolder folder = package.folder(folderName);
  if (!folder.isValid()) return;
  const kvp::OpenedFolder::Kind kind = folder.kindOf(fileName);
  // A file that is simply absent is passed over without a warning.
  if (kind == kvp::OpenedFolder::Kind::Missing) return;
  kvp::OpenedFolder chosenFolder;
  QString chosenName = fileName;
  if (kind == kvp::OpenedFolder::Kind::Link) {
    // An alias: the user locates the file (the link itself is never followed).
    QString chosen;
    if (m_locateFile) {
      const QString source = kvp::ForeignFileName::joined(folder.path(), fileName);
      // The callback runs in this object's thread while the import thread waits, so the local
      // `chosen` can be captured by reference. Calling this method from that same thread would
      // deadlock.
      QMetaObject::invokeMethod(
          this, [this, source, &chosen] { chosen = m_locateFile(source); },
          Qt::BlockingQueuedConnection);
    }
    if (chosen.isEmpty()) return;
    chosenFolder = kvp::OpenedFolder::holderOf(chosen, &chosenName);
  } else if (kind == kvp::OpenedFolder::Kind::File) {
    chosenFolder = folder.folderAtPath(QString());
  } else {
    return;
  }
  // Worked out for the first attachment that gets this far and kept for the later ones.
  if (m_mediaObjectsFolderPath.isEmpty())
    m_mediaObjectsFolderPath = QDir::cleanPath(
        KvCOpenDatabaseManager::databaseMediaObjectFilesURLForDatabaseURL(m_kavaro4TempDatabaseURL)
            .toLocalFile());
  // The new package is this run's own, in a private folder: its attachment folder is made there.
  QString targetName;
  const kvp::OpenedFolder target =
      kvp::OpenedFolder::holderOf(m_mediaObjectsFolderPath, &targetName).folder(targetName, true);
  // The suffix comes from the old stored name, even if the user located another file:
  // "receipt.pdf" gives a new UUID plus ".pdf". The UUID keeps attachments with equal old names
  // apart.
  const QString suffix = QFileInfo(fileName).suffix();
  const QString newName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                          (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
  if (!chosenFolder.isValid() ||
      !kvp::OpenedFolder::copyFile(chosenFolder, chosenName, target, newName)) {
    // A located file that is a link or no regular file is refused like any failed copy.
    addWarning(error, QStringLiteral("The attachment \"%1\" could not be copied.").arg(fileName));
    return;
  }
  media->setValueForKey(newName, QStringLiteral("file_name"));
}
