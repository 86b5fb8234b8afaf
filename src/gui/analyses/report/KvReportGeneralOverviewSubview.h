#pragma once

#include "KvReportGeneralSubview.h"
#include "KvReportTextStyle.h"

#include <QtCore/QPair>
#include <QtCore/QVariantMap>

// The base of the overview blocks: one text style (light 12, right-aligned, cut in the middle)
// and the row distance shared by all of them.
class KvReportGeneralOverviewSubview : public KvReportGeneralSubview {
 public:
  KvReportGeneralOverviewSubview(const QRectF& frame, KvCDReport* report);
  ~KvReportGeneralOverviewSubview() override;

 protected:
  // Draws label–value rows meeting at the centre line: labels right-aligned 4 points left of it
  // and never across it, values from 4 points right of it.
  // `capFirstValue`: the first value is at most half the block wide. Rows outside `dirty` are
  // left out.
  void drawLabelValueRows(QPainter& painter, const QList<QPair<QString, QString>>& rows,
                          bool capFirstValue, const QRectF& dirty) const;
  // The amount under the key in the report currency; zero when missing.
  static QString amountOfKey(const QVariantMap& info, const char* key, const QString& currency);
  // The first label's height (all lines are one line high).
  double lineHeight() const;

  KvReportTextStyle normalAttributes;
  double lineDistance = 2.0;
};
