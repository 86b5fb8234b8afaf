#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include "Decimal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class BRChartMatrixProtocol;

namespace kvp {
class NumberFormatter;
}

// The model of every chart: a rows × columns table of values (rows are the data series, columns
// the points) with labels, colours, fonts, borders and the value range to show. The values live
// in a matrix of the cell type of `dataType` (0 float, 1 double, 2 signed 64-bit integer,
// 3 object), created at the first value access while both counts are non-zero; any other data
// type stores nothing and reads 0.
//
// Colours are QColor (invalid: none); fonts come from kvp::FontTable. Changes of "rows" and
// "columns" are announced with `changed`. Main thread only.
class BRChartDataSource : public QObject {
  Q_OBJECT

 public:
  BRChartDataSource();
  explicit BRChartDataSource(uint64_t columns, int32_t dataType = 0);
  BRChartDataSource(uint64_t rows, uint64_t columns, int32_t dataType);
  ~BRChartDataSource() override;

  // ---- Table size ---------------------------------------------------------------------------
  uint64_t rows() const { return rows_; }
  uint64_t columns() const { return columns_; }
  void setRows(uint64_t rows);
  void setColumns(uint64_t columns);
  int32_t dataType() const { return dataType_; }
  // The matrix, created when missing and both counts are non-zero; null otherwise.
  BRChartMatrixProtocol* matrix();
  // Copies the common cells when both matrices exist and are of the same class.
  static void transferValuesOfMatrixTo(const BRChartMatrixProtocol* from,
                                       BRChartMatrixProtocol* to);

  // ---- Values -------------------------------------------------------------------------------
  void setFloatValueForRowColumn(float value, uint64_t row, uint64_t column);
  void setDoubleValueForRowColumn(double value, uint64_t row, uint64_t column);
  void setIntegerValueForRowColumn(int64_t value, uint64_t row, uint64_t column);
  void setObjectValueForRowColumn(const QVariant& value, uint64_t row, uint64_t column);
  float floatValueAtRowColumn(uint64_t row, uint64_t column);
  double doubleValueAtRowColumn(uint64_t row, uint64_t column);
  int64_t integerValueAtRowColumn(uint64_t row, uint64_t column);
  QVariant objectValueAtRowColumn(uint64_t row, uint64_t column);  // invalid: nil
  // The exact amount of a cell beside the matrix's value, which is set from it for drawing: a
  // float cell holds the cents only up to some 170,000, and the value range the scale labels
  // are written from is taken from the exact amounts. Any other value set later replaces it.
  void setExactValueForRowColumn(const kvp::Decimal& value, uint64_t row, uint64_t column);
  // None for a cell that holds no exact amount.
  std::optional<kvp::Decimal> exactValueAtRowColumn(uint64_t row, uint64_t column) const;
  // Where a line or bar is drawn: the exact amount where there is one (a float would stand
  // beside a scale of cents at millions), else the float.
  double valueToDrawAtRowColumn(uint64_t row, uint64_t column);
  // A cell without a value (an amount that could not be converted): lines and bars leave it out
  // and so does the automatic range; it reads 0. Any value set later fills it again.
  void setValueMissingForRowColumn(uint64_t row, uint64_t column);
  bool isValueMissingAtRowColumn(uint64_t row, uint64_t column) const;

  // ---- Labels -------------------------------------------------------------------------------
  void setColumnLabelStringAtIndex(const QString& label, uint64_t index);
  void setRowLabelStringAtIndex(const QString& label, uint64_t index);
  std::optional<QString> columnLabelAtIndex(uint64_t index) const;
  std::optional<QString> rowLabelAtIndex(uint64_t index) const;

  // ---- Colours ------------------------------------------------------------------------------
  QColor colorForRow(uint64_t index);
  QColor colorForColumn(uint64_t index);
  void setColorCGForRow(const QColor& color, uint64_t index);
  void setColorCGForColumn(const QColor& color, uint64_t index);
  static QColor createStandardColorForIndex(uint64_t index);
  bool useColumnColors() const { return useColumnColors_; }
  void setUseColumnColors(bool use) { useColumnColors_ = use; }
  QColor gridCGColor() const { return gridColor_; }
  void setGridColorCG(const QColor& color) { gridColor_ = color; }
  QColor gridLineCGColor() const { return gridLineColor_; }
  void setGridLineColorCG(const QColor& color) { gridLineColor_ = color; }
  QColor chartTitleColor() const { return titleColor_; }
  void setTitleColorCG(const QColor& color) { titleColor_ = color; }
  QColor chartSubtitleColor() const { return subtitleColor_; }
  void setSubtitleColorCG(const QColor& color) { subtitleColor_ = color; }
  QColor mainBackgroundCGColor() const { return mainBackground_; }
  void setMainBackgroundCGColor(const QColor& color) { mainBackground_ = color; }
  QColor chartBackgroundCGColor() const { return chartBackground_; }
  void setChartBackgroundCGColor(const QColor& color) { chartBackground_ = color; }

  // ---- Value range --------------------------------------------------------------------------
  bool useAutoMinMaxValues() const { return useAutoMinMax_; }
  void setUseAutoMinMaxValues(bool use);
  bool needsAutoMinMaxValueUpdate() const { return needsAutoUpdate_; }
  double minValueToDisplay() const { return minValue_; }
  void setMinValueToDisplay(double value);  // ignored while automatic
  double maxValueToDisplay() const { return maxValue_; }
  void setMaxValueToDisplay(double value);
  bool firstColumnIsStartValue() const { return firstColumnIsStart_; }
  void setFirstColumnIsStartValue(bool is);
  bool lastColumnIsEndValue() const { return lastColumnIsEnd_; }
  void setLastColumnIsEndValue(bool is);
  void updateAutomaticMinMaxValues();

  // ---- Plain properties ---------------------------------------------------------------------
  QFont rowLabelsFont() const { return rowLabelsFont_; }
  void setRowLabelsFont(const QFont& font) { rowLabelsFont_ = font; }
  double maxRowLabelWidth() const { return maxRowLabelWidth_; }
  void setMaxRowLabelWidth(double width) { maxRowLabelWidth_ = width; }
  uint64_t maxRowLabelLines() const { return maxRowLabelLines_; }
  void setMaxRowLabelLines(uint64_t lines) { maxRowLabelLines_ = lines; }
  bool useFixRowLabelsDistance() const { return useFixRowLabelsDistance_; }
  void setUseFixRowLabelsDistance(bool fix) { useFixRowLabelsDistance_ = fix; }
  double borderTop() const { return borderTop_; }
  void setBorderTop(double v) { borderTop_ = v; }
  double borderBottom() const { return borderBottom_; }
  void setBorderBottom(double v) { borderBottom_ = v; }
  double borderLeft() const { return borderLeft_; }
  void setBorderLeft(double v) { borderLeft_ = v; }
  double borderRight() const { return borderRight_; }
  void setBorderRight(double v) { borderRight_ = v; }
  // Shared with the caller, who may keep configuring it.
  std::shared_ptr<kvp::NumberFormatter> numberFormatter() const { return numberFormatter_; }
  void setNumberFormatter(std::shared_ptr<kvp::NumberFormatter> formatter);
  QString valuesLineLabel() const { return valuesLineLabel_; }
  void setValuesLineLabel(const QString& label) { valuesLineLabel_ = label; }
  QString columnsLineLabel() const { return columnsLineLabel_; }
  void setColumnsLineLabel(const QString& label) { columnsLineLabel_ = label; }
  QFont valuesLineLabelFont() const { return valuesLineLabelFont_; }
  void setValuesLineLabelFont(const QFont& font) { valuesLineLabelFont_ = font; }
  QFont columnsLineLabelFont() const { return columnsLineLabelFont_; }
  void setColumnsLineLabelFont(const QFont& font) { columnsLineLabelFont_ = font; }
  QFont valuesLabelFont() const { return valuesLabelFont_; }
  void setValuesLabelFont(const QFont& font) { valuesLabelFont_ = font; }
  QFont columnsLabelFont() const { return columnsLabelFont_; }
  void setColumnsLabelFont(const QFont& font) { columnsLabelFont_ = font; }
  std::optional<double> targetValue() const { return targetValue_; }
  void setTargetValue(std::optional<double> value) { targetValue_ = value; }
  QString chartTitle() const { return chartTitle_; }
  void setChartTitle(const QString& title) { chartTitle_ = title; }
  QString chartSubtitle() const { return chartSubtitle_; }
  void setChartSubtitle(const QString& subtitle) { chartSubtitle_ = subtitle; }
  QFont chartTitleFont() const { return chartTitleFont_; }
  void setChartTitleFont(const QFont& font) { chartTitleFont_ = font; }
  QFont chartSubtitleFont() const { return chartSubtitleFont_; }
  void setChartSubtitleFont(const QFont& font) { chartSubtitleFont_ = font; }

  // "BRChartDataSource:\nMatrix: " and the matrix's description, or "(null)".
  QString description();

 signals:
  // A change of an observable key ("rows", "columns").
  void changed(const QString& key);

 private:
  void initialzeValues();
  static QColor ensureColor(std::vector<QColor>& colors, uint64_t index);

  uint64_t rows_ = 0;
  uint64_t columns_ = 0;
  bool firstColumnIsStart_ = false;
  bool lastColumnIsEnd_ = false;
  int32_t dataType_ = 0;
  std::unique_ptr<BRChartMatrixProtocol> matrix_;
  std::map<std::pair<uint64_t, uint64_t>, kvp::Decimal> exactValues_;  // by (row, column)
  std::set<std::pair<uint64_t, uint64_t>> missingValues_;              // (row, column)
  std::optional<QStringList> columnLabels_;
  bool useColumnColors_ = false;
  std::vector<QColor> columnColors_;
  std::optional<QStringList> rowLabels_;
  std::vector<QColor> rowColors_;
  QFont rowLabelsFont_;
  double maxRowLabelWidth_ = 0;
  uint64_t maxRowLabelLines_ = 2;
  bool useFixRowLabelsDistance_ = false;
  double borderTop_ = 0, borderBottom_ = 0, borderLeft_ = 0, borderRight_ = 0;
  std::shared_ptr<kvp::NumberFormatter> numberFormatter_;
  bool useAutoMinMax_ = false;
  bool needsAutoUpdate_ = false;
  double minValue_ = -100.0;
  double maxValue_ = 100.0;
  QColor gridColor_;
  QColor gridLineColor_;
  QString valuesLineLabel_, columnsLineLabel_;
  QFont valuesLineLabelFont_, columnsLineLabelFont_, valuesLabelFont_, columnsLabelFont_;
  std::optional<double> targetValue_;
  QString chartTitle_, chartSubtitle_;
  QFont chartTitleFont_, chartSubtitleFont_;
  QColor titleColor_, subtitleColor_, mainBackground_, chartBackground_;
};
