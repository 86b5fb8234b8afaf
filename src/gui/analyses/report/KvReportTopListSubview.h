#pragma once

#include "Decimal.h"
#include "KvReportGeneralContentSubview.h"

#include <functional>
#include <memory>
#include <optional>

class KvCCurrency;

// The shared drawing of the single top lists (categories, contacts, tags): ranked rows with
// entries, sum and share, a line for the items beyond the top N and one for the entries without
// an item. The subclasses say where their data and texts come from.
class KvReportTopListSubview : public KvReportGeneralContentSubview {
 public:
  struct Row {
    QString name;
    quint64 entries = 0;
    std::optional<kvp::Decimal> sum;
    float percent = 0;
  };
  struct Keys {
    const char* rows;
    const char* restCount;
    const char* restSum;
    const char* restEntries;
    const char* restPercent;
    const char* noneCount;
    const char* noneSum;
    const char* nonePercent;
    const char* countSetting;
  };
  struct Texts {
    const char* countTitle;  // the key of the text that takes the top count
    QString nameTitle;
    QString oneMore;
    QString more;  // takes the number of remaining items
    QString none;
  };

  ~KvReportTopListSubview() override;

  void updateViewData() override;
  double neededReportViewHeightForWidth(double width) override;

  struct Columns {
    double left = 0, right = 0, nameStart = 0, nameWidth = 0;
    double entriesCentre = 0, sumCentre = 0, percentCentre = 0;
    bool entries = true, sum = true, percent = true;
  };
  Columns columnsForWidth(double width) const;
  const QList<Row>& rows() const { return rows_; }
  const QString& mainHeaderString() const { return mainHeaderString_; }
  double max_needed_count_width() const { return rankWidth_; }
  // The text of the rest line ("one more" or "N more").
  QString restLabel() const;

 protected:
  KvReportTopListSubview(const QRectF& frame, KvCDReport* report, Keys keys, bool percent);
  // The rows of the dictionary's list, none when the key is absent.
  virtual std::optional<QList<Row>> rowsOfInfo(const QVariantMap& info) const = 0;
  virtual Texts textsForReport() const = 0;
  void drawRect(QPainter& painter, const QRectF& dirty) override;

  std::shared_ptr<KvCCurrency> report_currency;

 private:
  void computeNeededSizes();
  QString sumText(const std::optional<kvp::Decimal>& sum) const;
  bool hasRows() const { return !rows_.isEmpty(); }

  Keys keys_;
  bool showPercentValues_ = true;
  Texts texts_;
  QList<Row> rows_;
  bool rowsPresent_ = false;
  QString mainHeaderString_;
  QString sum_string_header, percent_string_header, entries_string_header;
  double rankWidth_ = 10;
  quint64 restCount_ = 0, restEntries_ = 0, noneEntries_ = 0;
  std::optional<kvp::Decimal> restSum_, noneSum_;
  float restPercent_ = 0, nonePercent_ = 0;
  double needed_sum_width = 30, needed_percent_width = 30, needed_entries_width = 30;
  double maxNeededSumWidth = 0, maxNeededPercentWidth = 0, maxNeededEntriesWidth = 0;
};
