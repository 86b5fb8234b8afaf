#pragma once

#include "KvCDSplitEntryBase.h"

// A split of a transaction.
class KvCDSplitEntry : public KvCDSplitEntryBase {
public:
    using KvCDSplitEntryBase::KvCDSplitEntryBase;

protected:
    // Writes the delete log of kind "SplitEntry".
    void prepareForDeletion() override;
};
