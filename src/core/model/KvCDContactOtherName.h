#pragma once

#include "KvCDContactOtherNameBase.h"

// An additional name of a contact (used to recognise it in transactions).
class KvCDContactOtherName : public KvCDContactOtherNameBase {
public:
    using KvCDContactOtherNameBase::KvCDContactOtherNameBase;

protected:
    // Writes the delete log of kind "ContactOtherName".
    void prepareForDeletion() override;
};
