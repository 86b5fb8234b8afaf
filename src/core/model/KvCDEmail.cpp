#include "KvCDEmail.h"

void KvCDEmail::prepareForDeletion()
{
    KvCDEmailBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
