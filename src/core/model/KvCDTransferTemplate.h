#pragma once

#include "KvCDTransferTemplateBase.h"

// A stored transfer form (in the model; the program creates none).
class KvCDTransferTemplate : public KvCDTransferTemplateBase {
public:
    using KvCDTransferTemplateBase::KvCDTransferTemplateBase;

protected:
    // Writes the delete log of kind "TransferTemplate".
    void prepareForDeletion() override;
};
