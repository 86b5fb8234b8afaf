#pragma once

#include "KvCAnalyserLineGroup.h"
#include "KvCTimeStatsHolderObject.h"

#include <QtCore/QVariantMap>

#include <optional>

class KvCAccountBalanceAnalyser;
class KvCAnalyserEntryWrapper;
class KvCDReport;
class KvCStandardAnalyserObject;
namespace kvp {
class ManagedObjectContext;
}

// The information dictionaries of reports, by report kind: expenses or income (totals, top
// categories, tags and remittees with their remainders, the lines without one, period rows),
// balances (day to year rows with running balances), the two sides of income and expenses, and
// the dispatch by the report's analyser. Lines come as groups (count and sum per key) or as the
// analyser's lines; both give the same dictionary.
class KvCReportInfoBuilder {
 public:
  // One input line: `count` lines of one key summing to `sum`.
  struct Line {
    QDateTime date;
    KvCDCategory* category = nullptr;
    QString tags;
    bool isTransfer = false;
    KvCDAccount* transferAccount = nullptr;
    KvCDContact* contact = nullptr;
    QString transferText;  // as written
    quint64 count = 1;
    kvp::Decimal sum;
  };
  static QList<Line> linesOfGroups(const QList<KvCAnalyserLineGroup>& groups);
  static QList<Line> linesOfEntryWrappers(const QList<KvCAnalyserEntryWrapper>& lines);

  // The report's dictionary from its analyser; empty for a kind without one.
  static QVariantMap reportInfoDictForReportAnalyser(KvCDReport* report,
                                                     KvCStandardAnalyserObject* analyser);

  // Week (2), month (3), quarter (4) or year (5) rows over [start, end]; none when the end is
  // not after the start.
  static std::optional<KvCTimeStatsRows> getInitialWeekTimeAnalyseObjectsForStartEndTimePeriod(
      const QDateTime& start, const QDateTime& end, qint64 period);
  static std::shared_ptr<KvCTimeStatsHolderObject> getTimeObjectFromForDate(
      const KvCTimeStatsRows& rows, const QDateTime& date);

  static std::optional<QVariantMap> createExpensesOrIncomeInfosDict(const QList<Line>& lines,
                                                                    KvCDReport* report,
                                                                    bool isExpenses);
  // Rows netting above zero on the left (profit), below zero on the right (loss, shown positive),
  // at zero only counted as neutral.
  static std::optional<QVariantMap> createProfitAndLossInfosDict(const QList<Line>& lines,
                                                                 KvCDReport* report);
  // One side of a profit-and-loss dictionary in the one-sided keys; its period rows are changed in
  // place (the loss view ranks the largest net loss first).
  static std::optional<QVariantMap> extractProfitDict(
      const std::optional<QVariantMap>& profitAndLoss);
  static std::optional<QVariantMap> extractLossDict(
      const std::optional<QVariantMap>& profitAndLoss);
  // Entries per day balance come from one grouped count of the store (`context`), not from the
  // entries themselves.
  static std::optional<QVariantMap> createBalanceInfosDict(
      KvCAccountBalanceAnalyser* analyser, KvCDReport* report, kvp::ManagedObjectContext* context,
      const std::function<std::optional<kvp::Decimal>(const QString&, const QString&)>& rate);
  static std::optional<QVariantMap> mergeIncomeDictAndExpensesDict(
      const std::optional<QVariantMap>& income, const std::optional<QVariantMap>& expenses,
      quint64 countOfAllEntries);
};
