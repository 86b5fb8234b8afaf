#pragma once

// The owner of analysers (a budget computation, a chart, a report). A marker without
// operations: the analyser manager keeps an analyser while one of its users is registered.
class KvAnalyserUserObjectProtocol {
 public:
  virtual ~KvAnalyserUserObjectProtocol() = default;
};
