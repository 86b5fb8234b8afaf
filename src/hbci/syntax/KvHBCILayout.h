#pragma once

#include "KvHBCIElement.h"

#include <utility>
#include <vector>

// The elements of one segment or group in wire order and how its tail is trimmed: with
// `keepAtLeast` set, trailing empty elements are dropped element by element (never by scanning
// bytes, since binary data may end in a separator) until that many remain.
struct KvHBCILayout {
  static constexpr int kNoTrim = -1;

  std::vector<KvHBCIElement> elements;
  int keepAtLeast = kNoTrim;

  KvHBCILayout() { elements.reserve(12); }

  // A chain on a temporary (`return KvHBCILayout().add(…)`) yields an rvalue, so the layout is
  // moved out rather than copied element by element.
  KvHBCILayout& add(KvHBCIElement element) & {
    elements.push_back(std::move(element));
    return *this;
  }
  KvHBCILayout&& add(KvHBCIElement element) && {
    elements.push_back(std::move(element));
    return std::move(*this);
  }
  // Trailing empty elements are dropped, keeping the first `count` in any case.
  KvHBCILayout& trimKeepingAtLeast(int count) & {
    keepAtLeast = count;
    return *this;
  }
  KvHBCILayout&& trimKeepingAtLeast(int count) && {
    keepAtLeast = count;
    return std::move(*this);
  }
};
