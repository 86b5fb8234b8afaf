/*
 * Shows one month as a grid of text tiles, weekday names in row 0 and days below, with a rounded
 * selection under the chosen day. Layout, picking and flipping share the same arithmetic, which
 * maps cells to days from the calendar's date and first weekday. A click hands the picked date to
 * the calendar, and the selection then moves to the date the calendar holds. For the flip, the
 * timer drives advanceToTime, stage_ records how far each tile has come, and layoutSublayers reads
 * stage_ to leave turning tiles their old text.
 */
#include "KvDayLayer.h"

#include "BasicAnimation.h"
#include "FontTable.h"
#include "KvCalendarLayer.h"
#include "KvFlipAnimation.h"
#include "KvHelper.h"
#include "KvTextLayer.h"
#include "ShapeLayer.h"
#include "Transaction.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtGui/QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// The tiles turn about their vertical axis seen from 100 points away.
constexpr double kTilePerspective = -0.01;
constexpr int kTileCount = 49;

int dayGridFloorDiv(int a, int b) { return int(std::floor(double(a) / double(b))); }

}  // namespace

KvDayLayer::KvDayLayer()
    : selection_(std::make_shared<KvResponderLayer>()),
      selectionMask_(std::make_shared<kvp::ShapeLayer>()) {
  const QLocale locale;
  // Index 0 is Sunday; Qt counts Monday = 1 … Sunday = 7.
  for (int weekday = 1; weekday <= 7; ++weekday)
    weekDayShortStrings_.push_back(
        locale.dayName(weekday == 1 ? 7 : weekday - 1, QLocale::ShortFormat));
  selection_->setBackgroundColor(KvColor::kavaroOrganizerSelectionColor().systemColor());
  selection_->setZPosition(1000);
  selection_->setMask(selectionMask_);
  addSublayer(selection_);
  const QFont font = kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 11);
  tiles_.reserve(kTileCount);
  for (int i = 0; i < kTileCount; ++i) {
    auto tile = std::make_shared<KvTextLayer>();
    tile->setDrawFlipped(true);
    // Drawn straight, not through the content cache: the cache is built y-up and would show the
    // text upside down in the calendar's y-down geometry.
    tile->setCachesContents(false);
    // One above the selection's 1000, so the text is drawn over the highlight.
    tile->setZPosition(1001);
    tile->setBackgroundColor(QColor());
    tile->setFont(font);
    tile->setAlignment(2);
    tile->setTextColor(i < 7 ? KvColor::kavaroSubTextColor() : KvColor::kavaroNormalTextColor());
    if (i >= 7) tile->setHorizontalTextOffset(0);
    addSublayer(tile);
    tiles_.push_back(tile);
  }
  // Stage 0 waits for its start, 1 is in the first half-turn, 2 in the second, 3 is at rest.
  // Starting at rest lets the first layout fill in the day texts.
  stage_.fill(3);
}

KvDayLayer::~KvDayLayer() { prepareForDeath(); }

// The timer is a child of timerContext_, so the reset deletes it together with its callback, which
// holds a bare this. A second call does no harm, as when the destructor runs after an explicit
// one.
void KvDayLayer::prepareForDeath() {
  ticker_ = nullptr;
  timerContext_.reset();
  calendarLayer_ = nullptr;
}

double KvDayLayer::now() const { return calendarLayer_ ? calendarLayer_->currentTime() : 0.0; }

QRectF KvDayLayer::frameForRowColumn(int row, int column) const {
  return QRectF(columnOffset_ + column * (tileWidth_ + 1), rowOffset_ + row * (tileHeight_ + 1),
                tileWidth_, tileHeight_);
}

// ---- Grid arithmetic ------------------------------------------------------------------------

int KvDayLayer::weekdayForColumn(int column) const {
  const int first = calendarLayer_ ? calendarLayer_->firstWeekday() : 1;
  // Weekdays run from 1 for Sunday to 7 for Saturday. With Monday (2) first, column 6 gives 8,
  // which wraps to 1, Sunday.
  int w = column + first;
  if (w >= 8) w -= 7;
  return w;
}

int KvDayLayer::columnForWeekday(int weekday) const {
  const int first = calendarLayer_ ? calendarLayer_->firstWeekday() : 1;
  int c = weekday - first;
  if (c < 0) c += 7;
  return c;
}

int KvDayLayer::firstWeekdayInMonthForDate(const QDateTime& date) const {
  const KvHelper& helper = *KvHelper::helper();
  return helper.getWeekdayForDate(helper.getFirstDayOfMonthForDate(date));
}

int KvDayLayer::lastDayInMonthForDate(const QDateTime& date) const {
  const KvHelper& helper = *KvHelper::helper();
  return int(helper.getDayOfDate(helper.getLastDayOfMonthForDate(date)));
}

int KvDayLayer::dayInMonthForRowAndColumn(int row, int column) const {
  if (!calendarLayer_) return -1;
  const QDateTime& shown = calendarLayer_->date();
  // d is the column of the 1st. With d = 3, row 1 column 3 gives 3 + 7 - 6 - 3 = 1, and column 2
  // gives 0, a blank cell before the month. Row 0 can't get above 0, so weekday cells return -1 as
  // well.
  const int d = columnForWeekday(firstWeekdayInMonthForDate(shown));
  const int day = column + 7 * row - 6 - d;
  if (day <= 0 || day > lastDayInMonthForDate(shown)) return -1;
  return day;
}

QString KvDayLayer::stringForRowAndColumn(int row, int column) const {
  if (row == 0) return weekDayShortStrings_.value(weekdayForColumn(column) - 1);
  if (row < 1 || row > 6) return QStringLiteral("");
  const int day = dayInMonthForRowAndColumn(row, column);
  return day < 0 ? QStringLiteral("") : QString::number(day);
}

// The reverse of dayInMonthForRowAndColumn: day 15 with the 1st in column 3 gives a = 18, so the
// row is 1 + floor(17 / 7) = 3 and the column 17 - 14 = 3. It isn't a pure lookup: it also
// attaches the selection layer, or takes it off when the date lies outside the month of the
// calendar's original date.
void KvDayLayer::rowColumnForDate(int* row, int* column, const QDateTime& date) {
  const KvHelper& helper = *KvHelper::helper();
  const int day = int(helper.getDayOfDate(date));
  const int d = columnForWeekday(firstWeekdayInMonthForDate(date));
  const int a = day + d;
  if (row) *row = 1 + dayGridFloorDiv(a - 1, 7);
  if (column) *column = (a - 1) - 7 * dayGridFloorDiv(a - 1, 7);
  const QDateTime original = calendarLayer_ ? calendarLayer_->originalDate() : QDateTime();
  const bool sameMonth = original.isValid() && date.isValid() &&
                         helper.getMonthOfDate(date) == helper.getMonthOfDate(original) &&
                         helper.getYearOfDate(date) == helper.getYearOfDate(original);
  if (sameMonth) {
    if (!selection_->superlayer()) addSublayer(selection_);
  } else if (selection_->superlayer()) {
    selection_->removeFromSuperlayer();
  }
}

// Splits the bounds evenly and ignores the gaps between tiles, so a click in a gap still finds a
// cell. Points outside go to the nearest edge cell.
void KvDayLayer::rowColumnFromPoint(int* row, int* column, const QPointF& point) const {
  const QRectF b = bounds();
  int c = b.width() > 0 ? int(std::floor(point.x() / (b.width() / columns_))) : 0;
  int r = b.height() > 0 ? int(std::floor(point.y() / (b.height() / rows_))) : 0;
  if (column) *column = std::clamp(c, 0, columns_ - 1);
  if (row) *row = std::clamp(r, 0, rows_ - 1);
}

// ---- Layout ---------------------------------------------------------------------------------

void KvDayLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const double w = bounds().width();
  const double h = bounds().height();
  // Tiles measure whole points, with a 1-point gap around each. For a width of 210 and 7 columns,
  // a tile gets floor(202 / 7) = 28; half of the 6 points left over goes to the left, so column 0
  // starts at 4 and column 2 at 62.
  tileHeight_ = float(std::floor((h - (rows_ + 1)) / rows_));
  tileWidth_ = float(std::floor((w - (columns_ + 1)) / columns_));
  columnOffset_ = float(std::floor((w - columns_ * tileWidth_ - (columns_ + 1)) * 0.5) + 1);
  rowOffset_ = float(std::floor((h - rows_ * tileHeight_ - (rows_ + 1)) * 0.5) + 1);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      // rows_ times columns_ must not exceed kTileCount, or this reads past the tiles made in the
      // constructor.
      const auto& tile = tiles_[size_t(r * columns_ + c)];
      tile->setFrame(frameForRowColumn(r, c));
      // A tile that is turning shows its old text until its half-turn is over.
      const int index = r * columns_ + c;
      if (index < 7 || stage_[size_t(index)] >= 2) tile->setText(stringForRowAndColumn(r, c));
    }
  if (!calendarLayer_) return;
  int row = 0, column = 0;
  rowColumnForDate(&row, &column, calendarLayer_->date());
  selectedRow_ = row;
  selectedColumn_ = column;
  placeSelection(row, column, false);
}

void KvDayLayer::placeSelection(int row, int column, bool animated) {
  const QRectF target = frameForRowColumn(row, column);
  const QPointF oldPosition = selection_->position();
  {
    const kvp::Transaction noActions(true);
    selection_->setFrame(target);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), target.size()), 4, 4);
    std::static_pointer_cast<kvp::ShapeLayer>(selectionMask_)->setPath(path);
    selectionMask_->setFrame(QRectF(QPointF(0, 0), target.size()));
  }
  if (animated && oldPosition != selection_->position()) {
    auto slide = std::make_unique<kvp::BasicAnimation>(QStringLiteral("position"));
    slide->fromValue = oldPosition;
    slide->beginTime = now();
    selection_->addAnimation(std::move(slide), QStringLiteral("position"));
    keepFramesComing();
  }
}

// ---- Picking --------------------------------------------------------------------------------

void KvDayLayer::selectionUpAtPoint(const QPointF& point) {
  int row = 0, column = 0;
  rowColumnFromPoint(&row, &column, point);
  if (row == 0 || stringForRowAndColumn(row, column).isEmpty()) return;
  selectedRow_ = row;
  selectedColumn_ = column;
  setNewDateForRowAndColumn(row, column);
  changeSelection();
}

void KvDayLayer::setNewDateForRowAndColumn(int row, int column) {
  if (!calendarLayer_ || row < 1 || row > 6) return;
  const int day = dayInMonthForRowAndColumn(row, column);
  if (day < 1) return;
  const KvHelper& helper = *KvHelper::helper();
  const QDateTime& shown = calendarLayer_->date();
  const QDateTime picked = helper.getDateForDayMonthYear(day, int(helper.getMonthOfDate(shown)),
                                                         int(helper.getYearOfDate(shown)));
  // The delegate may close the picker and drop the calendar: keep this grid alive meanwhile.
  const auto keepAlive = shared_from_this();
  calendarLayer_->pickDate(picked);
  const kvp::Transaction noActions(true);
  selection_->setOpacity(1);
}

void KvDayLayer::changeSelection(bool animated) {
  if (!calendarLayer_) return;
  int row = 0, column = 0;
  rowColumnForDate(&row, &column, calendarLayer_->date());
  selectedRow_ = row;
  selectedColumn_ = column;
  placeSelection(row, column, animated);
}

// ---- The cascading flip ---------------------------------------------------------------------

std::unique_ptr<KvFlipAnimation> KvDayLayer::flipAnimationWithDurationStartAngleStopAngle(
    int seconds, float startAngle, float stopAngle) {
  auto animation = std::make_unique<KvFlipAnimation>(KvFlipAnimation::Axis::Y, startAngle,
                                                     stopAngle, kTilePerspective);
  // The half that ends at a negative angle speeds up and the half that ends at 0 slows down, so
  // the two look like one turn.
  animation->timing =
      stopAngle < 0 ? kvp::Animation::Timing::EaseIn : kvp::Animation::Timing::EaseOut;
  animation->duration = seconds > 0 ? double(seconds) : kHalfTurn;
  return animation;
}

// Restarts the cascade from the beginning, even in the middle of one. No text is set here: each
// tile reads the calendar's date when it is edge-on, so the calendar must hold the new date by
// then.
void KvDayLayer::startFlipAnimation() {
  const double time = now();
  if (selection_->opacity() > 0) {
    auto fade = std::make_unique<kvp::BasicAnimation>(QStringLiteral("opacity"));
    fade->fromValue = selection_->opacity();
    fade->beginTime = time;
    selection_->addAnimation(std::move(fade), QStringLiteral("opacity"));
  }
  {
    const kvp::Transaction noActions(true);
    selection_->setOpacity(0);
  }
  for (int i = 7; i < kTileCount; ++i) {
    tiles_[size_t(i)]->removeAllAnimations();
    stage_[size_t(i)] = 0;
  }
  flipping_ = true;
  flipStart_ = time;
  keepFramesComing();
  advanceToTime(time);
}

void KvDayLayer::flipLayerAtIndex(int index, double time) {
  if (index < 7 || index >= kTileCount) return;
  auto animation =
      flipAnimationWithDurationStartAngleStopAngle(0, 0.0f, float(-std::numbers::pi / 2));
  // The planned start, not the current time, so a late tick doesn't delay the cascade.
  animation->beginTime = time;
  tiles_[size_t(index)]->addAnimation(std::move(animation), QStringLiteral("Flip"));
  stage_[size_t(index)] = 1;
}

void KvDayLayer::advanceToTime(double time) {
  if (!flipping_) return;
  bool lastDone = false;
  for (int i = 7; i < kTileCount; ++i) {
    const int row = i / 7;
    const int column = i - 7 * row;
    // Tiles on one diagonal start together: index 30 is row 4, column 2, and starts 6 steps in.
    const double start = flipStart_ + (row + column) * kFlipStep;
    // A reference, because flipLayerAtIndex changes the same entry. The tests below aren't else
    // branches, so after a late tick a tile can pass through several stages in one call.
    int& stage = stage_[size_t(i)];
    if (stage == 0 && time >= start) flipLayerAtIndex(i, start);
    if (stage == 1 && time >= start + kHalfTurn) {
      const auto& tile = tiles_[size_t(i)];
      tile->removeAnimation(QStringLiteral("Flip"));
      // Starts from +90 degrees instead of going on past -90, which would show the text mirrored.
      // The tile is edge-on at this moment, so the change of text isn't seen.
      auto second =
          flipAnimationWithDurationStartAngleStopAngle(0, float(std::numbers::pi / 2), 0.0f);
      second->beginTime = start + kHalfTurn;
      {
        const kvp::Transaction noActions(true);
        tile->setText(stringForRowAndColumn(row, column));
      }
      tile->addAnimation(std::move(second), QStringLiteral("Flop"));
      stage = 2;
    }
    if (stage == 2 && time >= start + 2 * kHalfTurn) {
      stage = 3;
      // Index 48 has the largest row plus column, 12, so no tile is due to finish after it.
      if (i == kTileCount - 1) lastDone = true;
    }
  }
  if (lastDone) animationDidStopFinished(true);
}

// Moves the selection while it is still transparent and then fades it in, so it appears on the new
// day without sliding there.
void KvDayLayer::animationDidStopFinished(bool /*finished*/) {
  flipping_ = false;
  {
    const kvp::Transaction noActions(true);
    changeSelection(false);
  }
  const kvp::Transaction noActions(true);
  selection_->setOpacity(1);
  auto fade = std::make_unique<kvp::BasicAnimation>(QStringLiteral("opacity"));
  fade->fromValue = 0.0;
  fade->beginTime = now();
  selection_->addAnimation(std::move(fade), QStringLiteral("opacity"));
  setNeedsDisplay();
}

void KvDayLayer::keepFramesComing() {
  if (!timerContext_) {
    timerContext_ = std::make_unique<QObject>();
    ticker_ = new QTimer(timerContext_.get());
    ticker_->setInterval(16);
    QObject::connect(ticker_, &QTimer::timeout, timerContext_.get(), [this] {
      const double time = now();
      advanceToTime(time);
      setNeedsDisplay();
      kvp::Layer* root = this;
      while (root->superlayer()) root = root->superlayer();
      // The search starts at the root, so animations elsewhere in the layer tree keep the timer
      // going too. flipping_ is tested separately because tiles still waiting for their start have
      // no animation yet.
      if (!flipping_ && !root->hasRunningAnimations(time) && ticker_) ticker_->stop();
    });
  }
  if (ticker_ && !ticker_->isActive()) ticker_->start();
}
