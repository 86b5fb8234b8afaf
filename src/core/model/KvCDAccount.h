#pragma once

#include "KvCDAccountBase.h"

// A bank, cash or other account of the database.
class KvCDAccount : public KvCDAccountBase {
public:
    using KvCDAccountBase::KvCDAccountBase;

protected:
    // Writes the delete log of kind "Account".
    void prepareForDeletion() override;
};
