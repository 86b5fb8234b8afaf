/*
 * Carries the figures of one tag through a report, as shared rows that a QVariant can hold.
 */
#pragma once

#include "Decimal.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>

// One tag row of a report.
struct KvCTagStatsHolderObject {
  QString tag;
  quint64 numberOfEntries = 0;
  kvp::Decimal sum;
  float percent = 0.0f;
};
using KvCTagStatsRows = QList<std::shared_ptr<KvCTagStatsHolderObject>>;
Q_DECLARE_METATYPE(KvCTagStatsRows)
