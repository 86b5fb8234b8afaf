// Calendar reminders of entries: one all-day event per entry in the user's calendar store.
#include "KvCTransactionsManager.h"

#include "KvCAccountsManager.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCOpenDatabaseManager.h"

#include "CalendarStore.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>

namespace {

// These keys are read from the settings map of a rule or an entry. They have to match what was
// stored there, otherwise the reminder is refused or loses its alarm.
const QString kCalendarKey = QStringLiteral("RecurringCalendarReminderCalendarIdentifier");
const QString kIntervalKey = QStringLiteral("RecurringCalendarReminderDayInterval");
const QString kHasAlarmKey = QStringLiteral("hasAlarm");

}  // namespace

// The store is created on first use and then kept, so pending changes gather in one object until
// saveEventStore commits them.
kvp::CalendarStore* KvCTransactionsManager::eventStore() {
  if (!m_cachedEventStore) m_cachedEventStore = std::make_unique<kvp::CalendarStore>();
  return m_cachedEventStore.get();
}

// Delays the commit until 500 ms have passed without another change, so a run of many reminders is
// committed once. Changes at 0, 300 and 600 ms lead to one commit at about 1100 ms.
void KvCTransactionsManager::restartEventStoreSaveTimer() {
  if (m_eventStoreSaveTimer) m_eventStoreSaveTimer->stop();
  m_eventStoreSaveTimer = std::make_unique<QTimer>();
  m_eventStoreSaveTimer->setSingleShot(true);
  m_eventStoreSaveTimer->setInterval(500);
  QTimer* timer = m_eventStoreSaveTimer.get();
  // The weak pointer lets a timeout that arrives after the manager is gone do nothing.
  std::weak_ptr<KvCTransactionsManager*> alive = m_alive;
  QObject::connect(timer, &QTimer::timeout, timer, [alive, timer] {
    if (const auto manager = alive.lock()) (*manager)->saveEventStore(timer);
  });
  timer->start();
}

// Commits what is pending. The timer is dropped only if it is still the current one; a call with
// null commits at once and leaves a running timer alone. A failed commit is logged and not
// reported to the caller.
void KvCTransactionsManager::saveEventStore(QTimer* timer) {
  if (timer && timer == m_eventStoreSaveTimer.get()) {
    m_eventStoreSaveTimer->stop();
    // The timer may be the sender of this call: let it go once control returns to the loop.
    m_eventStoreSaveTimer.release()->deleteLater();
  }
  if (!m_cachedEventStore || !m_cachedEventStore->hasPendingChanges()) return;
  QString error;
  if (!m_cachedEventStore->commit(&error))
    qWarning().noquote() << "calendar reminders not committed:" << error;
}

// Joins title, partner and amount with commas, leaving out empty parts. The partner is the entry's
// own description, else the counterpart's title, else the transfer text.
QString KvCTransactionsManager::calendarEventTextForEntry(KvCDEntry* entry) {
  if (!entry) return {};
  const QString title = entry->title();
  QString partner = entry->transfer_partner_description();
  if (partner.isEmpty())
    if (KvCDBasisEntry* counterpart = entry->transfer_entry();
        counterpart && !counterpart->title().isEmpty())
      partner = counterpart->title();
  if (partner.isEmpty()) partner = entry->transfer_text();
  QString text = QStringLiteral("Kavaro: ");
  if (!title.isEmpty()) text += title;
  if (!title.isEmpty() && !partner.isEmpty()) text += QStringLiteral(", ");
  if (!partner.isEmpty()) text += partner;
  if (!title.isEmpty() || !partner.isEmpty()) text += QStringLiteral(", ");
  const KvCDAccount* account = entry->account();
  // A NaN amount is passed on as no value, so the formatter is not given a number that does not
  // exist.
  const kvp::Decimal amount = entry->amount();
  text += KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
      amount.isNaN() ? std::optional<kvp::Decimal>() : std::optional<kvp::Decimal>(amount),
      account ? account->currency() : QString());
  return text;
}

// Creates the event and stores its identifier in the entry. Without access to the calendar it asks
// for it and returns false; this reminder is not tried again from here.
bool KvCTransactionsManager::addCalendarReminderWithSettingsToTransaction(
    const QVariantMap& settings, KvCDEntry* entry) {
  const QString calendar = settings.value(kCalendarKey).toString();
  if (settings.isEmpty() || !entry || calendar.isEmpty()) return false;
  kvp::CalendarStore* store = eventStore();
  if (!store->isAuthorized()) {
    store->requestAccess();
    return false;
  }
  if (!store->hasCalendar(calendar)) return false;
  kvp::CalendarEvent event;
  event.calendarIdentifier = calendar;
  // Without the alarm flag the offset stays unset, even if the settings contain an interval.
  if (settings.value(kHasAlarmKey).toBool())
    event.alarmOffset = settings.value(kIntervalKey).toLongLong();
  event.title = calendarEventTextForEntry(entry);
  event.day = entry->date().toUTC().date();
  event.notes = entry->comment();
  const bool saved = store->saveEvent(&event);
  // The identifier is the only link from the entry to its event. Updating and deleting both look
  // the event up by it.
  if (!event.externalIdentifier.isEmpty()) entry->setCalendar_event_uid(event.externalIdentifier);
  restartEventStoreSaveTimer();
  if (saved) requestDatabaseSave();
  return saved;
}

// Changes the event only when exactly one matches the identifier, since with several it would be
// unclear which one belongs to the entry. An empty key path refreshes both title and day.
bool KvCTransactionsManager::updateCalendarReminderForEntryForKeyPath(KvCDEntry* entry,
                                                                      const QString& keyPath) {
  if (!entry || entry->calendar_event_uid().isEmpty()) return false;
  kvp::CalendarStore* store = eventStore();
  if (!store->isAuthorized()) return false;
  const QList<kvp::CalendarEvent> events =
      store->eventsWithExternalIdentifier(entry->calendar_event_uid());
  if (events.size() != 1) return false;
  kvp::CalendarEvent event = events.first();
  const bool all = keyPath.isEmpty();
  if (all || keyPath == QLatin1String("amount") || keyPath == QLatin1String("title"))
    event.title = calendarEventTextForEntry(entry);
  if (all || keyPath == QLatin1String("date")) event.day = entry->date().toUTC().date();
  store->saveEvent(&event);
  restartEventStoreSaveTimer();
  return true;
}

// The identifier is cleared only after the event was removed. On a failure the entry keeps it, so
// the deletion can be tried again.
bool KvCTransactionsManager::deleteCalendarReminderForTransaction(KvCDEntry* entry) {
  if (!entry || entry->calendar_event_uid().isEmpty()) return false;
  kvp::CalendarStore* store = eventStore();
  if (!store->isAuthorized()) return false;
  if (store->eventsWithExternalIdentifier(entry->calendar_event_uid()).isEmpty()) return false;
  if (!store->removeEvent(entry->calendar_event_uid())) return false;
  restartEventStoreSaveTimer();
  entry->setCalendar_event_uid(QString());
  return true;
}

// True means that the list was not empty, not that each reminder was deleted.
bool KvCTransactionsManager::deleteCalendarReminderForTransactions(
    const QList<KvCDEntry*>& entries) {
  if (entries.isEmpty()) return false;
  for (KvCDEntry* entry : entries) deleteCalendarReminderForTransaction(entry);
  return true;
}

// During a batch the wish to save is only noted in a flag, so that many reminders do not each
// write the database.
void KvCTransactionsManager::requestDatabaseSave() {
  if (isBatchImportActive()) {
    m_saveAfterBatch = true;
    return;
  }
  KvCOpenDatabaseManager* database = m_accounts ? m_accounts->openDatabaseManager() : nullptr;
  if (!database) return;
  KvErrorPtr error;
  if (!database->saveChanges(&error))
    qWarning().noquote() << "database not saved after a reminder:"
                         << (error ? error->description() : QString());
}
