#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

// One statement line of an MT940 file as the file import sees it: the value date (the start of
// that day, UTC), the signed amount (negative for debits and reversed credits) and the texts of
// its information field, by sub-field key ("?20", "?21", …) or under the single key "all".
// Complete when it has a date and an amount; only complete lines are imported. A plain value:
// filled by the reader, then only read (by the import thread and the main thread).
class KvCMT940DataObject {
 public:
  using Strings = QMap<QString, QString>;

  const std::optional<QDateTime>& date() const { return date_; }
  void setDate(const std::optional<QDateTime>& date) { date_ = date; }
  const std::optional<kvp::Decimal>& amount() const { return amount_; }
  void setAmount(const std::optional<kvp::Decimal>& amount) { amount_ = amount; }
  // None when the line has no readable information field.
  const std::optional<Strings>& strings_dict() const { return strings_dict_; }
  void setStrings_dict(const std::optional<Strings>& strings) { strings_dict_ = strings; }

  bool isComplete() const { return date_ && date_->isValid() && amount_ && !amount_->isNaN(); }

 private:
  std::optional<QDateTime> date_;
  std::optional<kvp::Decimal> amount_;
  std::optional<Strings> strings_dict_;
};
