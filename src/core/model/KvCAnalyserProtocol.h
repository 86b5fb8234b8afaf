#pragma once

#include "KvCAnalyserEntryWrapper.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

class KvAnalyserUserObjectProtocol;

// One analysis of an analyser object (budget, chart, report), computed when it is made. Used on
// the thread whose context it reads.
class KvCAnalyserProtocol {
 public:
  virtual ~KvCAnalyserProtocol() = default;
  // The entries and splits the analysis selected, in its order, each with the amount as the
  // analysis counts it (expenses negative, income positive).
  virtual QList<KvCAnalyserEntryWrapper> relevantDataObjects() const = 0;
  // The ISO codes of the currencies whose amounts the analysis left out for want of a rate into
  // its currency (sorted, each once); empty when nothing was left out.
  virtual QStringList missingRateCurrencies() const { return {}; }
  // The lines the analysis selected but left out of its figures for want of such a rate, in its
  // order, each marked `notConverted`; empty when nothing was left out.
  virtual QList<KvCAnalyserEntryWrapper> unconvertedDataObjects() const { return {}; }
  // Unregisters a user; the analyser is dropped by its maker when none is left.
  virtual void removeAnalyserUserObject(KvAnalyserUserObjectProtocol* user) = 0;
};
