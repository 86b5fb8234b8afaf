#pragma once

#include "KvCDEmailBase.h"

// An e-mail address of a contact.
class KvCDEmail : public KvCDEmailBase {
public:
    using KvCDEmailBase::KvCDEmailBase;

protected:
    // Writes the delete log of kind "Email".
    void prepareForDeletion() override;
};
