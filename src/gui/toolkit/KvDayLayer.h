#pragma once

#include "KvResponderLayer.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class KvCalendarLayer;
class KvFlipAnimation;
class KvTextLayer;
class QObject;
class QTimer;

// The day grid of the month calendar: 7 × 7 text tiles (a row of short weekday names and six
// rows of day numbers, row-major, index r × 7 + c) and the highlight of the picked day. A month
// change turns the day tiles over one after another along the diagonals: each tile's first
// half-turn (0 → −π/2, 0.25 s) starts (row + column) × 0.05 s after the flip began, the tile then
// shows its new text and turns back (+π/2 → 0, 0.25 s); the highlight fades out meanwhile and
// comes back at its new place after the last tile has turned.
//
// The grid takes the calendar's flipped geometry (y down) and is not flipped itself: a flipped
// layer inside a flipped one would count y upwards again. The flip runs on the calendar's clock:
// advanceToTime moves every tile on to a time, and a 16 ms timer owned by the grid does that while
// a flip runs (prepareForDeath stops it). The 49 tiles live as long as the grid; a month change
// only changes their texts. Main thread only.
class KvDayLayer : public KvResponderLayer {
 public:
  static constexpr double kFlipStep = 0.05;
  static constexpr double kHalfTurn = 0.25;

  KvDayLayer();
  ~KvDayLayer() override;

  // The owning calendar (not owned).
  KvCalendarLayer* calendarLayer() const { return calendarLayer_; }
  void setCalendarLayer(KvCalendarLayer* calendar) { calendarLayer_ = calendar; }

  const std::vector<std::shared_ptr<KvTextLayer>>& tileLayerArray() const { return tiles_; }
  const std::shared_ptr<KvResponderLayer>& selectionLayer() const { return selection_; }
  const QStringList& weekDayShortStrings() const { return weekDayShortStrings_; }
  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }
  int32_t selectedRow() const { return selectedRow_; }
  int32_t selectedColumn() const { return selectedColumn_; }
  float tileHeight() const { return tileHeight_; }
  float tileWidth() const { return tileWidth_; }
  float columnOffset() const { return columnOffset_; }
  float rowOffset() const { return rowOffset_; }
  // The frame of a cell by the last layout.
  QRectF frameForRowColumn(int row, int column) const;

  // ---- Grid arithmetic (weekdays 1 = Sunday … 7 = Saturday) --------------------------------
  int weekdayForColumn(int column) const;
  int columnForWeekday(int weekday) const;
  int firstWeekdayInMonthForDate(const QDateTime& date) const;
  int lastDayInMonthForDate(const QDateTime& date) const;
  // The day of the shown month in that cell, −1 for a blank cell.
  int dayInMonthForRowAndColumn(int row, int column) const;
  QString stringForRowAndColumn(int row, int column) const;
  // The cell of `date` in its month's grid; attaches the highlight when the date lies in the
  // month of the calendar's original date and detaches it otherwise.
  void rowColumnForDate(int* row, int* column, const QDateTime& date);
  // The cell under a point of the grid (clamped into the grid).
  void rowColumnFromPoint(int* row, int* column, const QPointF& point) const;

  // ---- Picking and the highlight -----------------------------------------------------------
  void selectionUpAtPoint(const QPointF& point) override;
  void setNewDateForRowAndColumn(int row, int column);
  // Moves the highlight to the cell of the shown date (sliding there when `animated`).
  void changeSelection(bool animated = true);

  // ---- The cascading flip ------------------------------------------------------------------
  void startFlipAnimation();
  // Starts the first half-turn of a tile at `time`.
  void flipLayerAtIndex(int index, double time);
  void animationDidStopFinished(bool finished);
  // About the vertical axis with the tiles' perspective; 0 whole seconds means 0.25 s.
  static std::unique_ptr<KvFlipAnimation> flipAnimationWithDurationStartAngleStopAngle(
      int seconds, float startAngle, float stopAngle);
  // Moves the running flip on to `time` of the calendar's clock.
  void advanceToTime(double time);
  bool isFlipping() const { return flipping_; }
  // Cancels pending flips and forgets the calendar.
  void prepareForDeath();
  // Keeps the grid's frame timer running while the calendar animates.
  void keepFramesComing();

  void layoutSublayers() override;

 private:
  void placeSelection(int row, int column, bool animated);
  double now() const;

  KvCalendarLayer* calendarLayer_ = nullptr;
  std::vector<std::shared_ptr<KvTextLayer>> tiles_;
  std::shared_ptr<KvResponderLayer> selection_;
  std::shared_ptr<kvp::Layer> selectionMask_;
  QStringList weekDayShortStrings_;
  int32_t selectedRow_ = 0;
  int32_t selectedColumn_ = 0;
  int32_t rows_ = 7;
  int32_t columns_ = 7;
  float tileHeight_ = 0;
  float tileWidth_ = 0;
  float columnOffset_ = 0;
  float rowOffset_ = 0;

  // The running flip: its start on the clock and each tile's stage (0 waiting, 1 first half,
  // 2 second half, 3 done).
  bool flipping_ = false;
  double flipStart_ = 0;
  std::array<int, 49> stage_{};
  std::unique_ptr<QObject> timerContext_;
  QTimer* ticker_ = nullptr;
};
