#include "KvCDRecurringRule.h"

void KvCDRecurringRule::prepareForDeletion()
{
    KvCDRecurringRuleBase::prepareForDeletion();
    logDeletionOfKind(EntityName);
}
