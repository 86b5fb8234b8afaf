#pragma once

#include "KvHBCIDeclaration.h"

#include <span>

// The answer segments the bank sends that this client only reads, declared apart from the request
// and frame segments; KvHBCIDeclarations::segments() lists them after its own.
class KvHBCIAnswerDeclarations {
 public:
  KvHBCIAnswerDeclarations() = delete;

  static std::span<const KvHBCISegmentDeclaration> segments();
  // The groups used only by these segments.
  static std::span<const KvHBCIGroupDeclaration* const> groups();
};
