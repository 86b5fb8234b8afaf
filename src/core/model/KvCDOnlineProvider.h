#pragma once

#include "KvCDOnlineProviderBase.h"

// An online-banking access (FinTS or OFX); gives sync identity at insertion for both kinds.
class KvCDOnlineProvider : public KvCDOnlineProviderBase {
public:
    using KvCDOnlineProviderBase::KvCDOnlineProviderBase;
};
