#pragma once

#include <QtCore/QString>

#include <cstdint>

// The storage of a chart data source's values: rows × columns cells in row-major order, of one
// cell type per implementing class. A bad index stores nothing, reads 0 and logs
// "Index out of bounds" with the cell and the matrix size. Not thread-safe.
class BRChartMatrixProtocol {
 public:
  virtual ~BRChartMatrixProtocol() = default;
  virtual uint64_t rows() const = 0;
  virtual uint64_t columns() const = 0;
  virtual float floatValueAtRowColumn(uint64_t row, uint64_t column) const = 0;
  // The header ("BRFloatMatrix (r, c):\n") and the rows of cells joined by ", " and "\n".
  virtual QString description() const = 0;

 protected:
  // Whether (row, column) lies inside rows × columns; logs the failure when not.
  static bool checkIndex(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns);
};
