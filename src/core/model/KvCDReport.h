#pragma once

#include "KvCDReportBase.h"

// A report.
class KvCDReport : public KvCDReportBase {
public:
    using KvCDReportBase::KvCDReportBase;

protected:
    // Writes the delete log of kind "Report".
    void prepareForDeletion() override;
};
