#include "KvCDPhoneNumber.h"

void KvCDPhoneNumber::prepareForDeletion()
{
    KvCDPhoneNumberBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
