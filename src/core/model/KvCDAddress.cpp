#include "KvCDAddress.h"

void KvCDAddress::prepareForDeletion()
{
    KvCDAddressBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
