#pragma once

#include <QtCore/QtGlobal>

namespace kvp {

// A range of characters (UTF-16 code units) in a text: where it starts and how long it is. A
// location of -1 means "not found".
struct TextRange {
  qsizetype location = 0;
  qsizetype length = 0;

  qsizetype end() const { return location + length; }
  bool isFound() const { return location >= 0; }
  friend bool operator==(const TextRange& a, const TextRange& b) {
    return a.location == b.location && a.length == b.length;
  }
};

}  // namespace kvp
