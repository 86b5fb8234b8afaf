/*
 * Keeps a rule's reminder settings as an archived dictionary and logs the rule's deletion.
 */
#include "KvCDRecurringRule.h"

void KvCDRecurringRule::prepareForDeletion() {
  KvCDRecurringRuleBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

std::optional<QVariantMap> KvCDRecurringRule::calendarEventSettings() const {
  return dictionaryFromArchive(calendar_event_settings());
}

void KvCDRecurringRule::setCalendarEventSettings(const std::optional<QVariantMap>& settings) {
  // Unlike the import settings of the online accesses, a missing dictionary erases what is stored.
  setCalendar_event_settings(settings ? archiveOfDictionary(*settings) : QByteArray());
}
