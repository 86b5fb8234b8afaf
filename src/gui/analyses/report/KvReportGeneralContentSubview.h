#pragma once

#include "KvReportGeneralSubview.h"
#include "KvReportTextStyle.h"

#include <optional>

namespace kvp {
class Decimal;
}
class KvCCurrency;

// The base of the list blocks (period, balance and top lists): their shared fixed styles, the row
// distance, the band offset of marked rows and the cell texts.
class KvReportGeneralContentSubview : public KvReportGeneralSubview {
 public:
  KvReportGeneralContentSubview(const QRectF& frame, KvCDReport* report);
  ~KvReportGeneralContentSubview() override;

  void initalizeSecoundHeaderAttributes();
  void initalizeSpecialAttributes();

  // The amount text in the currency; empty for no amount or one that is not a number.
  static QString amountText(const std::optional<kvp::Decimal>& amount, const KvCCurrency* currency);
  // "12.50 %" of a share; empty when it is not a finite number.
  static QString percentText(float percent);

 protected:
  // Draws a rounded band behind a marked row and its rank bubble.
  void drawMark(QPainter& painter, double left, double right, double y, double rowHeight,
                const QColor& band, const QColor& bubble, const QString& rank) const;

  KvReportTextStyle mainHeaderAttributes;
  KvReportTextStyle headerAttributes;
  KvReportTextStyle normalAttributes;
  KvReportTextStyle normalAttributesRight;
  KvReportTextStyle moreCatsAttributes;
  KvReportTextStyle moreCatsAttributesRight;
  std::optional<KvReportTextStyle> specialAttributes;
  std::optional<KvReportTextStyle> specialAttributesRight;
  std::optional<KvReportTextStyle> secoundHeaderAttributes;
  KvReportTextStyle markerAttributes;
  double lineDistance = 1.0;
  double markerHeightOffset = -3.0;
  double extraDistance = 0;
};
