#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>
#include <optional>

// One day, week, month, quarter or year row of a balance report, its dates clipped to the
// report range.
struct KvCBalanceHolderObject {
  QDateTime start_date;
  QDateTime end_date;
  QString time_span_description;
  quint64 numberOfEntries = 0;
  quint64 position = 0;
  kvp::Decimal start_balance;
  kvp::Decimal end_balance;
  std::optional<kvp::Decimal> difference;  // none until a day balance adds to it
  bool isCompleteIntervall = true;
};
using KvCBalanceRows = QList<std::shared_ptr<KvCBalanceHolderObject>>;
Q_DECLARE_METATYPE(KvCBalanceRows)
