#pragma once

#include "KvCDContactBase.h"

// A person or company of the address book.
class KvCDContact : public KvCDContactBase {
public:
    using KvCDContactBase::KvCDContactBase;

protected:
    // Writes the delete log of kind "Contact".
    void prepareForDeletion() override;
};
