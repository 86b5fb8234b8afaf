/*
 * Keeps a chart's table of values together with its labels, colours and displayed range. Writers
 * convert a value to the cell type of a matrix that is created on first access, and clear the
 * cell's entries in two side tables, one for exact amounts and one for missing cells, both keyed
 * by (row, column). Resizing copies the common cells into a new matrix and trims labels and side
 * tables. Size and value changes raise needsAutoUpdate_; no setter recalculates, so the range
 * stays as it was until a caller runs updateAutomaticMinMaxValues, which lowers the flag.
 */
#include "BRChartDataSource.h"

#include "BRChartDoubleMatrix.h"
#include "BRChartFloatMatrix.h"
#include "BRChartIntegerMatrix.h"
#include "BRChartObjectMatrix.h"
#include "FontTable.h"
#include "NumberFormatter.h"

#include <cfloat>
#include <cmath>

namespace {

QFont lightFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Light"), size);
}

// An unknown type gives null, which the callers treat as a table without storage: readers return 0
// or an invalid QVariant, and writers find no cell to fill.
std::unique_ptr<BRChartMatrixProtocol> makeMatrix(int32_t type, uint64_t rows, uint64_t columns) {
  switch (type) {
    case 0:
      return std::make_unique<BRChartFloatMatrix>(rows, columns);
    case 1:
      return std::make_unique<BRChartDoubleMatrix>(rows, columns);
    case 2:
      return std::make_unique<BRChartIntegerMatrix>(rows, columns);
    case 3:
      return std::make_unique<BRChartObjectMatrix>(rows, columns);
    default:
      return nullptr;
  }
}

// Truncation toward zero of a double into a 64-bit integer; values outside its range or NaN
// saturate (0 for NaN) instead of being undefined.
int64_t truncated(double v) {
  if (std::isnan(v)) return 0;
  // As a double this literal rounds up to 2^63, so >= catches the first value that no longer fits.
  // The doubles below it, down to -2^63, can be cast: 2.9 gives 2 and -2.9 gives -2.
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace

BRChartDataSource::BRChartDataSource() : BRChartDataSource(0, 0, 0) {}

BRChartDataSource::BRChartDataSource(uint64_t columns, int32_t dataType)
    : BRChartDataSource(0, columns, dataType) {}

// No matrix is built here: setColumns and setRows replace only one that exists, and matrix() makes
// the first. A count of 0 equals the initial value, so its setter returns at once and leaves that
// label list unset.
BRChartDataSource::BRChartDataSource(uint64_t rows, uint64_t columns, int32_t dataType) {
  initialzeValues();
  dataType_ = dataType;
  setColumns(columns);
  setRows(rows);
}

// Defined here because the header only forward-declares BRChartMatrixProtocol, and the unique_ptr
// needs the complete type to delete it.
BRChartDataSource::~BRChartDataSource() = default;

// The title and background colours are left out on purpose of the defaults: they stay invalid,
// which means none.
void BRChartDataSource::initialzeValues() {
  rowLabelsFont_ = lightFont(12);
  valuesLineLabelFont_ = lightFont(12);
  columnsLineLabelFont_ = lightFont(12);
  valuesLabelFont_ = lightFont(9);
  columnsLabelFont_ = lightFont(9);
  chartTitleFont_ = lightFont(18);
  chartSubtitleFont_ = lightFont(12);
  gridColor_ = QColor::fromRgbF(0.2667f, 0.2902f, 0.3216f, 1.0f);
  gridLineColor_ = QColor::fromRgbF(0, 0, 0, 0.1f);
}

// Cells inside both the old and the new size keep their values. Going to 0 drops the matrix, so
// growing again later starts without the old values.
void BRChartDataSource::setRows(uint64_t rows) {
  if (rows == rows_) return;
  rows_ = rows;
  if (matrix_) {
    auto fresh = (rows_ && columns_) ? makeMatrix(dataType_, rows_, columns_) : nullptr;
    // The copy has to come before the move, which destroys the old matrix. For a count of 0 fresh
    // is null and the transfer does nothing.
    transferValuesOfMatrixTo(matrix_.get(), fresh.get());
    matrix_ = std::move(fresh);
  }
  // Without this, entries of removed rows would reappear when the table grows again. Shrinking
  // from 5 rows to 3 drops those of rows 3 and 4.
  std::erase_if(exactValues_, [this](const auto& cell) { return cell.first.first >= rows_; });
  std::erase_if(missingValues_, [this](const auto& cell) { return cell.first >= rows_; });
  if (rows_ == 0) {
    rowLabels_.reset();
  } else {
    // Added labels are null strings, while the label setters turn null into an empty string, so a
    // label never set can be told from one set to nothing.
    if (!rowLabels_) rowLabels_ = QStringList();
    while (static_cast<uint64_t>(rowLabels_->size()) < rows_) rowLabels_->append(QString());
    while (static_cast<uint64_t>(rowLabels_->size()) > rows_) rowLabels_->removeLast();
  }
  needsAutoUpdate_ = true;
  // Emitted last, so that a connected slot finds matrix, side tables and labels already at the new
  // size.
  emit changed(QStringLiteral("rows"));
}

// The counterpart of setRows, with the same order of steps; here the second half of each
// side-table key decides what is dropped.
void BRChartDataSource::setColumns(uint64_t columns) {
  if (columns == columns_) return;
  columns_ = columns;
  if (matrix_) {
    auto fresh = (rows_ && columns_) ? makeMatrix(dataType_, rows_, columns_) : nullptr;
    transferValuesOfMatrixTo(matrix_.get(), fresh.get());
    matrix_ = std::move(fresh);
  }
  std::erase_if(exactValues_, [this](const auto& cell) { return cell.first.second >= columns_; });
  std::erase_if(missingValues_, [this](const auto& cell) { return cell.second >= columns_; });
  if (columns_ == 0) {
    columnLabels_.reset();
  } else {
    if (!columnLabels_) columnLabels_ = QStringList();
    while (static_cast<uint64_t>(columnLabels_->size()) < columns_)
      columnLabels_->append(QString());
    while (static_cast<uint64_t>(columnLabels_->size()) > columns_) columnLabels_->removeLast();
  }
  needsAutoUpdate_ = true;
  emit changed(QStringLiteral("columns"));
}

// Reading can create the matrix, which is why the value readers are not const. The pointer dies
// when setRows or setColumns changes a count, so do not hold it across a resize.
BRChartMatrixProtocol* BRChartDataSource::matrix() {
  if (!matrix_ && rows_ && columns_) matrix_ = makeMatrix(dataType_, rows_, columns_);
  return matrix_.get();
}

void BRChartDataSource::transferValuesOfMatrixTo(const BRChartMatrixProtocol* from,
                                                 BRChartMatrixProtocol* to) {
  // typeid on the dereferenced pointers compares the dynamic classes, which is what makes the
  // static_casts below valid.
  if (!from || !to || typeid(*from) != typeid(*to)) return;
  const uint64_t rows = std::min(from->rows(), to->rows());
  const uint64_t columns = std::min(from->columns(), to->columns());
  auto copy = [&](auto* src, auto* dst) {
    for (uint64_t r = 0; r < rows; ++r)
      for (uint64_t c = 0; c < columns; ++c)
        dst->setValueForRowColumn(src->cellAtRowColumn(r, c), r, c);
  };
  if (auto* f = dynamic_cast<const BRChartFloatMatrix*>(from))
    copy(f, static_cast<BRChartFloatMatrix*>(to));
  if (auto* d = dynamic_cast<const BRChartDoubleMatrix*>(from))
    copy(d, static_cast<BRChartDoubleMatrix*>(to));
  if (auto* i = dynamic_cast<const BRChartIntegerMatrix*>(from))
    copy(i, static_cast<BRChartIntegerMatrix*>(to));
  if (auto* o = dynamic_cast<const BRChartObjectMatrix*>(from))
    copy(o, static_cast<BRChartObjectMatrix*>(to));
}

// A plain write makes the cell an ordinary one again, hence the two erasures. The class of the
// matrix then picks the conversion: 2.9 is stored as 2 in an integer matrix and as a float
// QVariant in an object matrix.
void BRChartDataSource::setFloatValueForRowColumn(float value, uint64_t row, uint64_t column) {
  needsAutoUpdate_ = true;
  exactValues_.erase({row, column});
  missingValues_.erase({row, column});
  BRChartMatrixProtocol* m = matrix();
  if (auto* f = dynamic_cast<BRChartFloatMatrix*>(m))
    f->setValueForRowColumn(value, row, column);
  else if (auto* d = dynamic_cast<BRChartDoubleMatrix*>(m))
    d->setValueForRowColumn(value, row, column);
  else if (auto* i = dynamic_cast<BRChartIntegerMatrix*>(m))
    i->setValueForRowColumn(truncated(value), row, column);
  else if (auto* o = dynamic_cast<BRChartObjectMatrix*>(m))
    o->setValueForRowColumn(QVariant(value), row, column);
}

// Also the write path of setExactValueForRowColumn and setValueMissingForRowColumn, which add
// their side-table entry after this call because it erases both.
void BRChartDataSource::setDoubleValueForRowColumn(double value, uint64_t row, uint64_t column) {
  needsAutoUpdate_ = true;
  exactValues_.erase({row, column});
  missingValues_.erase({row, column});
  BRChartMatrixProtocol* m = matrix();
  if (auto* f = dynamic_cast<BRChartFloatMatrix*>(m))
    f->setValueForRowColumn(static_cast<float>(value), row, column);
  else if (auto* d = dynamic_cast<BRChartDoubleMatrix*>(m))
    d->setValueForRowColumn(value, row, column);
  else if (auto* i = dynamic_cast<BRChartIntegerMatrix*>(m))
    i->setValueForRowColumn(truncated(value), row, column);
  else if (auto* o = dynamic_cast<BRChartObjectMatrix*>(m))
    o->setValueForRowColumn(QVariant(value), row, column);
}

// A float cell holds integers exactly only up to 2^24, so 16,777,217 is stored as 16,777,216; a
// double cell does so up to 2^53.
void BRChartDataSource::setIntegerValueForRowColumn(int64_t value, uint64_t row, uint64_t column) {
  needsAutoUpdate_ = true;
  exactValues_.erase({row, column});
  missingValues_.erase({row, column});
  BRChartMatrixProtocol* m = matrix();
  if (auto* f = dynamic_cast<BRChartFloatMatrix*>(m))
    f->setValueForRowColumn(static_cast<float>(value), row, column);
  else if (auto* d = dynamic_cast<BRChartDoubleMatrix*>(m))
    d->setValueForRowColumn(static_cast<double>(value), row, column);
  else if (auto* i = dynamic_cast<BRChartIntegerMatrix*>(m))
    i->setValueForRowColumn(value, row, column);
  else if (auto* o = dynamic_cast<BRChartObjectMatrix*>(m))
    o->setValueForRowColumn(QVariant(static_cast<qlonglong>(value)), row, column);
}

// Only an object matrix keeps the QVariant itself; the numeric ones store what numericValue makes
// of it.
void BRChartDataSource::setObjectValueForRowColumn(const QVariant& value, uint64_t row,
                                                   uint64_t column) {
  needsAutoUpdate_ = true;
  exactValues_.erase({row, column});
  missingValues_.erase({row, column});
  BRChartMatrixProtocol* m = matrix();
  const double number = BRChartObjectMatrix::numericValue(value);
  if (auto* f = dynamic_cast<BRChartFloatMatrix*>(m))
    f->setValueForRowColumn(static_cast<float>(number), row, column);
  else if (auto* d = dynamic_cast<BRChartDoubleMatrix*>(m))
    d->setValueForRowColumn(number, row, column);
  else if (auto* i = dynamic_cast<BRChartIntegerMatrix*>(m))
    i->setValueForRowColumn(truncated(number), row, column);
  else if (auto* o = dynamic_cast<BRChartObjectMatrix*>(m))
    o->setValueForRowColumn(value, row, column);
}

void BRChartDataSource::setExactValueForRowColumn(const kvp::Decimal& value, uint64_t row,
                                                  uint64_t column) {
  // Resizing trims the side table only when a count changes, so an entry outside the table could
  // come to life once the table grows.
  if (row >= rows_ || column >= columns_) return;
  setDoubleValueForRowColumn(value.toDouble(), row, column);
  // Must follow the write above, which would erase the entry again.
  exactValues_.insert_or_assign({row, column}, value);
}

std::optional<kvp::Decimal> BRChartDataSource::exactValueAtRowColumn(uint64_t row,
                                                                     uint64_t column) const {
  const auto it = exactValues_.find({row, column});
  if (it == exactValues_.end()) return std::nullopt;
  return it->second;
}

void BRChartDataSource::setValueMissingForRowColumn(uint64_t row, uint64_t column) {
  if (row >= rows_ || column >= columns_) return;
  // Storing 0 makes the readers return 0 and clears an exact amount; the mark is added afterwards
  // because this write removes it.
  setDoubleValueForRowColumn(0, row, column);
  missingValues_.insert({row, column});
}

bool BRChartDataSource::isValueMissingAtRowColumn(uint64_t row, uint64_t column) const {
  return missingValues_.contains({row, column});
}

// An amount of 1,234,567.89 is drawn as such, while a float would give 1,234,567.875. A missing
// cell yields its stored 0, so callers must ask isValueMissingAtRowColumn to leave it out.
double BRChartDataSource::valueToDrawAtRowColumn(uint64_t row, uint64_t column) {
  const auto exact = exactValues_.find({row, column});
  if (exact != exactValues_.end()) return exact->second.toDouble();
  return floatValueAtRowColumn(row, column);
}

float BRChartDataSource::floatValueAtRowColumn(uint64_t row, uint64_t column) {
  BRChartMatrixProtocol* m = matrix();
  return m ? m->floatValueAtRowColumn(row, column) : 0.0f;
}

// Reads the typed cell directly, since the matrix's common float accessor would round double and
// integer cells.
double BRChartDataSource::doubleValueAtRowColumn(uint64_t row, uint64_t column) {
  BRChartMatrixProtocol* m = matrix();
  if (auto* f = dynamic_cast<BRChartFloatMatrix*>(m)) return f->cellAtRowColumn(row, column);
  if (auto* d = dynamic_cast<BRChartDoubleMatrix*>(m)) return d->cellAtRowColumn(row, column);
  if (auto* i = dynamic_cast<BRChartIntegerMatrix*>(m))
    return static_cast<double>(i->cellAtRowColumn(row, column));
  if (auto* o = dynamic_cast<BRChartObjectMatrix*>(m))
    return BRChartObjectMatrix::numericValue(o->cellAtRowColumn(row, column));
  return 0.0;
}

int64_t BRChartDataSource::integerValueAtRowColumn(uint64_t row, uint64_t column) {
  BRChartMatrixProtocol* m = matrix();
  if (auto* f = dynamic_cast<BRChartFloatMatrix*>(m))
    return truncated(f->cellAtRowColumn(row, column));
  if (auto* d = dynamic_cast<BRChartDoubleMatrix*>(m))
    return truncated(d->cellAtRowColumn(row, column));
  if (auto* i = dynamic_cast<BRChartIntegerMatrix*>(m)) return i->cellAtRowColumn(row, column);
  if (auto* o = dynamic_cast<BRChartObjectMatrix*>(m)) {
    const QVariant v = o->cellAtRowColumn(row, column);
    // A 64-bit integer is returned as stored; the way through numericValue's double could round it
    // above 2^53.
    if (v.metaType().id() == QMetaType::LongLong) return v.toLongLong();
    return truncated(BRChartObjectMatrix::numericValue(v));
  }
  return 0;
}

QVariant BRChartDataSource::objectValueAtRowColumn(uint64_t row, uint64_t column) {
  BRChartMatrixProtocol* m = matrix();
  if (auto* f = dynamic_cast<BRChartFloatMatrix*>(m))
    return QVariant(f->cellAtRowColumn(row, column));
  if (auto* d = dynamic_cast<BRChartDoubleMatrix*>(m))
    return QVariant(d->cellAtRowColumn(row, column));
  if (auto* i = dynamic_cast<BRChartIntegerMatrix*>(m))
    return QVariant(static_cast<qlonglong>(i->cellAtRowColumn(row, column)));
  if (auto* o = dynamic_cast<BRChartObjectMatrix*>(m)) return o->cellAtRowColumn(row, column);
  return QVariant();
}

// An index outside the current size is ignored, so the counts must be set before the labels.
void BRChartDataSource::setColumnLabelStringAtIndex(const QString& label, uint64_t index) {
  if (columnLabels_ && index < static_cast<uint64_t>(columnLabels_->size()))
    (*columnLabels_)[static_cast<qsizetype>(index)] = label.isNull() ? QStringLiteral("") : label;
}

void BRChartDataSource::setRowLabelStringAtIndex(const QString& label, uint64_t index) {
  if (rowLabels_ && index < static_cast<uint64_t>(rowLabels_->size()))
    (*rowLabels_)[static_cast<qsizetype>(index)] = label.isNull() ? QStringLiteral("") : label;
}

// nullopt means there is no such column; a column whose label was never set gives a null QString
// instead.
std::optional<QString> BRChartDataSource::columnLabelAtIndex(uint64_t index) const {
  if (!columnLabels_ || index >= static_cast<uint64_t>(columnLabels_->size())) return std::nullopt;
  return columnLabels_->at(static_cast<qsizetype>(index));
}

std::optional<QString> BRChartDataSource::rowLabelAtIndex(uint64_t index) const {
  if (!rowLabels_ || index >= static_cast<uint64_t>(rowLabels_->size())) return std::nullopt;
  return rowLabels_->at(static_cast<qsizetype>(index));
}

// Fills every gap up to the index with palette colours: asking for index 3 of an empty list adds
// colours 0 to 3. A colour once added or set is kept.
QColor BRChartDataSource::ensureColor(std::vector<QColor>& colors, uint64_t index) {
  while (colors.size() < index + 1) colors.push_back(createStandardColorForIndex(colors.size()));
  return colors[index];
}

QColor BRChartDataSource::colorForRow(uint64_t index) { return ensureColor(rowColors_, index); }
QColor BRChartDataSource::colorForColumn(uint64_t index) {
  return ensureColor(columnColors_, index);
}

void BRChartDataSource::setColorCGForRow(const QColor& color, uint64_t index) {
  ensureColor(rowColors_, index);
  // 128 lies past the 22 palette entries, so an invalid colour becomes opaque black.
  rowColors_[index] = color.isValid() ? color : createStandardColorForIndex(128);
}

void BRChartDataSource::setColorCGForColumn(const QColor& color, uint64_t index) {
  ensureColor(columnColors_, index);
  columnColors_[index] = color.isValid() ? color : createStandardColorForIndex(128);
}

QColor BRChartDataSource::createStandardColorForIndex(uint64_t index) {
  static const float kColors[22][3] = {{0.8f, 0.7f, 0.11f},
                                       {0.57f, 0.75f, 0.13f},
                                       {0.15f, 0.56f, 0.66f},
                                       {0.11f, 0.43f, 0.75f},
                                       {0.19f, 0.2f, 0.44f},
                                       {0.45f, 0.f, 0.33f},
                                       {0.58f, 0.11f, 0.05f},
                                       {1, 0, 0},
                                       {0, 0.5f, 0},
                                       {0, 0, 1},
                                       {1, 1, 0},
                                       {1, 0, 1},
                                       {0, 1, 1},
                                       {0.75f, 0.75f, 0.75f},
                                       {0.75f, 0.75f, 0.75f},
                                       {0.5f, 0, 0},
                                       {0, 1, 0},
                                       {0, 0, 0.5f},
                                       {0.5f, 0.5f, 0},
                                       {0.5f, 0, 0.5f},
                                       {0, 0.5f, 0.5f},
                                       {0.5f, 0.5f, 0.5f}};
  if (index >= 22) return QColor::fromRgbF(0, 0, 0, 1);
  return QColor::fromRgbF(kColors[index][0], kColors[index][1], kColors[index][2], 1.0f);
}

// Switching on raises the flag because the range may hold manual values. Switching off keeps the
// last range until the setters below change it.
void BRChartDataSource::setUseAutoMinMaxValues(bool use) {
  if (use && !useAutoMinMax_) needsAutoUpdate_ = true;
  useAutoMinMax_ = use;
}

void BRChartDataSource::setMinValueToDisplay(double value) {
  if (!useAutoMinMax_) minValue_ = value;
}

void BRChartDataSource::setMaxValueToDisplay(double value) {
  if (!useAutoMinMax_) maxValue_ = value;
}

// The automatic range skips this column, so a change of the flag makes the calculated range
// outdated.
void BRChartDataSource::setFirstColumnIsStartValue(bool is) {
  if (is != firstColumnIsStart_) needsAutoUpdate_ = true;
  firstColumnIsStart_ = is;
}

void BRChartDataSource::setLastColumnIsEndValue(bool is) {
  if (is != lastColumnIsEnd_) needsAutoUpdate_ = true;
  lastColumnIsEnd_ = is;
}

void BRChartDataSource::setNumberFormatter(std::shared_ptr<kvp::NumberFormatter> formatter) {
  numberFormatter_ = std::move(formatter);
}

// Takes the smallest and largest counted value and widens the range by 3% at each end. While the
// range is manual the flag stays raised, so the work is done once it is automatic. Without a
// matrix the result is -100 to 100, with no margin.
void BRChartDataSource::updateAutomaticMinMaxValues() {
  if (!useAutoMinMax_ || !needsAutoUpdate_) return;
  BRChartMatrixProtocol* m = matrix();
  double lo = -100, hi = 100;
  if (m && rows_ && columns_) {
    // Reversed extremes let the first ordinary value replace both; if they survive the loop, no
    // value was counted.
    lo = DBL_MAX;
    hi = -DBL_MAX;
    // A single column that is the start or end value leaves nothing to loop over, even with both
    // flags set, where first is 1 and end is 0.
    const uint64_t first = firstColumnIsStart_ ? 1 : 0;
    const uint64_t end = lastColumnIsEnd_ ? columns_ - 1 : columns_;
    auto* d = dynamic_cast<BRChartDoubleMatrix*>(m);
    auto* i = dynamic_cast<BRChartIntegerMatrix*>(m);
    for (uint64_t r = 0; r < rows_; ++r) {
      for (uint64_t c = first; c < end; ++c) {
        if (missingValues_.contains({r, c})) continue;
        // An exact amount counts as itself: its float may lie a few cents beside it.
        const auto exact = exactValues_.find({r, c});
        double v = exact != exactValues_.end() ? exact->second.toDouble()
                   : d                         ? d->cellAtRowColumn(r, c)
                   : i                         ? static_cast<double>(i->cellAtRowColumn(r, c))
                       : static_cast<double>(m->floatValueAtRowColumn(r, c));
        // Two separate tests, because the first value has to set both ends. NaN fails both and so
        // does not count.
        if (v > hi) hi = v;
        if (v < lo) lo = v;
      }
    }
    // Equal values would give a range of no height: if all are 50 it becomes -50 to 150, and -56
    // to 156 with the margin.
    if (lo == hi) {
      lo -= 100;
      hi += 100;
    } else {
      // No value counted, for instance because all cells are missing: -1000 to 1000, which the
      // margin widens to -1060 to 1060.
      if (lo == DBL_MAX && hi == -DBL_MAX) {
        hi = 1000;
        lo = -1000;
      } else if (hi == -DBL_MAX) {
        hi = lo + 1000;
      } else if (lo == DBL_MAX) {
        lo = hi - 1000;
      }
    }
    // Values from 0 to 100 give -3 to 103. The difference can still be 0 when all values equal a
    // huge number such as 1e300, where adding 100 changes nothing; then the fixed range applies.
    if (hi - lo > 0) {
      const double margin = (hi - lo) * 0.03;
      hi += margin;
      lo -= margin;
    } else {
      hi = 1000;
      lo = -1000;
    }
  }
  minValue_ = lo;
  maxValue_ = hi;
  needsAutoUpdate_ = false;
}

// Goes through matrix(), so describing a table with non-zero counts may create its matrix.
QString BRChartDataSource::description() {
  BRChartMatrixProtocol* m = matrix();
  return QStringLiteral("BRChartDataSource:\nMatrix: ") +
         (m ? m->description() : QStringLiteral("(null)"));
}
