// A report over a generated ledger, printed to PDF: the figures on the printed pages against two
// independent accounting programs reading the same bookings as a plain-text journal.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <QtCore/QMap>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "GeneratedLedger.h"
#include "KvCDCategory.h"
#include "KvPrintController.h"
#include "KvReportContentGuiCtrl.h"
#include "KvReportBalanceSubview.h"
#include "KvReportOverviewSubview.h"
#include "KvReportPrintCtrl.h"
#include "KvReportTimeSubview.h"
#include "KvReportTopCategoriesSubview.h"
#include "PrintTestSupport.h"
#include "ReportTestSupport.h"

namespace {

// The sign is written apart from the digits because -5 / 100 is 0 in integers and would lose it:
// -5 gives "-0.05", -123450 gives "-1234.50". The cents are padded to two digits.
QString money(qint64 cents) {
  const qint64 m = cents < 0 ? -cents : cents;
  return QStringLiteral("%1%2.%3")
      .arg(cents < 0 ? "-" : "")
      .arg(m / 100)
      .arg(m % 100, 2, 10, QLatin1Char('0'));
}

// "1,234.50 €" or "-12.00 €" → cents; none when the text holds no amount.
std::optional<qint64> centsOf(const QString& text) {
  // Takes the first number with a dot and two decimals, so plain counts are passed over. Group
  // commas and the dot are removed, which leaves cents without going through floating point:
  // "1,234.50" becomes 123450.
  static const QRegularExpression amount(QStringLiteral("(-?[\\d,]+\\.\\d\\d)"));
  const auto m = amount.match(text);
  if (!m.hasMatch()) return std::nullopt;
  QString digits = m.captured(1);
  digits.remove(QLatin1Char(','));
  digits.remove(QLatin1Char('.'));
  return digits.toLongLong();
}

// Same pattern as centsOf(), but keeps each amount in the order of the text, so a column can be
// picked by index: "10.00 € -2.50 €" gives 1000 and -250.
QList<qint64> allCentsOf(const QString& text) {
  static const QRegularExpression amount(QStringLiteral("(-?[\\d,]+\\.\\d\\d)"));
  QList<qint64> all;
  for (const auto& m : amount.globalMatch(text)) {
    QString digits = m.captured(1);
    digits.remove(QLatin1Char(','));
    digits.remove(QLatin1Char('.'));
    all << digits.toLongLong();
  }
  return all;
}

}  // namespace

class ReportLedgerPrintTest : public reporttest::ReportFixture {
 protected:
  // Returns the program's standard output without empty lines, so index 0 is the first row with
  // text. Callers check beforehand that the program is installed. A run longer than 60 seconds is
  // recorded as a failure, but the test goes on with the output read so far.
  QStringList run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(program), arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
};

// Enters the same 120 expenses twice, as entries in the model and as text in a journal, then
// prints reports and reads the PDFs back. Total, categories, months and month-end balances are
// each compared as whole cents with what ledger or hledger works out from the journal.
TEST_F(ReportLedgerPrintTest, PrintedExpensesEqualTheJournalReports) {
  if (QStandardPaths::findExecutable(QStringLiteral("hledger")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("ledger")).isEmpty())
    GTEST_SKIP() << "hledger or ledger missing";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  KvCDAccount* account = newAccount(QStringLiteral("A"), QStringLiteral("EUR"), "5000");
  // Mirrors the account's opening balance of 5000, which the month-end balances at the end of the
  // test rely on. The equity posting has no amount; the accounting programs fill in the balancing
  // one.
  QString journal =
      QStringLiteral("2026-01-01 opening\n    Assets:A  5000.00\n    Equity:Opening\n\n");
  const QStringList names{"Food", "Rent", "Travel", "Books", "Fuel"};
  QHash<QString, KvCDCategory*> categories;
  for (const QString& n : names) categories.insert(n, category(n));
  // The fixed seed makes this generator give the same bookings on every run and platform, so a
  // mismatch can be reproduced.
  std::mt19937 random(105);
  for (int i = 0; i < 120; ++i) {
    // Adds 0 to 180 days; 180 days after 1 January 2026 is 30 June, so each booking falls inside
    // the report period.
    const QDate date = QDate(2026, 1, 1).addDays(int(random() % 181));
    const QString cat = names[int(random() % names.size())];
    // Gives -1.00 to -200.99. The generator's result is unsigned, so it is converted to qint64
    // before the minus is applied; negating it first would wrap around.
    const qint64 cents = -qint64(100 + random() % 20000);
    KvCDEntry* e =
        entry(account, QDateTime(date, QTime(12, 0), Qt::UTC), money(cents).toLatin1().constData());
    ASSERT_TRUE(e);
    tm->changeCategoryToForTransaction(categories.value(cat), e);
    // The two postings must cancel out: a booking of -12.34 adds 12.34 to the expense account and
    // takes 12.34 from Assets:A. The date is the one the entry was made with, at noon UTC.
    journal += QStringLiteral("%1 booking\n    Expenses:%2  %3\n    Assets:A  %4\n\n")
                   .arg(date.toString(Qt::ISODate), cat, money(-cents), money(cents));
  }
  const QString journalPath = QDir(dir.path()).filePath(QStringLiteral("data.journal"));
  QFile file(journalPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(journal.toUtf8());
  // Closing flushes the buffered text to disk, which has to happen before the external programs
  // read the journal.
  file.close();
  save();

  report->setReport_type(0);
  report->setStart_date(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
  report->setEnd_date(QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59), Qt::UTC));
  report->setIs_auto_active_accounts(true);
  report->setTransfer_entry_option(2);
  report->setGui_settings_dict(QVariantMap{{"top_cats_count", 0}, {"marked_time_objects", 0}});
  page->setReportInfoDictSourceForTesting({});

  // The lambda's page parameter hides the fixture's member of the same name, so the blocks go onto
  // the page handed in by the print controller. The casts give the braced list one common element
  // type, which the range loop needs.
  auto printer = std::make_shared<KvReportPrintCtrl>([this](KvReportMainView& page) {
    page.setReportsMgr(reports);
    const QRectF f(0, 0, 100, 100);
    for (KvReportGeneralSubview* block :
         {static_cast<KvReportGeneralSubview*>(new KvReportOverviewSubview(f, report)),
          static_cast<KvReportGeneralSubview*>(new KvReportTimeSubview(
              f, report, QStringLiteral("Months"), QStringLiteral("monthArray"))),
          static_cast<KvReportGeneralSubview*>(new KvReportTopCategoriesSubview(f, report))}) {
      page.addReportSubview(block);
      block->updateViewData();
    }
  });
  const QString path = QDir(dir.path()).filePath(QStringLiteral("expenses.pdf"));
  KvPrintController controller;
  // The target file is set before printing starts, and the PDF is read only once the controller no
  // longer reports that it is printing.
  controller.setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
  controller.setPrintingObjAndStartPrintWithSender(printer, nullptr);
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }));
  const QJsonObject pdf = printtest::readPdf(path);
  EXPECT_TRUE(pdf["qpdf_ok"].toBool());
  EXPECT_EQ(pdf["pages"].toInt(), printer->numberOfPages());
  QStringList lines;
  for (const QJsonValue& p : pdf["texts"].toArray())
    lines += p.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);

  // The total against ledger.
  const QStringList total =
      run(QStringLiteral("ledger"),
          {"-f", journalPath, "balance", "^Expenses", "--depth", "1", "--no-total"});
  // Depth 1 folds the five expense accounts into one row and the total row is switched off, so the
  // first line holds the whole sum.
  ASSERT_FALSE(total.isEmpty());
  const auto expected = centsOf(total.first());
  ASSERT_TRUE(expected);
  bool totalFound = false;
  for (const QString& line : lines) {
    if (!line.contains(kvp::tr("_REPORT_TOTAL_SUM_EXPENSES"))) continue;
    // Each line with the label is compared, and the flag keeps the loop from passing when the
    // label was not printed at all.
    totalFound = true;
    ASSERT_TRUE(centsOf(line));
    // The journal books expenses as positive amounts, while the model's entries are negative, so
    // only the sizes are compared.
    EXPECT_EQ(std::llabs(*centsOf(line)), std::llabs(*expected)) << line.toStdString();
  }
  EXPECT_TRUE(totalFound);
  // Each category row against hledger's flat balance.
  int compared = 0;
  for (const QString& row : run(QStringLiteral("hledger"),
                                {"-f", journalPath, "bal", "Expenses", "--flat", "-O", "csv"})) {
    const QStringList cells = row.split(QLatin1Char(','));
    // Skips rows without an expense account, such as the heading and the total.
    if (cells.size() < 2 || !cells[0].contains(QLatin1String("Expenses:"))) continue;
    // Takes what follows the first colon and drops the CSV quote: "Expenses:Food" becomes Food.
    const QString name = cells[0].section(QLatin1Char(':'), 1).remove(QLatin1Char('"'));
    QString amount = cells[1];
    amount.remove(QLatin1Char('"'));
    // Rounding is needed because the product can fall just short of a whole cent: 1.15 * 100 is
    // 114.99999999999999 in a double and would be cut to 114.
    const qint64 cents = qint64(std::llround(amount.toDouble() * 100));
    int found = 0;
    for (const QString& line : lines) {
      // The rank in front, as in "1. Food", ties the match to the category table, so the name
      // elsewhere on the page does not count. The amount is then read from the text after the
      // name.
      if (!QRegularExpression(QStringLiteral("\\d+\\.\\s+%1\\s").arg(name)).match(line).hasMatch())
        continue;
      ++found;
      const auto drawn = centsOf(line.mid(line.indexOf(name) + name.size()));
      ASSERT_TRUE(drawn) << line.toStdString();
      EXPECT_EQ(std::llabs(*drawn), std::llabs(cents)) << line.toStdString();
    }
    EXPECT_EQ(found, 1) << name.toStdString();
    ++compared;
  }
  // All five categories must have been compared; without this an empty reply from hledger would
  // pass.
  EXPECT_EQ(compared, 5);
  // Each month's sum against hledger's monthly balance.
  const QStringList monthly = run(
      QStringLiteral("hledger"), {"-f", journalPath, "bal", "Expenses", "--monthly", "--depth", "1",
                                  "-b", "2026-01-01", "-e", "2026-07-01", "-E", "-O", "csv"});
  // Row 0 is the heading and row 1 the expenses per month. The end date given to hledger is
  // exclusive, so 1 July still includes 30 June.
  ASSERT_GE(monthly.size(), 2);
  QStringList sums = monthly[1].split(QLatin1Char(','));
  // Drops the account name, so that index 0 is January and matches the order of the printed
  // months.
  sums.removeFirst();
  QList<qint64> drawnMonths;
  for (const QString& line : lines) {
    static const QRegularExpression monthRow(
        QStringLiteral("^\\s*(January|February|March|April|May|June)\\b"));
    if (!monthRow.match(line).hasMatch()) continue;
    const auto entriesAndSum = line.mid(monthRow.match(line).capturedEnd());
    // An entry count in front of the sum has no decimals and is passed over: " 21 -1,234.50" gives
    // -123450.
    const auto drawn = centsOf(entriesAndSum);
    ASSERT_TRUE(drawn) << line.toStdString();
    drawnMonths << std::llabs(*drawn);
  }
  ASSERT_EQ(drawnMonths.size(), 6);
  for (int m = 0; m < 6; ++m) {
    QString cell = sums.value(m);
    cell.remove(QLatin1Char('"'));
    EXPECT_EQ(drawnMonths[m], std::llabs(qint64(std::llround(cell.toDouble() * 100)))) << m;
  }

  // A balance report of the same account: each month's end balance against hledger's historical
  // monthly balance.
  report->setReport_type(6);
  // The report object is reused with another type, so what was cached for the expense report is
  // removed before the balances are composed.
  reports->removedCachedObjectsForReport(report);
  auto balances = std::make_shared<KvReportPrintCtrl>([this](KvReportMainView& page) {
    page.setReportsMgr(reports);
    auto* block =
        new KvReportBalanceSubview(QRectF(0, 0, 100, 100), report, QStringLiteral("Months"),
                                   QStringLiteral("monthBalanceArray"));
    page.addReportSubview(block);
    block->updateViewData();
  });
  const QString balancePath = QDir(dir.path()).filePath(QStringLiteral("balance.pdf"));
  controller.setPrintsToPDFFileForTesting(balancePath, QPageSize(QPageSize::A4));
  controller.setPrintingObjAndStartPrintWithSender(balances, nullptr);
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }));
  QStringList balanceLines;
  for (const QJsonValue& p : printtest::readPdf(balancePath)["texts"].toArray())
    balanceLines += p.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QStringList history = run(
      QStringLiteral("hledger"), {"-f", journalPath, "bal", "Assets:A", "--monthly", "--historical",
                                  "-b", "2026-01-01", "-e", "2026-07-01", "-O", "csv"});
  // With the historical option each column is the balance at the end of the month, not the change
  // within it: January is 5000 less January's expenses.
  ASSERT_GE(history.size(), 2);
  QStringList ends = history[1].split(QLatin1Char(','));
  ends.removeFirst();
  QList<qint64> drawnEnds;
  static const QRegularExpression monthName(
      QStringLiteral("^\\s*(January|February|March|April|May|June)\\b"));
  for (const QString& line : balanceLines) {
    const auto m = monthName.match(line);
    if (!m.hasMatch()) continue;
    // The entry count has no decimals and takes no place in this list, so the end balance is at
    // index 1 right after the start balance.
    const QList<qint64> amounts = allCentsOf(line.mid(m.capturedEnd()));
    ASSERT_GE(amounts.size(), 2) << line.toStdString();
    drawnEnds << amounts[1];  // start balance, end balance, entries, difference
  }
  ASSERT_EQ(drawnEnds.size(), 6);
  for (int m = 0; m < 6; ++m) {
    QString cell = ends.value(m);
    cell.remove(QLatin1Char('"'));
    // Signs are compared here, unlike for the expenses, because 120 bookings of up to 200.99 can
    // take the account below zero.
    EXPECT_EQ(drawnEnds[m], qint64(std::llround(cell.toDouble() * 100))) << m;
  }
}

// The seeded ledger of the analysers' differential test, a report of every type over it with
// every view setting on, printed through the print controller onto A4.
class ReportGeneratedLedgerPrintTest
    : public generatedledger::GeneratedLedger<reporttest::ReportFixture> {
 protected:
  // A text as it was drawn, with y moved from the page to the whole composed report: a baseline at
  // 20 on a page that starts at 800 is stored as 820. The same text shown on two pages thus gets
  // the same position and can be recognised.
  struct DrawnText {
    QString text;
    double x = 0;
    double y = 0;  // baseline, in the composed page
  };
  // The texts a page span shows (whole or cut), in page coordinates; fails for a cut one.
  static QList<DrawnText> textsOfSpan(KvReportMainView& page, int pageIndex, double top,
                                      double bottom) {
    // Draws through the print controller's own drawPageSpan(), so the cuts checked here are those
    // of the printed page. The size is rounded up so that a fraction of a pixel at the edge is not
    // lost.
    reporttest::RecordingDevice device(
        QSize(int(std::ceil(page.frame().width())), int(std::ceil(bottom - top))));
    {
      // The inner scope ends the painter before the recorded texts are read.
      QPainter painter(&device);
      KvReportPrintCtrl::drawPageSpan(page, painter, top, bottom);
    }
    QList<DrawnText> shown;
    for (const auto& t : device.engine.texts) {
      if (t.text.trimmed().isEmpty()) continue;
      const QFontMetricsF metrics(t.font, &device);
      // The font metrics are unscaled, while the recorded position has the painter's scale in it.
      // An ascent of 10 at scale 2 reaches 20 above the baseline.
      const double scale = t.transform.m22();
      const double above = t.position.y() - metrics.ascent() * scale;
      const double below = t.position.y() + metrics.descent() * scale;
      // A text wholly outside the span belongs to another page and is dropped; one that crosses an
      // edge by more than half a pixel fails. On a span 700 high, a baseline at 698 with a descent
      // of 3 ends at 701 and is reported as cut.
      if (below <= 0 || above >= bottom - top) continue;  // outside the page: clipped away
      EXPECT_GE(above, -0.5) << "cut at the top of page " << pageIndex + 1 << ": "
                             << t.text.toStdString();
      EXPECT_LE(below, bottom - top + 0.5)
          << "cut at the bottom of page " << pageIndex + 1 << ": " << t.text.toStdString();
      shown.append({t.text, t.position.x(), top + t.position.y()});
    }
    return shown;
  }
  // Text read back from a PDF may be spaced differently from what was drawn, so both sides are
  // compared without any white space.
  static QString withoutSpaces(QString text) {
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
  }
};

// Each report type is looked at in two ways: the page spans are drawn again into a recording
// device, which gives exact positions, and the text is read from the finished PDF. The first shows
// that nothing is cut or repeated, the second that the file holds the same rows on the same pages.
TEST_F(ReportGeneratedLedgerPrintTest, EveryTypePrintsEveryRowWholeOnExactlyOnePage) {
  generate();
  writeDatabaseAndJournal();
  // A failed ASSERT inside a helper returns only from that helper, so the test has to stop itself
  // here.
  ASSERT_FALSE(HasFatalFailure());
  save();
  report->setName(QStringLiteral("Generated ledger"));
  report->setStart_date(QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
  report->setEnd_date(QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59), Qt::UTC));
  report->setIs_auto_active_accounts(true);
  report->setTransfer_entry_option(2);
  QVariantMap settings;
  for (const char* key :
       {"show_filter", "show_overview", "show_days", "show_cats", "show_tags", "show_contacts",
        "show_weeks", "show_months", "show_quarters", "show_years"})
    settings.insert(QString::fromLatin1(key), true);
  report->setGui_settings_dict(settings);
  page->setReportInfoDictSourceForTesting({});

  QTemporaryDir pdfs;
  ASSERT_TRUE(pdfs.isValid());
  KvPrintController controller;
  // Turns a print error into a test failure, labelled with the report type by the trace in the
  // loop below.
  controller.setErrorPresenter([](const KvErrorPtr&) { ADD_FAILURE() << "print failed"; });
  for (qint64 type = 0; type <= 6; ++type) {
    SCOPED_TRACE(testing::Message() << "report type " << type);
    report->setReport_type(type);
    // One report object serves all seven types, so the cached results of the previous type are
    // removed before each print.
    reports->removedCachedObjectsForReport(report);
    auto printer = std::make_shared<KvReportPrintCtrl>([this](KvReportMainView& composed) {
      composed.setReportsMgr(reports);
      KvReportContentGuiCtrl::composeReportPage(composed, report);
    });
    const QString path = QDir(pdfs.path()).filePath(QStringLiteral("type%1.pdf").arg(type));
    controller.setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
    controller.setPrintingObjAndStartPrintWithSender(printer, nullptr);
    ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }, 60000));
    EXPECT_EQ(controller.printState(), 1);

    const QJsonObject pdf = printtest::readPdf(path);
    EXPECT_TRUE(pdf["qpdf_ok"].toBool()) << pdf["qpdf_output"].toString().toStdString();
    ASSERT_GE(printer->numberOfPages(), 1);
    ASSERT_EQ(pdf["pages"].toInt(), printer->numberOfPages());
    for (const QJsonValue& size : pdf["sizes"].toArray()) {
      // A4 is 210 by 297 mm, about 595 by 842 points.
      EXPECT_NEAR(size.toArray()[0].toDouble(), 595.0, 1.0);
      EXPECT_NEAR(size.toArray()[1].toDouble(), 842.0, 1.0);
    }
    const QJsonArray texts = pdf["texts"].toArray();

    // What each page shows, as drawn: whole, and each text of the page once over all pages.
    KvReportMainView& composed = *printer->page();
    QList<QList<DrawnText>> pages;
    // Counts the pages that show a text at a place, keyed by the text and its position in tenths.
    // Equal texts in different rows stay apart, while overlapping page spans would bring one key
    // to 2.
    QMap<std::tuple<QString, long, long>, int> seen;
    for (qsizetype p = 0; p < printer->pageTops().size(); ++p) {
      pages.append(
          textsOfSpan(composed, int(p), printer->pageTops()[p], printer->pageBottoms()[p]));
      for (const DrawnText& t : pages.last())
        ++seen[{t.text, std::lround(t.x * 10), std::lround(t.y * 10)}];
    }
    // Keeps the check below from passing on a nearly empty report.
    ASSERT_GT(seen.size(), 40u);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
      EXPECT_EQ(it.value(), 1) << "shown on more than one page: "
                               << std::get<0>(it.key()).toStdString();

    // The independent reading of each page: every row's texts, left to right, on one line of
    // the page it was drawn on; a text drawn once in the whole report on no other page.
    QList<QStringList> linesOfPage;
    QStringList wholePages;
    for (const QJsonValue& text : texts) {
      QStringList lines;
      for (const QString& line : text.toString().split(QLatin1Char('\n')))
        lines << withoutSpaces(line);
      linesOfPage << lines;
      wholePages << withoutSpaces(text.toString());
    }
    // How often each text was drawn in the whole report, used below to pick out those that can
    // stand on one page only.
    QHash<QString, int> drawnCount;
    for (const auto& shown : pages)
      for (const DrawnText& t : shown) ++drawnCount[withoutSpaces(t.text)];
    int rows = 0;
    for (qsizetype p = 0; p < pages.size() && p < linesOfPage.size(); ++p) {
      QMap<long, QList<DrawnText>> byBaseline;
      // Texts whose baselines round to the same number form one row: 119.8 and 120.3 both go to
      // 120.
      for (const DrawnText& t : pages[p]) byBaseline[std::lround(t.y)].append(t);
      for (auto row = byBaseline.begin(); row != byBaseline.end(); ++row) {
        // Texts may be drawn in any order, but a line of the PDF reads from left to right.
        std::sort(row->begin(), row->end(),
                  [](const DrawnText& a, const DrawnText& b) { return a.x < b.x; });
        QStringList cells;
        for (const DrawnText& t : *row) cells << withoutSpaces(t.text);
        for (const QString& cell : cells)
          EXPECT_TRUE(wholePages[p].contains(cell))
              << "page " << p + 1 << " lacks " << cell.toStdString();
        // The cells "January", "21" and "-250.00" become "January21-250.00", which must occur
        // within a single line of the page's text.
        const QString joined = cells.join(QString());
        const bool onOneLine = std::any_of(linesOfPage[p].cbegin(), linesOfPage[p].cend(),
                                           [&](const QString& l) { return l.contains(joined); });
        EXPECT_TRUE(onOneLine) << "page " << p + 1 << ": row " << cells.join('|').toStdString();
        ++rows;
        for (const QString& cell : cells) {
          // Short texts turn up by chance inside others, and repeated ones may rightly stand on
          // several pages, so neither can be tied to one page.
          if (cell.size() < 8 || drawnCount.value(cell) != 1) continue;
          int onPages = 0;
          for (const QString& whole : wholePages) onPages += whole.contains(cell) ? 1 : 0;
          // A longer text may hold it (a name in a header line); never fewer than one page.
          EXPECT_GE(onPages, 1) << cell.toStdString();
          // The page count uses contains(), so a text that is part of a longer one, as "Groceries"
          // in "Groceries,Household", may be found on further pages. The exact count is asked for
          // only when no other drawn text holds it.
          bool inLonger = false;
          for (auto other = drawnCount.cbegin(); other != drawnCount.cend() && !inLonger; ++other)
            inLonger = other.key() != cell && other.key().contains(cell);
          if (!inLonger) EXPECT_EQ(onPages, 1) << cell.toStdString();
        }
      }
    }
    // Makes sure that enough rows went through the checks above for their result to mean
    // something.
    EXPECT_GT(rows, 20);
  }
}
