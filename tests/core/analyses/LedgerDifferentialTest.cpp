// The analysers against two independent accounting programs: one seeded data set is written
// through the managers and, independently, as a plain-text journal; per-category sums, chart
// columns and balance columns must equal what the programs report for the journal.
#include "AnalysesTestSupport.h"
#include "GeneratedLedger.h"

#include "KvAnalyserSettingsObjectProtocol.h"
#include "KvCAccountBalanceAnalyser.h"
#include "KvCAnalyserPeriods.h"
#include "KvCBalanceHolderObject.h"
#include "KvCIncomeExpensesAnalyser.h"
#include "KvCTimeStatsHolderObject.h"
#include "KvCIncomeAnalyser.h"
#include "KvCProfitLossAnalyser.h"
#include "KvCContactsStatsHolderObject.h"
#include "KvCDReport.h"
#include "KvCReportInfoBuilder.h"
#include "KvCTagStatsHolderObject.h"
#include "KvCategoryStatsHolderObject.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <map>
#include <random>

namespace analysestest {
namespace {

using Sums = std::map<QString, kvp::Decimal>;

using generatedledger::Booking;
using generatedledger::money;

// Joins the generated ledger to the analysers' fixture and brings both sides to one form, a map
// from category path to decimal sum. run and programSums produce it from a program's answer,
// sumsByCategory from an analyser. In the journal expenses are positive and income negative, while
// the analysers keep the sign of the booking, so one side has to be negated before each
// comparison.
class LedgerDifferential : public generatedledger::GeneratedLedger<AnalysesFixture> {
 protected:
  // Runs an accounting program on the journal and reads its CSV answer: account → columns.
  std::map<QString, QStringList> run(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    // A missing program is a test failure, not a skip; the empty result only avoids starting a
    // process without a path.
    EXPECT_FALSE(path.isEmpty()) << program.toStdString()
                                 << " is not installed (scripts/setup installs it)";
    if (path.isEmpty()) return {};
    QProcess process;
    process.start(path, QStringList{QStringLiteral("-f"), journalPath} + arguments);
    // Waits up to two minutes, since the output is read in one go afterwards.
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::map<QString, QStringList> rows;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
      // Splitting at quote-comma-quote keeps a comma inside a cell intact. The line
      // "Expenses:Food","12.50" becomes two pieces, each with one outer quote left, which the next
      // loop strips.
      QStringList cells = line.split(QStringLiteral("\",\""));
      for (QString& cell : cells) cell.remove(QLatin1Char('"'));
      const QString account = cells.takeFirst();
      // Rows are keyed by their first cell, so a repeated key keeps just the last row. That suits
      // balance reports, which list an account once, but not registers; postingCount therefore
      // reads its output itself.
      rows[account] = cells;
    }
    // The lookup inserts an empty "account" row when the answer has no header, so code that walks
    // all rows has to pass over that key.
    header = rows[QStringLiteral("account")];
    return rows;
  }

  // The chart of everything, one column, by category.
  KvCDChart* wholeRangeChart(bool merged) {
    // The range starts on the day of the opening balances and ends well after the last possible
    // booking of 2026-03-31, so nothing generated falls outside it.
    KvCDChart* c = chart(day(2024, 12, 1), day(2026, 12, 31), 5, 1);
    c->setTransfer_entry_option(2);
    c->setIs_auto_inactive_accounts(true);
    c->setIs_auto_old_accounts(true);
    // These settings are the counterpart of the program's "--depth 2", which folds
    // Expenses:Food:Lunch into Expenses:Food.
    if (merged) {
      c->setUse_categories(true);
      c->setIs_all_categories(true);
      c->setIs_merge_subcategories(true);
      c->setIs_using_no_category_objects(true);
    }
    return c;
  }

  // Searches the path map backwards by object. A null key matches no entry and ends as "(none)",
  // the name the journal gives to postings without a category, so both sides use the same key.
  QString pathOf(kvp::ManagedObject* key) {
    for (auto it = categoryByPath.cbegin(); it != categoryByPath.cend(); ++it)
      if (it.value() == key) return it.key();
    return QStringLiteral("(none)");
  }

  // Category path → sum of the analyser's single column.
  Sums sumsByCategory(KvCExpensesAnalyser* analyser) {
    QList<KvCAnalyserEntryWrapper> lines = analyser->relevantDataObjects();
    KvAnalyserSettingsObjectProtocol* settings = analyser->analyserSettingsObject().get();
    const auto data = analyser->structuredDataFromRelevantObjectsOfArray(
        &lines, settings->start_date(), settings->end_date());
    Sums sums;
    // Anything but exactly one filled column yields an empty map, which the comparison in the
    // caller then reports as a mismatch.
    if (!data || data->structData.size() != 1 || !data->structData[0]) return sums;
    for (auto it = data->structData[0]->cbegin(); it != data->structData[0]->cend(); ++it)
      sums[pathOf(it.key())] = it.value();
    return sums;
  }

  // hledger's rows of `root` → sums keyed by the path below the root, sign flipped when asked.
  static Sums programSums(const std::map<QString, QStringList>& rows, const QString& root,
                          bool flip) {
    Sums sums;
    for (const auto& [account, cells] : rows) {
      // The colon after the root drops the header, the total row and the bare root, so that only
      // categories remain.
      if (!account.startsWith(root + QLatin1Char(':')) || cells.isEmpty()) continue;
      kvp::Decimal value = kvp::Decimal::fromString(cells.first());
      if (flip) value = kvp::Decimal::zero().subtracting(value);
      // Expenses:Food:Lunch is cut after 9 characters to Food:Lunch. Zero sums are left out, so a
      // category that nets to nothing must not appear on the other side either.
      if (!value.isZero()) sums[account.mid(root.size() + 1)] = value;
    }
    return sums;
  }

  // Turns the analyser's signed expenses into the journal's positive ones: -12.50 becomes 12.50.
  static Sums negated(const Sums& sums) {
    Sums result;
    for (const auto& [key, value] : sums) result[key] = kvp::Decimal::zero().subtracting(value);
    return result;
  }

  // Joins the sums into one line for the failure messages, because a map of decimals is hard to
  // read there.
  static std::string describe(const Sums& sums) {
    std::string text;
    for (const auto& [key, value] : sums)
      text += key.toStdString() + "=" + value.toString().toStdString() + " ";
    return text;
  }

  QStringList header;
};

// Compares charts only, and needs no saved store: it reads the managers' objects right after they
// are written. "--flat" matters in the queries because programSums expects full account names
// rather than an indented tree.
TEST_F(LedgerDifferential, PerCategorySumsChartColumnsAndBalancesEqualTheJournalReports) {
  generate();
  writeDatabaseAndJournal();
  const QString hledger = QStringLiteral("hledger");
  const QString csv = QStringLiteral("csv");

  // Per category, unmerged and merged; income with the sign flipped; profit and loss.
  const auto expensesFlat = run(hledger, {"bal", "Expenses", "--flat", "-O", csv});
  const auto incomeFlat = run(hledger, {"bal", "Income", "--flat", "-O", csv});
  const auto expensesMerged =
      run(hledger, {"bal", "Expenses", "--flat", "--depth", "2", "-O", csv});
  // The temporary that owns the analyser lives until the end of this full expression, so the raw
  // pointer stays valid throughout sumsByCategory, which returns its sums by value.
  const Sums expenses = sumsByCategory(
      manager->addExpensesAnalyserForAnalyserObject(wholeRangeChart(false), &user).get());
  // Makes sure that there is something to compare; two empty maps would also be equal.
  ASSERT_GE(expenses.size(), 7u);  // every category and "(none)"
  EXPECT_EQ(negated(expenses), programSums(expensesFlat, "Expenses", false)) << describe(expenses);
  const Sums income = sumsByCategory(
      manager->addIncomeAnalyserForAnalyserObject(wholeRangeChart(false), &user).get());
  EXPECT_EQ(income, programSums(incomeFlat, "Income", true)) << describe(income);
  const Sums merged = sumsByCategory(
      manager->addExpensesAnalyserForAnalyserObject(wholeRangeChart(true), &user).get());
  EXPECT_EQ(negated(merged), programSums(expensesMerged, "Expenses", false)) << describe(merged);
  // Both roots are flipped, so expenses count as negative and income as positive. A category with
  // 120.00 of expenses and 80.00 of income nets to -120.00 + 80.00 = -40.00.
  Sums profitLoss;
  for (const auto& [key, value] : programSums(expensesFlat, "Expenses", true))
    profitLoss[key] = value;
  for (const auto& [key, value] : programSums(incomeFlat, "Income", true))
    profitLoss[key] = profitLoss[key].adding(value);
  // erase returns the next iterator, which keeps the loop valid while it removes categories whose
  // expenses and income cancel out.
  for (auto it = profitLoss.begin(); it != profitLoss.end();)
    it = it->second.isZero() ? profitLoss.erase(it) : std::next(it);
  EXPECT_EQ(
      sumsByCategory(
          manager->addProfitLossAnalyserForAnalyserObject(wholeRangeChart(false), &user).get()),
      profitLoss);
  // The other program agrees on the totals.
  const auto ledgerTotal =
      run(QStringLiteral("ledger"), {"balance", "^Expenses", "--flat", "--no-total", "--format",
                                     "\"%(account)\",\"%(quantity(display_amount))\"\\n"});
  // The format passed to ledger imitates quoted CSV cells, so run can split its answer just like
  // hledger's.
  EXPECT_EQ(negated(expenses), programSums(ledgerTotal, "Expenses", false));

  // Chart columns per period: the expenses of each column, all categories together.
  const struct {
    qint64 mode;
    const char* flag;
    // Whole periods around the bookings of 2025-01-01 to 2026-03-31. The weekly row starts on
    // Monday 2024-12-30, because 2025-01-01 is a Wednesday.
    QDate first;
    // Exclusive, like the program's "-e"; the chart gets the day before as its last one.
    QDate after;
  } periods[] = {
      {1, "--weekly", QDate(2024, 12, 30), QDate(2026, 4, 6)},
      {2, "--monthly", QDate(2025, 1, 1), QDate(2026, 4, 1)},
      {3, "--quarterly", QDate(2025, 1, 1), QDate(2026, 4, 1)},
      {4, "--yearly", QDate(2025, 1, 1), QDate(2027, 1, 1)},
  };
  for (const auto& period : periods) {
    const auto rows = run(hledger, {"bal", "Expenses", period.flag, "--depth", "1", "-b",
                                    period.first.toString(Qt::ISODate), "-e",
                                    period.after.toString(Qt::ISODate), "-E", "-O", csv});
    // Falls back to an empty list so that a missing row fails the size check below with the
    // period's flag, instead of throwing from at().
    const QStringList expected = rows.count(QStringLiteral("Expenses"))
                                     ? rows.at(QStringLiteral("Expenses"))
                                     : QStringList();
    KvCDChart* c =
        chart(QDateTime(period.first, QTime(12, 0), Qt::UTC),
              QDateTime(period.after.addDays(-1), QTime(12, 0), Qt::UTC), period.mode, 1);
    c->setTransfer_entry_option(2);
    c->setChart_merge_values(true);
    const auto analyser = manager->addExpensesAnalyserForAnalyserObject(c, &user);
    QList<KvCAnalyserEntryWrapper> lines = analyser->relevantDataObjects();
    // These are copies: widening changes the range passed to the analyser and leaves the chart's
    // own dates alone.
    QDateTime start = c->start_date(), end = c->end_date();
    KvCAnalyserPeriods::widen(period.mode, &start, &end);
    const auto data = analyser->structuredDataFromRelevantObjectsOfArray(&lines, start, end);
    ASSERT_TRUE(data);
    // A single column would match even if the bookings were not divided into periods at all.
    ASSERT_GE(expected.size(), 2) << period.flag;
    ASSERT_EQ(data->structData.size(), expected.size()) << period.flag;
    // From here on this name hides the fixture's chart() helper, which was needed above to build
    // the chart object.
    KvCChartDataMatrixInterface* chart = analyser->chartDataSource();
    for (qsizetype column = 0; column < expected.size(); ++column) {
      kvp::Decimal total;
      // A null column stands for a period without lines and counts as zero.
      if (data->structData[column])
        for (const kvp::Decimal& sum : *data->structData[column]) total = total.adding(sum);
      // The decimals must match exactly; only the chart's floats below get a tolerance of a cent.
      EXPECT_EQ(kvp::Decimal::zero().subtracting(total), kvp::Decimal::fromString(expected[column]))
          << period.flag << " column " << column;
      // The merged chart row shows each column's expenses (a float of the exact sum).
      EXPECT_NEAR(chart->floatValueAtRowColumn(0, column + 1),
                  kvp::Decimal::fromString(expected[column]).toDouble(), 0.01);
    }
  }

  // Balance columns, day by day, of each account.
  const QStringList titles{"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    // "--historical" makes each column a running balance that includes the opening amount and
    // everything booked before March, rather than the change of that day.
    const auto rows = run(hledger, {"bal", "Assets:" + titles[i], "--daily", "--historical", "-b",
                                    "2025-03-01", "-e", "2025-05-01", "-O", csv});
    const QStringList expected = rows.at("Assets:" + titles[i]);
    // 31 days of March and 30 of April; 1 May is excluded.
    ASSERT_EQ(expected.size(), 61);
    const auto analyser = manager->addAccountBalanceAnalyserForAccounts(
        {accountList[i]}, QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2025, 4, 30), QTime(23, 59, 59), Qt::UTC), QStringLiteral("EUR"), false,
        &user);
    KvCChartDataMatrixInterface* chart = analyser->chartDataSource();
    // The chart has two columns more than there are days, 63 for 61, and the days start at column
    // 1, which leaves one extra column at either end.
    ASSERT_EQ(chart->columns(), expected.size() + 2);
    for (qsizetype column = 0; column < expected.size(); ++column)
      EXPECT_FLOAT_EQ(chart->floatValueAtRowColumn(0, column + 1),
                      static_cast<float>(kvp::Decimal::fromString(expected[column]).toDouble()))
          << titles[i].toStdString() << " day " << column;
  }
}

// A balance report over years of daily entries counts every entry (thousands of day balances).
TEST_F(LedgerDifferential, BalanceReportCountsTheEntriesOfThousandsOfDays) {
  // Uses no generated ledger and no accounting program. The expected values follow from the input:
  // 1500 entries of -1.00 on an empty account end at -1500.00, with one day row each.
  KvCDAccount* account = newAccount(QStringLiteral("Long"), QStringLiteral("EUR"), "0");
  const QDate first(2022, 1, 1);
  constexpr int kDays = 1500;
  for (int day = 0; day < kDays; ++day)
    ASSERT_TRUE(entry(account, QDateTime(first.addDays(day), QTime(12, 0), Qt::UTC), "-1.00"));
  // Has to come before the report, as in LedgerReportDifferential::SetUp.
  save();
  auto* report = context()->insertNewObject<KvCDReport>(QStringLiteral("Report"));
  report->setReport_type(6);
  report->setCurrency(QStringLiteral("EUR"));
  // The range runs from midnight of the first day to the last second of the final one, so the noon
  // entries at both ends lie inside.
  report->setStart_date(QDateTime(first, QTime(0, 0), Qt::UTC));
  report->setEnd_date(QDateTime(first.addDays(kDays - 1), QTime(23, 59, 59), Qt::UTC));
  report->setIs_auto_active_accounts(true);
  const auto analyser = manager->addAccountBalanceAnalyserForAnalyserObject(report, &user);
  ASSERT_TRUE(analyser);
  const QVariantMap info =
      KvCReportInfoBuilder::reportInfoDictForReportAnalyser(report, analyser.get());
  EXPECT_EQ(info.value("numOfAllEntries").value<quint64>(), quint64(kDays));
  EXPECT_EQ(info.value("endBalance").value<kvp::Decimal>(), kvp::Decimal(-kDays));
  EXPECT_EQ(info.value("dayBalanceArray").value<KvCBalanceRows>().size(), kDays);
}

// The report periods of the range 1 December 2024 to 31 December 2026 (weeks from Monday), each
// with the program's flag and the whole periods it covers.
struct ReportPeriod {
  // Name of the list in the report dictionary.
  const char* key;
  const char* flag;
  QDate first;
  // Exclusive end, as the program's "-e" expects.
  QDate after;
};
// The report range widened to whole periods, so that the program and the report produce the same
// number of rows: 110 weeks, 25 months, 9 quarters and 3 years. 1 December 2024 is a Sunday, so
// its week begins on 25 November; 31 December 2026 is a Thursday, so its week ends on 3 January. A
// change to the range in reportInfo needs a change here too.
const ReportPeriod kReportPeriods[] = {
    {"weekArray", "--weekly", QDate(2024, 11, 25), QDate(2027, 1, 4)},
    {"monthArray", "--monthly", QDate(2024, 12, 1), QDate(2027, 1, 1)},
    {"quarterArray", "--quarterly", QDate(2024, 10, 1), QDate(2027, 1, 1)},
    {"yearArray", "--yearly", QDate(2024, 1, 1), QDate(2027, 1, 1)},
};

// Checks the dictionaries of KvCReportInfoBuilder against the programs. Each test starts with the
// ledger already written and saved. The helpers below create a report, obtain its dictionary and
// ask the programs for the matching figures.
class LedgerReportDifferential : public LedgerDifferential {
 protected:
  void SetUp() override {
    // The base comes first because writing the ledger needs its managers; generate must precede
    // writing, and save must follow both.
    LedgerDifferential::SetUp();
    generate();
    writeDatabaseAndJournal();
    save();  // the reports read the store's grouped rows
  }

  KvCDReport* newReport(qint64 type, const QDate& first, const QDate& last) {
    auto* report = context()->insertNewObject<KvCDReport>(QStringLiteral("Report"));
    report->setReport_type(type);
    report->setCurrency(QStringLiteral("EUR"));
    report->setStart_date(QDateTime(first, QTime(0, 0), Qt::UTC));
    report->setEnd_date(QDateTime(last, QTime(23, 59, 59), Qt::UTC));
    report->setIs_auto_active_accounts(true);
    report->setTransfer_entry_option(2);
    // The checks expect a row for each category and tag and a remainder of zero, so these counts
    // must not cut the lists short.
    report->setGui_settings_dict(
        QVariantMap{{"top_cats_count", 0}, {"top_tags_count", 0}, {"top_contacts_count", 0}});
    return report;
  }

  // The dictionary of a report of `type` over the whole data, through the dispatch by analyser.
  QVariantMap reportInfo(qint64 type) {
    KvCDReport* report = newReport(type, QDate(2024, 12, 1), QDate(2026, 12, 31));
    std::shared_ptr<KvCStandardAnalyserObject> analyser;
    // Types 0, 1 and 2 each have their own analyser. The tests also use 3, 4 and 5, the profit
    // view, the loss view and both sides together, which share the profit and loss analyser.
    if (type == 0)
      analyser = manager->addExpensesAnalyserForAnalyserObject(report, &user);
    else if (type == 1)
      analyser = manager->addIncomeAnalyserForAnalyserObject(report, &user);
    else if (type == 2)
      analyser = manager->addIncomeExpensesAnalyserForAnalyserObject(report, &user);
    else
      analyser = manager->addProfitLossAnalyserForAnalyserObject(report, &user);
    // A missing analyser is recorded as a failure and yields an empty dictionary, so the builder
    // is not called with a null pointer.
    EXPECT_TRUE(analyser);
    return analyser ? KvCReportInfoBuilder::reportInfoDictForReportAnalyser(report, analyser.get())
                    : QVariantMap();
  }

  // The first cell of `row` of a program answer, 0 when the program lists no such row.
  static kvp::Decimal cell(const std::map<QString, QStringList>& rows, const QString& row) {
    const auto found = rows.find(row);
    return found == rows.end() || found->second.isEmpty()
               ? kvp::Decimal::zero()
               : kvp::Decimal::fromString(found->second.first());
  }

  // Payee (lower-cased) → summed value of the postings under `query`.
  Sums payeeSums(const QStringList& query) {
    // Pivoting makes the payee take the place of the account name, so each row's first cell is a
    // payee. The header and total rows share the map and are skipped by name. Adding under the
    // lower-cased key merges payees that differ only in case.
    Sums payees;
    for (const auto& [payee, cells] :
         run(QStringLiteral("hledger"),
             QStringList{"bal"} + query + QStringList{"--pivot", "payee", "-O", "csv"}))
      if (payee != QStringLiteral("account") && payee != QStringLiteral("total") &&
          !cells.isEmpty())
        payees[payee.toLower()] =
            payees[payee.toLower()].adding(kvp::Decimal::fromString(cells.first()));
    return payees;
  }

  // The register prints one line per posting, so a booking with one split counts twice: once for
  // the split and once for the remainder.
  qsizetype postingCount(const QString& root) {
    QProcess postings;
    postings.start(QStandardPaths::findExecutable(QStringLiteral("hledger")),
                   {"-f", journalPath, "reg", root, "-O", "csv"});
    EXPECT_TRUE(postings.waitForFinished(120000));
    return QString::fromUtf8(postings.readAllStandardOutput())
               .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
               .size() -
           1;  // less the header
  }

  // Each period list: as many rows as the program's columns, each row's sum `sign` × the
  // program's net of `query`; a share of `base` (when given) and ranks that follow the sums.
  void expectPeriodRows(const QVariantMap& info, const QStringList& query, bool flip,
                        std::optional<kvp::Decimal> base) {
    for (const ReportPeriod& period : kReportPeriods) {
      const auto answer =
          run(QStringLiteral("hledger"),
              QStringList{"bal"} + query +
                  QStringList{period.flag, "--depth", "1", "-b", period.first.toString(Qt::ISODate),
                              "-e", period.after.toString(Qt::ISODate), "-E", "-O", "csv"});
      // The total row is read instead of an account row because the query may name both Expenses
      // and Income, and only the total nets the two.
      ASSERT_TRUE(answer.count(QStringLiteral("total"))) << period.key;
      QList<kvp::Decimal> expected;
      for (const QString& value : answer.at(QStringLiteral("total"))) {
        const kvp::Decimal net = kvp::Decimal::fromString(value);
        // With flip, a journal net of 30.00, more expenses than income, is expected as -30.00.
        expected << (flip ? kvp::Decimal::zero().subtracting(net) : net);
      }
      const auto rows = info.value(QString::fromLatin1(period.key)).value<KvCTimeStatsRows>();
      ASSERT_EQ(rows.size(), expected.size()) << period.key;
      for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->sum, expected[i]) << period.key << " row " << i;
        // A sum of 50.00 on a base of 200.00 is 25 percent. Without a base, or with a zero one, a
        // share of 0 is expected.
        const double share =
            base && !base->isZero() ? expected[i].toDouble() / base->toDouble() * 100 : 0;
        EXPECT_NEAR(rows[i]->percent, share, 1e-4) << period.key << " row " << i;
        for (qsizetype j = 0; j < rows.size(); ++j) {
          // Compares each pair: the larger sum must have the smaller position. Equal sums are left
          // out, so their order among themselves is not fixed.
          if (expected[i].compare(expected[j]) > 0) {
            EXPECT_LT(rows[i]->position, rows[j]->position) << period.key << " " << i << "/" << j;
          }
        }
      }
    }
  }

  // An expenses or income dictionary (`root` "Expenses" or "Income") against the journal:
  // totals, category rows with the lines without category, tag rows, remittee rows, the number
  // of postings and the four period lists, with every share.
  void expectOneSidedReport(const QVariantMap& info, const QString& root) {
    const bool flip = root == QStringLiteral("Income");  // income stays signed as booked
    const QString hledger = QStringLiteral("hledger");
    const QString csv = QStringLiteral("csv");
    // Reports show both kinds as positive totals: an Income sum of -80.00 in the journal becomes
    // 80.00, while Expenses of 120.00 stay as they are. Here the expenses are not negated as they
    // are for the charts.
    const auto shown = [flip](const kvp::Decimal& value) {
      return flip ? kvp::Decimal::zero().subtracting(value) : value;
    };

    // The total, as the other program states it.
    QProcess ledger;
    // Depth 1 without a total line leaves a single number in the output, which is trimmed and
    // parsed as a whole.
    ledger.start(QStandardPaths::findExecutable(QStringLiteral("ledger")),
                 {"-f", journalPath, "balance", "^" + root, "--depth", "1", "--no-total",
                  "--format", "%(quantity(scrub(display_total)))\n"});
    ASSERT_TRUE(ledger.waitForFinished(120000));
    const kvp::Decimal total = info.value("sumOfAllEntries").value<kvp::Decimal>();
    EXPECT_EQ(total, shown(kvp::Decimal::fromString(
                         QString::fromUtf8(ledger.readAllStandardOutput()).trimmed())));
    // Stops here on zero, since each share below divides by this total.
    ASSERT_FALSE(total.isZero());
    const auto share = [&total](const kvp::Decimal& sum) {
      return sum.toDouble() / total.toDouble() * 100;
    };

    // Category rows and the lines without category, per category, with their shares.
    const Sums expectedCategories =
        programSums(run(hledger, {"bal", root, "--flat", "-O", csv}), root, flip);
    Sums categories;
    for (const auto& row : info.value("topCatsArray").value<KvCategoryStatsRows>()) {
      categories[pathOf(row->original_category)] = row->sum;
      EXPECT_NEAR(row->percent, share(row->sum), 1e-4)
          << pathOf(row->original_category).toStdString();
    }
    // The dictionary keeps these lines apart from the category rows. They are added under "(none)"
    // to match the journal's name, but only if not zero, because programSums drops zero sums as
    // well.
    const kvp::Decimal without = info.value("sumOfEntriesWithoutCat").value<kvp::Decimal>();
    if (!without.isZero()) categories[QStringLiteral("(none)")] = without;
    EXPECT_NEAR(info.value("percentOfEntriesWithoutCat").toFloat(), share(without), 1e-4);
    EXPECT_TRUE(info.value("sumOfRemainderCats").value<kvp::Decimal>().isZero());
    EXPECT_EQ(categories, expectedCategories) << describe(categories);

    // Tag rows, one program call per tag, and the lines without tag.
    const auto tagRows = info.value("topTagsArray").value<KvCTagStatsRows>();
    EXPECT_EQ(tagRows.size(), 2);  // "trip" and "work"
    for (const auto& row : tagRows) {
      // The journal writes the tag on the transaction line, so this query matches all of its
      // postings, including those made from splits.
      const auto rows = run(hledger, {"bal", root, "tag:" + row->tag, "--depth", "1", "-O", csv});
      ASSERT_TRUE(rows.count(root)) << row->tag.toStdString();
      EXPECT_EQ(row->sum, shown(cell(rows, root))) << row->tag.toStdString();
      EXPECT_NEAR(row->percent, share(row->sum), 1e-4) << row->tag.toStdString();
    }
    // The query "not:tag:." selects postings without any tag, as the pattern matches each tag name
    // of at least one character.
    const kvp::Decimal withoutTag = info.value("sumOfEntriesWithoutTag").value<kvp::Decimal>();
    EXPECT_EQ(
        withoutTag,
        shown(cell(run(hledger, {"bal", root, "not:tag:.", "--depth", "1", "-O", csv}), root)));
    EXPECT_NEAR(info.value("percentOfEntriesWithoutTag").toFloat(), share(withoutTag), 1e-4);

    // Remittee rows against the payees, lower-cased and summed.
    Sums remittees;
    for (const auto& row : info.value("topRemitteesArray").value<KvCContactsStatsRows>()) {
      // Assigned rather than added: if the report listed one payee in two rows, the first sum
      // would be lost and the comparison would fail.
      remittees[row->displayName().toLower()] = row->sum;
      EXPECT_NEAR(row->percent, share(row->sum), 1e-4) << row->displayName().toStdString();
    }
    Sums payees;
    for (const auto& [payee, sum] : payeeSums({root})) payees[payee] = shown(sum);
    EXPECT_EQ(remittees, payees) << describe(remittees);

    // The number of postings.
    EXPECT_EQ(info.value("numOfAllEntries").value<quint64>(), quint64(postingCount(root)));

    // Week, month, quarter and year rows over the report range.
    expectPeriodRows(info, {root}, flip, total);
  }
};

TEST_F(LedgerReportDifferential, ExpensesAndIncomeReportDataEqualTheJournalReports) {
  // Reaches the expenses dictionary in two ways and holds both to the same checks, so a difference
  // between the direct route and the dispatch shows up.
  auto* report = newReport(0, QDate(2024, 12, 1), QDate(2026, 12, 31));
  const auto analyser = manager->addExpensesAnalyserForAnalyserObject(report, &user);
  // Built from the grouped rows directly and through the dispatch by report kind.
  const auto info = KvCReportInfoBuilder::createExpensesOrIncomeInfosDict(
      KvCReportInfoBuilder::linesOfGroups(analyser->lineGroups()), report, true);
  ASSERT_TRUE(info);
  {
    // The block ends this trace, so later failures are not labelled with it.
    SCOPED_TRACE("expenses from groups");
    expectOneSidedReport(*info, QStringLiteral("Expenses"));
  }
  const struct {
    qint64 type;
    const char* root;
  } kinds[] = {{0, "Expenses"}, {1, "Income"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.root);
    expectOneSidedReport(reportInfo(kind.type), QString::fromLatin1(kind.root));
  }
}

TEST_F(LedgerReportDifferential, ProfitAndLossReportDataEqualTheJournalReports) {
  const QStringList both{"Expenses", "Income"};
  const QString csv = QStringLiteral("csv");
  // Nets per key, shown as profit (income minus expenses): the program's sums negated.
  const auto nets = [](const Sums& program) {
    // Negation turns journal signs into profit: income of -80.00 and expenses of 50.00 sum to
    // -30.00, which becomes a profit of 30.00.
    Sums result;
    for (const auto& [key, value] : program)
      if (!value.isZero()) result[key] = kvp::Decimal::zero().subtracting(value);
    return result;
  };
  // Splits signed nets into the two columns of the report. 30.00 goes to the left as it is, -40.00
  // to the right as 40.00, and zero to neither.
  const auto side = [](const Sums& net, bool left) {
    Sums result;
    for (const auto& [key, value] : net)
      if (left ? value > kvp::Decimal::zero() : value < kvp::Decimal::zero())
        result[key] = left ? value : kvp::Decimal::zero().subtracting(value);
    return result;
  };
  // Sums both roots per category before choosing a side, so a category with expenses and income
  // ends up on one side only, with its net.
  Sums categoryNets;
  for (const QString& root : both)
    for (const auto& [key, value] : programSums(
             run(QStringLiteral("hledger"), {"bal", root, "--flat", "-O", csv}), root, true))
      categoryNets[key] = categoryNets[key].adding(value);
  for (auto it = categoryNets.begin(); it != categoryNets.end();)
    it = it->second.isZero() ? categoryNets.erase(it) : std::next(it);
  const Sums remitteeNets = nets(payeeSums(both));
  const kvp::Decimal net = kvp::Decimal::zero().subtracting(
      cell(run(QStringLiteral("hledger"), QStringList{"bal"} + both + QStringList{"-O", csv}),
           QStringLiteral("total")));

  const QVariantMap whole = reportInfo(5);
  ASSERT_FALSE(whole.isEmpty());
  // The profit and loss total is signed, unlike that of the expenses report.
  EXPECT_EQ(whole.value("sumOfAllEntries").value<kvp::Decimal>(), net);
  EXPECT_EQ(whole.value("numOfAllEntries").value<quint64>(),
            quint64(postingCount("Expenses") + postingCount("Income")));

  // Category sides: the lines without category count on the side of their net, in its total.
  const auto categoriesOf = [this](const QVariant& rows) {
    Sums sums;
    for (const auto& row : rows.value<KvCategoryStatsRows>())
      sums[pathOf(row->original_category)] = row->sum;
    return sums;
  };
  // Zero here also covers the case where the uncategorised lines cancelled out and were erased
  // above; then neither side gets a "(none)" entry.
  const kvp::Decimal none =
      categoryNets.count("(none)") ? categoryNets.at("(none)") : kvp::Decimal::zero();
  Sums left = categoriesOf(whole.value("topLeftCatsArray"));
  Sums right = categoriesOf(whole.value("topRightCatsArray"));
  if (none > kvp::Decimal::zero())
    left["(none)"] = whole.value("sumOfLeftEntriesWithoutCat").value<kvp::Decimal>();
  if (none < kvp::Decimal::zero())
    right["(none)"] = whole.value("sumOfRightEntriesWithoutCat").value<kvp::Decimal>();
  EXPECT_EQ(left, side(categoryNets, true)) << describe(left);
  EXPECT_EQ(right, side(categoryNets, false)) << describe(right);
  kvp::Decimal leftTotal, rightTotal;
  for (const auto& [key, value] : side(categoryNets, true)) leftTotal = leftTotal.adding(value);
  for (const auto& [key, value] : side(categoryNets, false)) rightTotal = rightTotal.adding(value);
  EXPECT_EQ(whole.value("sumOfAllLeftCats").value<kvp::Decimal>(), leftTotal);
  EXPECT_EQ(whole.value("sumOfAllRightCats").value<kvp::Decimal>(), rightTotal);
  for (const char* key : {"topLeftCatsArray", "topRightCatsArray"}) {
    // Each side is its own 100 percent, so shares are taken from the total of that side and not
    // from the overall net.
    const kvp::Decimal base = QByteArray(key).contains("Left") ? leftTotal : rightTotal;
    for (const auto& row : whole.value(key).value<KvCategoryStatsRows>())
      EXPECT_NEAR(row->percent, row->sum.toDouble() / base.toDouble() * 100, 1e-4) << key;
  }

  // Remittee sides.
  Sums leftRemittees, rightRemittees;
  // The names are lower-cased to match the keys of payeeSums.
  for (const auto& row : whole.value("topLeftRemitteesArray").value<KvCContactsStatsRows>())
    leftRemittees[row->displayName().toLower()] = row->sum;
  for (const auto& row : whole.value("topRightRemitteesArray").value<KvCContactsStatsRows>())
    rightRemittees[row->displayName().toLower()] = row->sum;
  EXPECT_EQ(leftRemittees, side(remitteeNets, true)) << describe(leftRemittees);
  EXPECT_EQ(rightRemittees, side(remitteeNets, false)) << describe(rightRemittees);

  // Tag sides, one program call per tag.
  Sums tagNets, tags;
  for (const char* tag : {"trip", "work"}) {
    const kvp::Decimal value = kvp::Decimal::zero().subtracting(cell(
        run(QStringLiteral("hledger"),
            QStringList{"bal"} + both + QStringList{"tag:" + QString::fromLatin1(tag), "-O", csv}),
        QStringLiteral("total")));
    // A tag that nets to zero belongs to neither side and is not expected.
    if (!value.isZero()) tagNets[QString::fromLatin1(tag)] = value;
  }
  for (const auto& row : whole.value("topLeftTagsArray").value<KvCTagStatsRows>())
    tags[row->tag] = row->sum;
  for (const auto& row : whole.value("topRightTagsArray").value<KvCTagStatsRows>())
    tags[row->tag] = kvp::Decimal::zero().subtracting(row->sum);
  EXPECT_EQ(tags, tagNets) << describe(tags);

  // Period rows carry the signed nets and no share.
  expectPeriodRows(whole, both, true, std::nullopt);

  // The profit view keeps the left side and the gaining periods; the loss view the right side,
  // shown positive, and the losing periods.
  const QVariantMap profit = reportInfo(3), loss = reportInfo(4);
  EXPECT_EQ(categoriesOf(profit.value("topCatsArray")),
            categoriesOf(whole.value("topLeftCatsArray")));
  EXPECT_EQ(categoriesOf(loss.value("topCatsArray")),
            categoriesOf(whole.value("topRightCatsArray")));
  EXPECT_EQ(profit.value("sumOfAllEntries").value<kvp::Decimal>(),
            net > kvp::Decimal::zero() ? net : kvp::Decimal::zero());
  // The loss total keeps its negative sign, although the loss view's categories and months are
  // shown positive.
  EXPECT_EQ(loss.value("sumOfAllEntries").value<kvp::Decimal>(),
            net < kvp::Decimal::zero() ? net : kvp::Decimal::zero());
  const auto months = run(QStringLiteral("hledger"),
                          QStringList{"bal"} + both +
                              QStringList{"--monthly", "--depth", "1", "-b", "2024-12-01", "-e",
                                          "2027-01-01", "-E", "-O", csv});
  const QStringList monthNets = months.at(QStringLiteral("total"));
  const auto profitMonths = profit.value("monthArray").value<KvCTimeStatsRows>();
  const auto lossMonths = loss.value("monthArray").value<KvCTimeStatsRows>();
  // Both views keep all 25 months; those that don't belong to the view stay as rows of zero
  // instead of being dropped.
  ASSERT_EQ(profitMonths.size(), monthNets.size());
  ASSERT_EQ(lossMonths.size(), monthNets.size());
  for (qsizetype i = 0; i < monthNets.size(); ++i) {
    // A journal total of 30.00 is a month of -30.00: the profit view has to show 0 and the loss
    // view 30.00.
    const kvp::Decimal month =
        kvp::Decimal::zero().subtracting(kvp::Decimal::fromString(monthNets[i]));
    const bool gain = month > kvp::Decimal::zero();
    EXPECT_EQ(profitMonths[i]->sum, gain ? month : kvp::Decimal::zero()) << "month " << i;
    EXPECT_EQ(lossMonths[i]->sum, month < kvp::Decimal::zero()
                                      ? kvp::Decimal::zero().subtracting(month)
                                      : kvp::Decimal::zero())
        << "month " << i;
  }
}

// Here income and expenses stay separate: a category with both appears on the left with its income
// and on the right with its expenses, not as one net as in the profit and loss report.
TEST_F(LedgerReportDifferential, IncomeAndExpensesReportDataEqualTheJournalReports) {
  const QString csv = QStringLiteral("csv");
  const QVariantMap info = reportInfo(2);
  ASSERT_FALSE(info.isEmpty());
  EXPECT_EQ(info.value("numOfAllEntries").value<quint64>(),
            quint64(postingCount("Expenses") + postingCount("Income")));
  const auto totals =
      run(QStringLiteral("hledger"), {"bal", "Expenses", "Income", "--depth", "1", "-O", csv});
  // Only income is negated, because the journal holds it as negative and the report shows both
  // totals as positive.
  EXPECT_EQ(info.value("sumOfAllIncomeEntries").value<kvp::Decimal>(),
            kvp::Decimal::zero().subtracting(cell(totals, "Income")));
  EXPECT_EQ(info.value("sumOfAllExpensesEntries").value<kvp::Decimal>(), cell(totals, "Expenses"));
  // Income categories on the left as booked, expenses categories on the right shown positive.
  const struct {
    const char* rows;
    const char* without;
    const char* root;
    // Passed to programSums, which reverses the sign of the Income rows.
    bool flip;
  } sides[] = {{"topLeftCatsArray", "sumOfLeftEntriesWithoutCat", "Income", true},
               {"topRightCatsArray", "sumOfRightEntriesWithoutCat", "Expenses", false}};
  for (const auto& s : sides) {
    Sums categories;
    for (const auto& row : info.value(s.rows).value<KvCategoryStatsRows>())
      categories[pathOf(row->original_category)] = row->sum;
    const kvp::Decimal without = info.value(s.without).value<kvp::Decimal>();
    // Added only when not zero, to agree with the sums programSums leaves out.
    if (!without.isZero()) categories[QStringLiteral("(none)")] = without;
    EXPECT_EQ(categories,
              programSums(run(QStringLiteral("hledger"), {"bal", s.root, "--flat", "-O", csv}),
                          s.root, s.flip))
        << s.rows << " " << describe(categories);
  }
}

TEST_F(LedgerReportDifferential, BalanceReportDaysEqualTheHistoricalBalances) {
  // March to June give 31 + 30 + 31 + 30 = 122 day rows and 4 month rows, the counts in the table
  // below; a new range needs new counts.
  const QDate first(2025, 3, 1), last(2025, 6, 30);
  KvCDReport* report = newReport(6, first, last);
  const auto analyser = manager->addAccountBalanceAnalyserForAnalyserObject(report, &user);
  ASSERT_TRUE(analyser);
  const QVariantMap info =
      KvCReportInfoBuilder::reportInfoDictForReportAnalyser(report, analyser.get());
  const QString csv = QStringLiteral("csv");
  // The program's end date is exclusive, so the day after the last one is passed.
  const QString after = last.addDays(1).toString(Qt::ISODate);
  const struct {
    const char* key;
    const char* flag;
    qsizetype count;
  } lists[] = {{"dayBalanceArray", "--daily", 122}, {"monthBalanceArray", "--monthly", 4}};
  for (const auto& list : lists) {
    // At depth 1 the three accounts fold into one Assets row, in which the two sides of a transfer
    // cancel out.
    const auto answer =
        run(QStringLiteral("hledger"), {"bal", "Assets", list.flag, "--historical", "--depth", "1",
                                        "-b", first.toString(Qt::ISODate), "-e", after, "-O", csv});
    const QStringList expected = answer.at(QStringLiteral("Assets"));
    const auto rows = info.value(list.key).value<KvCBalanceRows>();
    ASSERT_EQ(expected.size(), list.count) << list.key;
    ASSERT_EQ(rows.size(), expected.size()) << list.key;
    for (qsizetype i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i]->end_balance, kvp::Decimal::fromString(expected[i]))
          << list.key << " row " << i;
  }
  // The balance before the range, and the entries booked within it.
  const auto before = run(QStringLiteral("hledger"), {"bal", "Assets", "--depth", "1", "-e",
                                                      first.toString(Qt::ISODate), "-O", csv});
  // Ends before the first day, so it covers the opening amounts and everything booked up to the
  // end of February.
  EXPECT_EQ(info.value("startBalance").value<kvp::Decimal>(), cell(before, "Assets"));
  QProcess postings;
  // Counts Assets postings: an ordinary booking has one however many splits it has, while a
  // transfer has two, one per account.
  postings.start(QStandardPaths::findExecutable(QStringLiteral("hledger")),
                 {"-f", journalPath, "reg", "Assets", "-b", first.toString(Qt::ISODate), "-e",
                  after, "-O", csv});
  ASSERT_TRUE(postings.waitForFinished(120000));
  EXPECT_EQ(info.value("numOfAllEntries").value<quint64>(),
            quint64(QString::fromUtf8(postings.readAllStandardOutput())
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                        .size() -
                    1));
}

}  // namespace
}  // namespace analysestest
