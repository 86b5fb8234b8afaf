/*
 * Names float as the cell type of BRChartTypedMatrix, hands cells out without conversion and
 * supplies the text of one cell, so 1.5 appears as 1.500000 in a description.
 */
#pragma once

#include "BRChartTypedMatrix.h"

#include <cstdint>

// Chart values as float cells.
class BRChartFloatMatrix : public BRChartTypedMatrix<float> {
 public:
  BRChartFloatMatrix(uint64_t rows, uint64_t columns) : BRChartTypedMatrix(rows, columns) {}
  float floatValueAtRowColumn(uint64_t row, uint64_t column) const override {
    return cellAtRowColumn(row, column);
  }

  QString description() const override {
    return describe("BRFloatMatrix",
                    [](float v) { return QString::asprintf("%f", static_cast<double>(v)); });
  }
};
