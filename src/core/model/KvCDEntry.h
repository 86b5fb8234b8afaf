#pragma once

#include "KvCDEntryBase.h"

// A transaction of an account.
class KvCDEntry : public KvCDEntryBase {
public:
    using KvCDEntryBase::KvCDEntryBase;

protected:
    // Writes the delete log of kind "Entry".
    void prepareForDeletion() override;
};
