#pragma once

#include <cstddef>

// The segment-name table: every FinTS segment code the library knows with its German name, in
// a fixed order. A code listed twice keeps its later name.
struct KvHBCISegmentNameTable {
  struct Row {
    const char* code;
    const char* name;  // UTF-8, exactly as stored
  };
  static const Row* rows();
  static std::size_t rowCount();
};
