#pragma once

#include "KvCDOnlineProviderRelationBase.h"

// The link between an account and the online access that refreshes it.
class KvCDOnlineProviderRelation : public KvCDOnlineProviderRelationBase {
public:
    using KvCDOnlineProviderRelationBase::KvCDOnlineProviderRelationBase;

protected:
    // Writes the delete log of kind "OnlineProviderRelation".
    void prepareForDeletion() override;
};
