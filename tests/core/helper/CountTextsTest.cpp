// The count texts of the localisation tables ("%1 transactions …") and the sources that fill
// them: each has a singular form for one, and one and two things read differently. Run from
// the source root.
#include "LocalizedCount.h"
#include "SourceScan.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

namespace {

// table name -> key -> text, read from the English tables.
QMap<QString, QMap<QString, QString>> readTables() {
  QMap<QString, QMap<QString, QString>> tables;
  static const QRegularExpression entry(QStringLiteral(R"re(^"([^"]+)"\s*=\s*"(.*)";\s*$)re"));
  const QDir folder(QStringLiteral("resources/localization/en"));
  for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.strings")}, QDir::Files)) {
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "cannot read " << info.filePath().toStdString();
      continue;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
      const QRegularExpressionMatch m = entry.match(line.trimmed());
      if (m.hasMatch()) tables[info.completeBaseName()].insert(m.captured(1), m.captured(2));
    }
  }
  return tables;
}

// A count text: a placeholder, perhaps one word such as "more", then a plural noun.
bool isCountText(const QString& text) {
  static const QRegularExpression count(
      QStringLiteral(R"(%\d\s+(?:(?:more|new|selected|day|recurring|of\s+%\d)\s+)?([a-z]+s)\b)"));
  static const QSet<QString> notNouns{QStringLiteral("is"), QStringLiteral("was"),
                                      QStringLiteral("has"), QStringLiteral("its")};
  for (auto it = count.globalMatch(text); it.hasNext();)
    if (!notNouns.contains(it.next().captured(1))) return true;
  return false;
}

// The text with every placeholder filled with `value`.
QString filled(QString text, qint64 value) {
  for (int i = 9; i >= 1; --i) text.replace(QStringLiteral("%%1").arg(i), QString::number(value));
  return text;
}

}  // namespace

TEST(CountTexts, EveryCountTextReadsRightForOneAndTwo) {
  const QMap<QString, QMap<QString, QString>> tables = readTables();
  ASSERT_TRUE(tables.contains(QStringLiteral("KvCoreLocalizable")));
  // Count texts whose singular is a text of its own, chosen by the code that shows them.
  const QMap<QString, QString> ownSingular{
      {"_ANALYSES_FOLDER_COUNT_X_CHARTS", "_ANALYSES_FOLDER_COUNT_ONE_CHART"},
      {"_ANALYSES_FOLDER_COUNT_X_REPORTS", "_ANALYSES_FOLDER_COUNT_ONE_REPORT"},
      {"_NUM_ACCOUNTS", "_ONE_ACCOUNT"},
      {"_NUM_STOCKS", "_ONE_STOCK"},
      {"_ENTRY_NEW_IMPORTED_ENTRIES_INFO_MORE", "_ENTRY_NEW_IMPORTED_ENTRIES_INFO_ONE"},
      {"_REPORT_HEADER_AND_TAGS_DESC", "_REPORT_HEADER_ONE_TAG_DESC"},
      {"_REPORT_HEADER_OR_TAGS_DESC", "_REPORT_HEADER_ONE_TAG_DESC"},
      {"_REPORT_HEADER_AND_NEGATIVE_TAGS_DESC", "_REPORT_HEADER_ONE_NEGATIVE_TAG_DESC"},
      {"_REPORT_TOPCATS_MORE_CATS", "_REPORT_TOPCATS_ONE_MORE_CAT"},
      {"_REPORT_TOPTAGS_MORE_TAGS", "_REPORT_TOPTAGS_ONE_MORE_TAG"},
      {"_REPORT_TOPPAYER_MORE_PAYER", "_REPORT_TOPPAYER_ONE_MORE_PAYER"},
      {"_REPORT_TOPREMITTEES_MORE_REMITTEES", "_REPORT_TOPREMITTEES_ONE_MORE_REMITTEE"},
      {"_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_MULTIPLE_ADDING_DESC",
       "_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_SINGLE_ADDING_DESC"},
      {"_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_MULTIPLE_MERGE_DESC",
       "_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_SINGLE_MERGE_DESC"},
      {"_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_MULTIPLE_MERGING_AND_SINGLE_ADDING_DESC",
       "_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_SINGLE_MERGING_AND_SINGLE_ADDING_DESC"},
      {"_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_MULTIPLE_MERGING_AND_MULTIPLE_ADDING_DESC",
       "_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_SINGLE_MERGING_AND_MULTIPLE_ADDING_DESC"},
  };
  // Count texts that are never shown for one thing.
  const QMap<QString, QString> neverOne{
      {"_MULTIBLE_DELETE_QUESTION", "asked only for several selected objects"},
      {"_ERROR_DECRYPTING_DATA_TOO_MANY_ROUNDS", "shown only for counts far above one"},
      {"_OVERVIEW_TRANSACTIONS_OF_LAST_X_DAYS", "a fixed week"},
      {"_OVERVIEW_ACCOUNT_BALANCE_LAST_X_DAYS", "a fixed period of days"},
      {"_OVERVIEW_TOP_X_CATEGORIES", "a fixed five categories"},
      {"_OVERVIEW_EXPENSES_LAST_X_DAYS", "a fixed period of days"},
      {"_OVERVIEW_NO_RELEVANT_TRANSACTIONS_FOUND_FOR_CAT_ANALYSIS_OF_LAST_X_DAYS",
       "a fixed period of days"},
  };
  int counted = 0;
  for (auto table = tables.cbegin(); table != tables.cend(); ++table) {
    const QByteArray tableName = table.key().toUtf8();
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
      const QString& key = it.key();
      if (key.endsWith(QStringLiteral("_ONE")) || !isCountText(it.value())) continue;
      SCOPED_TRACE((table.key() + QStringLiteral(": ") + key).toStdString());
      ++counted;
      if (ownSingular.contains(key)) {
        EXPECT_TRUE(table->contains(ownSingular.value(key)));
        continue;
      }
      if (neverOne.contains(key)) continue;
      ASSERT_TRUE(table->contains(key + QStringLiteral("_ONE"))) << "no singular form";
      const QByteArray name = key.toUtf8();
      const QString one = filled(kvp::trCount(name.constData(), 1, tableName.constData()), 1);
      const QString two = filled(kvp::trCount(name.constData(), 2, tableName.constData()), 2);
      EXPECT_FALSE(one.contains(u'%')) << one.toStdString();
      EXPECT_NE(one, QString(two).replace(u'2', u'1')) << one.toStdString();
    }
  }
  // The gathering finds the texts it is about.
  EXPECT_GT(counted, 30);

  // Every count text the sources ask for by name has its singular form.
  static const QRegularExpression use(QStringLiteral(R"re(trCount\(\s*"([^"]+)")re"));
  int uses = 0;
  for (const sourcescan::SourceFile& file : sourcescan::readSourceFiles())
    for (auto it = use.globalMatch(file.code); it.hasNext();) {
      const QString key = it.next().captured(1);
      ++uses;
      bool found = false;
      for (const auto& table : tables)
        if (table.contains(key) && table.contains(key + QStringLiteral("_ONE"))) found = true;
      EXPECT_TRUE(found) << file.path.toStdString() << ": " << key.toStdString();
    }
  EXPECT_GT(uses, 10);
}

TEST(CountTexts, OneTakesTheSingularAndZeroThePlural) {
  const struct {
    qint64 count;
    const char* text;
  } rows[] = {
      {0, "0 transactions of the file were left out: %2, %3."},
      {1, "1 transaction of the file was left out: %2, %3."},
      {2, "2 transactions of the file were left out: %2, %3."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(kvp::trCount("_IMPORT_OFX_TRANSACTIONS_LEFT_OUT_DESC", row.count).arg(row.count),
              QString::fromLatin1(row.text));
  // A key without a singular form answers its one text for every count.
  EXPECT_EQ(kvp::trCount("_NUM_ACCOUNTS", 1), kvp::tr("_NUM_ACCOUNTS"));
}
