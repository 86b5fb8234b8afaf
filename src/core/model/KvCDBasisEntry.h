#pragma once

#include "KvCDBasisEntryBase.h"

// What transactions and splits share; gives sync identity at insertion for both.
class KvCDBasisEntry : public KvCDBasisEntryBase {
public:
    using KvCDBasisEntryBase::KvCDBasisEntryBase;
};
