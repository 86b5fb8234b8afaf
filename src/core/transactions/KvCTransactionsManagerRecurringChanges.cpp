// Changing recurring rules: pattern, end, splitting a rule at an entry, reminders of a rule.
#include "KvCTransactionsManager.h"

#include "KvCDEntry.h"
#include "KvCDRecurringRule.h"
#include "KvCDRecurringSplit.h"
#include "KvHelper.h"

#include "CalendarStore.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

namespace {

// These codes carry a repeat factor of their own; the plain codes 1 to 4 are stored with factor 1
// below.
bool isFactorCode(qint64 code) { return code >= 101 && code <= 104; }

// Monthly and yearly steps land on the rule's day of the month; daily and weekly ones ignore it.
bool stepsByMonths(qint64 code) { return code == 3 || code == 4 || code == 103 || code == 104; }

// Days are compared in UTC, so the machine's time zone has no say: 31 March 23:30 at offset -02:00
// is 01:30 UTC and counts as 1 April.
QDate dayOfDate(const QDateTime& date) { return date.toUTC().date(); }

}  // namespace

// Stores the new pattern, works the end date out again, removes entries that no longer fit and
// then creates the missing ones. The order matters: the step calculation and the pruning read the
// pattern from the rule itself.
void KvCTransactionsManager::changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(
    qint64 code, qint64 factor, KvCDRecurringRule* rule, quint64 mode, KvErrorPtr* error) {
  if (!rule || rule->isDeleted()) return;
  // Read before the setters run, because the start day check further down still needs the old
  // code.
  const qint64 oldCode = rule->repeat_modus();
  const qint64 oldFactor = rule->repeat_factor();
  // Stays false for a code outside 1 to 4 and 101 to 104: the rule is then left alone and just the
  // update call at the end runs.
  bool changed = false;
  if (code == oldCode) {
    if (!isFactorCode(code) || factor == oldFactor) return;
    // A zero factor is replaced before it is stored: by 4 here, by 2 where the code changes as
    // well.
    rule->setRepeat_factor(factor == 0 ? 4 : factor);
    changed = true;
  } else if (oldCode == 101 && oldFactor == 1 && code == 1 && factor == 1) {
    // Code 101 with factor 1 and code 1 are the same pattern, so the code is rewritten and no
    // entry is deleted or created.
    rule->setRepeat_modus(1);
    return;
  } else if (isFactorCode(code)) {
    rule->setRepeat_modus(code);
    rule->setRepeat_factor(factor == 0 ? 2 : factor);
    changed = true;
  } else if (code >= 1 && code <= 4) {
    rule->setRepeat_modus(code);
    rule->setRepeat_factor(1);
    changed = true;
  }
  if (changed) {
    // A daily or weekly rule never read its day of the month, so it may still hold the day of
    // the rule it was split from: its months and years from now on start from its start date.
    if (stepsByMonths(rule->repeat_modus()) && !stepsByMonths(oldCode) &&
        rule->start_date().isValid())
      rule->setStart_day(dayOfDate(rule->start_date()).day());
    // The new pattern may leave room for further entries, so an earlier finished mark no longer
    // holds.
    rule->setFinished(false);
    if (rule->end_modus() == 1) {
      // The entry on the start date counts as the first, so 12 times means 11 steps. The lower
      // bound of 0 keeps an end number of 0 from turning into a huge unsigned step count.
      const QDateTime end = getDateAfterThisDateStepsRecurringRule(
          rule->start_date(), quint64(std::max<qint64>(rule->end_number() - 1, 0)), rule);
      if (end.isValid()) {
        rule->setEnd_date(end);
        deleteAllRecurringEntriesAfterDateForRuleDeleteTransferPartner(end, rule, mode);
      }
    }
    // Code 1 needs no pruning. Under the other patterns existing entries may lie on dates the rule
    // no longer has, and they go before the gaps are filled.
    if (rule->repeat_modus() != 1)
      deleteAllEntriesNotInRepeatModusByOriginalDateForRuleDeleteTransferPartner(rule, mode);
    createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(rule, error);
  }
  QList<KvCDBasisEntry*> entries;
  for (KvCDEntry* entry : rule->entries())
    if (!entry->isDeleted()) entries.append(entry);
  if (!entries.isEmpty()) guiUpdateTransactionsKeyPath(entries, QStringLiteral("recurring_rule"));
}

void KvCTransactionsManager::changeEndModeToNeverForRuleError(KvCDRecurringRule* rule,
                                                              KvErrorPtr* error) {
  if (!rule || rule->isDeleted()) return;
  rule->setEnd_modus(0);
  rule->setEnd_date(QDateTime());
  rule->setEnd_number(0);
  // The three end changes clear this date and the finished mark before they ask for missing
  // entries.
  rule->setLast_auto_update_date(QDateTime());
  rule->setFinished(false);
  createMissingRecurringEntriesAfterLastCreationDateForError(rule, error);
}

void KvCTransactionsManager::changeEndModeToXTimesForRuleDeleteTransferPartnerError(
    qint64 times, KvCDRecurringRule* rule, quint64 mode, KvErrorPtr* error) {
  if (!rule || rule->isDeleted()) return;
  if (rule->end_modus() == 1 && rule->end_number() == times) return;
  // At least one entry remains, which also keeps n - 1 from wrapping round in the unsigned cast
  // below.
  const qint64 n = times < 1 ? 1 : times;
  rule->setEnd_modus(1);
  rule->setEnd_number(n);
  rule->setLast_auto_update_date(QDateTime());
  rule->setFinished(false);
  const QDateTime last =
      getDateAfterThisDateStepsRecurringRule(rule->start_date(), quint64(n - 1), rule);
  if (last.isValid()) {
    // The end is moved to the close of its day, so an entry later on that day still belongs to the
    // rule. A monthly rule from 1 January with 3 times takes 2 steps and ends with 1 March.
    const QDateTime end = KvHelper::helper()->getLastDayTimeOfDay(last);
    rule->setEnd_date(end);
    deleteAllRecurringEntriesAfterDateForRuleDeleteTransferPartner(end, rule, mode);
  }
  createMissingRecurringEntriesAfterLastCreationDateForError(rule, error);
}

// Returns false for a missing rule and for an end before the start; just the second case fills the
// error. An invalid date is accepted: the rule gets end mode 2 without an end date and no entry is
// deleted.
bool KvCTransactionsManager::changeEndModeToDateForRuleDeleteTransferPartnerError(
    const QDateTime& date, KvCDRecurringRule* rule, quint64 mode, KvErrorPtr* error) {
  if (!rule || rule->isDeleted()) return false;
  if (rule->end_modus() == 2 && rule->end_date() == date) return true;
  QDateTime end;
  if (date.isValid()) {
    end = KvHelper::helper()->getLastDayTimeOfDay(date);
    // Checked before the first setter, so a refused date leaves the rule as it was. The close of
    // the day is compared, so an end on the start day itself passes.
    if (rule->start_date().isValid() && end < rule->start_date()) {
      if (error)
        KvError::chainError(error,
                            KvError::errorWithTitleDescription(
                                kvp::tr("_LOCAL_REC_ENTRIES_ERROR_START_BEFORE_END"), QString()));
      return false;
    }
  }
  rule->setEnd_date(end);
  rule->setEnd_modus(2);
  rule->setEnd_number(0);
  rule->setLast_auto_update_date(QDateTime());
  rule->setFinished(false);
  if (end.isValid())
    deleteAllRecurringEntriesAfterDateForRuleDeleteTransferPartner(end, rule, mode);
  createMissingRecurringEntriesAfterLastCreationDateForError(rule, error);
  return true;
}

// Gives the entry and those after it a rule of their own. Callers test the result for null and
// then read entry->recurring_rule() again, which by then is the new rule.
KvCDRecurringRule* KvCTransactionsManager::splitRuleOnReccuringEntry(KvCDEntry* entry) {
  if (!entry || !entry->recurring_rule()) return nullptr;
  KvCDRecurringRule* old = entry->recurring_rule();
  const QDateTime date = entry->date();
  // With nothing before the entry there is nothing to split off, and the old rule itself stands
  // for this and the following entries. A missing entry date or start date is answered the same
  // way.
  if (!date.isValid() || !old->start_date().isValid() ||
      dayOfDate(date) == dayOfDate(old->start_date()))
    return old;
  if (!entry->managedObjectContext()) return nullptr;
  KvCDRecurringRule* rule =
      KvCDRecurringRule::insertNewObjectInContext(entry->managedObjectContext());
  if (!rule) return nullptr;
  rule->setAccount(old->account());
  rule->setTitle(old->title());
  rule->setAmount(old->amount());
  // Copied and not taken from the entry's date: a monthly rule for day 31 split at its 30 April
  // entry keeps 31.
  rule->setStart_day(old->start_day());
  rule->setRepeat_modus(old->repeat_modus());
  rule->setRepeat_factor(old->repeat_factor());
  rule->setLast_creation_date(old->last_creation_date());
  rule->setCategory(old->category());
  rule->setTransfer_text(old->transfer_text());
  rule->setComment(old->comment());
  rule->setTags(old->tags());
  rule->setTransfer_account(old->transfer_account());
  rule->setTransfer_amount(old->transfer_amount());
  rule->setTransfer_contact(old->transfer_contact());
  rule->setTransfer_account_relation(old->transfer_account_relation());
  rule->setStart_date(date);
  // The new rule gets its own copies of the split templates, so changing or deleting one there
  // leaves the old rule's templates alone.
  for (KvCDRecurringSplit* template_ : old->splits()) {
    KvCDRecurringSplit* copy =
        KvCDRecurringSplit::insertNewObjectInContext(entry->managedObjectContext());
    if (!copy) continue;
    copy->setTitle(template_->title());
    copy->setAmount(template_->amount());
    copy->setComment(template_->comment());
    copy->setTags(template_->tags());
    copy->setTransfer_amount(template_->transfer_amount());
    copy->setTransfer_text(template_->transfer_text());
    copy->setCategory(template_->category());
    copy->setTransfer_account(template_->transfer_account());
    copy->setTransfer_account_relation(template_->transfer_account_relation());
    copy->setTransfer_contact(template_->transfer_contact());
    rule->addSplitsObject(copy);
  }
  const QDate splitDay = dayOfDate(date);
  // Held in a local list because setRecurring_rule takes entries away from the old rule during the
  // loop.
  const QList<KvCDEntry*> entries = old->entries();
  for (KvCDEntry* other : entries)
    if (!other->isDeleted() && other->date().isValid() && dayOfDate(other->date()) >= splitDay)
      other->setRecurring_rule(rule);
  // A count cannot be carried over, as part of it is used up by the old rule, so it becomes a
  // date. Twelve monthly entries from 1 January end on 1 December; split in May, the new rule
  // still ends then.
  if (old->end_modus() == 1) {
    rule->setEnd_modus(2);
    rule->setEnd_date(getDateAfterThisDateStepsRecurringRule(
        old->start_date(), quint64(std::max<qint64>(old->end_number() - 1, 0)), old));
  } else {
    rule->setEnd_modus(old->end_modus());
    rule->setEnd_date(old->end_date());
  }
  // Comes last because the new rule's end is worked out from the old rule's end fields. The old
  // rule now ends 24 hours before the entry.
  old->setEnd_date(date.addSecs(-86400));
  old->setEnd_modus(2);
  return rule;
}

// No value means the entry has no calendar event; an empty map means that the event could not be
// read, for lack of access or because the identifier did not find exactly one.
std::optional<QVariantMap> KvCTransactionsManager::calendarReminderSettingsFromEntry(
    KvCDEntry* entry) {
  if (!entry || entry->calendar_event_uid().isEmpty()) return std::nullopt;
  QVariantMap settings;
  kvp::CalendarStore* store = eventStore();
  if (!store->isAuthorized()) {
    store->requestAccess();
    return settings;
  }
  const QList<kvp::CalendarEvent> events =
      store->eventsWithExternalIdentifier(entry->calendar_event_uid());
  if (events.size() != 1) return settings;
  settings.insert(QStringLiteral("RecurringCalendarReminderCalendarIdentifier"),
                  events.first().calendarIdentifier);
  // An offset of 0 is reported like a missing alarm.
  if (events.first().alarmOffset && *events.first().alarmOffset != 0) {
    settings.insert(QStringLiteral("RecurringCalendarReminderDayInterval"),
                    *events.first().alarmOffset);
    settings.insert(QStringLiteral("hasAlarm"), true);
  }
  return settings;
}

bool KvCTransactionsManager::
    addCalendarReminderWithSettingsForAllExistingTransactionsWithRecurringRuleFromTransaction(
        const QVariantMap& settings, KvCDEntry* entry) {
  if (settings.isEmpty() || !entry || !entry->recurring_rule()) return false;
  KvCDRecurringRule* rule = entry->recurring_rule();
  QList<KvCDEntry*> entries;
  for (KvCDEntry* other : rule->entries())
    if (!other->isDeleted()) entries.append(other);
  // Old reminders go before new ones are added, so an entry does not keep both.
  deleteCalendarReminderForTransactions(entries);
  for (KvCDEntry* other : entries) addCalendarReminderWithSettingsToTransaction(settings, other);
  // Kept on the rule as well: deleteCalendarReminderFromTransactionWithRecurringRule asks its
  // question when these settings are there.
  rule->setCalendarEventSettings(settings);
  return true;
}

bool KvCTransactionsManager::
    addCalendarReminderWithSettingsForThisAndFollowingTransactionsWithRecurringRuleFromTransaction(
        const QVariantMap& settings, KvCDEntry* entry) {
  if (settings.isEmpty() || !entry || !entry->recurring_rule()) return false;
  // After the split the entry's rule holds this and the following entries, so the call for a whole
  // rule leaves the earlier ones alone.
  if (!splitRuleOnReccuringEntry(entry)) return false;
  return addCalendarReminderWithSettingsForAllExistingTransactionsWithRecurringRuleFromTransaction(
      settings, entry);
}

// True means the request was taken up, not that a reminder is gone: with settings on the rule, the
// deletion waits for the answer to a question.
bool KvCTransactionsManager::deleteCalendarReminderFromTransactionWithRecurringRule(
    KvCDEntry* entry) {
  if (!entry) return false;
  KvCDRecurringRule* rule = entry->recurring_rule();
  if (rule && !rule->calendar_event_settings().isEmpty())
    askRecurringDeleteCalendarReminderForTransaction(entry);
  else
    deleteCalendarReminderForTransaction(entry);
  return true;
}
