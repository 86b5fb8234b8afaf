/*
 * Measures and draws a ranked list with a line for the remaining items and one for entries without
 * an item. updateViewData reads the report dictionary through the subclass and stores rows,
 * totals, texts and text widths; the height, column and drawing methods work from that stored
 * state, so it has to run before them. The height calculation and drawRect step down the page
 * separately, and their distances have to be changed together.
 */
#include "KvReportTopListSubview.h"

#include "KvCCurrencyManager.h"
#include "KvCDReport.h"
#include "Localization.h"
#include "LocalizedCount.h"

#include <QtGui/QPainter>

#include <algorithm>

// The rows and item texts cannot be fetched here, because virtual calls in a base constructor do
// not reach the subclass; updateViewData does it later.
KvReportTopListSubview::KvReportTopListSubview(const QRectF& frame, KvCDReport* report, Keys keys,
                                               bool percent)
    : KvReportGeneralContentSubview(frame, report), keys_(keys), showPercentValues_(percent) {
  sum_string_header = kvp::tr("_REPORT_TOP_SUM");
  percent_string_header = kvp::tr("_REPORT_TOP_PERCENT");
  entries_string_header = kvp::tr("_REPORT_TOP_ENTRIES");
}

KvReportTopListSubview::~KvReportTopListSubview() = default;

QString KvReportTopListSubview::sumText(const std::optional<kvp::Decimal>& sum) const {
  return amountText(sum, report_currency.get());
}

void KvReportTopListSubview::updateViewData() {
  // Without report data the values of the last update stay in place.
  if (!hasReportData()) return;
  const QVariantMap info = reportInfoDict();
  const std::optional<QList<Row>> rows = rowsOfInfo(info);
  rows_ = rows.value_or(QList<Row>());
  rowsPresent_ = rows.has_value();
  // The rank column is sized by a sample: two digits and a dot up to 99 rows, three digits from
  // 100 on. An absent list takes no width, but a present and empty one still gets the two-digit
  // width.
  rankWidth_ = rowsPresent_ ? normalAttributes.widthOf(rows_.size() < 100 ? QStringLiteral("__.")
                                                                          : QStringLiteral("___."))
                            : 0;
  // The currency must be set before computeNeededSizes, which measures the formatted sums.
  report_currency =
      KvCCurrencyManager::sharedCurrencyForIsoCode(report_ ? report_->currency() : QString());
  auto count = [&](const char* key) {
    return key ? info.value(QString::fromLatin1(key)).toULongLong() : 0;
  };
  auto share = [&](const char* key) {
    return key ? info.value(QString::fromLatin1(key)).toFloat() : 0.0f;
  };
  // A missing or unconvertible sum stays empty instead of becoming zero, unlike the counts and
  // shares above.
  auto sum = [&](const char* key) -> std::optional<kvp::Decimal> {
    const QVariant value = key ? info.value(QString::fromLatin1(key)) : QVariant();
    if (!value.isValid() || !value.canConvert<kvp::Decimal>()) return std::nullopt;
    return value.value<kvp::Decimal>();
  };
  restCount_ = count(keys_.restCount);
  restEntries_ = count(keys_.restEntries);
  restSum_ = sum(keys_.restSum);
  restPercent_ = share(keys_.restPercent);
  noneEntries_ = count(keys_.noneCount);
  noneSum_ = sum(keys_.noneSum);
  nonePercent_ = share(keys_.nonePercent);
  texts_ = textsForReport();
  // The title shows the configured count, not the number of rows found: with a setting of 10 and 4
  // rows it still says 10.
  const qint64 top = viewSetting(QString::fromLatin1(keys_.countSetting)).toLongLong();
  mainHeaderString_ = kvp::trCount(texts_.countTitle, top).arg(top);
  computeNeededSizes();
}

// Two widths are kept for each column: the max values cover only the numbers and size their cells,
// while the needed values also cover the heading and a minimum of 30 and set the column spacing.
void KvReportTopListSubview::computeNeededSizes() {
  needed_sum_width = needed_percent_width = needed_entries_width = 30;
  maxNeededSumWidth = maxNeededPercentWidth = maxNeededEntriesWidth = 0;
  needed_sum_width = std::max(needed_sum_width, headerAttributes.widthOf(sum_string_header));
  needed_entries_width =
      std::max(needed_entries_width, headerAttributes.widthOf(entries_string_header));
  if (showPercentValues_)
    needed_percent_width =
        std::max(needed_percent_width, headerAttributes.widthOf(percent_string_header));
  auto widen = [&](const KvReportTextStyle& style, quint64 entries,
                   const std::optional<kvp::Decimal>& sum, float percent) {
    maxNeededEntriesWidth =
        std::max(maxNeededEntriesWidth, style.widthOf(QString::number(entries)));
    maxNeededSumWidth = std::max(maxNeededSumWidth, style.widthOf(sumText(sum)));
    if (showPercentValues_)
      maxNeededPercentWidth = std::max(maxNeededPercentWidth, style.widthOf(percentText(percent)));
  };
  for (const Row& row : rows_) widen(normalAttributesRight, row.entries, row.sum, row.percent);
  // The rest and none lines are measured even when they will not be drawn, so their values can
  // widen a column.
  widen(moreCatsAttributesRight, restEntries_, restSum_, restPercent_);
  widen(moreCatsAttributesRight, noneEntries_, noneSum_, nonePercent_);
  needed_sum_width = std::max(needed_sum_width, maxNeededSumWidth);
  needed_entries_width = std::max(needed_entries_width, maxNeededEntriesWidth);
  needed_percent_width = std::max(needed_percent_width, maxNeededPercentWidth);
}

QString KvReportTopListSubview::restLabel() const {
  return restCount_ == 1 ? texts_.oneMore : texts_.more.arg(restCount_);
}

// Adds up the height and records the page break positions on the way, which is why the old
// positions are cleared first. The width has no influence, as names are cut and not wrapped.
double KvReportTopListSubview::neededReportViewHeightForWidth(double /*width*/) {
  resetBreakLinePositions();
  const float d = float(lineDistance);
  float h = float(30.0 + mainHeaderAttributes.heightOf(mainHeaderString_) + 10.0);
  if (hasRows() || noneEntries_ > 0)
    h = float(h + headerAttributes.heightOf(texts_.nameTitle) + 6.0);
  for (const Row& row : rows_) {
    h = float(h + normalAttributes.heightOf(row.name.isEmpty() ? QStringLiteral(" ") : row.name) +
              d);
    // The break lies in the middle of the gap below the row, so a page does not cut through text.
    appendBreakLinePosition(h - d / 2);
  }
  if (hasRows()) {
    if (restCount_ != 0) h = float(h + moreCatsAttributes.heightOf(texts_.oneMore) + 2 * d);
    // Takes off the gap after the last row or rest line. With a rest line, rows ending at 200 and
    // a gap of 4, that line starts at 208, as in drawRect.
    h -= d;
  }
  // The position below the last row is taken back, which keeps the closing lines with that row.
  dropLastBreakLinePosition();
  if (noneEntries_ > 0)
    return double(float(h + moreCatsAttributes.heightOf(texts_.none) + 2 * d) + 30);
  if (hasRows()) return double(h + 30);
  return double(float(h + normalAttributes.heightOf(kvp::tr("_REPORT_NO_DATA"))) + 30);
}

// Places the columns from the right edge inwards and drops some when fewer than 100 units would
// remain for the name. Example with rank width 20, sum 60, entries and percent 40 each: at width
// 400 all fit and the name gets 106; at width 300 the sum would start at 150, below the threshold
// of 154, so percent and entries go, the sum moves to the right edge and the name gets 126.
KvReportTopListSubview::Columns KvReportTopListSubview::columnsForWidth(double width) const {
  Columns c;
  c.left = 30;
  c.right = width - 30;
  c.nameStart = c.left + rankWidth_ + 4;
  const double sw = needed_sum_width, ew = needed_entries_width;
  const double pw = showPercentValues_ ? needed_percent_width : 0;
  c.percent = showPercentValues_;
  if (c.percent) {
    c.percentCentre = c.right - pw / 2;
    c.sumCentre = c.percentCentre - pw / 2 - 20 - sw / 2;
  } else {
    c.sumCentre = c.right - sw / 2;
  }
  c.entriesCentre = c.sumCentre - sw / 2 - 20 - ew / 2;
  const double threshold = c.nameStart + 100;
  if (c.percent && c.sumCentre - sw / 2 < threshold) {
    c.percent = false;
    c.sumCentre = c.right - sw / 2;
    // The entries centre was computed from the old sum position, so the column must go once the
    // sum has moved.
    c.entries = false;
  }
  if (c.entriesCentre - ew / 2 < threshold) c.entries = false;
  const double leftmost = c.entries ? c.entriesCentre - ew / 2 : c.sumCentre - sw / 2;
  const bool positive = c.sumCentre > 0 || (c.entries && c.entriesCentre > 0);
  c.nameWidth = positive ? std::max(0.0, leftmost - 20 - c.nameStart - 10) : 100;
  return c;
}

void KvReportTopListSubview::drawRect(QPainter& painter, const QRectF& dirty) {
  const QRectF b = reportBounds();
  const Columns c = columnsForWidth(b.width());
  const double centre = b.width() / 2;
  double y = 30;
  // Only the lines in the area are drawn: a printed page holds no text it does not show.
  auto inArea = [&](double height) { return QRectF(0, y, b.width(), height).intersects(dirty); };
  auto centredOrCut = [&](const KvReportTextStyle& style, const QString& text) {
    const QSizeF t = style.sizeOf(text);
    const QRectF box = t.width() > c.right - c.left
                           ? QRectF(c.left, y, c.right - c.left, t.height())
                           : QRectF(centre - t.width() / 2, y, t.width(), t.height());
    if (inArea(t.height())) style.draw(painter, box, text);
    // The height is returned even when nothing was drawn, so y is the same for each dirty area and
    // the pages fit together.
    return t.height();
  };
  y += centredOrCut(mainHeaderAttributes, mainHeaderString_) + 10;
  if (!hasRows() && noneEntries_ == 0) {
    centredOrCut(normalAttributes, kvp::tr("_REPORT_NO_DATA"));
    return;
  }
  auto header = [&](bool shown, double at, const QString& text) {
    if (!shown) return;
    const QSizeF t = headerAttributes.sizeOf(text);
    headerAttributes.draw(painter, QRectF(at - t.width() / 2, y, t.width(), t.height()), text);
  };
  const QSizeF nt = headerAttributes.sizeOf(texts_.nameTitle);
  if (inArea(nt.height())) {
    header(c.entries, c.entriesCentre, entries_string_header);
    header(c.sum, c.sumCentre, sum_string_header);
    header(c.percent, c.percentCentre, percent_string_header);
    headerAttributes.draw(painter,
                          QRectF(c.nameStart, y, std::min(c.nameWidth, nt.width()), nt.height()),
                          texts_.nameTitle);
  }
  y += nt.height() + 6;
  auto values = [&](const KvReportTextStyle& style, double h, quint64 entries,
                    const std::optional<kvp::Decimal>& sum, float percent) {
    // Cells have the width of the widest number and are centred under the heading, so the values
    // of a column share the same edges.
    auto cell = [&](bool shown, double at, double width, const QString& text) {
      if (!shown) return;
      const QRectF box(at - width / 2, y, width, h);
      if (box.intersects(dirty)) style.draw(painter, box, text);
    };
    cell(c.entries, c.entriesCentre, maxNeededEntriesWidth, QString::number(entries));
    cell(c.sum, c.sumCentre, maxNeededSumWidth, sumText(sum));
    cell(c.percent, c.percentCentre, maxNeededPercentWidth, percentText(percent));
  };
  auto name = [&](const KvReportTextStyle& style, double h, const QString& text) {
    style.draw(painter, QRectF(c.nameStart, y, std::min(c.nameWidth, style.widthOf(text)), h),
               text);
  };
  // A copy, so that the right alignment does not reach the names drawn with normalAttributes.
  KvReportTextStyle rankStyle = normalAttributes;
  rankStyle.alignment = Qt::AlignRight;
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    const double h = normalAttributes.heightOf(QStringLiteral("Wj"));
    if (inArea(h)) {
      values(normalAttributesRight, h, row.entries, row.sum, row.percent);
      name(normalAttributes, h, row.name);
      rankStyle.draw(painter, QRectF(c.left, y, rankWidth_, h), QStringLiteral("%1.").arg(i + 1));
    }
    // This row already starts below the area, so the later rows and both closing lines do too.
    if (y > dirty.bottom()) return;
    y += h + lineDistance;
  }
  const double small = moreCatsAttributes.heightOf(QStringLiteral("Wj"));
  if (hasRows() && restCount_ != 0) {
    if (y > dirty.bottom()) return;
    // Together with the step after the last row this leaves a double gap before the rest line.
    y += lineDistance;
    if (inArea(small)) {
      values(moreCatsAttributesRight, small, restEntries_, restSum_, restPercent_);
      name(moreCatsAttributes, small, restLabel());
    }
    y += small + lineDistance;
  }
  if (noneEntries_ != 0) {
    if (y > dirty.bottom()) return;
    y += lineDistance;
    if (inArea(small)) {
      values(moreCatsAttributesRight, small, noneEntries_, noneSum_, nonePercent_);
      name(moreCatsAttributes, small, texts_.none);
    }
  }
}
