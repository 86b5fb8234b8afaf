#include "KvCDCategory.h"

void KvCDCategory::prepareForDeletion()
{
    KvCDCategoryBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
