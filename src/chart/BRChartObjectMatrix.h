#pragma once

#include "BRChartTypedMatrix.h"

#include <QtCore/QVariant>

#include <cstdint>

// Chart values as object cells (normally numbers); an empty cell is an invalid QVariant.
class BRChartObjectMatrix : public BRChartTypedMatrix<QVariant> {
 public:
  BRChartObjectMatrix(uint64_t rows, uint64_t columns) : BRChartTypedMatrix(rows, columns) {}

  QVariant objectAtRowColumn(uint64_t row, uint64_t column) const {
    return cellAtRowColumn(row, column);
  }
  // The object's float value when it answers one (numbers and texts), else 0.
  float floatValueAtRowColumn(uint64_t row, uint64_t column) const override {
    return static_cast<float>(numericValue(cellAtRowColumn(row, column)));
  }
  QString description() const override;

  // Whether the object answers a float value.
  static bool answersFloatValue(const QVariant& object);
  // Its number value (the leading number of a text), 0 when it has none.
  static double numericValue(const QVariant& object);
};
