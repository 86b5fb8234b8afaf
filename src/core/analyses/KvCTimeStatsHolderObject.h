#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>

// One week, month, quarter or year row of an expenses, income or profit-and-loss report. The
// dates are the whole period's even when the report range cuts it (then only the title and
// `isCompleteIntervall` show the cut).
struct KvCTimeStatsHolderObject {
  QDateTime start_date;  // first day, 00:00:00
  QDateTime end_date;    // last day, 23:59:59
  QString title;
  quint64 numberOfEntries = 0;
  kvp::Decimal sum;
  quint64 position = 0;  // rank by share from 1; 0 unranked
  float percent = 0.0f;
  bool isCompleteIntervall = true;

  bool isDateInTimeSpan(const QDateTime& date) const {
    return start_date <= date && date <= end_date;
  }
};
using KvCTimeStatsRows = QList<std::shared_ptr<KvCTimeStatsHolderObject>>;
Q_DECLARE_METATYPE(KvCTimeStatsRows)
