// Recurring rules: date stepping, the creation window, the creation runs, the identities of
// created entries and splits, and the cuts and removals of rules.
#include "KvCTransactionsManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDRecurringRule.h"
#include "KvCDRecurringSplit.h"
#include "KvCDSplitEntry.h"
#include "KvCDUser.h"
#include "KvCLedgerValues.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDebug>

#include <algorithm>

using V = KvCLedgerValues;

namespace {

// Together with dayOf this defines the calendar of the rules: an occurrence is stored as midnight
// UTC, and days are compared after conversion to UTC.
QDateTime midnight(const QDate& day) { return QDateTime(day, QTime(0, 0), Qt::UTC); }

// The conversion comes before the time is dropped. A date of 2024-03-01 00:30 at +01:00 is 23:30
// UTC on the day before, so it counts as 2024-02-29.
QDate dayOf(const QDateTime& date) { return date.toUTC().date(); }

// Tells whether a repeat code can be stepped at all. Codes 1 to 4 stand for a single step and
// ignore the factor, while 101 to 104 repeat the same four patterns with a factor. An unknown code
// makes the stepping method return a null date, which ends the loops built on it.
bool hasStep(qint64 code, qint64 factor) {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
      return true;
    // A factor below 1 (possible in a rule from another device) would step by nothing and the
    // creation loop would fill one day without end.
    case 101:
    case 102:
    case 103:
    case 104:
      return factor >= 1;
    default:
      return false;
  }
}

// The rule's day of the month for monthly and yearly steps (1…31).
int startDayOf(const KvCDRecurringRule* rule) {
  // A stored day outside 1 to 31 falls back to the day of the start date, and to 1 when that date
  // is missing too.
  qint64 day = rule->start_day();
  if (day < 1 || day > 31) day = rule->start_date().isValid() ? dayOf(rule->start_date()).day() : 1;
  return int(std::clamp<qint64>(day, 1, 31));
}

// Shortens the wanted day to the length of the month: day 31 in February 2023 becomes the 28th.
// The rule keeps its own day, so March gets the 31st again.
QDate clampedDay(int year, int month, int day) {
  const QDate first(year, month, 1);
  return QDate(year, month, std::min(day, first.daysInMonth()));
}

// The latest occurrence the rule's entries stand for; null when it has none. An entry the user
// moved to another day still stands for the day it was made for: counting its new day would make
// the next creation run skip occurrences or make that one a second time.
QDateTime latestOccurrenceOf(const KvCDRecurringRule* rule) {
  QDateTime latest;
  for (KvCDEntry* entry : rule->entries()) {
    // Deleted entries do not count, so after a cut the result falls back to the last occurrence
    // that is still there.
    if (entry->isDeleted()) continue;
    const QDateTime occurrence =
        entry->original_date().isValid() ? entry->original_date() : entry->date();
    if (occurrence.isValid() && (!latest.isValid() || occurrence > latest)) latest = occurrence;
  }
  return latest;
}

// Writes the UTC day as eight digits padded with zeros, so 5 March 2024 gives 20240305. The text
// becomes part of the identities of created entries and splits, so changing its form would make
// new identities differ from those already stored.
QString hbciDate(const QDateTime& date) {
  const QDate day = dayOf(date);
  return QStringLiteral("%1%2%3")
      .arg(day.year(), 4, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace

// Steps from any date, not just from the rule's start. Monthly steps take the day from the rule,
// and yearly steps take day and month from it, so a chain of single steps does not drift: with
// start day 31, 31 January 2024 leads to 29 February and from there to 31 March. The result is
// midnight UTC, or null for a missing rule, an invalid date or a code without a step.
QDateTime KvCTransactionsManager::getDateAfterThisDateStepsRecurringRule(
    const QDateTime& date, quint64 steps, const KvCDRecurringRule* rule) const {
  if (!rule || !date.isValid()) return {};
  const qint64 code = rule->repeat_modus();
  // The plain codes count as factor 1 whatever the rule has stored. A factor of 3 with code 103
  // makes one step three months long.
  const qint64 n = code > 100 ? rule->repeat_factor() : 1;
  if (!hasStep(code, n)) return {};
  // Beyond the calendar's years every step count is meaningless; cap well past them.
  const qint64 count = qint64(std::min<quint64>(steps, 1'000'000)) * n;
  const QDate from = dayOf(date);
  QDate result;
  switch (code) {
    case 1:
    case 101:
      result = from.addDays(count);
      break;
    case 2:
    case 102:
      result = from.addDays(7 * count);
      break;
    case 3:
    case 103: {
      // Months are counted from zero so that division gives the year carry. From November 2023
      // with a count of 3, m is 3 + 11 - 1 = 13, which gives year 2023 + 1 and month 13 % 12 + 1 =
      // 2, thus February 2024.
      const qint64 m = count + from.month() - 1;
      result = clampedDay(int(from.year() + m / 12), int(m % 12 + 1), startDayOf(rule));
      break;
    }
    default: {
      // The month comes from the start date, so a yearly rule returns to its own month even when
      // stepped from a date in another one. A rule starting on 29 February 2024 gives 28 February
      // 2025 after one step and 29 February 2028 after four.
      const QDate start = rule->start_date().isValid() ? dayOf(rule->start_date()) : from;
      result = clampedDay(int(from.year() + count), start.month(), startDayOf(rule));
      break;
    }
  }
  return result.isValid() ? midnight(result) : QDateTime();
}

// Null when there is no accounts manager, no open database or no user of the expected type. The
// callers here accept that: they then look zero days ahead and leave new entries active.
KvCDUser* KvCTransactionsManager::currentUser() const {
  KvCOpenDatabaseManager* database = m_accounts ? m_accounts->openDatabaseManager() : nullptr;
  return database ? dynamic_cast<KvCDUser*>(database->currentUser()) : nullptr;
}

// Finds the last moment for which entries may be created: the end of today plus the user's days
// ahead, or the rule's own end if that comes first. No value means that nothing may be created.
// With end modus 1 it also writes the computed end date into the rule, and
// setFinishedForRuleStoppedAt reads that date later, so this call has to come before it.
std::optional<QDateTime> KvCTransactionsManager::creationLimitForRule(KvCDRecurringRule* rule) {
  KvHelper* helper = KvHelper::helper();
  const KvCDUser* user = currentUser();
  // The clamp keeps a stored negative number from moving the window into the past and bounds how
  // far ahead one run can create.
  const qint64 days = std::clamp<qint64>(user ? user->future_days() : 0, 0, 999);
  QDateTime limit = helper->getLastDayTimeOfDay(KvHelper::actual_Kv_date().addSecs(days * 86400));
  if (rule->end_modus() == 2) {
    if (rule->end_date().isValid() && rule->end_date() < limit) limit = rule->end_date();
  } else if (rule->end_modus() == 1) {
    // A rule limited to fewer than one occurrence has nothing to create. The creation runs return
    // at once and leave its finished flag as it was.
    if (rule->end_number() < 1) return std::nullopt;
    // The start date is itself the first occurrence, hence one step less than the number. A
    // monthly rule from 31 January 2024 with end number 3 takes two steps and ends on 31 March.
    const QDateTime end = getDateAfterThisDateStepsRecurringRule(
        rule->start_date(), quint64(rule->end_number() - 1), rule);
    if (end.isValid()) {
      // Written only when the value differs, so that a run over an unchanged rule does not modify
      // it.
      if (rule->end_date() != end) rule->setEnd_date(end);
      if (end < limit) limit = end;
    }
  }
  return limit;
}

// The argument is the first occurrence a run did not create. If it lies after the end date, no
// further one can follow and the rule is finished. If it is merely beyond the user's window, or
// null because the pattern gave no next date, the flag is cleared and the rule stays in later
// runs.
void KvCTransactionsManager::setFinishedForRuleStoppedAt(KvCDRecurringRule* rule,
                                                         const QDateTime& stop) {
  const bool finished = rule->end_date().isValid() && stop.isValid() && stop > rule->end_date();
  if (rule->finished() != finished) rule->setFinished(finished);
}

// Rebuilds the point from which creation goes on. Without a dated entry this is the start date,
// which the following run treats as already done.
void KvCTransactionsManager::computeLastCreationDateForRule(KvCDRecurringRule* rule) {
  if (!rule) return;
  const QDateTime latest = latestOccurrenceOf(rule);
  rule->setLast_creation_date(latest.isValid() ? latest : rule->start_date());
}

// Continues from last_creation_date and steps forward until the limit is passed. It does not look
// for existing entries, so a last creation date that is too early creates occurrences twice. With
// a monthly rule of day 31, a last date of 31 January 2024 and a limit of 15 March, it creates 29
// February and stops at 31 March.
void KvCTransactionsManager::createMissingRecurringEntriesAfterLastCreationDateForError(
    KvCDRecurringRule* rule, KvErrorPtr* error) {
  if (!rule || rule->isDeleted() || !rule->account()) return;
  const std::optional<QDateTime> limit = creationLimitForRule(rule);
  if (!limit) return;
  if (!rule->last_creation_date().isValid()) computeLastCreationDateForRule(rule);
  const QDateTime last = rule->last_creation_date();
  // The rule is already filled beyond the window, for instance after the window was shortened.
  // Nothing is created, but the next step still decides whether the rule is finished.
  if (!last.isValid() || last > *limit) {
    setFinishedForRuleStoppedAt(
        rule, last.isValid() ? getDateAfterThisDateStepsRecurringRule(last, 1, rule) : QDateTime());
  } else {
    QDateTime next;
    for (;;) {
      // Read anew in each round, because createNewRecurringEntryForDateAndRuleError moves this
      // date forward. That is what advances the loop.
      const QDateTime current = rule->last_creation_date();
      next = getDateAfterThisDateStepsRecurringRule(current, 1, rule);
      if (!next.isValid() || next > *limit) break;
      // Never loop on a step that does not move forward.
      if (current.isValid() && dayOf(next) <= dayOf(current)) {
        qWarning() << "recurring rule" << rule->sync_unique_id()
                   << "does not advance; creation stopped";
        // A null date keeps setFinishedForRuleStoppedAt from calling the rule finished on account
        // of a broken step.
        next = QDateTime();
        break;
      }
      // A failed creation ends the run instead of leaving a gap. The last creation date still
      // points before the failed occurrence, so a later run starts with that one again.
      if (!createNewRecurringEntryForDateAndRuleError(next, rule, error)) break;
    }
    setFinishedForRuleStoppedAt(rule, next);
  }
  if (kvp::ManagedObjectContext* context = rule->managedObjectContext())
    context->processPendingChanges();
}

// Runs the creation for the rules that are neither deleted nor finished. The result is true on all
// paths, also when the fetch fails, so it says nothing about success; problems met while creating
// are reported through the error argument.
bool KvCTransactionsManager::
    createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(KvErrorPtr* error,
                                                                               bool respect) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return true;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("RecurringRule"));
  const auto fetched = context->executeFetchRequest(request);
  if (!fetched) {
    qWarning() << "recurring rules could not be fetched; none processed";
    return true;
  }
  const QDateTime todayStart = KvHelper::helper()->getFirstDayTimeOfDay(KvHelper::actual_Kv_date());
  QList<KvCDRecurringRule*> rules;
  for (kvp::ManagedObject* object : *fetched) {
    auto* rule = dynamic_cast<KvCDRecurringRule*>(object);
    if (!rule || rule->isDeleted() || rule->finished()) continue;
    // With respect set, a rule takes part once a day: a stamp from today or later leaves it out.
    // Without it, the stamp is ignored.
    if (respect && rule->last_auto_update_date().isValid() &&
        rule->last_auto_update_date() >= todayStart)
      continue;
    rules.append(rule);
  }
  // Leaves before a batch is opened, so that a run without work does not trigger what closing a
  // batch brings.
  if (rules.isEmpty()) return true;
  beginBatchImport();
  for (KvCDRecurringRule* rule : rules) {
    createMissingRecurringEntriesAfterLastCreationDateForError(rule, error);
    // The stamp is set even if the rule had nothing to create. It is cleared by the cut over all
    // rules, which makes the rule eligible again on the same day.
    rule->setLast_auto_update_date(KvHelper::actual_Kv_date());
  }
  endBatchImport();
  return true;
}

// Fills gaps, unlike the run that continues from the last creation date. It walks the pattern from
// the start and compares it with the existing entries in order of their original dates. For a
// weekly rule from 1 January 2024 with entries for the 1st and 15th and a limit of 20 January, it
// creates the 8th, keeps the 15th and stops at the 22nd.
void KvCTransactionsManager::
    createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(
        KvCDRecurringRule* rule, KvErrorPtr* error) {
  if (!rule || rule->isDeleted() || !rule->account() || !rule->start_date().isValid()) return;
  const std::optional<QDateTime> limit = creationLimitForRule(rule);
  if (!limit) return;
  QList<KvCDEntry*> entries = entriesByOriginalDate(rule);
  const QDateTime start = midnight(dayOf(rule->start_date()));
  QDateTime stop;
  // The start occurrence is handled apart, because the loop below begins one step after it.
  if (!entries.isEmpty() && entries.first()->original_date().isValid() &&
      dayOf(entries.first()->original_date()) == dayOf(start)) {
    entries.removeFirst();
  } else if (start <= *limit) {
    createNewRecurringEntryForDateAndRuleError(start, rule, error);
  } else {
    // A start beyond the limit becomes the stop date, so the loop is not entered and no entry is
    // created.
    stop = start;
  }
  qsizetype next = 0;
  // Each occurrence is counted from the start and not from the one before, so k has to grow even
  // when an entry exists already. The loop ends at the first date beyond the limit or when the
  // pattern gives no date.
  for (quint64 k = 1; !stop.isValid(); ++k) {
    const QDateTime occurrence = getDateAfterThisDateStepsRecurringRule(start, k, rule);
    if (!occurrence.isValid()) break;
    if (occurrence > *limit) {
      stop = occurrence;
      break;
    }
    // Passes over entries without an original date and those that lie before this occurrence,
    // among them duplicates and entries off the pattern. They are neither deleted nor taken as a
    // match.
    while (next < entries.size() && (!entries[next]->original_date().isValid() ||
                                     dayOf(entries[next]->original_date()) < dayOf(occurrence)))
      ++next;
    if (next < entries.size() && dayOf(entries[next]->original_date()) == dayOf(occurrence))
      continue;
    if (createNewRecurringEntryForDateAndRuleError(occurrence, rule, error))
      rule->setLast_creation_date(occurrence);
  }
  setFinishedForRuleStoppedAt(rule, stop);
  if (kvp::ManagedObjectContext* context = rule->managedObjectContext())
    context->processPendingChanges();
}

// Builds one entry for an occurrence, with the rule's fields, its splits and its transfer
// partners, and moves the last creation date forward. Null means that no entry was made. A
// transfer that is refused does not undo the entry: it stays without that partner, and the refusal
// is found in the error argument.
KvCDEntry* KvCTransactionsManager::createNewRecurringEntryForDateAndRuleError(
    const QDateTime& date, KvCDRecurringRule* rule, KvErrorPtr* error) {
  if (!rule || !date.isValid() || !rule->account()) return nullptr;
  KvCDAccount* account = rule->account();
  KvCDEntry* entry = addNewTransactionWithDateAmountToAccount(date, rule->amount(), account);
  if (!entry) return nullptr;
  if (const KvCDUser* user = currentUser(); user && user->local_rec_entries_inactive())
    changeActiveStateToForTransaction(false, entry);
  // Remembers the occurrence the entry was made for. If the user moves the entry later, this date
  // still matches it to the pattern.
  entry->setOriginal_date(date);
  // Must follow the adding of the entry, since the new identity is built around the one the entry
  // already has.
  setRecurringSyncIDForNewRecurringEntryRuleCreationDate(entry, rule, date);
  entry->setRecurring_rule(rule);
  entry->setTitle(rule->title());
  entry->setComment(rule->comment());
  entry->setTags(rule->tags());
  if (!rule->transfer_text().isEmpty()) entry->setTransfer_text(rule->transfer_text());
  if (rule->category()) changeCategoryToForTransaction(rule->category(), entry);
  // Comes after title, comment and transfer text, because the event takes its title and notes from
  // the entry at this moment.
  if (const std::optional<QVariantMap> settings = rule->calendarEventSettings();
      settings && !settings->isEmpty())
    addCalendarReminderWithSettingsToTransaction(*settings, entry);

  // The payee of a new object: a transfer to the account (the counterpart's amount fixed when
  // the currencies differ), else the bank account, else the contact.
  auto setPayee = [&](KvCDBasisEntry* object, KvCDAccount* target, const kvp::Decimal& targetAmount,
                      KvCDAccountRelationship* relation, KvCDContact* contact) {
    if (target) {
      KvCDBasisEntry* counterpart = transferEntryToAccountError(object, target, error);
      auto* counterEntry = dynamic_cast<KvCDEntry*>(counterpart);
      // With equal currencies the counterpart already mirrors the amount and must not be changed.
      // With different ones the amount fixed in the rule replaces the one computed from the
      // exchange rate; NaN means none was fixed.
      if (counterEntry && !targetAmount.isNaN() && target->currency() != account->currency())
        changeAmountToForTransaction(targetAmount, counterEntry);
    } else if (relation) {
      changeTransferAccountRelationForEntry(relation, object);
    } else if (contact) {
      changeTransferContactForEntry(contact, object);
    }
  };
  for (KvCDRecurringSplit* definition : rule->splits()) {
    KvCDSplitEntry* split = addNewSplitToTransaction(entry);
    // A split that could not be added is left out, and the remaining definitions are still
    // applied.
    if (!split) continue;
    setRecurringSyncIDForNewRecurringSplitEntryRecurringSplitDefinitionRuleCreationDate(
        split, definition, rule, date);
    if (!definition->amount().isNaN()) changeAmountToForSplit(definition->amount(), split);
    // Null means not set in the definition, while an empty text is a value and is written. The
    // transfer text below is tested for emptiness instead.
    if (!definition->title().isNull()) setTitleForSplit(definition->title(), split);
    if (!definition->comment().isNull()) changeCommentForSplit(definition->comment(), split);
    if (!definition->tags().isNull()) changeTagsForSplit(definition->tags(), split);
    if (!definition->transfer_text().isEmpty())
      changeTransferTextForEntry(definition->transfer_text(), split);
    if (definition->category()) changeCategoryToForSplit(definition->category(), split);
    setPayee(split, definition->transfer_account(), definition->transfer_amount(),
             definition->transfer_account_relation(), definition->transfer_contact());
  }
  // The entry's own payee follows those of the splits. transferEntryToAccountError refuses an
  // entry whose splits already have a partner, so in a rule with both the transfers of the splits
  // win.
  setPayee(entry, rule->transfer_account(), rule->transfer_amount(),
           rule->transfer_account_relation(), rule->transfer_contact());
  // Never backwards: filling in an earlier missing occurrence (the start day) must not make the
  // next run create the later occurrences a second time.
  if (!rule->last_creation_date().isValid() || dayOf(rule->last_creation_date()) < dayOf(date))
    rule->setLast_creation_date(date);
  return entry;
}

// Wraps the entry's present identity together with the rule's identity and the day. Rule R1, entry
// E7 and 5 March 2024 give #r#R1#d#20240305#id#E7. A second call would wrap the result once more,
// so it belongs to new entries only. If either identity is empty, nothing changes and the result
// is false.
bool KvCTransactionsManager::setRecurringSyncIDForNewRecurringEntryRuleCreationDate(
    KvCDEntry* entry, const KvCDRecurringRule* rule, const QDateTime& date) {
  if (!entry || !rule || !date.isValid()) return false;
  const QString ruleID = rule->sync_unique_id();
  const QString ownID = entry->sync_unique_id();
  if (ruleID.isEmpty() || ownID.isEmpty()) return false;
  // All values go into one arg call, so a percent sign inside an identity is not taken for a place
  // marker.
  entry->setSync_unique_id(QStringLiteral("#r#%1#d#%2#id#%3").arg(ruleID, hbciDate(date), ownID));
  return true;
}

// Same scheme as for entries with the split definition added, so that splits of one occurrence can
// be told apart by definition: #r#R1#s#S2#d#20240305#id#P9.
bool KvCTransactionsManager::
    setRecurringSyncIDForNewRecurringSplitEntryRecurringSplitDefinitionRuleCreationDate(
        KvCDSplitEntry* split, const KvCDRecurringSplit* definition, const KvCDRecurringRule* rule,
        const QDateTime& date) {
  if (!split || !definition || !rule || !date.isValid()) return false;
  const QString ruleID = rule->sync_unique_id();
  const QString definitionID = definition->sync_unique_id();
  const QString ownID = split->sync_unique_id();
  if (ruleID.isEmpty() || definitionID.isEmpty() || ownID.isEmpty()) return false;
  split->setSync_unique_id(
      QStringLiteral("#r#%1#s#%2#d#%3#id#%4").arg(ruleID, definitionID, hbciDate(date), ownID));
  return true;
}

// Gives the order on which the two walks along the pattern rely: earliest original date first,
// entries without one at the end, deleted ones left out.
QList<KvCDEntry*> KvCTransactionsManager::entriesByOriginalDate(const KvCDRecurringRule* rule) {
  QList<KvCDEntry*> entries;
  if (!rule) return entries;
  for (KvCDEntry* entry : rule->entries())
    if (!entry->isDeleted()) entries.append(entry);
  std::stable_sort(entries.begin(), entries.end(), [](KvCDEntry* a, KvCDEntry* b) {
    const QDateTime da = a->original_date(), db = b->original_date();
    // Two entries without a date compare as equal here and in the next line, which keeps the
    // comparison consistent as the sort requires.
    if (da.isValid() != db.isValid()) return da.isValid();
    return da.isValid() && da < db;
  });
  return entries;
}

// Cuts a rule back to a day and resets the last creation date, so that the removed occurrences can
// be created again. It goes by the entry's present date, not by its original one, so an entry the
// user moved beyond the day is removed as well.
void KvCTransactionsManager::deleteAllRecurringEntriesAfterDateForRuleDeleteTransferPartner(
    const QDateTime& date, KvCDRecurringRule* rule, quint64 mode) {
  if (!rule || !date.isValid()) return;
  // By calendar day: an end date of midnight (as the creation runs store it) still keeps the
  // entry of that day, which is dated later on the same day.
  const QList<KvCDEntry*> entries = rule->entries();
  for (KvCDEntry* entry : entries)
    if (!entry->isDeleted() && entry->date().isValid() && dayOf(entry->date()) > dayOf(date))
      deleteTransactionDeleteTransferPartner(entry, mode);
  if (kvp::ManagedObjectContext* context = rule->managedObjectContext())
    context->processPendingChanges();
  // Taken after the deletions, so only remaining entries count. If a monthly rule from 31 January
  // 2024 is cut at 15 March, the date becomes 29 February and the next run begins with 31 March.
  QDateTime latest = rule->start_date();
  if (const QDateTime occurrence = latestOccurrenceOf(rule);
      occurrence.isValid() && (!latest.isValid() || occurrence > latest))
    latest = occurrence;
  rule->setLast_creation_date(latest);
}

// Cuts the rules back to the user's present window, so that entries beyond a shortened window
// disappear. Finished rules are included, because their last entries may lie beyond it. The result
// is true even when the fetch failed.
bool KvCTransactionsManager::
    deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
        quint64 mode, KvErrorPtr* /*error*/) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return true;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("RecurringRule"));
  const auto fetched = context->executeFetchRequest(request);
  if (!fetched) {
    qWarning() << "recurring rules could not be fetched; none cut back";
    return true;
  }
  KvHelper* helper = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  const QDateTime todayStart = helper->getFirstDayTimeOfDay(now);
  const KvCDUser* user = currentUser();
  // The window has to be computed as in creationLimitForRule. If the two differed, a cut would
  // remove what the next run creates again, or leave entries beyond the window.
  const qint64 days = std::clamp<qint64>(user ? user->future_days() : 0, 0, 999);
  const QDateTime limit = helper->getLastDayTimeOfDay(now.addSecs(days * 86400));
  QList<KvCDRecurringRule*> rules;
  for (kvp::ManagedObject* object : *fetched)
    if (auto* rule = dynamic_cast<KvCDRecurringRule*>(object);
        rule && !rule->isDeleted() &&
        (!rule->end_date().isValid() || rule->end_date() > todayStart))
      rules.append(rule);
  if (rules.isEmpty()) return true;
  beginBatchImport();
  for (KvCDRecurringRule* rule : rules) {
    deleteAllRecurringEntriesAfterDateForRuleDeleteTransferPartner(limit, rule, mode);
    // Without clearing the stamp and the finished flag, the daily run would pass over the rule and
    // not create the removed occurrences once the window reaches them.
    rule->setLast_auto_update_date(QDateTime());
    rule->setFinished(false);
  }
  endBatchImport();
  return true;
}

// Removes the entries whose original date does not fit the pattern, for instance after the pattern
// was changed. For a weekly rule from 1 January with entries for the 1st, 8th, 8th, 10th and 15th,
// the second 8th and the 10th are deleted and the last creation date becomes the 15th.
void KvCTransactionsManager::
    deleteAllEntriesNotInRepeatModusByOriginalDateForRuleDeleteTransferPartner(
        KvCDRecurringRule* rule, quint64 mode) {
  if (!rule || !rule->start_date().isValid()) return;
  rule->setLast_creation_date(rule->start_date());
  const QDateTime start = midnight(dayOf(rule->start_date()));
  quint64 k = 0;
  QDateTime expected = start;
  // Deletions are only collected during the walk. If it has to be given up halfway, no entry has
  // been lost.
  QList<KvCDEntry*> doomed;
  for (KvCDEntry* entry : entriesByOriginalDate(rule)) {
    // An entry without an occurrence date cannot be judged, and a pattern without a next
    // occurrence judges nothing: the walk then deletes nothing at all.
    if (!entry->original_date().isValid() || !expected.isValid()) {
      qWarning() << "recurring rule" << rule->sync_unique_id()
                 << "cannot be matched to its pattern; nothing deleted";
      return;
    }
    const QDate original = dayOf(entry->original_date());
    // Moves the pattern up to the entry's day, stepping over occurrences that have no entry.
    while (expected.isValid() && dayOf(expected) < original)
      expected = getDateAfterThisDateStepsRecurringRule(start, ++k, rule);
    if (!expected.isValid()) {
      qWarning() << "recurring rule" << rule->sync_unique_id()
                 << "has no next occurrence; nothing deleted";
      return;
    }
    if (dayOf(expected) == original) {
      rule->setLast_creation_date(expected);
      // The occurrence is used up by this match, so another entry for the same day falls behind
      // the expected date and is collected for deletion.
      expected = getDateAfterThisDateStepsRecurringRule(start, ++k, rule);
    } else {
      doomed.append(entry);
    }
  }
  for (KvCDEntry* entry : doomed)
    if (!entry->isDeleted()) deleteTransactionDeleteTransferPartner(entry, mode);
  if (kvp::ManagedObjectContext* context = rule->managedObjectContext())
    context->processPendingChanges();
}

// Turns an existing entry into the first occurrence of a new rule and creates the following ones.
// Fails for an entry that is deleted, already belongs to a rule or has no context or account. Code
// and factor are stored unchecked: with a code that has no step the rule is still made, but the
// run creates nothing.
KvCDRecurringRule*
KvCTransactionsManager::createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
    KvCDEntry* entry, qint64 code, qint64 factor, KvErrorPtr* error) {
  if (!entry || entry->isDeleted() || entry->recurring_rule() || !entry->managedObjectContext() ||
      !entry->account())
    return nullptr;
  KvCDRecurringRule* rule =
      KvCDRecurringRule::insertNewObjectInContext(entry->managedObjectContext());
  if (!rule) return nullptr;
  const QDateTime date = entry->date();
  rule->setAccount(entry->account());
  rule->setRepeat_modus(code);
  rule->setRepeat_factor(factor);
  rule->setAmount(entry->amount());
  rule->setStart_date(date);
  // Marks the entry's own day as done, so the run below begins one step later and does not create
  // it a second time.
  rule->setLast_creation_date(date);
  // Keeps the wanted day for short months: an entry of the 31st is repeated on the 31st wherever
  // the month has one.
  rule->setStart_day(dayOf(date).day());
  rule->setEnd_modus(0);
  rule->setTitle(entry->title());
  rule->setComment(entry->comment());
  rule->setTags(entry->tags());
  rule->setCategory(entry->category());
  rule->setTransfer_text(entry->transfer_text());
  rule->setTransfer_contact(entry->transfer_contact());
  rule->setTransfer_account_relation(entry->transfer_account_relation());
  if (KvCDBasisEntry* counterpart = entry->transfer_entry()) {
    rule->setTransfer_account(accountOf(counterpart));
    // Keeps the counterpart's amount as it is now. Created entries use it when the two accounts
    // have different currencies.
    rule->setTransfer_amount(counterpart->amount());
  }
  if (const std::optional<QVariantMap> settings = calendarReminderSettingsFromEntry(entry);
      settings && !settings->isEmpty())
    rule->setCalendarEventSettings(settings);
  for (KvCDSplitEntry* split : entry->splits()) {
    KvCDRecurringSplit* definition =
        KvCDRecurringSplit::insertNewObjectInContext(entry->managedObjectContext());
    if (!definition) continue;
    definition->setAmount(split->amount());
    definition->setTitle(split->title());
    definition->setComment(split->comment());
    definition->setTags(split->tags());
    definition->setTransfer_text(split->transfer_text());
    definition->setCategory(split->category());
    definition->setTransfer_account_relation(split->transfer_account_relation());
    definition->setTransfer_contact(split->transfer_contact());
    if (KvCDBasisEntry* counterpart = split->transfer_entry()) {
      definition->setTransfer_account(accountOf(counterpart));
      definition->setTransfer_amount(counterpart->amount());
    }
    rule->addSplitsObject(definition);
  }
  entry->setRecurring_rule(rule);
  // The entry takes part in the later walks along the pattern, which need an original date to
  // recognize it as the start occurrence.
  entry->setOriginal_date(date);
  beginBatchImport();
  createMissingRecurringEntriesAfterLastCreationDateForError(rule, error);
  addEntryAsBatchChanged(entry);
  endBatchImport();
  return rule;
}

// Dissolves a rule but keeps the given entry; the other entries are deleted and then the rule
// itself.
void KvCTransactionsManager::removeRecurringRuleFromTransactionDeleteTransferPartner(
    KvCDEntry* entry, quint64 mode) {
  if (!entry || !entry->recurring_rule()) return;
  KvCDRecurringRule* rule = entry->recurring_rule();
  // Done first, so that the kept entry no longer belongs to the rule when its entries and the rule
  // are deleted.
  entry->setRecurring_rule(nullptr);
  const QList<KvCDEntry*> others = rule->entries();
  beginBatchImport();
  for (KvCDEntry* other : others)
    if (other != entry && !other->isDeleted()) deleteTransactionDeleteTransferPartner(other, mode);
  endBatchImport();
  deleteObject(rule);
  if (kvp::ManagedObjectContext* context = managedObjectContext()) context->processPendingChanges();
  reportChanged(entry, QStringLiteral("recurring_rule"));
}

// Deletes the rule with all its entries, none of which is kept. The entries go before the rule, in
// one call and within one batch.
void KvCTransactionsManager::deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(
    KvCDRecurringRule* rule, quint64 mode) {
  if (!rule || rule->isDeleted()) return;
  beginBatchImport();
  QList<KvCDBasisEntry*> entries;
  for (KvCDEntry* entry : rule->entries())
    if (!entry->isDeleted()) entries.append(entry);
  if (!entries.isEmpty()) deleteTransactionsOrSplitsDeleteTransferPartner(entries, mode);
  rule->setAccount(nullptr);
  deleteObject(rule);
  endBatchImport();
  if (kvp::ManagedObjectContext* context = managedObjectContext()) context->processPendingChanges();
}

// Inside a batch the object is only recorded and the key path is dropped; outside, the views are
// told at once which value changed.
void KvCTransactionsManager::reportChanged(KvCDBasisEntry* object, const QString& keyPath) {
  if (!object) return;
  if (isBatchImportActive())
    addEntryAsBatchChanged(object);
  else
    guiUpdateTransactionsKeyPath({object}, keyPath);
}
