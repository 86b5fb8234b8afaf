/*
 * Measures and draws two ranked lists side by side under one title. updateViewData fills a Side
 * for the left and one for the right with the same code, and the right differs only by its keys
 * and texts. The height calculation and drawing then work on these two sides, so the data has to
 * be updated first. Both sides start at the same height, and the distances added up in
 * neededReportViewHeightForWidth must match those walked in drawRect and drawSide.
 */
#include "KvReportTopSplitSubview.h"

#include "KvCCurrencyManager.h"
#include "KvCDReport.h"
#include "Localization.h"
#include "LocalizedCount.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace {

// Turns a left key into the key of the requested side: "topLeftCatsArray" becomes
// "topRightCatsArray". The replacement is case-sensitive, and a key without "Left" would read the
// same value for both sides.
QString sideKey(const char* key, bool rightSide) {
  QString text = QString::fromLatin1(key);
  if (rightSide) text.replace(QStringLiteral("Left"), QStringLiteral("Right"));
  return text;
}

}  // namespace

KvReportTopSplitSubview::KvReportTopSplitSubview(const QRectF& frame, KvCDReport* report,
                                                 bool profitLossMode, Keys keys,
                                                 bool rightBoundariesAfterEveryRow)
    : KvReportGeneralContentSubview(frame, report),
      profitLossMode_(profitLossMode),
      keys_(keys),
      rightBoundariesAfterEveryRow_(rightBoundariesAfterEveryRow) {
  initalizeSecoundHeaderAttributes();
  sum_string_header = kvp::tr("_REPORT_TOP_SUM");
  // A null restPercent key is the switch for the whole share column: heading, width and values all
  // depend on it.
  if (keys_.restPercent) percent_string_header = kvp::tr("_REPORT_TOP_PERCENT");
  entries_string_header = kvp::tr("_REPORT_TOP_ENTRIES");
}

KvReportTopSplitSubview::~KvReportTopSplitSubview() = default;

QString KvReportTopSplitSubview::percentOrEmpty(float percent) const {
  return keys_.restPercent ? percentText(percent) : QString();
}

// Reads one side completely and measures it at the end, when the rows and closing lines are known.
// The currency must already be set, since the sum line is formatted here.
void KvReportTopSplitSubview::readSide(const QVariantMap& info, Side& side, bool rightSide) {
  side.texts = textsForSide(rightSide);
  const std::optional<QList<Row>> rows = rowsOfInfo(info, sideKey(keys_.rows, rightSide));
  side.rows = rows.value_or(QList<Row>());
  side.rowsPresent = rows.has_value();
  // Two digits and a dot are enough up to rank 99. Without a list no width is reserved.
  side.rankWidth = side.rowsPresent
                       ? normalAttributes.widthOf(side.rows.size() <= 99 ? QStringLiteral("__.")
                                                                         : QStringLiteral("___."))
                       : 0;
  // A null key gives an invalid QVariant, which the numeric conversions below turn into 0 and the
  // sum reader into an empty value.
  auto value = [&](const char* key) {
    return key ? info.value(sideKey(key, rightSide)) : QVariant();
  };
  auto sum = [&](const char* key) -> std::optional<kvp::Decimal> {
    const QVariant v = value(key);
    if (!v.isValid() || !v.canConvert<kvp::Decimal>()) return std::nullopt;
    return v.value<kvp::Decimal>();
  };
  if (keys_.total) {
    // A missing total is replaced by a default Decimal so the line can still be shown, while
    // missing sums of the closing lines stay empty. Both arguments are filled in by one call, so a
    // place marker inside the first text is not replaced by the second.
    side.sumLine = QStringLiteral("%1: %2").arg(
        kvp::tr("_SUM"),
        amountText(sum(keys_.total).value_or(kvp::Decimal()), report_currency.get()));
  } else {
    side.sumLine.clear();
  }
  side.restCount = value(keys_.restCount).toULongLong();
  side.restEntries = value(keys_.restEntries).toULongLong();
  side.restSum = sum(keys_.restSum);
  side.restPercent = value(keys_.restPercent).toFloat();
  side.noneEntries = value(keys_.noneCount).toULongLong();
  side.noneSum = sum(keys_.noneSum);
  side.nonePercent = value(keys_.nonePercent).toFloat();
  computeNeededSizes(side);
}

void KvReportTopSplitSubview::computeNeededSizes(Side& side) const {
  side.sumWidth = std::max(30.0, headerAttributes.widthOf(sum_string_header));
  side.entriesWidth = std::max(30.0, headerAttributes.widthOf(entries_string_header));
  side.percentWidth =
      keys_.restPercent ? std::max(30.0, headerAttributes.widthOf(percent_string_header)) : 0;
  // The max values hold the widths of the numbers alone and size the cells; the widths above also
  // cover headings and a minimum of 30, and set the spacing.
  side.maxSum = side.maxPercent = side.maxEntries = 0;
  auto widen = [&](const KvReportTextStyle& style, quint64 entries,
                   const std::optional<kvp::Decimal>& sum, float percent) {
    side.maxEntries = std::max(side.maxEntries, style.widthOf(QString::number(entries)));
    side.maxSum = std::max(side.maxSum, style.widthOf(amountText(sum, report_currency.get())));
    side.maxPercent = std::max(side.maxPercent, style.widthOf(percentOrEmpty(percent)));
  };
  for (const Row& row : side.rows) widen(normalAttributesRight, row.entries, row.sum, row.percent);
  widen(moreCatsAttributesRight, side.restEntries, side.restSum, side.restPercent);
  widen(moreCatsAttributesRight, side.noneEntries, side.noneSum, side.nonePercent);
  side.sumWidth = std::max(side.sumWidth, side.maxSum);
  side.entriesWidth = std::max(side.entriesWidth, side.maxEntries);
  if (keys_.restPercent) side.percentWidth = std::max(side.percentWidth, side.maxPercent);
}

void KvReportTopSplitSubview::updateViewData() {
  if (!hasReportData()) return;
  const QVariantMap info = reportInfoDict();
  // Must come before readSide, which formats and measures amounts with this currency.
  report_currency =
      KvCCurrencyManager::sharedCurrencyForIsoCode(report_ ? report_->currency() : QString());
  readSide(info, left_, false);
  readSide(info, right_, true);
  // This setting and the title key are shared by both sides and do not go through sideKey.
  const qint64 top = viewSetting(QString::fromLatin1(keys_.countSetting)).toLongLong();
  mainHeaderString_ = kvp::trCount(keys_.countTitle, top).arg(top);
}

// Returns the height of the rows and closing lines of one side and records break positions offset
// by top. An empty leftHeight marks the left side, which records one after each row.
float KvReportTopSplitSubview::sideHeight(const Side& side, float top,
                                          std::optional<float> leftHeight) {
  const float d = float(lineDistance);
  float h = 0;
  for (const Row& row : side.rows) {
    h = float(h + normalAttributes.heightOf(row.name.isEmpty() ? QStringLiteral(" ") : row.name) +
              d);
    // The right side records a break only below the left column, unless the flag allows each row,
    // because a break beside the left rows could cut through them. With a left height of 100, rows
    // of 20 and a gap of 4, the first right break comes from the fifth row, at top + 118. An empty
    // left column has height 0, so each right row qualifies.
    if (!leftHeight || rightBoundariesAfterEveryRow_ || h > *leftHeight)
      appendBreakLinePosition(top + h - d * 0.5f);
  }
  if (!side.rows.isEmpty()) {
    if (side.restCount != 0) h = float(h + moreCatsAttributes.heightOf(side.texts.oneMore) + 2 * d);
    // The gap after the last row or rest line is not part of the height; the none line brings its
    // own double gap.
    h -= d;
  }
  if (side.noneEntries != 0) h = float(h + moreCatsAttributes.heightOf(side.texts.none) + 2 * d);
  return h;
}

double KvReportTopSplitSubview::neededReportViewHeightForWidth(double /*width*/) {
  resetBreakLinePositions();
  // The distance from the top to the first row: title, dividing line, side title, optional sum
  // line and column headings. It is the same for both sides, so the left sum line stands in for
  // both, and the headings are counted even if a side does not draw them.
  const float t = float(30 + mainHeaderAttributes.heightOf(mainHeaderString_) + 10 + 15 +
                        secoundHeaderAttributes->heightOf(QStringLiteral("Wj")) +
                        (keys_.total ? 1 + moreCatsAttributes.heightOf(left_.sumLine) : 0.0) + 6 +
                        headerAttributes.heightOf(QStringLiteral("Wj")) + 6);
  const float hl = sideHeight(left_, t, std::nullopt);
  // The left height has to be known first, since it decides which right rows may add a break.
  const float hr = sideHeight(right_, t, hl);
  // Only the position recorded last is dropped, whichever side it came from.
  dropLastBreakLinePosition();
  return double(float(std::max(hl, hr) + t)) + 30;
}

// Lays out one half from its inner or outer margin and hides columns that would leave the name
// less than 100 units. Left side with rank width 20, sum 60, entries and percent 40 each: at width
// 600 only entries is hidden and the name gets 91; at 500 percent goes too, the sum moves to the
// right edge and the name gets 101; at 400 even the sum is hidden and the name gets 131.
KvReportTopSplitSubview::Columns KvReportTopSplitSubview::columnsForSide(const Side& side,
                                                                         bool rightSide,
                                                                         double width) const {
  Columns c;
  const double m = width / 2;
  c.left = rightSide ? m + 15 : 30;
  c.right = rightSide ? width - 30 : m - 15;
  // The right side has no extra 4 before the name, so its rank numbers start 4 units left of
  // c.left, still 11 units from the middle line.
  c.nameStart = c.left + side.rankWidth + (rightSide ? 0 : 4);
  const double wp = keys_.restPercent ? side.percentWidth : 0;
  const double ws = side.sumWidth, we = side.entriesWidth;
  const double threshold = c.nameStart + 100;
  c.percent = keys_.restPercent != nullptr;
  c.percentCentre = c.right - wp / 2;
  c.sumCentre = c.percent ? c.right - wp - 20 - ws / 2 : c.right - ws / 2;
  c.entriesCentre = c.sumCentre - ws / 2 - 20 - we / 2;
  c.entries = c.entriesCentre - we / 2 >= threshold;
  if (c.sumCentre - ws / 2 < threshold) {
    c.percent = false;
    c.entries = false;
    c.sumCentre = c.right - ws / 2;
  }
  // Tested again because the sum may have moved to the edge just above.
  c.sum = c.sumCentre - ws / 2 >= threshold;
  double end = c.right;
  if (c.entries)
    end = c.entriesCentre - we / 2 - 20;
  else if (c.sum)
    end = c.sumCentre - ws / 2 - 20;
  else if (c.percent)
    end = c.percentCentre - wp / 2 - 20;
  // A very narrow report could give a negative width, which is cut off at 0.
  c.nameWidth = std::max(0.0, end - c.nameStart);
  return c;
}

void KvReportTopSplitSubview::drawSide(QPainter& painter, const QRectF& dirty, const Side& side,
                                       bool rightSide, double y3) const {
  const QRectF b = reportBounds();
  const Columns c = columnsForSide(side, rightSide, b.width());
  // Only the lines in the area are drawn: a printed page holds no text it does not show.
  auto inArea = [&](double top, double height) {
    return QRectF(0, top, b.width(), height).intersects(dirty);
  };
  const QSizeF tt = secoundHeaderAttributes->sizeOf(side.texts.title);
  const QRectF titleBox =
      tt.width() > c.right - c.left
          ? QRectF(c.left, y3, c.right - c.left, tt.height())
          : QRectF((c.left + c.right) / 2 - tt.width() / 2, y3, tt.width(), tt.height());
  if (inArea(y3, tt.height())) secoundHeaderAttributes->draw(painter, titleBox, side.texts.title);
  // Uses a sample text instead of the title itself, so both sides stay level and agree with the
  // height calculation.
  const double titleHeight = secoundHeaderAttributes->heightOf(QStringLiteral("Wj"));
  const double y4 = y3 + titleHeight + 1;
  double y5 = y3 + titleHeight + 6;  // without a sum line
  if (keys_.total) {
    const QSizeF st = moreCatsAttributes.sizeOf(side.sumLine);
    if (inArea(y4, st.height()))
      moreCatsAttributes.draw(
          painter, QRectF((c.left + c.right) / 2 - st.width() / 2, y4, st.width(), st.height()),
          side.sumLine);
    y5 = y4 + st.height() + 6;
  }
  double y = y5;
  // A side without rows and without unassigned entries shows its title and sum line but no column
  // headings.
  if (!side.rows.isEmpty() || side.noneEntries != 0) {
    const double headerHeight = headerAttributes.heightOf(QStringLiteral("Wj"));
    if (inArea(y5, headerHeight)) {
      auto header = [&](bool shown, double at, const QString& text) {
        if (!shown) return;
        const QSizeF t = headerAttributes.sizeOf(text);
        headerAttributes.draw(painter, QRectF(at - t.width() / 2, y5, t.width(), t.height()), text);
      };
      header(c.entries, c.entriesCentre, entries_string_header);
      header(c.sum, c.sumCentre, sum_string_header);
      header(c.percent, c.percentCentre, percent_string_header);
      const QSizeF nt = headerAttributes.sizeOf(side.texts.nameTitle);
      headerAttributes.draw(painter,
                            QRectF(c.nameStart, y5, std::min(c.nameWidth, nt.width()), nt.height()),
                            side.texts.nameTitle);
    }
    y = y5 + headerHeight + 6;
  }
  auto values = [&](const KvReportTextStyle& style, double h, quint64 entries,
                    const std::optional<kvp::Decimal>& sum, float percent) {
    auto cell = [&](bool shown, double at, double width, const QString& text) {
      if (!shown) return;
      const QRectF box(at - width / 2, y, width, h);
      if (box.intersects(dirty)) style.draw(painter, box, text);
    };
    cell(c.entries, c.entriesCentre, side.maxEntries, QString::number(entries));
    cell(c.sum, c.sumCentre, side.maxSum, amountText(sum, report_currency.get()));
    cell(c.percent, c.percentCentre, side.maxPercent, percentOrEmpty(percent));
  };
  auto name = [&](const KvReportTextStyle& style, double h, const QString& text) {
    style.draw(painter, QRectF(c.nameStart, y, std::min(c.nameWidth, style.widthOf(text)), h),
               text);
  };
  // The alignment is changed on a copy, as the names are drawn with normalAttributes itself.
  KvReportTextStyle rankStyle = normalAttributes;
  rankStyle.alignment = Qt::AlignRight;
  const double rowHeight = normalAttributes.heightOf(QStringLiteral("Wj"));
  for (qsizetype i = 0; i < side.rows.size(); ++i) {
    const Row& row = side.rows[i];
    if (inArea(y, rowHeight)) {
      values(normalAttributesRight, rowHeight, row.entries, row.sum, row.percent);
      name(normalAttributes, rowHeight, row.name);
      rankStyle.draw(painter,
                     QRectF(c.nameStart - 4 - side.rankWidth, y, side.rankWidth, rowHeight),
                     QStringLiteral("%1.").arg(i + 1));
    }
    // Lines further down start even lower, so the closing lines can be skipped as well.
    if (y > dirty.bottom()) return;
    y += rowHeight + lineDistance;
  }
  const double small = moreCatsAttributes.heightOf(QStringLiteral("Wj"));
  // If y is already past the area it is left unchanged, and the check for the none line then fails
  // too.
  if (!side.rows.isEmpty() && side.restCount != 0 && y <= dirty.bottom()) {
    y += lineDistance;
    if (inArea(y, small)) {
      values(moreCatsAttributesRight, small, side.restEntries, side.restSum, side.restPercent);
      name(moreCatsAttributes, small,
           side.restCount == 1 ? side.texts.oneMore : side.texts.more.arg(side.restCount));
    }
    y += small + lineDistance;
  }
  if (side.noneEntries != 0 && y <= dirty.bottom()) {
    y += lineDistance;
    if (inArea(y, small)) {
      values(moreCatsAttributesRight, small, side.noneEntries, side.noneSum, side.nonePercent);
      name(moreCatsAttributes, small, side.texts.none);
    }
  }
}

// Draws the title and dividing lines, then both halves from the same starting height.
void KvReportTopSplitSubview::drawRect(QPainter& painter, const QRectF& dirty) {
  const QRectF b = reportBounds();
  const double m = b.width() / 2;
  const double y1 = 30;
  const QSizeF ht = mainHeaderAttributes.sizeOf(mainHeaderString_);
  // A title wider than the space between the margins of 30 gets a box of exactly that space; a
  // shorter one is centred.
  const QRectF headerBox = ht.width() > b.width() - 60
                               ? QRectF(30, y1, b.width() - 60, ht.height())
                               : QRectF(m - ht.width() / 2, y1, ht.width(), ht.height());
  if (headerBox.intersects(dirty)) mainHeaderAttributes.draw(painter, headerBox, mainHeaderString_);
  const double y2 = y1 + ht.height() + 10;
  // Saving and restoring keeps the thin pen from affecting the texts drawn afterwards.
  painter.save();
  painter.setPen(QPen(Qt::black, 0.3));
  QPainterPath lines;
  lines.moveTo(15, y2);
  lines.lineTo(b.width() - 15, y2);
  lines.moveTo(m, y2);
  // The middle line follows the height of the report bounds, not the length of the lists, so it
  // reaches down past the shorter column.
  lines.lineTo(m, b.height() - 15);
  painter.drawPath(lines);
  painter.restore();
  drawSide(painter, dirty, left_, false, y2 + 15);
  drawSide(painter, dirty, right_, true, y2 + 15);
}
