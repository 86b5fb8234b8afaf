#pragma once

#include "KvCDRecurringRuleBase.h"

#include <QtCore/QVariantMap>

#include <optional>

// A rule that creates recurring transactions.
class KvCDRecurringRule : public KvCDRecurringRuleBase {
 public:
  using KvCDRecurringRuleBase::KvCDRecurringRuleBase;

  // The calendar-reminder settings; none without data or when the archive is damaged (logged).
  std::optional<QVariantMap> calendarEventSettings() const;
  // Archives and stores the settings (stamping); none clears them (stamping).
  void setCalendarEventSettings(const std::optional<QVariantMap>& settings);

 protected:
  // Writes the delete log of kind "RecurringRule".
  void prepareForDeletion() override;
};
