#pragma once

#include "KvCTimeStatsHolderObject.h"
#include "KvReportGeneralContentSubview.h"

#include <memory>

class KvCCurrency;

// One period table of an expenses, income or profit-and-loss report: a row per week, month,
// quarter or year with its entries, sum and share; the top-ranked periods (and, when asked, the
// most negative ones) are marked by bands and rank bubbles; clipped periods are drawn dark red.
class KvReportTimeSubview : public KvReportGeneralContentSubview {
 public:
  KvReportTimeSubview(const QRectF& frame, KvCDReport* report, const QString& title,
                      const QString& timeObjectsKey);
  ~KvReportTimeSubview() override;

  bool showPercentValues() const { return showPercentValues_; }
  void setShowPercentValues(bool on) { showPercentValues_ = on; }
  bool displayTopNegativValues() const { return displayTopNegativValues_; }
  void setDisplayTopNegativValues(bool on) { displayTopNegativValues_ = on; }

  void updateViewData() override;
  double neededReportViewHeightForWidth(double width) override;

  // The horizontal frame of one drawing for the report width (tests check the dropping order).
  struct Columns {
    double left = 0, bandRight = 0, right = 0, nameStart = 0, nameWidth = 0;
    double entriesCentre = 0, sumCentre = 0, percentCentre = 0;
    bool entries = false, sum = false, percent = false;
  };
  Columns columnsForWidth(double width) const;
  const KvCTimeStatsRows& time_objects() const { return rows_; }
  quint64 maxMarkNum() const { return maxMarkNum_; }
  double extraDistanceLeft() const { return extraDistance; }
  // The title drawn above the table and the key of its list in the report dictionary.
  const QString& title() const { return title_; }
  const QString& timeObjectsKey() const { return key_; }
  double extraDistanceRight() const { return extraDistanceRight_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QString sumText(const KvCTimeStatsHolderObject& row) const;

  QString title_;
  QString key_;
  KvCTimeStatsRows rows_;
  bool showPercentValues_ = true;
  bool displayTopNegativValues_ = false;
  QString sum_string_header, percent_string_header, entries_string_header;
  std::shared_ptr<KvCCurrency> report_currency;
  quint64 maxMarkNum_ = 0;
  double extraDistanceRight_ = 0;
  double needed_entries_width = 30, needed_sum_width = 30, needed_percent_width = 30;
  double maxNeededEntriesWidth = 0, maxNeededSumWidth = 0, maxNeededPercentWidth = 0;
};
