/*
 * Supplies the double variant of the chart matrix: cells and their access are inherited, and only
 * float narrowing and text output are added.
 */
#pragma once

#include "BRChartTypedMatrix.h"

#include <cstdint>

// Chart values as double cells.
class BRChartDoubleMatrix : public BRChartTypedMatrix<double> {
 public:
  BRChartDoubleMatrix(uint64_t rows, uint64_t columns) : BRChartTypedMatrix(rows, columns) {}
  // Narrowing rounds: 1,234,567.89 reads as 1,234,567.875.
  float floatValueAtRowColumn(uint64_t row, uint64_t column) const override {
    return static_cast<float>(cellAtRowColumn(row, column));
  }
  double doubleValueAtRowColumn(uint64_t row, uint64_t column) const {
    return cellAtRowColumn(row, column);
  }
  QString description() const override {
    return describe("BRDoubleMatrix", [](double v) { return QString::asprintf("%f", v); });
  }
};
