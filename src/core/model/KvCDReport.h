#pragma once

#include "KvCDReportBase.h"

#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

// A report.
class KvCDReport : public KvCDReportBase {
 public:
  using KvCDReportBase::KvCDReportBase;

  // What the reports manager computed for the report (memory only; dropped on a fault and at
  // deletion).
  QVariant cachedAnalyserObject;
  QVariantMap cached_reportInfoDict;

 protected:
  // Writes the delete log of kind "Report".
  void prepareForDeletion() override;
  void didTurnIntoFault() override;
};
