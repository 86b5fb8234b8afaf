#include "KvCDOFXProvider.h"

void KvCDOFXProvider::prepareForDeletion()
{
    KvCDOFXProviderBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
