/*
 * Keeps chart values as 64-bit integers, readable either as float through the common matrix
 * interface or exactly through integerValueAtRowColumn.
 */
#pragma once

#include "BRChartTypedMatrix.h"

#include <cstdint>

// Chart values as int64_t cells.
class BRChartIntegerMatrix : public BRChartTypedMatrix<int64_t> {
 public:
  BRChartIntegerMatrix(uint64_t rows, uint64_t columns) : BRChartTypedMatrix(rows, columns) {}
  float floatValueAtRowColumn(uint64_t row, uint64_t column) const override {
    // A float is exact for whole numbers only up to 2^24: 16777217 comes back as 16777216.
    return static_cast<float>(cellAtRowColumn(row, column));
  }
  int64_t integerValueAtRowColumn(uint64_t row, uint64_t column) const {
    return cellAtRowColumn(row, column);
  }
  QString description() const override {
    return describe("BRIntegerMatrix",
                    [](int64_t v) { return QString::asprintf("%lli", static_cast<long long>(v)); });
  }
};
