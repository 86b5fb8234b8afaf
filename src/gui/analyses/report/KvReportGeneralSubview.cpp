/*
 * Maps a report block between the size it was laid out at and the frame it is shown in, and gives
 * it access to the report's data. Measuring fills the row boundaries in layout units,
 * pageBoundaries converts them to page coordinates, and paintEvent applies the same ratio to the
 * painter before drawRect runs. The report bounds must therefore match the last measured height,
 * or page breaks and drawn rows part ways.
 */
#include "KvReportGeneralSubview.h"

#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvReportMainView.h"
#include "KvReportTextStyle.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

KvReportGeneralSubview::KvReportGeneralSubview(const QRectF& frame, KvCDReport* report)
    : KvView(frame), report_(report) {
  reportBounds_ = QRectF(QPointF(), frame.size());
}

KvReportGeneralSubview::~KvReportGeneralSubview() = default;

double KvReportGeneralSubview::neededReportViewHeightForWidth(double /*width*/) { return 10; }

QSizeF KvReportGeneralSubview::neededStringSizeForWidth(double width, const QString& text,
                                                        const KvReportTextStyle& style) {
  if (text.isEmpty()) return {0, 0};
  return style.wrappedSizeOf(text, width);
}

QList<double> KvReportGeneralSubview::pageBoundaries() const {
  const QRectF f = frame();
  QList<double> boundaries{f.top(), f.bottom()};
  if (!breakLinePositions_) return boundaries;
  const double height = reportBounds_.height();
  // With a frame from 100 to 300 and a laid-out height of 400 the scale is 0.5, so a boundary at
  // 80 lands at 140.
  const double scale = height > 0 ? f.height() / height : 1.0;
  for (float p : *breakLinePositions_) boundaries.append(f.top() + double(p) * scale);
  return boundaries;
}

double KvReportGeneralSubview::adjustPageHeightNew(double proposedBottom, double /*top*/,
                                                   double limit) const {
  // A block that never recorded boundaries leaves the proposal alone, even if its own top or
  // bottom would qualify.
  if (!breakLinePositions_) return proposedBottom;
  std::optional<double> best;
  for (double b : pageBoundaries()) {
    if (b > proposedBottom || b < limit) continue;
    if (!best || b > *best) best = b;
  }
  return best.value_or(proposedBottom);
}

void KvReportGeneralSubview::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRectF f = frame();
  const double sx = reportBounds_.width() > 0 ? f.width() / reportBounds_.width() : 1.0;
  const double sy = reportBounds_.height() > 0 ? f.height() / reportBounds_.height() : 1.0;
  painter.scale(sx, sy);
  // The dirty area arrives in frame units; dividing by the scale lets drawRect compare it with
  // layout coordinates.
  const QRectF dirty(event->rect());
  drawRect(painter,
           QRectF(dirty.x() / sx, dirty.y() / sy, dirty.width() / sx, dirty.height() / sy));
}

bool KvReportGeneralSubview::hasReportData() const {
  return reportsMgr_ || (page_ && page_->reportInfoDictSourceForTesting());
}

QVariantMap KvReportGeneralSubview::reportInfoDict() const {
  // The page's source wins over the manager and is called even when the report is null.
  if (page_ && page_->reportInfoDictSourceForTesting())
    return page_->reportInfoDictSourceForTesting()(report_);
  if (!reportsMgr_ || !report_) return {};
  return reportsMgr_->reportInfoDictForReport(report_);
}

QVariant KvReportGeneralSubview::viewSetting(const QString& key) const {
  if (!report_) return {};
  const std::optional<QVariantMap> settings = report_->gui_settings_dict();
  if (!settings) return {};
  return settings->value(key);
}

void KvReportGeneralSubview::resetBreakLinePositions() {
  // appendBreakLinePosition dereferences the optional, so this has to run first in each
  // measurement.
  if (!breakLinePositions_) {
    breakLinePositions_.emplace();
    breakLinePositions_->reserve(10);
  }
  breakLinePositions_->clear();
  breakLinePositions_->append(0.0f);
}

void KvReportGeneralSubview::dropLastBreakLinePosition() {
  // The size check keeps the leading 0 that marks the block's top.
  if (breakLinePositions_ && breakLinePositions_->size() > 1) breakLinePositions_->removeLast();
}
