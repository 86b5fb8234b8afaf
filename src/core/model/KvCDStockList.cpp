#include "KvCDStockList.h"

void KvCDStockList::prepareForDeletion()
{
    KvCDStockListBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
