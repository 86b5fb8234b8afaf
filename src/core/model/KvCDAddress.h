#pragma once

#include "KvCDAddressBase.h"

// A postal address of a contact.
class KvCDAddress : public KvCDAddressBase {
public:
    using KvCDAddressBase::KvCDAddressBase;

protected:
    // Writes the delete log of kind "Address".
    void prepareForDeletion() override;
};
