/*
 * Turns the balance rows stored under one key of the report dictionary into a ranked table and
 * paints it. updateViewData must run first: it reads rows and settings, writes the ranks and
 * measures the column widths. neededReportViewHeightForWidth and drawRect then walk the same rows
 * with the same vertical steps, so a change to a gap or a skipped row in one has to be made in the
 * other. columnsForWidth decides from the measured widths which columns fit.
 */
#include "KvReportBalanceSubview.h"

#include "KvCCurrencyManager.h"
#include "KvCDReport.h"
#include "Localization.h"

#include <QtGui/QPainter>

#include <algorithm>

// The special styles are created here because drawRect dereferences them without a check as soon
// as a row's interval is incomplete.
KvReportBalanceSubview::KvReportBalanceSubview(const QRectF& frame, KvCDReport* report,
                                               const QString& title, const QString& timeObjectsKey)
    : KvReportGeneralContentSubview(frame, report), title_(title), key_(timeObjectsKey) {
  diff_string_header = kvp::tr("_REPORT_DIFF_AMOUNT");
  entries_string_header = kvp::tr("_REPORT_ENTRIES");
  start_balance_string_header = kvp::tr("_REPORT_START_BALANCE");
  end_balance_string_header = kvp::tr("_REPORT_END_BALANCE");
  initalizeSpecialAttributes();
}

KvReportBalanceSubview::~KvReportBalanceSubview() = default;

// Ranking, height and drawing all ask this, so a row hidden by the optimized display takes neither
// a rank nor any space.
bool KvReportBalanceSubview::shows(const KvCBalanceHolderObject& row) const {
  return !optimizedDisplay_ || row.numberOfEntries > 0;
}

QString KvReportBalanceSubview::amount(const std::optional<kvp::Decimal>& value) const {
  if (!value || value->isNaN()) return {};
  return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(value,
                                                                                     currencyCode_);
}

void KvReportBalanceSubview::updateViewData() {
  // Without report data the rows, ranks and widths of the last update stay as they are.
  if (!hasReportData()) return;
  const QVariantMap info = reportInfoDict();
  rows_ = info.value(key_).value<KvCBalanceRows>();
  optimizedDisplay_ = viewSetting(QStringLiteral("optimized_display")).toBool();
  // Needed before the widths are measured below, since amount() formats with this code.
  currencyCode_ = report_ ? report_->currency() : QString();
  // Highest end balance first; of two equal ones the earlier period.
  KvCBalanceRows sorted = rows_;
  // Only the order of the copy changes. Its elements point to the same row objects as rows_, so a
  // position written through it is seen when rows_ is drawn in its own order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a->end_balance != b->end_balance) return a->end_balance > b->end_balance;
    return a->start_date < b->start_date;
  });
  // Shown rows are ranked from 1 without gaps; hidden ones get 0, which stands for no rank.
  countOfPositions_ = 0;
  for (const auto& row : sorted) {
    if (shows(*row))
      row->position = ++countOfPositions_;
    else
      row->position = 0;
  }
  markTopNum_ = viewSetting(QStringLiteral("marked_time_objects")).toULongLong();
  // At most half of the shown rows are marked at each end, so no row belongs to both groups. With
  // 5 shown rows and a setting of 3, 5 / 2 gives 2: ranks 1 and 2 are marked as highest, 4 and 5
  // as lowest, 3 stays plain.
  maxMarkNum_ = std::min(markTopNum_, countOfPositions_ / 2);
  if (maxMarkNum_ > 0) {
    // Space left of the names for the rank bubble, measured with a longer sample once ranks reach
    // three digits. The two text heights leave room for the bubble's round ends and the gaps
    // around it.
    const QSizeF sample =
        markerAttributes.sizeOf(maxMarkNum_ >= 100 ? QStringLiteral("__|") : QStringLiteral("_|"));
    extraDistance = sample.width() + 2 * sample.height();
    extraDistanceRight_ = 3;
  } else {
    extraDistance = extraDistanceRight_ = 0;
  }
  // Start again from the minimum widths, so that columns can shrink when the new rows hold shorter
  // amounts.
  needed_diff_width = needed_start_balance_width = needed_end_balance_width = 70;
  needed_entries_width = 30;
  maxNeededDiffAmountWidth = maxNeededEntriesWidth = maxNeededStartAmountWidth =
      maxNeededEndAmountWidth = 0;
  if (rows_.isEmpty()) return;
  // All rows are measured, also those shows() hides. The normal style serves for incomplete
  // periods too, as the special one differs only in colour.
  for (const auto& row : rows_) {
    maxNeededEntriesWidth =
        std::max(maxNeededEntriesWidth,
                 normalAttributesRight.widthOf(QString::number(row->numberOfEntries)));
    maxNeededDiffAmountWidth =
        std::max(maxNeededDiffAmountWidth, normalAttributesRight.widthOf(amount(row->difference)));
    maxNeededStartAmountWidth = std::max(maxNeededStartAmountWidth,
                                         normalAttributesRight.widthOf(amount(row->start_balance)));
    maxNeededEndAmountWidth =
        std::max(maxNeededEndAmountWidth, normalAttributesRight.widthOf(amount(row->end_balance)));
  }
  // A column is as wide as the largest of its minimum, its header and its widest value. The widest
  // value is also kept by itself, as drawRect uses it for the value boxes.
  needed_diff_width = std::max(
      {needed_diff_width, headerAttributes.widthOf(diff_string_header), maxNeededDiffAmountWidth});
  needed_entries_width =
      std::max({needed_entries_width, headerAttributes.widthOf(entries_string_header),
                maxNeededEntriesWidth});
  needed_start_balance_width =
      std::max({needed_start_balance_width, headerAttributes.widthOf(start_balance_string_header),
                maxNeededStartAmountWidth});
  needed_end_balance_width =
      std::max({needed_end_balance_width, headerAttributes.widthOf(end_balance_string_header),
                maxNeededEndAmountWidth});
}

// The width is ignored because every row is a single line of fixed height. The sum repeats
// drawRect's steps: 30 on top, title plus 10, header plus 6, then each row plus lineDistance.
double KvReportBalanceSubview::neededReportViewHeightForWidth(double /*width*/) {
  resetBreakLinePositions();
  float h = 30.0f;
  if (!title_.isEmpty()) h = float(30.0 + mainHeaderAttributes.heightOf(title_) + 10.0);
  if (!rows_.isEmpty()) {
    h = float(h + headerAttributes.heightOf(kvp::tr("_REPORT_PERIOD_NAME")) + 6.0);
    for (const auto& row : rows_) {
      if (!shows(*row)) continue;
      h = float(h + normalAttributes.heightOf(QStringLiteral("Wj")) + lineDistance);
      // The break lies in the middle of the gap below the row, so a split there cuts no text.
      appendBreakLinePosition(float(h - lineDistance / 2));
    }
  } else {
    h = float(h + normalAttributes.heightOf(kvp::tr("_REPORT_NO_DATA")));
  }
  // Below the last row only the bottom margin follows, so a break there would have no row after
  // it.
  dropLastBreakLinePosition();
  return double(float(h + 30.0f));
}

// Places the columns from the right edge leftwards, 20 apart, and keeps at least 80 between the
// start of the names and the first column. With width 400, no marks and minimum column widths, the
// start balance would begin at 70, below the threshold of 110, and is dropped; the end balance
// begins at 160 and stays.
KvReportBalanceSubview::Columns KvReportBalanceSubview::columnsForWidth(double width) const {
  Columns c;
  c.left = 30;
  c.right = width - 30;
  c.rightColumns = c.right - extraDistanceRight_;
  c.nameStart = c.left + extraDistance;
  const double rr = c.rightColumns, dw = needed_diff_width, ew = needed_entries_width,
               endw = needed_end_balance_width, sw = needed_start_balance_width;
  const double threshold = c.nameStart + 80;
  c.diffCentre = rr - dw / 2;
  c.entriesCentre = rr - dw - 20 - ew / 2;
  c.endCentre = c.entriesCentre - ew / 2 - 20 - endw / 2;
  c.startCentre = c.endCentre - endw / 2 - 20 - sw / 2;
  if (c.startCentre - sw / 2 < threshold) c.start = false;
  // The end balance is never dropped. First the entries give way, then the difference, and it
  // moves right each time. The start balance lies further left, so it is already gone by then. At
  // width 300 dropping the entries moves the end balance from 60 to exactly 110, which is enough.
  if (c.endCentre - endw / 2 < threshold) {
    c.entries = false;
    c.endCentre = rr - dw - 20 - endw / 2;
    if (c.endCentre - endw / 2 < threshold) {
      c.diff = false;
      c.endCentre = rr - endw / 2;
    }
  }
  const double leftmost = c.start ? c.startCentre - sw / 2 : c.endCentre - endw / 2;
  const bool anyPositive = c.endCentre > 0 || (c.start && c.startCentre > 0);
  // Clamped so that a narrow view gives an empty name box and not a negative width.
  c.nameWidth = anyPositive ? std::max(0.0, leftmost - 20 - c.nameStart - 10) : 100;
  return c;
}

void KvReportBalanceSubview::drawRect(QPainter& painter, const QRectF& dirty) {
  const QRectF b = reportBounds();
  const Columns c = columnsForWidth(b.width());
  const double centre = b.width() / 2;
  double y = 30;
  // Only the lines in the area are drawn: a printed page holds no text it does not show.
  auto inArea = [&](double height) { return QRectF(0, y, b.width(), height).intersects(dirty); };
  if (!title_.isEmpty()) {
    const QSizeF t = mainHeaderAttributes.sizeOf(title_);
    // A title wider than the columns is confined to their width; a shorter one is centred on the
    // view.
    const QRectF box = t.width() > c.rightColumns - c.left
                           ? QRectF(c.left, y, c.rightColumns - c.left, t.height())
                           : QRectF(centre - t.width() / 2, y, t.width(), t.height());
    if (inArea(t.height())) mainHeaderAttributes.draw(painter, box, title_);
    y += t.height() + 10;
  }
  if (rows_.isEmpty()) {
    const QString text = kvp::tr("_REPORT_NO_DATA");
    const QSizeF t = normalAttributes.sizeOf(text);
    const QRectF box = t.width() > c.rightColumns - c.left
                           ? QRectF(c.left, y, c.rightColumns - c.left, t.height())
                           : QRectF(centre - t.width() / 2, y, t.width(), t.height());
    if (inArea(t.height())) normalAttributes.draw(painter, box, text);
    return;
  }
  // Reads y by reference, so the headers have to be drawn before y moves on to the first row.
  auto header = [&](bool shown, double at, const QString& text) {
    if (!shown) return;
    const QSizeF t = headerAttributes.sizeOf(text);
    headerAttributes.draw(painter, QRectF(at - t.width() / 2, y, t.width(), t.height()), text);
  };
  const QString periodName = kvp::tr("_REPORT_PERIOD_NAME");
  const QSizeF pn = headerAttributes.sizeOf(periodName);
  if (inArea(pn.height())) {
    header(c.entries, c.entriesCentre, entries_string_header);
    header(c.diff, c.diffCentre, diff_string_header);
    header(true, c.endCentre, end_balance_string_header);
    header(c.start, c.startCentre, start_balance_string_header);
    headerAttributes.draw(painter,
                          QRectF(c.nameStart, y, std::min(c.nameWidth, pn.width()), pn.height()),
                          periodName);
  }
  y += pn.height() + 6;
  for (const auto& row : rows_) {
    if (!shows(*row)) continue;
    const bool special = !row->isCompleteIntervall;
    const KvReportTextStyle& leftStyle = special ? *specialAttributes : normalAttributes;
    const KvReportTextStyle& rightStyle = special ? *specialAttributesRight : normalAttributesRight;
    // A fixed sample gives each row the same height whatever its text, equal to the one used for
    // the needed height.
    const double h = leftStyle.heightOf(QStringLiteral("Wj"));
    if (!inArea(h)) {
      // Rows run downwards, so nothing after this one can be in the area. A row above it still has
      // to move y on.
      if (y > dirty.bottom()) break;
      y += h + lineDistance;
      continue;
    }
    const quint64 pos = row->position;
    // The band runs from cyan for rank 1 towards white: with two marks the red part is 0, then
    // 0.5.
    if (pos >= 1 && pos <= maxMarkNum_) {
      drawMark(painter, c.left, c.right, y, h,
               QColor::fromRgbF(float(double(pos - 1) / double(maxMarkNum_)), 1, 1, 1),
               QColor::fromRgbF(0, 0.6f, 0.6f, 1), QString::number(pos));
    } else if (maxMarkNum_ > 0 && pos != 0 && pos + maxMarkNum_ > countOfPositions_) {
      // The lowest balance gets the strongest magenta and counts as 1 from the bottom. With 5
      // positions and 2 marks, position 5 has green 0.5 and label 1, position 4 has green 0.75 and
      // label 2.
      const double green =
          1.0 - (1.0 - double(countOfPositions_ - pos) / double(maxMarkNum_)) / 2.0;
      drawMark(painter, c.left, c.right, y, h, QColor::fromRgbF(1, float(green), 1, 1),
               QColor::fromRgbF(0.6f, 0, 0.6f, 1), QString::number(countOfPositions_ - pos + 1));
    }
    // The box is as wide as the column's widest value and centred under the header, so
    // right-aligned numbers share one right edge.
    auto cell = [&](bool shown, double at, double width, const QString& text) {
      if (!shown) return;
      const QRectF box(at - width / 2, y, width, h);
      if (box.intersects(dirty)) rightStyle.draw(painter, box, text);
    };
    cell(c.entries, c.entriesCentre, maxNeededEntriesWidth, QString::number(row->numberOfEntries));
    cell(c.diff, c.diffCentre, maxNeededDiffAmountWidth, amount(row->difference));
    cell(true, c.endCentre, maxNeededEndAmountWidth, amount(row->end_balance));
    cell(c.start, c.startCentre, maxNeededStartAmountWidth, amount(row->start_balance));
    const double tw = leftStyle.widthOf(row->time_span_description);
    const QRectF nameBox(c.nameStart, y, std::min(tw, c.nameWidth), h);
    if (nameBox.intersects(dirty)) leftStyle.draw(painter, nameBox, row->time_span_description);
    if (y > dirty.bottom()) break;
    y += h + lineDistance;
  }
}
