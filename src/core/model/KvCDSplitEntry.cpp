#include "KvCDSplitEntry.h"

void KvCDSplitEntry::prepareForDeletion()
{
    KvCDSplitEntryBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
