/*
 * Carries the figures of one category through a report, as shared rows that a QVariant can hold; a
 * row must not outlive its category.
 */
#pragma once

#include "Decimal.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>

#include <memory>

class KvCDCategory;

// One category row of a report.
struct KvCategoryStatsHolderObject {
  KvCDCategory* original_category = nullptr;  // not owned
  quint64 numberOfEntries = 0;
  kvp::Decimal sum;
  float percent = 0.0f;
};
using KvCategoryStatsRows = QList<std::shared_ptr<KvCategoryStatsHolderObject>>;
Q_DECLARE_METATYPE(KvCategoryStatsRows)
