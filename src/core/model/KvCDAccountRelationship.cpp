#include "KvCDAccountRelationship.h"

void KvCDAccountRelationship::prepareForDeletion()
{
    KvCDAccountRelationshipBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
