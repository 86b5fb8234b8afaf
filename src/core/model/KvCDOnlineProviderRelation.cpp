#include "KvCDOnlineProviderRelation.h"

void KvCDOnlineProviderRelation::prepareForDeletion()
{
    KvCDOnlineProviderRelationBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
