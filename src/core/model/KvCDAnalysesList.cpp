#include "KvCDAnalysesList.h"

void KvCDAnalysesList::prepareForDeletion()
{
    KvCDAnalysesListBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
