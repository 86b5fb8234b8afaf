#include "KvCDContact.h"

void KvCDContact::prepareForDeletion()
{
    KvCDContactBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
