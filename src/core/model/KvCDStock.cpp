#include "KvCDStock.h"

void KvCDStock::prepareForDeletion()
{
    KvCDStockBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
