#include "KvCDMediaObject.h"

void KvCDMediaObject::prepareForDeletion()
{
    KvCDMediaObjectBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
