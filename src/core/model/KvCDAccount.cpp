#include "KvCDAccount.h"

void KvCDAccount::prepareForDeletion()
{
    KvCDAccountBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
