/*
 * Logs a chart's deletion once the base class has prepared it.
 */
#include "KvCDChart.h"

void KvCDChart::prepareForDeletion() {
  KvCDChartBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}
