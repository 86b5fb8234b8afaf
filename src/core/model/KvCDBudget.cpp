#include "KvCDBudget.h"

void KvCDBudget::prepareForDeletion()
{
    KvCDBudgetBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
