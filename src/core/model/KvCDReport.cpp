#include "KvCDReport.h"

void KvCDReport::prepareForDeletion()
{
    KvCDReportBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
