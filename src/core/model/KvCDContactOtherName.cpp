#include "KvCDContactOtherName.h"

void KvCDContactOtherName::prepareForDeletion()
{
    KvCDContactOtherNameBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
