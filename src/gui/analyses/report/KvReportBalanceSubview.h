#pragma once

#include "KvCBalanceHolderObject.h"
#include "KvReportGeneralContentSubview.h"

// The period table of a balance report: a row per day, week, month, quarter or year with its
// entries, difference, end and start balance; the periods with the highest and the lowest end
// balances are marked. Ranking writes each row's `position` into the cached report rows.
class KvReportBalanceSubview : public KvReportGeneralContentSubview {
 public:
  KvReportBalanceSubview(const QRectF& frame, KvCDReport* report, const QString& title,
                         const QString& timeObjectsKey);
  ~KvReportBalanceSubview() override;

  void updateViewData() override;
  double neededReportViewHeightForWidth(double width) override;

  struct Columns {
    double left = 0, right = 0, rightColumns = 0, nameStart = 0, nameWidth = 0;
    double diffCentre = 0, entriesCentre = 0, endCentre = 0, startCentre = 0;
    bool diff = true, entries = true, start = true;
  };
  Columns columnsForWidth(double width) const;
  const KvCBalanceRows& balance_objects() const { return rows_; }
  quint64 countOfPositions() const { return countOfPositions_; }
  quint64 maxMarkNum() const { return maxMarkNum_; }
  double extraDistanceLeft() const { return extraDistance; }
  // The title drawn above the table and the key of its list in the report dictionary.
  const QString& title() const { return title_; }
  const QString& timeObjectsKey() const { return key_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  bool shows(const KvCBalanceHolderObject& row) const;
  QString amount(const std::optional<kvp::Decimal>& value) const;

  QString title_;
  QString key_;
  KvCBalanceRows rows_;
  bool optimizedDisplay_ = false;
  quint64 countOfPositions_ = 0;
  quint64 markTopNum_ = 0;
  quint64 maxMarkNum_ = 0;
  double extraDistanceRight_ = 0;
  QString diff_string_header, entries_string_header, start_balance_string_header,
      end_balance_string_header;
  QString currencyCode_;
  double needed_diff_width = 70, needed_entries_width = 30, needed_start_balance_width = 70,
         needed_end_balance_width = 70;
  double maxNeededDiffAmountWidth = 0, maxNeededEntriesWidth = 0, maxNeededStartAmountWidth = 0,
         maxNeededEndAmountWidth = 0;
};
