#include "KvCDAccountList.h"

void KvCDAccountList::prepareForDeletion()
{
    KvCDAccountListBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
