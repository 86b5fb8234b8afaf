// Bank-name search as the user types in a payment form: 1,000 searches of typed prefixes of
// bank names and cities over the full FinTS bank directory through the directory
// ("BankSearch/Ours", name or city containing the text, ignoring case and diacritics, one bank per
// code), beside the same searches as bare SQLite prepared statements on the same store file
// ("BankSearch/Document", LIKE without diacritic folding), in the same run. The store is the one
// the build made (KV_BANKINFO_DATA, else the one beside this benchmark's build). Run from the
// source root, optimised.
#include "BenchRatioReporter.h"
#include "KvBankInfoBank.h"
#include "KvBankInfoManager.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <sqlite3.h>

namespace {

QString benchStorePath() {
  const QString path = qEnvironmentVariable("KV_BANKINFO_DATA");
  return path.isEmpty() ? QStringLiteral(KV_BENCH_BANKINFO_DATA) : path;
}

// Prefixes of three and more characters, as typed, until 1,000 searches.
QStringList typedSearches() {
  const QStringList words{QStringLiteral("Sparkasse"),      QStringLiteral("Volksbank"),
                          QStringLiteral("Raiffeisenbank"), QStringLiteral("Commerzbank"),
                          QStringLiteral("Deutsche Bank"),  QStringLiteral("Postbank"),
                          QStringLiteral("Berlin"),         QStringLiteral("M\u00fcnchen"),
                          QStringLiteral("Hamburg"),        QStringLiteral("K\u00f6ln"),
                          QStringLiteral("Frankfurt"),      QStringLiteral("Stuttgart"),
                          QStringLiteral("Landesbank"),     QStringLiteral("Hypovereinsbank")};
  QStringList out;
  while (out.size() < 1000)
    for (const QString& word : words)
      for (qsizetype n = 3; n <= word.size() && out.size() < 1000; ++n) out << word.left(n);
  return out;
}

void BM_BankSearchOurs(benchmark::State& state) {
  if (!QFile::exists(benchStorePath())) return state.SkipWithError("no bank directory");
  KvBankInfoManager directory(benchStorePath());
  const QStringList searches = typedSearches();
  if (!directory.isOpen()) return state.SkipWithError("directory not open");
  for (auto _ : state) {
    qsizetype found = 0;
    for (const QString& text : searches)
      found += directory.findBanksForBanknameCountry(text, 280)
                   .value_or(KvBankInfoManager::Banks())
                   .size();
    benchmark::DoNotOptimize(found);
    state.counters["banks"] = double(found);
  }
}

void BM_BankSearchDocument(benchmark::State& state) {
  if (!QFile::exists(benchStorePath())) return state.SkipWithError("no bank directory");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(benchStorePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK)
    return state.SkipWithError("cannot open");
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT Z_PK, ZBANK_ID, ZNAME, ZCITY, ZBIC, ZIS_MAIN_OFFICE FROM TE_BANK "
                     "WHERE (ZNAME LIKE ?1 OR ZCITY LIKE ?1) AND ZCOUNTRY = 280",
                     -1, &statement, nullptr);
  const QStringList searches = typedSearches();
  for (auto _ : state) {
    qsizetype found = 0;
    for (const QString& text : searches) {
      const QByteArray pattern = ('%' + text + '%').toUtf8();
      sqlite3_bind_text(statement, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
      QList<KvBankInfoBank> rows;
      while (sqlite3_step(statement) == SQLITE_ROW) {
        rows.append(KvBankInfoBank(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 4))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)))));
      }
      sqlite3_reset(statement);
      found += rows.size();
    }
    benchmark::DoNotOptimize(found);
    state.counters["rows"] = double(found);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_BankSearchDocument)->Name("BankSearch/Document")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankSearchOurs)->Name("BankSearch/Ours")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!qEnvironmentVariableIsSet("KAVARO_RESOURCES"))
    qputenv("KAVARO_RESOURCES",
            QDir::current().absoluteFilePath(QStringLiteral("resources")).toLocal8Bit());
  return kvbench::runWithRatios(argc, argv, "Document");
}
