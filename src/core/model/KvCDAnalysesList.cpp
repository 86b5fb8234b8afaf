/*
 * Counts the charts or reports in a folder tree by walking it depth first. Each public count
 * starts with an empty set of visited folders and hands it down through the recursion, so the
 * whole walk shares it. A folder holding two charts and a sub-folder with one chart and one report
 * gives three charts and one report.
 */
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCDReport.h"

void KvCDAnalysesList::prepareForDeletion() {
  KvCDAnalysesListBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

qsizetype KvCDAnalysesList::countOfIncludedCharts() const {
  QSet<const KvCDAnalysesList*> seen;
  return countOfIncludedChartsWalking(&seen);
}

qsizetype KvCDAnalysesList::countOfIncludedChartsWalking(
    QSet<const KvCDAnalysesList*>* seen) const {
  // Folders that contain each other (damaged data) are counted once.
  if (seen->contains(this)) return 0;
  // Must come before the loop, or a cycle of folders would recurse without end.
  seen->insert(this);
  qsizetype count = 0;
  for (auto* element : list_objects()) {
    if (dynamic_cast<const KvCDChart*>(element))
      ++count;
    else if (auto* folder = dynamic_cast<const KvCDAnalysesList*>(element))
      count += folder->countOfIncludedChartsWalking(seen);
  }
  return count;
}

qsizetype KvCDAnalysesList::countOfIncludedReports() const {
  QSet<const KvCDAnalysesList*> seen;
  return countOfIncludedReportsWalking(&seen);
}

qsizetype KvCDAnalysesList::countOfIncludedReportsWalking(
    QSet<const KvCDAnalysesList*>* seen) const {
  // Folders that contain each other (damaged data) are counted once.
  if (seen->contains(this)) return 0;
  seen->insert(this);
  qsizetype count = 0;
  // Elements that are neither reports nor folders, such as charts, add nothing.
  for (auto* element : list_objects()) {
    if (dynamic_cast<const KvCDReport*>(element))
      ++count;
    else if (auto* folder = dynamic_cast<const KvCDAnalysesList*>(element))
      count += folder->countOfIncludedReportsWalking(seen);
  }
  return count;
}
