#pragma once

#include "KvCDDayBalanceBase.h"

// The balances of one account on one day with transactions.
class KvCDDayBalance : public KvCDDayBalanceBase {
public:
    using KvCDDayBalanceBase::KvCDDayBalanceBase;
};
