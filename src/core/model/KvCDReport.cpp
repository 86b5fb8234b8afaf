/*
 * Drops the report's cached results when the object is deleted or becomes a fault, so none outlive
 * its data.
 */
#include "KvCDReport.h"

void KvCDReport::prepareForDeletion() {
  KvCDReportBase::prepareForDeletion();
  cachedAnalyserObject.clear();
  cached_reportInfoDict.clear();
  logDeletionOfKind(EntityName);
}

void KvCDReport::didTurnIntoFault() {
  KvCDReportBase::didTurnIntoFault();
  cachedAnalyserObject.clear();
  cached_reportInfoDict.clear();
}
