/*
 * Lays out and draws a table of time periods with title, number of entries, sum and percentage,
 * and marks the highest and lowest sums. updateViewData takes the rows from the info map under the
 * constructor's key and measures their texts. columnsForWidth turns those widths into column
 * positions and drops columns that do not fit, and drawRect draws what is left. Data must
 * therefore be updated before the block is drawn. The height calculation and drawRect step down
 * the page separately, so a change of spacing belongs in both.
 */
#include "KvReportTimeSubview.h"

#include "KvCCurrencyManager.h"
#include "KvCDReport.h"
#include "Localization.h"

#include <QtGui/QPainter>

#include <algorithm>

KvReportTimeSubview::KvReportTimeSubview(const QRectF& frame, KvCDReport* report,
                                         const QString& title, const QString& timeObjectsKey)
    : KvReportGeneralContentSubview(frame, report), title_(title), key_(timeObjectsKey) {
  const int type = report ? report->report_type() : 0;
  sum_string_header = kvp::tr(type == 3   ? "_REPORT_TYPE_PROFIT"
                              : type == 4 ? "_REPORT_TYPE_LOSS"
                                          : "_REPORT_TOP_SUM");
  percent_string_header = kvp::tr("_REPORT_TOP_PERCENT");
  entries_string_header = kvp::tr("_REPORT_TOP_ENTRIES");
  initalizeSpecialAttributes();
}

KvReportTimeSubview::~KvReportTimeSubview() = default;

QString KvReportTimeSubview::sumText(const KvCTimeStatsHolderObject& row) const {
  return amountText(row.sum, report_currency.get());
}

void KvReportTimeSubview::updateViewData() {
  if (!hasReportData()) return;
  const QVariantMap info = reportInfoDict();
  // A missing key or a value of another type gives an empty list, which is later drawn as the
  // no-data text.
  rows_ = info.value(key_).value<KvCTimeStatsRows>();
  report_currency =
      KvCCurrencyManager::sharedCurrencyForIsoCode(report_ ? report_->currency() : QString());
  // No more marks than rows: a setting of 10 with 4 rows gives 4. The shading in drawRect divides
  // by this number.
  maxMarkNum_ = std::min<quint64>(viewSetting(QStringLiteral("marked_time_objects")).toULongLong(),
                                  quint64(rows_.size()));
  if (maxMarkNum_ > 0) {
    // Marks need room to the left of the names, so the names start further right. The sample grows
    // by one character once there are more than 99 marks.
    const QSizeF sample =
        markerAttributes.sizeOf(maxMarkNum_ > 99 ? QStringLiteral("__|") : QStringLiteral("_|"));
    extraDistance = sample.width() + 2 * sample.height();
    extraDistanceRight_ = 3;
  } else {
    extraDistance = extraDistanceRight_ = 0;
  }
  // The widths are reset before the early return, so an empty report does not keep the columns of
  // earlier data.
  needed_entries_width = needed_sum_width = needed_percent_width = 30;
  maxNeededEntriesWidth = maxNeededSumWidth = maxNeededPercentWidth = 0;
  if (rows_.isEmpty()) return;
  for (const auto& row : rows_) {
    maxNeededEntriesWidth =
        std::max(maxNeededEntriesWidth,
                 normalAttributesRight.widthOf(QString::number(row->numberOfEntries)));
    maxNeededSumWidth = std::max(maxNeededSumWidth, normalAttributesRight.widthOf(sumText(*row)));
    maxNeededPercentWidth =
        std::max(maxNeededPercentWidth, normalAttributesRight.widthOf(percentText(row->percent)));
  }
  // A column is as wide as its header or its widest value, but at least 30. The widest value is
  // also kept by itself, because drawRect uses it for the cell boxes.
  needed_entries_width =
      std::max({30.0, headerAttributes.widthOf(entries_string_header), maxNeededEntriesWidth});
  needed_sum_width =
      std::max({30.0, headerAttributes.widthOf(sum_string_header), maxNeededSumWidth});
  needed_percent_width =
      std::max({30.0, headerAttributes.widthOf(percent_string_header), maxNeededPercentWidth});
}

double KvReportTimeSubview::neededReportViewHeightForWidth(double /*width*/) {
  resetBreakLinePositions();
  float a = 30.0f;
  if (!title_.isEmpty()) a = float(30.0 + mainHeaderAttributes.heightOf(title_) + 10.0);
  float y = a;
  if (!rows_.isEmpty()) {
    y = float(a + headerAttributes.heightOf(kvp::tr("_REPORT_PERIOD_NAME")) + 6.0);
    for (const auto& row : rows_) {
      // An empty title is measured as a space, so its row still takes up a line.
      y = float(y +
                normalAttributes.heightOf(row->title.isEmpty() ? QStringLiteral(" ") : row->title) +
                lineDistance);
      // The cut lies halfway into the gap below the row: a row from 60 to 74 with a gap of 6 ends
      // its step at 80 and is cut at 77.
      appendBreakLinePosition(float(y - lineDistance * 0.5));
    }
  } else {
    y = float(a + normalAttributes.heightOf(kvp::tr("_REPORT_NO_DATA")));
  }
  // The loop also adds a position below the last row, where no further row follows.
  dropLastBreakLinePosition();
  return double(float(y + 30.0f));
}

KvReportTimeSubview::Columns KvReportTimeSubview::columnsForWidth(double width) const {
  Columns c;
  const double x0 = 0;
  c.left = x0 + 30;
  c.bandRight = x0 + width - 30;
  // The coloured band reaches to bandRight, while the columns stop 3 earlier when marks are in
  // use.
  c.right = c.bandRight - extraDistanceRight_;
  c.nameStart = x0 + 30 + extraDistance;
  const double ew = needed_entries_width, sw = needed_sum_width, pw = needed_percent_width;
  c.percent = showPercentValues_;
  double s;
  if (c.percent) {
    c.percentCentre = c.right - pw / 2;
    // Columns are placed from the right with gaps of 20. With width 600, three columns of 60 and
    // no marks, the centres are 540 for percent, 460 for the sum and 380 for entries.
    s = c.percentCentre - pw / 2 - 20 - sw / 2;
  } else {
    s = c.right - sw / 2;
  }
  const double s0 = s;
  // The name keeps at least 100 before the sum; otherwise percent goes and the sum takes its
  // place. At width 280 with columns of 60, the sum would start at 110, less than 130, so its
  // centre moves from 140 to 220.
  if (c.percent && s - sw / 2 < c.nameStart + 100) {
    c.percent = false;
    s = c.right - sw / 2;
  }
  c.sumCentre = s;
  c.sum = s > 0;
  // The entries are placed from the sum's first position, not its moved one. Whenever percent is
  // dropped for lack of room, the entries fail the next test and are dropped as well.
  c.entriesCentre = s0 - sw / 2 - 20 - ew / 2;
  c.entries = c.entriesCentre - ew / 2 >= c.nameStart + 100;
  if (c.entries)
    c.nameWidth = c.entriesCentre - ew / 2 - 20 - c.nameStart - 10;
  else if (s > 0)
    c.nameWidth = s - sw / 2 - 20 - c.nameStart - 10;
  else
    c.nameWidth = 100;
  c.nameWidth = std::max(0.0, c.nameWidth);
  return c;
}

void KvReportTimeSubview::drawRect(QPainter& painter, const QRectF& dirty) {
  const QRectF b = reportBounds();
  painter.save();
  painter.translate(b.topLeft());
  const Columns c = columnsForWidth(b.width());
  // The dirty area is moved along with the painter, so both count from the top left corner of the
  // bounds.
  const QRectF area = dirty.translated(-b.topLeft());
  double y = 30;
  // Only the lines in the area are drawn: a printed page holds no text it does not show.
  auto inArea = [&](double height) { return QRectF(0, y, b.width(), height).intersects(area); };
  if (!title_.isEmpty()) {
    const QSizeF t = mainHeaderAttributes.sizeOf(title_);
    // A title wider than the columns gets a box of their width and is cut by its style; a shorter
    // one is centred.
    const QRectF box = t.width() > c.right - c.left
                           ? QRectF(c.left, y, c.right - c.left, t.height())
                           : QRectF(b.width() / 2 - t.width() / 2, y, t.width(), t.height());
    if (inArea(t.height())) mainHeaderAttributes.draw(painter, box, title_);
    y += t.height() + 10;
  }
  if (rows_.isEmpty()) {
    const QString text = kvp::tr("_REPORT_NO_DATA");
    const QSizeF t = normalAttributes.sizeOf(text);
    const QRectF box = t.width() > c.right - c.left
                           ? QRectF(c.left, y, c.right - c.left, t.height())
                           : QRectF(b.width() / 2 - t.width() / 2, y, t.width(), t.height());
    if (box.intersects(area)) normalAttributes.draw(painter, box, text);
    painter.restore();
    return;
  }
  // The lambda reads y by reference, so the headers land on the line that is current when it is
  // called.
  auto centred = [&](const KvReportTextStyle& style, const QString& text, double centre) {
    const QSizeF t = style.sizeOf(text);
    style.draw(painter, QRectF(centre - t.width() / 2, y, t.width(), t.height()), text);
  };
  const QString periodName = kvp::tr("_REPORT_PERIOD_NAME");
  const QSizeF pn = headerAttributes.sizeOf(periodName);
  if (inArea(pn.height())) {
    if (c.entries) centred(headerAttributes, entries_string_header, c.entriesCentre);
    if (c.sum) centred(headerAttributes, sum_string_header, c.sumCentre);
    if (c.percent) centred(headerAttributes, percent_string_header, c.percentCentre);
    headerAttributes.draw(painter,
                          QRectF(c.nameStart, y, std::min(c.nameWidth, pn.width()), pn.height()),
                          periodName);
  }
  y += pn.height() + 6;
  const quint64 rowCount = quint64(rows_.size());
  for (const auto& row : rows_) {
    // Periods that are not complete are drawn in the special styles, which sets them apart from
    // full ones.
    const bool special = !row->isCompleteIntervall;
    const KvReportTextStyle& left = special ? *specialAttributes : normalAttributes;
    const KvReportTextStyle& right = special ? *specialAttributesRight : normalAttributesRight;
    const double h = left.heightOf(row->title.isEmpty() ? QStringLiteral(" ") : row->title);
    if (!inArea(h)) {
      // Rows below the area end the loop, while rows above it are skipped but still move y on, so
      // later rows keep their place.
      if (y > area.bottom()) break;
      y += h + lineDistance;
      continue;
    }
    const quint64 pos = row->position;
    // The first positions are marked if their sum is positive. Red rises with the position, so the
    // colour fades towards white: with 5 marks, position 1 has 0 and position 4 has 0.6.
    if (pos >= 1 && pos <= maxMarkNum_ && row->sum.sign() > 0) {
      drawMark(painter, c.left, c.bandRight, y, h,
               QColor::fromRgbF(float(double(pos - 1) / double(maxMarkNum_)), 1, 1, 1),
               QColor::fromRgbF(0, 0.6f, 0.6f, 1), QString::number(pos));
    } else if (displayTopNegativValues_ && maxMarkNum_ > 0 && pos != 0 &&
               pos + maxMarkNum_ > rowCount && row->sum.sign() < 0) {
      // The last positions are marked if their sum is negative, counted from the end. With 12 rows
      // and 3 marks, position 12 gets number 1 and green 0.5, position 10 gets number 3 and green
      // 0.83.
      const double green = 1.0 - (1.0 - double(rowCount - pos) / double(maxMarkNum_)) * 0.5;
      drawMark(painter, c.left, c.bandRight, y, h, QColor::fromRgbF(1, float(green), 1, 1),
               QColor::fromRgbF(0.6f, 0, 0.6f, 1), QString::number(rowCount + 1 - pos));
    }
    auto cell = [&](bool shown, double centre, double width, const QString& text) {
      if (!shown) return;
      // The cells of a column share one box width, the widest value measured in updateViewData,
      // centred like the header.
      const QRectF box(centre - width / 2, y, width, h);
      if (box.intersects(area)) right.draw(painter, box, text);
    };
    cell(c.entries, c.entriesCentre, maxNeededEntriesWidth, QString::number(row->numberOfEntries));
    cell(c.sum, c.sumCentre, maxNeededSumWidth, sumText(*row));
    cell(c.percent, c.percentCentre, maxNeededPercentWidth, percentText(row->percent));
    const double tw = left.widthOf(row->title);
    const QRectF nameBox(c.nameStart, y, std::min(tw, c.nameWidth), h);
    if (nameBox.intersects(area) || tw == 0) left.draw(painter, nameBox, row->title);
    if (y > area.bottom()) break;
    y += h + lineDistance;
  }
  painter.restore();
}
