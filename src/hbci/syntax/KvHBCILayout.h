#pragma once

#include "KvHBCIElement.h"

#include <vector>

// The elements of one segment or group in wire order and how its tail is trimmed: with
// `keepAtLeast` set, trailing empty elements are dropped element by element (never by scanning
// bytes, since binary data may end in a separator) until that many remain.
struct KvHBCILayout {
  static constexpr int kNoTrim = -1;

  std::vector<KvHBCIElement> elements;
  int keepAtLeast = kNoTrim;

  KvHBCILayout() { elements.reserve(12); }

  KvHBCILayout& add(KvHBCIElement element) {
    elements.push_back(std::move(element));
    return *this;
  }
  // Trailing empty elements are dropped, keeping the first `count` in any case.
  KvHBCILayout& trimKeepingAtLeast(int count) {
    keepAtLeast = count;
    return *this;
  }
};
