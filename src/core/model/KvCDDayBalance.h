#pragma once

#include "KvCDDayBalanceBase.h"

#include <QtCore/QVariantMap>

#include <optional>

// One account on one calendar day with transactions: the day's transactions in display order,
// its start and end balance (set without a change stamp) and what the bank reported for the
// day. The preferences hold the dismissed warnings "ignoreCountWarning" and
// "ignoreBalanceWarning". No delete log is written for it.
class KvCDDayBalance : public KvCDDayBalanceBase {
 public:
  using KvCDDayBalanceBase::KvCDDayBalanceBase;

  // The unarchived preferences; none without data or when the archive is damaged (logged).
  std::optional<QVariantMap> prefsDictionary() const;
  // Archives and stores the preferences (stamping); none clears them (stamping).
  void setPrefsDictionary(const std::optional<QVariantMap>& dictionary);
};
