/*
 * Exports transactions to CSV files and checks what another program reads from them. Most tests
 * build accounts and entries, write a file into the fixture's folder and parse it with Python's
 * csv module, so that a mistake in the quoting rules can't be hidden by a reader that shares it.
 * In these files rows 0 to 7 carry the title, accounts, period and column names, and the
 * transactions start at row 8. The remaining tests cover refused exports and the form of a single
 * field.
 */
#include "ModelFixture.h"

#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCExportCSVManager.h"

#include "KvCDateFormatter.h"
#include "Localization.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>

namespace {

// The rows of a CSV file as Debian's python3 csv module reads them.
QList<QStringList> readWithPython(const QString& path) {
  // The rows travel as JSON, because fields may themselves contain commas, quotes and line breaks.
  // Opening the file with newline='' leaves line breaks inside quoted fields as they were written.
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import csv, json, sys\n"
                                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                "    print(json.dumps(list(csv.reader(f))))\n"),
                 path});
  // A failure becomes one made-up row with the error output. The row count checked by the tests
  // then doesn't match, and the dump shows the reason.
  if (!process.waitForFinished(30000) || process.exitCode() != 0)
    return {{QStringLiteral("<python failed>"), QString::fromUtf8(process.readAllStandardError())}};
  QList<QStringList> rows;
  for (const QJsonValue& row : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
    QStringList fields;
    for (const QJsonValue& field : row.toArray()) fields.append(field.toString());
    rows.append(fields);
  }
  return rows;
}

// Makes rows readable in a failure message, one per line, with a bar between the fields.
std::string dump(const QList<QStringList>& rows) {
  std::string text;
  for (const QStringList& row : rows)
    text += "[" + row.join(QStringLiteral("|")).toStdString() + "]\n";
  return text;
}

QDateTime day(int d) { return QDateTime(QDate(2026, 1, d), QTime(0, 0), Qt::UTC); }

}  // namespace

class KvCExportCSVManagerTest : public ModelFixture {
 protected:
  // Gives each entry a day balance of its own, which ties it to the account. A null amount leaves
  // the amount unset, as the error test needs.
  KvCDEntry* newEntry(KvCDAccount* account, const QDateTime& date, const char* amount,
                      const QString& title) {
    auto* dayBalance = KvCDDayBalance::insertNewObjectInContext(context.get());
    dayBalance->setAccount(account);
    dayBalance->setDate(date);
    auto* entry = KvCDEntry::insertNewObjectInContext(context.get());
    entry->setDay_balance(dayBalance);
    if (amount) entry->setAmount(kvp::Decimal::fromString(QString::fromLatin1(amount)));
    entry->setTitle(title);
    return entry;
  }
  KvCDAccount* newAccount(const QString& title) {
    auto* account = KvCDAccount::insertNewObjectInContext(context.get());
    account->setTitle(title);
    return account;
  }
  // Expected dates go through the shared standard formatter, so the tests don't fix one particular
  // date format.
  QString date(int d) const {
    return KvCDateFormatter::standardDateFormatter()->stringFromDate(day(d));
  }
  QString file(const QString& name) const { return m_folder.filePath(name); }
};

TEST_F(KvCExportCSVManagerTest, OneAccountReadsBackField) {
  auto* giro = newAccount(QStringLiteral("Giro"));
  // The last entry lies between the other two in time, which tells the order of the rows from the
  // range of dates.
  const QList<KvCDEntry*> entries{
      newEntry(giro, day(10), "-12.5", QStringLiteral("Bread, butter")),
      newEntry(giro, day(20), "1000", QStringLiteral("Say \"hi\"")),
      newEntry(giro, day(15), "3", QStringLiteral("Two\nlines\tand tab")),
  };
  entries[1]->setTransfer_text(QStringLiteral("Employer"));
  KvErrorPtr error;
  ASSERT_TRUE(KvCExportCSVManager::exportEntriesToCSVURLError(
      entries, QUrl::fromLocalFile(file("out.txt")), &error));
  // The ending .csv is added to a name that lacks it, so out.txt becomes out.txt.csv and nothing
  // is written under the name that was passed.
  EXPECT_FALSE(QFile::exists(file("out.txt")));
  const QList<QStringList> rows = readWithPython(file("out.txt.csv"));
  ASSERT_EQ(rows.size(), 11) << dump(rows);
  EXPECT_EQ(rows[0], QStringList{kvp::tr("_MEDIA_FILE_SPECIFIER_CSV_TITLE")});
  EXPECT_TRUE(rows[1].isEmpty());
  EXPECT_TRUE(rows[2].value(0).contains(QStringLiteral("Kavaro 4"))) << dump({rows[2]});
  EXPECT_EQ(rows[4], QStringList{kvp::tr("_ACCOUNT") + QStringLiteral(": Giro")});
  // The fields are joined again with commas, so the comparison also holds if a formatted date
  // contains one. The period runs from the earliest to the latest date, 10 to 20, although the
  // 15th comes last in the list.
  EXPECT_EQ(rows[5].join(QLatin1Char(',')),
            kvp::tr("_EXPORT_TIME_PERIOD_DATE_TO_DATE")
                .replace(QStringLiteral("%@ to %@"), date(10) + QStringLiteral(" to ") + date(20)));
  // No optional column without values.
  EXPECT_EQ(rows[7], (QStringList{kvp::tr("_ENTRY_DATE"), kvp::tr("_ENTRY_AMOUNT"),
                                  kvp::tr("_ENTRY_TITLE"), kvp::tr("_BENEFICIARY_OR_ACCOUNT_OF")}));
  // Amounts are written with two decimals, so -12.5 becomes -12.50. A missing beneficiary leaves
  // an empty field, which keeps the columns aligned.
  EXPECT_EQ(rows[8], (QStringList{date(10), QStringLiteral("-12.50"),
                                  QStringLiteral("Bread, butter"), QString()}));
  EXPECT_EQ(rows[9], (QStringList{date(20), QStringLiteral("1000.00"), QStringLiteral("Say \"hi\""),
                                  QStringLiteral("Employer")}));
  // The rows keep the order of the list passed in and are not sorted by date. Line breaks and the
  // tab inside the title survive.
  EXPECT_EQ(rows[10], (QStringList{date(15), QStringLiteral("3.00"),
                                   QStringLiteral("Two\nlines\tand tab"), QString()}));

  // The raw text: the amount is always quoted; a quote doubles and encloses its field.
  QFile raw(file("out.txt.csv"));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  // The csv reader strips the quotes, so only the raw text can show where they were written.
  const QString text = QString::fromUtf8(raw.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral(",\"1000.00\",\"Say \"\"hi\"\"\",Employer\n")));
  EXPECT_TRUE(text.contains(QStringLiteral(",\"3.00\",")));
}

TEST_F(KvCExportCSVManagerTest, OptionalColumnsAndSeveralAccounts) {
  auto* giro = newAccount(QStringLiteral("Giro"));
  // Without a title, so that the IBAN has to stand in for it, both in the header and in the
  // account column.
  auto* card = newAccount(QString());
  card->setIban(QStringLiteral("DE02120300000000202051"));
  auto* food = KvCDCategory::insertNewObjectInContext(context.get());
  food->setName(QStringLiteral("Food"));
  auto* first = newEntry(giro, day(3), "-1", QStringLiteral("a"));
  first->setCategory(food);
  first->setCheck_number(QStringLiteral("42"));
  auto* second = newEntry(card, day(4), "-2", QStringLiteral("b"));
  second->setComment(QStringLiteral("note"));
  // The ending is recognised in capitals too: the file keeps its name two.CSV and gets no second
  // ending. The error argument may be omitted.
  ASSERT_TRUE(KvCExportCSVManager::exportEntriesToCSVURLError(
      {first, second}, QUrl::fromLocalFile(file("two.CSV"))));
  const QList<QStringList> rows = readWithPython(file("two.CSV"));
  ASSERT_EQ(rows.size(), 10) << dump(rows);
  EXPECT_EQ(rows[4],
            QStringList{kvp::tr("_ACCOUNTS") + QStringLiteral(": Giro, DE02120300000000202051")});
  // The first four columns are always the fixed ones, so they are skipped here. A single value in
  // one of the entries is enough for an optional column, and the account column appears because
  // two accounts are involved.
  EXPECT_EQ(rows[7].mid(4), (QStringList{kvp::tr("_CATEGORY"), kvp::tr("_COMMENT"),
                                         kvp::tr("_CHECK_NUMBER"), kvp::tr("_ACCOUNT")}));
  // An entry without a value for an optional column gets an empty field, so the account stays in
  // the last place in both rows.
  EXPECT_EQ(rows[8].mid(4), (QStringList{"Food", "", "42", "Giro"}));
  EXPECT_EQ(rows[9].mid(4), (QStringList{"", "note", "", "DE02120300000000202051"}));
}

// A transaction split into parts is one line of the file: its date, its whole amount and its
// own texts, as each exported transaction is; the parts are not lines of their own.
TEST_F(KvCExportCSVManagerTest, ASplitTransactionIsOneLineWithItsWholeAmount) {
  auto* giro = newAccount(QStringLiteral("Giro"));
  auto* food = KvCDCategory::insertNewObjectInContext(context.get());
  food->setName(QStringLiteral("Food"));
  auto* tools = KvCDCategory::insertNewObjectInContext(context.get());
  tools->setName(QStringLiteral("Tools"));
  auto* store = newEntry(giro, day(8), "-120", QStringLiteral("Baumarkt"));
  // The parts add up to the whole, -80 - 40 = -120, and only they carry categories, not the
  // transaction.
  for (const auto& [amount, category] : {std::pair{"-80", food}, std::pair{"-40", tools}}) {
    auto* part = KvCDSplitEntry::insertNewObjectInContext(context.get());
    part->setEntry(store);
    part->setAmount(kvp::Decimal::fromString(QString::fromLatin1(amount)));
    part->setCategory(category);
  }
  auto* bakery = newEntry(giro, day(9), "-3.5", QStringLiteral("Bakery"));
  ASSERT_TRUE(KvCExportCSVManager::exportEntriesToCSVURLError(
      {store, bakery}, QUrl::fromLocalFile(file("split.csv"))));
  const QList<QStringList> rows = readWithPython(file("split.csv"));
  ASSERT_EQ(rows.size(), 10) << dump(rows);
  // Just four fields: the categories of the parts do not bring in a category column, since the
  // transaction has none itself.
  EXPECT_EQ(rows[8], (QStringList{date(8), QStringLiteral("-120.00"), QStringLiteral("Baumarkt"),
                                  QString()}));
  EXPECT_EQ(rows[9],
            (QStringList{date(9), QStringLiteral("-3.50"), QStringLiteral("Bakery"), QString()}));
}

TEST_F(KvCExportCSVManagerTest, ErrorsAreReported) {
  auto* giro = newAccount(QStringLiteral("Giro"));
  auto* good = newEntry(giro, day(3), "-1", QStringLiteral("a"));
  // An empty list is refused, and so is an empty URL in the next check.
  EXPECT_FALSE(
      KvCExportCSVManager::exportEntriesToCSVURLError({}, QUrl::fromLocalFile(file("none.csv"))));
  EXPECT_FALSE(KvCExportCSVManager::exportEntriesToCSVURLError({good}, QUrl()));

  // A transaction without an amount is not silently left out.
  auto* noAmount = newEntry(giro, day(4), nullptr, QStringLiteral("b"));
  KvErrorPtr error;
  // The valid entry comes first, yet no file may remain: one entry without an amount fails the
  // whole export.
  EXPECT_FALSE(KvCExportCSVManager::exportEntriesToCSVURLError(
      {good, noAmount}, QUrl::fromLocalFile(file("x.csv")), &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(QFile::exists(file("x.csv")));

  // A folder that does not exist.
  error.reset();
  EXPECT_FALSE(KvCExportCSVManager::exportEntriesToCSVURLError(
      {good}, QUrl::fromLocalFile(file("missing/x.csv")), &error));
  EXPECT_TRUE(error);
}

TEST_F(KvCExportCSVManagerTest, FieldForm) {
  KvCExportCSVManager manager;
  struct Row {
    QString value, field;
  };
  // Commas, quotes, carriage returns and tabs each cause a field to be enclosed. Quotes inside are
  // doubled first: say "x" becomes say ""x"" and then gets its outer pair. Plain text stays bare,
  // and a null string gives an empty field.
  const std::vector<Row> rows{
      {QString(), QString()},
      {QStringLiteral("plain"), QStringLiteral("plain")},
      {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
      {QStringLiteral("say \"x\""), QStringLiteral("\"say \"\"x\"\"\"")},
      {QStringLiteral("cr\rlf"), QStringLiteral("\"cr\rlf\"")},
      {QStringLiteral("tab\t"), QStringLiteral("\"tab\t\"")},
  };
  for (const Row& row : rows)
    EXPECT_EQ(manager.compatibleCSVStringOfString(row.value), row.field) << row.value.toStdString();
}
