#pragma once

#include "KvCDAnalysesListBase.h"

#include <QtCore/QSet>

// A folder of charts and reports.
class KvCDAnalysesList : public KvCDAnalysesListBase {
 public:
  using KvCDAnalysesListBase::KvCDAnalysesListBase;

  // Charts in this folder and its sub-folders.
  qsizetype countOfIncludedCharts() const;
  // Reports in this folder and its sub-folders.
  qsizetype countOfIncludedReports() const;

 private:
  qsizetype countOfIncludedChartsWalking(QSet<const KvCDAnalysesList*>* seen) const;
  qsizetype countOfIncludedReportsWalking(QSet<const KvCDAnalysesList*>* seen) const;

 public:
 protected:
  // Writes the delete log of kind "AnalysesList".
  void prepareForDeletion() override;
};
