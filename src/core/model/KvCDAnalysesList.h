#pragma once

#include "KvCDAnalysesListBase.h"

// A folder of charts and reports.
class KvCDAnalysesList : public KvCDAnalysesListBase {
public:
    using KvCDAnalysesListBase::KvCDAnalysesListBase;

protected:
    // Writes the delete log of kind "AnalysesList".
    void prepareForDeletion() override;
};
