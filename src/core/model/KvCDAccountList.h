#pragma once

#include "KvCDAccountListBase.h"

// A folder of the account tree.
class KvCDAccountList : public KvCDAccountListBase {
public:
    using KvCDAccountListBase::KvCDAccountListBase;

protected:
    // Writes the delete log of kind "AccountList".
    void prepareForDeletion() override;
};
