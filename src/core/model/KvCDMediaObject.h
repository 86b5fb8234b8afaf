#pragma once

#include "KvCDMediaObjectBase.h"

// An attachment file of a transaction.
class KvCDMediaObject : public KvCDMediaObjectBase {
public:
    using KvCDMediaObjectBase::KvCDMediaObjectBase;

protected:
    // Writes the delete log of kind "MediaObject".
    void prepareForDeletion() override;
};
