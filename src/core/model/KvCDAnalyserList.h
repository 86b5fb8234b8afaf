#pragma once

#include "KvCDAnalyserListBase.h"

// A folder of an analyser tree.
class KvCDAnalyserList : public KvCDAnalyserListBase {
 public:
  using KvCDAnalyserListBase::KvCDAnalyserListBase;
};
