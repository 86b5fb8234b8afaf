#include "KvCDEntry.h"

void KvCDEntry::prepareForDeletion()
{
    KvCDEntryBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
