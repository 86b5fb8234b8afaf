// The CSV import's search for the date column (the first 100 rows, every field tried in the
// candidate date formats) over 100 rows × 20 columns: a date column, dates of other forms,
// amounts, texts and numbers,
//  DateScan/Ours  the interpreter's format detection on every field, as the column search runs it;
//  DateScan/Base  the same fields read once each by one date formatter prepared beforehand;
// goal ≤ 2.

#include "BenchRatioReporter.h"

#include "KvCDateFormatter.h"
#include "KvCImportCSVDataInterpreter.h"

#include <QtCore/QDate>
#include <QtCore/QStringList>

#include <random>

namespace {

QList<QStringList> scanRows() {
  static const QList<QStringList> rows = [] {
    std::mt19937 rng(88);
    const QStringList words{"Miete", "Laden", "Gehalt", "Strom", "Versicherung", "Tanken"};
    QList<QStringList> made;
    for (int r = 0; r < 100; ++r) {
      const QDate day = QDate(2015, 1, 1).addDays(int(rng() % 3000));
      QStringList row;
      row << day.toString(QStringLiteral("dd.MM.yyyy")) << day.toString(QStringLiteral("M/d/yyyy"))
          << day.toString(QStringLiteral("yyyyMMdd")) << day.toString(QStringLiteral("yyyy-MM-dd"));
      for (int c = 4; c < 20; ++c) {
        switch (c % 4) {
          case 0:
            row << QStringLiteral("%1,%2")
                       .arg(int(rng() % 100000) - 50000)
                       .arg(int(rng() % 100), 2, 10, QChar(u'0'));
            break;
          case 1:
            row << words[int(rng() % words.size())] + QStringLiteral(" %1").arg(r);
            break;
          case 2:
            row << QString::number(rng() % 100000000);
            break;
          default:
            row << QStringLiteral("DE%1").arg(rng() % 1000000000);
            break;
        }
      }
      made << row;
    }
    return made;
  }();
  return rows;
}

void BM_DateScan(benchmark::State& state, bool ours) {
  const QList<QStringList> rows = scanRows();
  KvCImportCSVDataInterpreter interpreter;
  std::unique_ptr<KvCDateFormatter> prepared = KvCDateFormatter::createStandard_US_Formatter();
  prepared->setLocale(QStringLiteral("en_US"));
  prepared->setDateFormat(QStringLiteral("d.M.y"));
  prepared->setLenient(false);
  for (auto _ : state) {
    qint64 dates = 0;
    for (const QStringList& row : rows)
      for (const QString& field : row) {
        if (ours) {
          qint64 tag = -1;
          if (interpreter.isStandardDateMatchingString(field, &tag)) ++dates;
        } else if (prepared->dateFromString(field).isValid()) {
          ++dates;
        }
      }
    benchmark::DoNotOptimize(dates);
  }
}

BENCHMARK_CAPTURE(BM_DateScan, Ours, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DateScan, Base, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
