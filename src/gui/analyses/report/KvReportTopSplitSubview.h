#pragma once

#include "Decimal.h"
#include "KvReportGeneralContentSubview.h"

#include <memory>
#include <optional>

class KvCCurrency;

// The shared drawing of the split top lists of income-and-expenses and profit-and-loss reports:
// two ranked lists side by side, the positive side on the left, the negative side (its amounts
// arriving positive) on the right, each with a sum line, a rest line and an unassigned line. The
// subclasses say where their data and texts come from.
class KvReportTopSplitSubview : public KvReportGeneralContentSubview {
 public:
  struct Row {
    QString name;
    quint64 entries = 0;
    std::optional<kvp::Decimal> sum;
    float percent = 0;
  };
  // Keys of the left side; the right side's replace "Left" by "Right".
  struct Keys {
    const char* rows;
    const char* total;  // none: no sum line
    const char* restCount;
    const char* restEntries;
    const char* restSum;
    const char* restPercent;  // none: no share column
    const char* noneCount;
    const char* noneSum;
    const char* nonePercent;
    const char* countSetting;
    const char* countTitle;
  };
  struct SideTexts {
    QString title;
    QString nameTitle;
    QString oneMore;
    QString more;  // takes the number of remaining items
    QString none;
  };
  struct Side {
    SideTexts texts;
    QList<Row> rows;
    bool rowsPresent = false;
    QString sumLine;
    double rankWidth = 10;
    quint64 restCount = 0, restEntries = 0, noneEntries = 0;
    std::optional<kvp::Decimal> restSum, noneSum;
    float restPercent = 0, nonePercent = 0;
    double sumWidth = 30, percentWidth = 30, entriesWidth = 30;
    double maxSum = 0, maxPercent = 0, maxEntries = 0;
  };
  struct Columns {
    double left = 0, right = 0, nameStart = 0, nameWidth = 0;
    double entriesCentre = 0, sumCentre = 0, percentCentre = 0;
    bool entries = true, sum = true, percent = true;
  };

  ~KvReportTopSplitSubview() override;

  void updateViewData() override;
  double neededReportViewHeightForWidth(double width) override;

  Columns columnsForSide(const Side& side, bool rightSide, double width) const;
  const Side& leftSide() const { return left_; }
  const Side& rightSide() const { return right_; }
  const QString& mainHeaderString() const { return mainHeaderString_; }
  bool isProfitLossMode() const { return profitLossMode_; }

 protected:
  KvReportTopSplitSubview(const QRectF& frame, KvCDReport* report, bool profitLossMode, Keys keys,
                          bool rightBoundariesAfterEveryRow);
  virtual std::optional<QList<Row>> rowsOfInfo(const QVariantMap& info,
                                               const QString& key) const = 0;
  virtual SideTexts textsForSide(bool rightSide) const = 0;
  void drawRect(QPainter& painter, const QRectF& dirty) override;

  std::shared_ptr<KvCCurrency> report_currency;

 private:
  void readSide(const QVariantMap& info, Side& side, bool rightSide);
  void computeNeededSizes(Side& side) const;
  float sideHeight(const Side& side, float top, std::optional<float> leftHeight);
  void drawSide(QPainter& painter, const QRectF& dirty, const Side& side, bool rightSide,
                double y3) const;
  QString percentOrEmpty(float percent) const;

  bool profitLossMode_ = false;
  Keys keys_;
  bool rightBoundariesAfterEveryRow_ = false;
  QString mainHeaderString_;
  QString sum_string_header, percent_string_header, entries_string_header;
  Side left_, right_;
};
