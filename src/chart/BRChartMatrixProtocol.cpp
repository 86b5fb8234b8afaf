#include "BRChartMatrixProtocol.h"

#include <QtCore/QDebug>

bool BRChartMatrixProtocol::checkIndex(uint64_t row, uint64_t column, uint64_t rows,
                                       uint64_t columns) {
  // Row and column are checked each: a column past the last must not reach the next row.
  if (row < rows && column < columns) return true;
  qWarning().noquote() << "Index out of bounds:"
                       << QString::asprintf("index of [%llu,%llu] is invalid in [%llu,%llu] matrix",
                                            static_cast<unsigned long long>(row),
                                            static_cast<unsigned long long>(column),
                                            static_cast<unsigned long long>(rows),
                                            static_cast<unsigned long long>(columns));
  return false;
}
