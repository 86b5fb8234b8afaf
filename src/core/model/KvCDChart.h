#pragma once

#include "KvCDChartBase.h"

// A chart.
class KvCDChart : public KvCDChartBase {
public:
    using KvCDChartBase::KvCDChartBase;

protected:
    // Writes the delete log of kind "Chart".
    void prepareForDeletion() override;
};
