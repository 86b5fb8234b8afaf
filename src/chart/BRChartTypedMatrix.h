#pragma once

#include "BRChartMatrixProtocol.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <vector>

// The storage shared by the four matrix classes: one contiguous buffer of `Cell`, allocated once.
// A matrix made with 0 rows or 0 columns gets 1 instead.
template <typename Cell>
class BRChartTypedMatrix : public BRChartMatrixProtocol {
 public:
  BRChartTypedMatrix(uint64_t rows, uint64_t columns)
      : rows_(std::max<uint64_t>(1, rows)),
        columns_(std::max<uint64_t>(1, columns)),
        cells_(rows_ * columns_, Cell()) {}

  uint64_t rows() const override { return rows_; }
  uint64_t columns() const override { return columns_; }
  uint64_t numOfEntries() const { return cells_.size(); }
  const std::vector<Cell>& matrix() const { return cells_; }

  void setValueForRowColumn(const Cell& value, uint64_t row, uint64_t column) {
    if (!checkIndex(row, column, rows_, columns_)) return;
    cells_[row * columns_ + column] = value;
  }
  // The cell, or a default cell for a bad index.
  Cell cellAtRowColumn(uint64_t row, uint64_t column) const {
    if (!checkIndex(row, column, rows_, columns_)) return Cell();
    return cells_[row * columns_ + column];
  }

 protected:
  template <typename Format>
  QString describe(const char* header, Format format) const {
    QString out = QString::asprintf("%s (%lu, %lu):\n", header, static_cast<unsigned long>(rows_),
                                    static_cast<unsigned long>(columns_));
    QStringList lines;
    for (uint64_t r = 0; r < rows_; ++r) {
      QStringList cells;
      for (uint64_t c = 0; c < columns_; ++c) cells << format(cells_[r * columns_ + c]);
      lines << cells.join(QStringLiteral(", "));
    }
    return out + lines.join(QLatin1Char('\n'));
  }

 private:
  uint64_t rows_;
  uint64_t columns_;
  std::vector<Cell> cells_;
};
