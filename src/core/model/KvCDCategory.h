#pragma once

#include "KvCDCategoryBase.h"

// A category of the category tree.
class KvCDCategory : public KvCDCategoryBase {
public:
    using KvCDCategoryBase::KvCDCategoryBase;

protected:
    // Writes the delete log of kind "Category".
    void prepareForDeletion() override;
};
