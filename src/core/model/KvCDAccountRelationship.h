#pragma once

#include "KvCDAccountRelationshipBase.h"

// A bank account of a contact.
class KvCDAccountRelationship : public KvCDAccountRelationshipBase {
public:
    using KvCDAccountRelationshipBase::KvCDAccountRelationshipBase;

protected:
    // Writes the delete log of kind "AccountRelationship".
    void prepareForDeletion() override;
};
