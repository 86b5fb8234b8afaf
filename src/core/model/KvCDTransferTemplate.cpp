#include "KvCDTransferTemplate.h"

void KvCDTransferTemplate::prepareForDeletion()
{
    KvCDTransferTemplateBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
