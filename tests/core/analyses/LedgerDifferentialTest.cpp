// The analysers against two independent accounting programs: one seeded data set is written
// through the managers and, independently, as a plain-text journal; per-category sums, chart
// columns and balance columns must equal what the programs report for the journal.
#include "AnalysesTestSupport.h"

#include "KvAnalyserSettingsObjectProtocol.h"
#include "KvCAccountBalanceAnalyser.h"
#include "KvCAnalyserPeriods.h"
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

QString money(qint64 cents) {
  const qint64 magnitude = cents < 0 ? -cents : cents;
  return QStringLiteral("%1%2.%3")
      .arg(cents < 0 ? "-" : "")
      .arg(magnitude / 100)
      .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// What the generator decided, kept apart from the database so the journal is written from it.
struct Line {
  qint64 cents = 0;  // signed
  QString category;  // "Food:Lunch"; empty for none
};
struct Booking {
  QDate date;
  int account = 0;
  qint64 cents = 0;
  QString category;
  QString payee;
  QString tag;
  QList<Line> splits;  // unsigned cents
  int transferTo = -1;
};

class LedgerDifferential : public AnalysesFixture {
 protected:
  // Runs an accounting program on the journal and reads its CSV answer: account → columns.
  std::map<QString, QStringList> run(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    EXPECT_FALSE(path.isEmpty()) << program.toStdString()
                                 << " is not installed (scripts/setup installs it)";
    if (path.isEmpty()) return {};
    QProcess process;
    process.start(path, QStringList{QStringLiteral("-f"), journalPath} + arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::map<QString, QStringList> rows;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
      QStringList cells = line.split(QStringLiteral("\",\""));
      for (QString& cell : cells) cell.remove(QLatin1Char('"'));
      const QString account = cells.takeFirst();
      rows[account] = cells;
    }
    header = rows[QStringLiteral("account")];
    return rows;
  }

  void generate() {
    std::mt19937 random(20260613);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const QStringList categories{"Food",   "Food:Lunch", "Food:Groceries", "Rent",
                                 "Salary", "Fun",        "Fun:Cinema",     ""};
    const QStringList payees{"Shop", "Boss", "Landlord", "Cinema"};
    const QStringList tags{"trip", "work", ""};
    for (int i = 0; i < 400; ++i) {
      Booking b;
      b.date = QDate(2025, 1, 1).addDays(pick(455));
      b.account = pick(3);
      b.cents = (static_cast<qint64>(pick(80000)) - 50000);
      if (b.cents == 0) b.cents = -1;
      b.payee = payees[pick(payees.size())];
      b.tag = tags[pick(tags.size())];
      if (pick(10) == 0) {
        b.transferTo = (b.account + 1 + pick(2)) % 3;
      } else {
        b.category = categories[pick(categories.size())];
        if (pick(10) == 0) {
          const qint64 magnitude = b.cents < 0 ? -b.cents : b.cents;
          for (int s = 0, n = 1 + pick(2); s < n && magnitude >= 9; ++s)
            b.splits.append({1 + static_cast<qint64>(pick(static_cast<int>(magnitude / 3))),
                             categories[pick(categories.size())]});
        }
      }
      bookings.append(b);
    }
  }

  KvCDCategory* categoryFor(const QString& path) {
    if (path.isEmpty()) return nullptr;
    if (KvCDCategory* known = categoryByPath.value(path)) return known;
    const qsizetype colon = path.lastIndexOf(QLatin1Char(':'));
    KvCDCategory* parent = colon < 0 ? nullptr : categoryFor(path.left(colon));
    KvCDCategory* made = category(path.mid(colon + 1), parent);
    categoryByPath.insert(path, made);
    return made;
  }

  void writeDatabaseAndJournal() {
    const QStringList titles{"A", "B", "C"};
    const qint64 starts[] = {100000, 2550, -1234};
    QString journal;
    for (int i = 0; i < 3; ++i) {
      accountList.append(
          newAccount(titles[i], QStringLiteral("EUR"), money(starts[i]).toLatin1().constData()));
      journal += QStringLiteral("2024-12-01 opening\n    Assets:%1  %2\n    Equity:Opening\n\n")
                     .arg(titles[i], money(starts[i]));
    }
    QHash<QString, KvCDContact*> contacts;
    for (const Booking& b : bookings) {
      KvCDEntry* e = entry(accountList[b.account], QDateTime(b.date, QTime(12, 0), Qt::UTC),
                           money(b.cents).toLatin1().constData());
      ASSERT_TRUE(e);
      if (!contacts.contains(b.payee)) contacts.insert(b.payee, contact(b.payee));
      journal += QStringLiteral("%1 %2%3\n")
                     .arg(b.date.toString(Qt::ISODate), b.payee,
                          b.tag.isEmpty() ? QString() : QStringLiteral(" ; :%1:").arg(b.tag));
      if (!b.tag.isEmpty()) tm->changeTagsForTransaction(b.tag, e);
      if (b.transferTo >= 0) {
        KvErrorPtr error;
        ASSERT_TRUE(tm->transferEntryToAccountError(e, accountList[b.transferTo], &error));
        journal +=
            QStringLiteral("    Assets:%1  %2\n    Assets:%3  %4\n\n")
                .arg(titles[b.account], money(b.cents), titles[b.transferTo], money(-b.cents));
        continue;
      }
      tm->changeTransferContactForEntry(contacts.value(b.payee), e);
      tm->changeCategoryToForTransaction(categoryFor(b.category), e);
      qint64 remainder = b.cents;
      auto posting = [&](qint64 signedCents, const QString& path) {
        const QString name = path.isEmpty() ? QStringLiteral("(none)") : path;
        journal += QStringLiteral("    %1:%2  %3\n")
                       .arg(signedCents < 0 ? "Expenses" : "Income", name, money(-signedCents));
      };
      for (const Line& s : b.splits) {
        KvCDSplitEntry* made = split(e, money(s.cents).toLatin1().constData());
        tm->changeCategoryToForSplit(categoryFor(s.category), made);
        // The journal's payee and tag stand for every posting of the transaction.
        tm->changeTransferContactForEntry(contacts.value(b.payee), made);
        if (!b.tag.isEmpty()) tm->changeTagsForSplit(b.tag, made);
        const qint64 signedCents = b.cents > 0 ? s.cents : -s.cents;
        remainder -= signedCents;
        posting(signedCents, s.category.isEmpty() ? b.category : s.category);
      }
      if (remainder != 0) posting(remainder, b.category);
      journal += QStringLiteral("    Assets:%1  %2\n\n").arg(titles[b.account], money(b.cents));
    }
    journalPath = QDir(dir.path()).filePath(QStringLiteral("data.journal"));
    QFile file(journalPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(journal.toUtf8());
  }

  // The chart of everything, one column, by category.
  KvCDChart* wholeRangeChart(bool merged) {
    KvCDChart* c = chart(day(2024, 12, 1), day(2026, 12, 31), 5, 1);
    c->setTransfer_entry_option(2);
    c->setIs_auto_inactive_accounts(true);
    c->setIs_auto_old_accounts(true);
    if (merged) {
      c->setUse_categories(true);
      c->setIs_all_categories(true);
      c->setIs_merge_subcategories(true);
      c->setIs_using_no_category_objects(true);
    }
    return c;
  }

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
      if (!account.startsWith(root + QLatin1Char(':')) || cells.isEmpty()) continue;
      kvp::Decimal value = kvp::Decimal::fromString(cells.first());
      if (flip) value = kvp::Decimal::zero().subtracting(value);
      if (!value.isZero()) sums[account.mid(root.size() + 1)] = value;
    }
    return sums;
  }

  static Sums negated(const Sums& sums) {
    Sums result;
    for (const auto& [key, value] : sums) result[key] = kvp::Decimal::zero().subtracting(value);
    return result;
  }

  static std::string describe(const Sums& sums) {
    std::string text;
    for (const auto& [key, value] : sums)
      text += key.toStdString() + "=" + value.toString().toStdString() + " ";
    return text;
  }

  QList<Booking> bookings;
  QList<KvCDAccount*> accountList;
  QHash<QString, KvCDCategory*> categoryByPath;
  QString journalPath;
  QStringList header;
};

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
  const Sums expenses = sumsByCategory(
      manager->addExpensesAnalyserForAnalyserObject(wholeRangeChart(false), &user).get());
  ASSERT_GE(expenses.size(), 7u);  // every category and "(none)"
  EXPECT_EQ(negated(expenses), programSums(expensesFlat, "Expenses", false)) << describe(expenses);
  const Sums income = sumsByCategory(
      manager->addIncomeAnalyserForAnalyserObject(wholeRangeChart(false), &user).get());
  EXPECT_EQ(income, programSums(incomeFlat, "Income", true)) << describe(income);
  const Sums merged = sumsByCategory(
      manager->addExpensesAnalyserForAnalyserObject(wholeRangeChart(true), &user).get());
  EXPECT_EQ(negated(merged), programSums(expensesMerged, "Expenses", false)) << describe(merged);
  Sums profitLoss;
  for (const auto& [key, value] : programSums(expensesFlat, "Expenses", true))
    profitLoss[key] = value;
  for (const auto& [key, value] : programSums(incomeFlat, "Income", true))
    profitLoss[key] = profitLoss[key].adding(value);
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
  EXPECT_EQ(negated(expenses), programSums(ledgerTotal, "Expenses", false));

  // Chart columns per period: the expenses of each column, all categories together.
  const struct {
    qint64 mode;
    const char* flag;
    QDate first;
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
    QDateTime start = c->start_date(), end = c->end_date();
    KvCAnalyserPeriods::widen(period.mode, &start, &end);
    const auto data = analyser->structuredDataFromRelevantObjectsOfArray(&lines, start, end);
    ASSERT_TRUE(data);
    ASSERT_GE(expected.size(), 2) << period.flag;
    ASSERT_EQ(data->structData.size(), expected.size()) << period.flag;
    KvCChartDataMatrixInterface* chart = analyser->chartDataSource();
    for (qsizetype column = 0; column < expected.size(); ++column) {
      kvp::Decimal total;
      if (data->structData[column])
        for (const kvp::Decimal& sum : *data->structData[column]) total = total.adding(sum);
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
    const auto rows = run(hledger, {"bal", "Assets:" + titles[i], "--daily", "--historical", "-b",
                                    "2025-03-01", "-e", "2025-05-01", "-O", csv});
    const QStringList expected = rows.at("Assets:" + titles[i]);
    ASSERT_EQ(expected.size(), 61);
    const auto analyser = manager->addAccountBalanceAnalyserForAccounts(
        {accountList[i]}, QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2025, 4, 30), QTime(23, 59, 59), Qt::UTC), QStringLiteral("EUR"), false,
        &user);
    KvCChartDataMatrixInterface* chart = analyser->chartDataSource();
    ASSERT_EQ(chart->columns(), expected.size() + 2);
    for (qsizetype column = 0; column < expected.size(); ++column)
      EXPECT_FLOAT_EQ(chart->floatValueAtRowColumn(0, column + 1),
                      static_cast<float>(kvp::Decimal::fromString(expected[column]).toDouble()))
          << titles[i].toStdString() << " day " << column;
  }
}

TEST_F(LedgerDifferential, ReportDataEqualsTheJournalReports) {
  generate();
  writeDatabaseAndJournal();
  save();  // the reports read the store's grouped rows
  const QString hledger = QStringLiteral("hledger");
  const QString csv = QStringLiteral("csv");
  auto* report = context()->insertNewObject<KvCDReport>(QStringLiteral("Report"));
  report->setCurrency(QStringLiteral("EUR"));
  report->setStart_date(QDateTime(QDate(2024, 12, 1), QTime(0, 0), Qt::UTC));
  report->setEnd_date(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC));
  report->setIs_auto_active_accounts(true);
  report->setTransfer_entry_option(2);
  report->setGui_settings_dict(
      QVariantMap{{"top_cats_count", 0}, {"top_tags_count", 0}, {"top_contacts_count", 0}});
  const auto analyser = manager->addExpensesAnalyserForAnalyserObject(report, &user);
  const auto info = KvCReportInfoBuilder::createExpensesOrIncomeInfosDict(
      KvCReportInfoBuilder::linesOfGroups(analyser->lineGroups()), report, true);
  ASSERT_TRUE(info);

  // The total, as the other program states it.
  QProcess ledger;
  ledger.start(QStandardPaths::findExecutable(QStringLiteral("ledger")),
               {"-f", journalPath, "balance", "^Expenses", "--depth", "1", "--no-total", "--format",
                "%(quantity(scrub(display_total)))\n"});
  ASSERT_TRUE(ledger.waitForFinished(120000));
  EXPECT_EQ(info->value("sumOfAllEntries").value<kvp::Decimal>(),
            kvp::Decimal::fromString(QString::fromUtf8(ledger.readAllStandardOutput()).trimmed()));

  // Category rows and the lines without category, per category.
  Sums categories;
  for (const auto& row : info->value("topCatsArray").value<KvCategoryStatsRows>())
    categories[pathOf(row->original_category)] = row->sum;
  const kvp::Decimal without = info->value("sumOfEntriesWithoutCat").value<kvp::Decimal>();
  if (!without.isZero()) categories[QStringLiteral("(none)")] = without;
  EXPECT_EQ(categories,
            programSums(run(hledger, {"bal", "Expenses", "--flat", "-O", csv}), "Expenses", false))
      << describe(categories);

  // Tag rows, one program call per tag.
  for (const auto& row : info->value("topTagsArray").value<KvCTagStatsRows>()) {
    const auto rows =
        run(hledger, {"bal", "Expenses", "tag:" + row->tag, "--depth", "1", "-O", csv});
    ASSERT_TRUE(rows.count(QStringLiteral("Expenses"))) << row->tag.toStdString();
    EXPECT_EQ(row->sum, kvp::Decimal::fromString(rows.at(QStringLiteral("Expenses")).first()))
        << row->tag.toStdString();
  }

  // Remittee rows against the payees, lower-cased and summed.
  Sums remittees;
  for (const auto& row : info->value("topRemitteesArray").value<KvCContactsStatsRows>())
    remittees[row->displayName().toLower()] = row->sum;
  Sums payees;
  for (const auto& [payee, cells] :
       run(hledger, {"bal", "Expenses", "--pivot", "payee", "-O", csv}))
    if (payee != QStringLiteral("account") && payee != QStringLiteral("total") && !cells.isEmpty())
      payees[payee.toLower()] =
          payees[payee.toLower()].adding(kvp::Decimal::fromString(cells.first()));
  EXPECT_EQ(remittees, payees) << describe(remittees);

  // The number of postings.
  QProcess postings;
  postings.start(QStandardPaths::findExecutable(hledger),
                 {"-f", journalPath, "reg", "Expenses", "-O", csv});
  ASSERT_TRUE(postings.waitForFinished(120000));
  const qsizetype lines = QString::fromUtf8(postings.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                              .size();
  EXPECT_EQ(info->value("numOfAllEntries").value<quint64>(),
            quint64(lines - 1));  // less the header

  // Month rows over the report range.
  const auto months = run(hledger, {"bal", "Expenses", "--monthly", "--depth", "1", "-b",
                                    "2024-12-01", "-e", "2027-01-01", "-E", "-O", csv});
  const QStringList expected = months.at(QStringLiteral("Expenses"));
  const auto rows = info->value("monthArray").value<KvCTimeStatsRows>();
  ASSERT_EQ(rows.size(), expected.size());
  for (qsizetype i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i]->sum, kvp::Decimal::fromString(expected[i])) << "month " << i;
}

}  // namespace
}  // namespace analysestest
