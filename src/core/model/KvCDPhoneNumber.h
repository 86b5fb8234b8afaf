#pragma once

#include "KvCDPhoneNumberBase.h"

// A phone number of a contact.
class KvCDPhoneNumber : public KvCDPhoneNumberBase {
public:
    using KvCDPhoneNumberBase::KvCDPhoneNumberBase;

protected:
    // Writes the delete log of kind "PhoneNumber".
    void prepareForDeletion() override;
};
