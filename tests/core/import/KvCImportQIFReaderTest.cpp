// The QIF reader: records checked against Finance::QIF (an independent reader and writer) on
// seeded files, and the reader's own rules as tables.
#include "ImportOracle.h"

#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportQIFAccountObject.h"
#include "KvCImportQIFCategoryObject.h"
#include "KvCImportQIFEntryObject.h"
#include "KvCImportQIFManager.h"
#include "KvCImportTextDecoder.h"
#include "KvCNumberFormatter.h"
#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"

#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Manager = KvCImportQIFManager;

// Fixture for tests that feed QIF bytes to the reader through real files. The reader consults
// settings saved under Manager::kLastSettingsKey, and saved formats win over detection, so they
// are cleared on both sides of a test. Otherwise one test's saved encoding or number format would
// change what the next one detects.
class QIFReader : public testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test writes into a directory that
  // could not be created.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(Manager::kLastSettingsKey);
  }
  // Tests that save settings rely on this to undo them; they do not clean up themselves.
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(Manager::kLastSettingsKey);
  }
  // The counter gives each call its own file name, so a test may read many files in a row. The
  // local QFile closes on return, which flushes the bytes before a reader opens the path. The open
  // is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that returns
  // a value.
  QUrl writeFile(const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("f%1.qif").arg(++files));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }
  // A reader of `bytes`, encodings tested and the file read.
  std::unique_ptr<Manager> read(const QByteArray& bytes) {
    // The encoding test has to come before readDataFromFile(): it sets the encoding the read
    // depends on. A file that qualifies for no encoding still gives a manager, with a null
    // currentEncoding() and no entries.
    const QUrl url = writeFile(bytes);
    auto manager = std::make_unique<Manager>(url);
    manager->testFileForAvailableEncodings(url);
    manager->readDataFromFile();
    return manager;
  }
  // A new directory per test, since gtest builds a new fixture object for each; QTemporaryDir
  // removes it with its files on destruction.
  QTemporaryDir dir;
  int files = 0;
};

// Every category record of the tree by its path ("Car:Fuel").
QHash<const KvCImportQIFCategoryObject*, QString> paths(const Manager& manager) {
  // Walks the tree with an explicit stack, because a record holds only the name of its own level
  // and the path has to be built on the way down. The keys are the record addresses, so the result
  // is of use only with the manager it came from.
  QHash<const KvCImportQIFCategoryObject*, QString> result;
  std::vector<std::pair<const KvCImportQIFCategoryObject*, QString>> pending;
  for (const auto* top : manager.temporaryCreatedCategories()) pending.emplace_back(top, top->name);
  while (!pending.empty()) {
    // The structured binding copies the pair. A reference would dangle after pop_back() and after
    // the emplace_back() calls that may move the vector's storage.
    auto [record, path] = pending.back();
    pending.pop_back();
    result.insert(record, path);
    for (const auto* sub : record->subCategories)
      pending.emplace_back(sub, path + u':' + sub->name);
  }
  return result;
}

// Texts as gtest shows them; "<none>" for an absent one.
std::string text(const std::optional<QString>& value) {
  return value ? "'" + value->toStdString() + "'" : "<none>";
}
std::string text(const QJsonValue& value) {
  return value.isString() ? "'" + value.toString().toStdString() + "'" : "<none>";
}
// Takes a pointer so that the name of an optional object, such as an entry's account, can be
// passed as null when there is no object.
std::string text(const QString* value) {
  return value ? text(std::optional<QString>(*value)) : "<none>";
}

// The script gets a seed, the temporary directory and a file count, and returns JSON. For each
// file that holds the path, the records as the oracle read them ("transactions") and the numbers
// the texts were made from ("generated"). The reader's texts are checked against the first, its
// date and amount conversions against the second.
TEST_F(QIFReader, RecordsEqualFinanceQIFOnSeededFiles) {
  QString error;
  const int seed = oracleSeed();
  // The environment variable allows a longer run than the default of 25 files without a rebuild.
  const int count = qEnvironmentVariableIsSet("KV_QIF_ORACLE_FILES")
                        ? qEnvironmentVariableIntValue("KV_QIF_ORACLE_FILES")
                        : 25;
  const QByteArray out = runOracle(QStringLiteral("perl"),
                                   {QStringLiteral(KV_TEST_DATA_DIR "/qif_oracle.pl"),
                                    QString::number(seed), dir.path(), QString::number(count)},
                                   &error);
  ASSERT_FALSE(out.isEmpty()) << error.toStdString();
  const QJsonArray oracleFiles = QJsonDocument::fromJson(out).array();
  // Output that is not valid JSON gives an empty array, so this check also catches a parse failure
  // that would otherwise let the loop below run zero times and pass.
  ASSERT_EQ(oracleFiles.size(), count);
  for (const QJsonValue& fileValue : oracleFiles) {
    const QJsonObject file = fileValue.toObject();
    const QString path = file.value("path").toString();
    // The seed goes into the trace because it is what reproduces a failing file; the files
    // themselves vanish with the temporary directory.
    SCOPED_TRACE(("seed " + QString::number(seed) + " file " + path).toStdString());
    const QUrl url = QUrl::fromLocalFile(path);
    Manager manager(url);
    manager.testFileForAvailableEncodings(url);
    ASSERT_NE(manager.currentEncoding(), nullptr);
    manager.readDataFromFile();
    const QHash<const KvCImportQIFCategoryObject*, QString> categoryPaths = paths(manager);
    const QJsonArray expected = file.value("transactions").toArray();
    const QJsonArray generated = file.value("generated").toArray();
    const auto& entries = manager.temporaryCreatedEntries();
    // Fatal checks, because the loop below uses one index for all three lists.
    ASSERT_EQ(qsizetype(entries.size()), expected.size());
    ASSERT_EQ(expected.size(), generated.size());
    const quint64 numberFormat = quint64(file.value("numberFormat").toInt());
    EXPECT_EQ(manager.checkForCorrectNumberFormat(), numberFormat);
    EXPECT_EQ(manager.currentDateFormat(), quint64(file.value("dateFormat").toInt()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("transaction " + std::to_string(i));
      const QJsonObject want = expected[i].toObject();
      const KvCImportQIFEntryObject& got = *entries[size_t(i)];
      EXPECT_EQ(text(got.date), text(want.value("date")));
      EXPECT_EQ(text(got.amount), text(want.value("transaction")));
      EXPECT_EQ(text(got.remittee), text(want.value("payee")));
      EXPECT_EQ(text(got.name), text(want.value("memo")));
      EXPECT_EQ(text(got.checkNumber), text(want.value("number")));
      EXPECT_EQ(text(got.comment), text(want.value("address")));
      // Only the presence of the status counts, not its text, as the reader keeps a yes or no for
      // it.
      EXPECT_EQ(got.isCleared, want.contains("status"));
      EXPECT_EQ(text(got.account ? &got.account->name : nullptr), text(want.value("account")));
      // A one-character category value is no category here; a longer one is read by the QIF
      // convention (an account in brackets, a category path before it).
      const auto expectField = [&categoryPaths](const KvCImportQIFCategoryObject* category,
                                                const std::optional<QString>& account,
                                                const QJsonObject& oracle) {
        // The oracle reports a field for values of any length, so the length rule is applied here:
        // for "X" both the category and the account are expected to be absent.
        const bool read = oracle.value("category").toString().size() >= 2;
        const QJsonObject field = oracle.value("field").toObject();
        const QString path = category ? categoryPaths.value(category) : QString();
        EXPECT_EQ(text(category ? &path : nullptr),
                  text(read ? field.value("categoryPath") : QJsonValue()));
        EXPECT_EQ(text(account), text(read ? field.value("transferAccount") : QJsonValue()));
      };
      expectField(got.category, got.transferAccountName, want);
      const QJsonArray splits = want.value("splits").toArray();
      // The split count is checked fatally before the splits are indexed by the oracle's count.
      ASSERT_EQ(qsizetype(got.splits.size()), splits.size());
      for (qsizetype s = 0; s < splits.size(); ++s) {
        const QJsonObject split = splits[s].toObject();
        expectField(got.splits[size_t(s)].category, got.splits[size_t(s)].transferAccountName,
                    split);
        EXPECT_EQ(text(got.splits[size_t(s)].name), text(split.value("memo")));
        EXPECT_EQ(text(got.splits[size_t(s)].amount), text(split.value("amount")));
      }
      // The generated values come back through the detected formats.
      const QJsonObject made = generated[i].toObject();
      // Equal texts do not prove that the text is understood. Here the text is converted with the
      // detected date format and compared with the year, month and day it was generated from,
      // which would expose swapped days and months.
      const std::optional<QDateTime> date =
          manager.dateFromString(*got.date, manager.currentDateFormat());
      ASSERT_TRUE(date.has_value()) << got.date->toStdString();
      EXPECT_EQ(date->date(),
                QDate(made.value("y").toInt(), made.value("m").toInt(), made.value("d").toInt()))
          << got.date->toStdString();
      const std::optional<kvp::Decimal> amount =
          manager.amountFromString(*got.amount, numberFormat);
      ASSERT_TRUE(amount.has_value()) << got.amount->toStdString();
      // The generated amount is in whole cents, so scaling by a power of ten gives the exact
      // decimal: -1250 becomes -12.50, with no binary fraction in between.
      EXPECT_EQ(*amount,
                kvp::Decimal(qint64(made.value("cents").toInt())).multiplyingByPowerOf10(-2))
          << got.amount->toStdString();
    }
    // The names are full paths, looked up through the tree whether a category list or a
    // transaction created them.
    for (const QJsonValue& name : file.value("categories").toArray())
      EXPECT_NE(manager.getCategoryForName(name.toString()), nullptr)
          << name.toString().toStdString();
  }
}

// Where this reader differs from Finance::QIF by design.
TEST_F(QIFReader, DifferencesFromFinanceQIF) {
  // Headers by prefix: trailing words and any case still name the section.
  auto manager = read("!TYPE:BANK whatever\nD1/2/2014\nT1\nLX\nCmaybe\n^\n");
  ASSERT_EQ(manager->temporaryCreatedEntries().size(), 1u);
  const KvCImportQIFEntryObject& entry = *manager->temporaryCreatedEntries()[0];
  EXPECT_EQ(entry.category, nullptr);  // "LX": a one-character value is ignored
  EXPECT_TRUE(entry.isCleared);        // "C" with any text
  // Lines before any header are transactions of no account.
  manager = read("D1/2/2014\nT1\n^\n!Type:Bank\nD1/3/2014\nT2\n^\n");
  // The later "!Type:Bank" also matters for the first record: a file with no "!type" near its
  // start qualifies for no encoding and would give no entries at all.
  ASSERT_EQ(manager->temporaryCreatedEntries().size(), 2u);
  EXPECT_EQ(manager->temporaryCreatedEntries()[0]->account, nullptr);
  // A record the file does not end with "^" is not taken.
  manager = read("!Type:Bank\nD1/2/2014\nT1\n^\nD1/3/2014\nT2\n");
  // The second record has its date and amount but no "^", so only the first remains.
  EXPECT_EQ(manager->temporaryCreatedEntries().size(), 1u);
}

// One file and the outcome expected for it. With chosen at 0 the reader must have no current
// encoding, and such rows expect no entries.
struct EncodingCase {
  const char* what;
  QByteArray bytes;
  quint64 chosen;  // 0: none
  qsizetype entries;
};

TEST_F(QIFReader, EncodingQualification) {
  // The header line takes 9 characters, the filler 600 and the record end 3 more, so "!Type"
  // starts at offset 612, beyond the 500 characters that are searched.
  const QByteArray longList =
      "!Account\n" + QByteArray(600, 'x') + "\n^\n!Type:Bank\nD1/2/2014\nT1\n^\n";
  // The rows follow the order in which encodings are tried: a later one is chosen only when the
  // earlier ones cannot read the bytes. In the UTF-16 row, 52 is the byte length of the 26 code
  // units without the terminating zero; the literal has the host's byte order, which agrees with
  // the ff fe mark on a little-endian machine.
  const EncodingCase cases[] = {
      {"ASCII file: the first encoding", "!Type:Bank\nD1/2/2014\nT1\n^\n",
       KvCImportTextDecoder::ASCII, 1},
      {"any case", "!tYpE:bank\nD1/2/2014\nT1\n^\n", KvCImportTextDecoder::ASCII, 1},
      {"UTF-8 text is no ASCII", "!Type:Bank\nPCaf\xc3\xa9\nD1/2/2014\nT1\n^\n",
       KvCImportTextDecoder::UTF8, 1},
      {"a byte above 127 is no UTF-8: Windows-1252, never NEXTSTEP",
       "!Type:Bank\nPCaf\xe9\nD1/2/2014\nT1\n^\n", KvCImportTextDecoder::Windows1252, 1},
      {"a byte Windows-1252 leaves unmapped: Latin-1",
       "!Type:Bank\nPCaf\xe9\x81\nD1/2/2014\nT1\n^\n", KvCImportTextDecoder::ISOLatin1, 1},
      {"no !type in the first 500 characters", longList, 0, 0},
      {"no !type at all", "D1/2/2014\nT1\n^\n", 0, 0},
      {"UTF-16 little endian",
       QByteArray("\xff\xfe", 2) +
           QByteArray::fromRawData(reinterpret_cast<const char*>(u"!Type:Bank\nD1/2/2014\nT1\n^\n"),
                                   52),
       KvCImportTextDecoder::UTF16LittleEndian, 1},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto manager = read(c.bytes);
    // A null encoding is mapped to 0 so that it can be compared with the table's "none".
    EXPECT_EQ(manager->currentEncoding() ? manager->currentEncoding()->encoding() : 0, c.chosen);
    EXPECT_EQ(qsizetype(manager->temporaryCreatedEntries().size()), c.entries);
  }
  // The encoding of the last accepted import wins when the file qualifies for it.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QVariantMap{{"Encoding", quint64(KvCImportTextDecoder::ISOLatin1)}},
      Manager::kLastSettingsKey);
  // Plain ASCII bytes read equally well as Latin-1, so the saved choice qualifies and comes before
  // ASCII, which the same file would otherwise get. The setting has to be stored before read()
  // builds the reader.
  EXPECT_EQ(read("!Type:Bank\n^\n")->currentEncoding()->encoding(),
            quint64(KvCImportTextDecoder::ISOLatin1));
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QVariantMap{{"Encoding", quint64(KvCImportTextDecoder::UTF16BigEndian)}},
      Manager::kLastSettingsKey);
  // Read as UTF-16 these bytes hold no "!type", so the saved encoding does not qualify and the
  // normal order applies, starting with ASCII.
  EXPECT_EQ(read("!Type:Bank\n^\n")->currentEncoding()->encoding(),
            quint64(KvCImportTextDecoder::ASCII));
}

// Latin-1 and Windows-1252 files: umlauts, "€" and typographic quotes come out as written.
TEST_F(QIFReader, LatinAndWindowsFilesKeepTheirLetters) {
  struct Case {
    const char* what;
    QByteArray payee;
    QString expected;
  };
  // Some literals are split because a hex escape swallows every hex digit after it: "\xDF"
  // directly followed by "e" would be read as one escape, and so would "\x84" followed by "C".
  const Case cases[] = {
      {"Latin-1",
       "M\xFCller Stra\xDF"
       "e \xC4rger \xF6\xDC",
       QString::fromUtf8("Müller Straße Ärger öÜ")},
      {"Windows-1252",
       "\x84"
       "Caf\xE9\x93 \x80 5 \x91x\x92",
       QString::fromUtf8("„Café“ € 5 ‘x’")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto manager = read("!Type:Bank\nP" + c.payee + "\nD1/2/2014\nT1\n^\n");
    ASSERT_NE(manager->currentEncoding(), nullptr);
    // The Latin-1 row also expects Windows-1252: from A0 to FF the two encodings give the same
    // letters, and Windows-1252 is tried first. They differ from 80 to 9F, where the second row
    // has its quotes and the euro sign.
    EXPECT_EQ(manager->currentEncoding()->encoding(), quint64(KvCImportTextDecoder::Windows1252));
    ASSERT_EQ(manager->temporaryCreatedEntries().size(), 1u);
    EXPECT_EQ(manager->temporaryCreatedEntries().front()->remittee.value_or(QString()), c.expected);
  }
}

TEST_F(QIFReader, SectionHeaders) {
  struct Case {
    const char* header;
    bool transactions;
  };
  // The match is neither exact nor a bare prefix of "Oth": "Oth A" and "Oth L" open a transaction
  // section, "Othx" does not. A section that is not for transactions must swallow its records
  // instead of passing them on as entries.
  const Case cases[] = {
      {"!Type:Bank", true},   {"!type:banco", true},     {"!Type:Cash", true},
      {"!Type:CCard", true},  {"!Type:Oth A", true},     {"!Type:Oth L", true},
      {"!Type:Invst", false}, {"!Type:Othx", false},     {"!Type:Memorized", false},
      {"!Type:Class", false}, {"!Option:AllXfr", false}, {"!Type:Cat", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The closing "!Type:Bank" makes every file qualify for an encoding, even the one whose own
    // header is "!Option:AllXfr". Zero entries then come from the header under test and not from
    // an unreadable file. Having no records, the closing section adds no entry.
    const auto manager = read(QByteArray(c.header) + "\nD1/2/2014\nT1\n^\n!Type:Bank\n");
    EXPECT_EQ(manager->temporaryCreatedEntries().size(), c.transactions ? 1u : 0u);
  }
  // Line ends of every kind; CR LF leaves empty lines between, which are passed over.
  const auto crlf =
      read("!Type:Bank\r\nD1/2/2014\r\nT1\r\nPShop\r\n^\r\nD1/3/2014\rT2\rPx\xe2\x80\xa8^\n");
  // The second record mixes a bare CR with U+2028, the bytes e2 80 a8. If U+2028 did not end a
  // line, the "^" would become part of the payee and the record would never be closed.
  ASSERT_EQ(crlf->temporaryCreatedEntries().size(), 2u);
  EXPECT_EQ(*crlf->temporaryCreatedEntries()[0]->remittee, QStringLiteral("Shop"));
  EXPECT_EQ(*crlf->temporaryCreatedEntries()[1]->remittee, QStringLiteral("x"));
}

TEST_F(QIFReader, AccountsAndRecordEnds) {
  // The text covers an account list between the AutoSwitch lines, an account named twice, an
  // investment account with a record of its own, and two accounts without transactions at the end.
  const auto manager = read(
      "!Option:AutoSwitch\n!Account\nNListed\nTBank\n^\n!Clear:AutoSwitch\n"
      "!Account\nNChecking\nTBank\nDmain\n^\n!Type:Bank\nD1/2/2014\nT1\nSFood\nEhalf\n^\n"
      "D1/3/2014\nT2\n$5\n^\n"
      "!Account\nNBroker\nTInvst\n^\n!Type:Invst\nD1/2/2014\nNBuy\nT50\n^\n"
      "!Account\nNChecking\nTCash\n^\n!Type:Bank\nD1/4/2014\nT3\n^\n"
      "!Account\nNWallet\nTCash\n^\n!Account\nNCard\nTCCard\n^\n");
  const auto& accounts = manager->temporaryCreatedAccounts();
  // Checking, Broker, Wallet and Card, in order of first appearance. The repeated Checking block
  // finds the existing record instead of adding a fifth, and the AutoSwitch list adds none.
  ASSERT_EQ(accounts.size(), 4u);
  EXPECT_EQ(accounts[0]->name, QStringLiteral("Checking"));
  EXPECT_EQ(accounts[0]->type, 3u);  // the second block's "TCash" has no effect
  EXPECT_EQ(accounts[0]->statement, QStringLiteral("main"));
  EXPECT_TRUE(accounts[0]->importThisAccount);
  EXPECT_EQ(accounts[1]->name, QStringLiteral("Broker"));
  // A type the reader does not import keeps its account record but is not marked for import.
  EXPECT_FALSE(accounts[1]->importThisAccount);  // type 0
  EXPECT_EQ(accounts[2]->type, 1u);
  EXPECT_EQ(accounts[3]->type, 2u);
  const auto& entries = manager->temporaryCreatedEntries();
  // Two records from the first bank section and one after Checking is named again. The record
  // under "!Type:Invst" makes no entry although it has a date and an amount.
  ASSERT_EQ(entries.size(), 3u);
  // Comparing pointers shows that naming Checking a second time switches back to the same record,
  // even with Broker's block in between.
  for (const auto& entry : entries) EXPECT_EQ(entry->account, accounts[0].get());
  // The split begun without its "$" line ends with its record; the next record's "$" line
  // makes a split of its own.
  EXPECT_TRUE(entries[0]->splits.empty());
  // "$5" with no "S" before it still opens a split, which then has an amount but neither category
  // nor name. Had the "S" and "E" of the previous record leaked over, "Food" and "half" would show
  // up here.
  ASSERT_EQ(entries[1]->splits.size(), 1u);
  EXPECT_EQ(entries[1]->splits[0].category, nullptr);
  EXPECT_FALSE(entries[1]->splits[0].name.has_value());
  EXPECT_EQ(manager->getAccountForName(QStringLiteral("Wallet")), accounts[2].get());
  // Account names are compared with their case.
  EXPECT_EQ(manager->getAccountForName(QStringLiteral("wallet")), nullptr);
  // Accounts inside the AutoSwitch list are passed over and cannot be looked up later.
  EXPECT_EQ(manager->getAccountForName(QStringLiteral("Listed")), nullptr);
}

TEST_F(QIFReader, CategoryTree) {
  // Car is listed twice at the top level, Car:Fuel first arises as a step on the way to Diesel and
  // is listed afterwards, and the transactions add Food and a path with an empty level. Together
  // they show when a record is reused and when its statement changes.
  const auto manager = read(
      "!Type:Cat\nNCar\nDold\n^\nNCar\nDnew\n^\nNCar:Fuel:Diesel\nDdeep\n^\nNCar:Fuel\nDignored\n^"
      "\n"
      "!Type:Bank\nD1/2/2014\nT1\nLFood:Groceries\n^\nD1/2/2014\nT1\nLFood\n^\nD1/2/"
      "2014\nT1\nLX\n^\n"
      "D1/2/2014\nT1\nL[Savings]\n^\nD1/2/2014\nT1\nLa:b/c::d\n^\n");
  const auto& top = manager->temporaryCreatedCategories();
  QStringList names;
  // The names also fix the order: the category list first, then new names as transactions bring
  // them in. "X" is absent because one-character values are ignored.
  for (const auto* c : top) names << c->name;
  // "[Savings]" names an account, not a category.
  EXPECT_EQ(names, (QStringList{"Car", "Food", "a"}));
  // A repeated top-level record takes the later statement, unlike the nested level checked below.
  EXPECT_EQ(top[0]->statement, QStringLiteral("new"));
  ASSERT_EQ(top[0]->subCategories.size(), 1);
  const KvCImportQIFCategoryObject* fuel = top[0]->subCategories[0];
  // Fuel was created while Car:Fuel:Diesel was being built and got no statement, as "deep" belongs
  // to the last level only. The later "ignored" does not fill it in.
  EXPECT_EQ(fuel->statement, QString());  // an existing level keeps its statement
  ASSERT_EQ(fuel->subCategories.size(), 1);
  EXPECT_EQ(fuel->subCategories[0]->statement, QStringLiteral("deep"));
  // A category made from a transaction gets its own level's name in lower case as keywords, not
  // the whole path.
  EXPECT_EQ(top[1]->keywords, QStringLiteral("food"));
  ASSERT_EQ(top[1]->subCategories.size(), 1);
  EXPECT_EQ(top[1]->subCategories[0]->keywords, QStringLiteral("groceries"));
  const auto& entries = manager->temporaryCreatedEntries();
  // The entry points at the deepest level of its path, here Groceries and not Food.
  EXPECT_EQ(entries[0]->category, top[1]->subCategories[0]);
  EXPECT_EQ(entries[1]->category, top[1]);
  EXPECT_EQ(entries[2]->category, nullptr);
  EXPECT_EQ(entries[3]->category, nullptr);
  EXPECT_EQ(entries[3]->transferAccountName, QStringLiteral("Savings"));
  // Paths split at ':' only, so "a:b/c::d" has the levels "a", "b/c", "" and "d". The slash stays
  // in the name and the empty level is a real record, which the next check reaches through
  // "a:b/c:".
  EXPECT_EQ(manager->getCategoryForName(QStringLiteral("a:b/c::d")), entries[4]->category);
  EXPECT_EQ(manager->getCategoryForName(QStringLiteral("a:b/c:")),
            top[2]->subCategories[0]->subCategories[0]);
  // A path that matches part of the way is no match: Car exists, but the lookup does not fall back
  // to it.
  EXPECT_EQ(manager->getCategoryForName(QStringLiteral("Car:Oil")), nullptr);
  EXPECT_EQ(manager->getCategoryForName(QString()), nullptr);
}

// An "L" or "S" value with a name in brackets names an account, whatever stands around it:
// blanks, a class after a '/', a category path before it. No category record is ever made of
// a bracketed name, in a category list neither.
TEST_F(QIFReader, BracketedNamesInCategoryFieldsNameAccounts) {
  // A colon inside the brackets belongs to the account name, so "[Acc0:X]" is not split. Empty or
  // unclosed brackets give neither account nor category. Without brackets a slash stays in the
  // category name, as in "Food/Privat", while after a bracketed name it starts a class that is
  // dropped.
  const struct {
    const char* value;
    const char* category;  // the category path of the record, "-" for none
    const char* account;   // the account named in brackets, "-" for none
  } rows[] = {
      {"[Acc1]", "-", "Acc1"},
      {"[Acc1]/Privat", "-", "Acc1"},
      {" [Acc1] ", "-", "Acc1"},
      {"\t[Acc1]/Privat:Urlaub ", "-", "Acc1"},
      {"[Acc0:X]", "-", "Acc0:X"},
      {"[Acc 0]", "-", "Acc 0"},
      {"Food:[Acc0]", "Food", "Acc0"},
      {"Food:Groceries : [Acc0]/Privat", "Food:Groceries", "Acc0"},
      {"[]", "-", "-"},
      {"[Acc1", "-", "-"},
      {"Food", "Food", "-"},
      {"Food/Privat", "Food/Privat", "-"},
  };
  // The two list records put bracketed names where categories are normally created, one at the top
  // level and one below Car, so that the check on the tree covers lists as well.
  QByteArray bytes = "!Type:Cat\nN[Savings]\n^\nNCar:[Savings]\n^\n!Type:Bank\n";
  // Two records per row, first as "L" and then as "S", so row i has its entries at 2 * i and 2 * i
  // + 1. The "$1" line is needed because a split without one is dropped with its record.
  for (const auto& row : rows) {
    bytes += QByteArray("D1/2/2014\nT1\nL") + row.value + "\n^\n";
    bytes += QByteArray("D1/2/2014\nT1\nS") + row.value + "\n$1\n^\n";
  }
  const auto manager = read(bytes);
  const QHash<const KvCImportQIFCategoryObject*, QString> tree = paths(*manager);
  for (const QString& path : tree) EXPECT_FALSE(path.contains(u'[')) << path.toStdString();
  const auto& entries = manager->temporaryCreatedEntries();
  ASSERT_EQ(entries.size(), 2 * std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].value);
    const KvCImportQIFEntryObject& entry = *entries[2 * i];
    const KvCImportQIFEntryObject& withSplit = *entries[2 * i + 1];
    ASSERT_EQ(withSplit.splits.size(), 1u);
    const KvCImportQIFSplitEntryObject& split = withSplit.splits[0];
    // The record and its split go through the same expectations, since both fields must be read by
    // the same rule.
    for (const auto& [category, account] : {std::pair(entry.category, entry.transferAccountName),
                                            std::pair(split.category, split.transferAccountName)}) {
      EXPECT_EQ(category ? tree.value(category).toStdString() : "-", rows[i].category);
      EXPECT_EQ(account.value_or("-").toStdString(), rows[i].account);
    }
  }
}

TEST_F(QIFReader, AmountTextsAndNumberFormats) {
  // Currency signs and blanks go from the front and the sign stays. A trailing pound sign goes
  // too, while a trailing blank is kept and left to the number conversion.
  EXPECT_EQ(Manager::killUselessAmountChars(QStringLiteral("$$1,234.50 ")),
            QStringLiteral("1,234.50 "));
  EXPECT_EQ(Manager::killUselessAmountChars(QStringLiteral(" \t\u20AC-1.234,50\u00A3")),
            QStringLiteral("-1.234,50"));
  struct Case {
    QStringList amounts;
    quint64 code;
  };
  // The codes pair a decimal with a group separator: 0 is "." with ",", 1 is "," with ".", 2 is
  // "," with a blank, 3 is "." with an apostrophe and 4 is "," with an apostrophe. The amounts
  // vote on the decimal separator: two commas against one point give 1, while a tie or no
  // separator at all falls back to 0.
  const Case cases[] = {
      {{"-1,234.56", "12.50"}, 0},
      {{"-1.234,56", "12,50"}, 1},
      {{"1 234,56", "12,50"}, 2},
      {{"1'234.56", "12.50"}, 3},
      {{"1'234,56", "12,50"}, 4},
      {{"12", "1500"}, 0},
      {{"12,50", "1,00", "3.00"}, 1},
      {{"12,50", "3.00"}, 0},
      {{"100,00 s", "1,00h"}, 1},
      // Typeset minus signs and apostrophes, as converted statements carry them.
      {{"\u22121.234,56", "\u221212,50"}, 1},
      {{"1\u2019234.56", "12.50"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amounts.join(" | ").toStdString());
    QByteArray file = "!Type:Bank\n";
    for (const QString& amount : c.amounts) file += "D1/2/2014\nT" + amount.toUtf8() + "\n^\n";
    EXPECT_EQ(read(file)->checkForCorrectNumberFormat(), c.code);
  }
  EXPECT_EQ(read("!Type:Bank\n")->checkForCorrectNumberFormat(), 0u);
  // Without amounts no separator is found, which is reported as such; format 0 above is the
  // fallback for that case.
  EXPECT_FALSE(read("!Type:Bank\n")->mostliklyDecimalSeperatorFromData().has_value());
  // Amounts are numbers in the chosen separators, never arithmetic.
  const auto manager = read("!Type:Bank\n");
  struct Amount {
    const char* text;
    quint64 code;
    const char* value;  // nullptr: no number
  };
  // "3-4" and "2*3" must give no number rather than -1 and 6. A typeset minus (U+2212) or an en
  // dash (U+2013) in front counts as a minus sign, and U+2019 as the apostrophe between groups.
  const Amount amounts[] = {
      {"1,234.50 ", 0, "1234.5"},
      {"-1.234,56", 1, "-1234.56"},
      {"1 234,56", 2, "1234.56"},
      {"1'234.56", 3, "1234.56"},
      {"1'234,56", 4, "1234.56"},
      {"", 0, nullptr},
      {"+12.50", 0, "12.5"},
      {"3-4", 0, nullptr},
      {"2*3", 0, nullptr},
      {"1.2.3", 0, nullptr},
      {"\u22121.234,56", 1, "-1234.56"},
      {"1\u2019234.56", 3, "1234.56"},
      {"\u20133.00", 0, "-3"},
  };
  for (const Amount& a : amounts) {
    SCOPED_TRACE(a.text);
    const std::optional<kvp::Decimal> value =
        manager->amountFromString(QString::fromUtf8(a.text), a.code);
    // Rows without a value end here, before the optional is dereferenced below.
    if (!a.value) {
      EXPECT_FALSE(value.has_value());
      continue;
    }
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, kvp::Decimal::fromString(QString::fromLatin1(a.value)));
  }
}

// A number whose separators contradict the chosen format is no number in it, never read in
// part: a group separator groups only three digits before any decimal separator. The QIF and
// the CSV reader read alike, and values that no format reads ("1.2.3") have no vote in the
// detection of either.
TEST_F(QIFReader, SeparatorsThatContradictTheFormatReadNothing) {
  struct Row {
    const char* text;
    quint64 code;
    const char* value;  // nullptr: no number
  };
  // "1,23" in format 0 is refused because the group has two digits, and "1,5.000" in format 1
  // because a group separator follows the decimal one. "1.234" in format 1 is a whole 1234. A
  // trailing "S" makes "12,50 S" negative and leaves "-12.50 S" as negative as it was.
  const Row rows[] = {
      {"-1,231.50", 0, "-1231.5"},
      {"-1,231.50", 1, nullptr},
      {"1.2.3", 0, nullptr},
      {"1.2.3", 1, nullptr},
      {"1.2.3", 3, nullptr},
      {"1.2.3", 4, nullptr},
      {"1,2", 0, nullptr},
      {"1,23", 0, nullptr},
      {"1,2345", 0, nullptr},
      {"1,234,56", 0, nullptr},
      {"1,234,567.8", 0, "1234567.8"},
      {"1.234,5", 1, "1234.5"},
      {"12.345.678,90", 1, "12345678.9"},
      {"1.234.5", 1, nullptr},
      {"1,5.000", 1, nullptr},
      {"1.234", 1, "1234"},
      {"1,234", 0, "1234"},
      {"1'234.5", 3, "1234.5"},
      {"1'23.4", 3, nullptr},
      {"1'234,5", 4, "1234.5"},
      {"12,5'000", 4, nullptr},
      {"'123", 3, nullptr},
      {"-12.50 S", 0, "-12.5"},
      {"12,50 S", 1, "-12.5"},
  };
  const auto manager = read("!Type:Bank\n");
  KvCImportCSVDataInterpreter csv;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " in format " + std::to_string(row.code));
    // The CSV interpreter keeps the format as state, while the QIF reader takes it as an argument,
    // so it has to be set for each row before converting.
    csv.setNewNumberFormat(qint64(row.code));
    // Within this loop the array hides the fixture's read(); the calls to read() after the loop
    // reach the method again.
    const std::optional<kvp::Decimal> read[] = {
        manager->amountFromString(QString::fromUtf8(row.text), row.code),
        csv.decimalFromString(QString::fromUtf8(row.text))};
    for (const std::optional<kvp::Decimal>& value : read) {
      if (!row.value) {
        EXPECT_FALSE(value.has_value()) << value->toString().toStdString();
        continue;
      }
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, kvp::Decimal::fromString(QString::fromLatin1(row.value)));
    }
  }
  // The two "1.2.3" amounts outnumber the readable one, so they would show in the result if they
  // were counted.
  const QByteArray us =
      "!Type:Bank\nD1/2/2014\nT-1,231.50\n^\nD1/3/2014\nT1.2.3\n^\n"
      "D1/4/2014\nT1.2.3\n^\n";
  EXPECT_EQ(read(us)->checkForCorrectNumberFormat(), 0u);
  EXPECT_EQ(KvCImportCSVDataInterpreter::decimalSeparatorFromAmountFields(
                {QStringLiteral("-1,231.50"), QStringLiteral("1.2.3"), QStringLiteral("1.2.3")}),
            QStringLiteral("."));
  // Takes the decimal separator found in the step before and looks for the group separator that
  // goes with it.
  EXPECT_EQ(KvCImportCSVDataInterpreter::groupSeparatorFromAmountFieldsPossibleDecimalSeparator(
                {QStringLiteral("-1,231.50"), QStringLiteral("1.2.3"), QStringLiteral("1.2.3")},
                QStringLiteral(".")),
            QStringLiteral(","));
}

// One table of currency words serves every reader of amounts: what a QIF or CSV file holds as
// Swiss texts write it reads as it does typed into an amount field or an opening balance under
// de_CH and C.
TEST_F(QIFReader, CurrencyWordsReadAlikeInFilesAndFields) {
  struct Row {
    const char* text;
    const char* value;
  };
  // A value of nullptr: refused by every reader. The words of a hundredth part read whole
  // numbers in hundredths and refuse a decimal part or a second currency beside them.
  const Row rows[] = {
      {"Fr. 12.50", "12.5"},
      {"12.50 Fr.", "12.5"},
      {"Fr.12.50", "12.5"},
      {"-Fr. 1'234.50", "-1234.5"},
      {"Fr. -7.30", "-7.3"},
      {"-12.50 Fr.", "-12.5"},
      {"SFr. 1'234.50", "1234.5"},
      {"fr. 3.05", "3.05"},
      {"CHF 7.30", "7.3"},
      {"Fr 2.20", "2.2"},
      {"Rp. 5", "0.05"},
      {"5 Rp.", "0.05"},
      {"12 Rp", "0.12"},
      {"-12 Rp", "-0.12"},
      {"12 Rappen", "0.12"},
      {"1'250 Rp.", "12.5"},
      {"50 ct", "0.5"},
      {"50 cts", "0.5"},
      {"99 cents", "0.99"},
      {"7c", "0.07"},
      {"7\u00A2", "0.07"},
      {"30 \u00F6re", "0.3"},
      {"30 \u00F8re", "0.3"},
      {"45p", "0.45"},
      {"45 pence", "0.45"},
      {"20 kop.", "0.2"},
      {"12 C", "12"},
      {"12.50 Rp", nullptr},
      {"Rp. 0.5", nullptr},
      {"Fr 12 Rp", nullptr},
      {"12 Rp CHF", nullptr},
      {"CHF 50 ct", nullptr},
      {"21'Rp.008", nullptr},
      {"21\u02BCRp.008", nullptr},
  };
  QByteArray qif("!Type:Bank\n");
  for (const Row& row : rows) qif += "D1/2/2026\nT" + QByteArray(row.text) + "\n^\n";
  const auto manager = read(qif);
  // Refused amounts still make entries, so entry i belongs to row i.
  ASSERT_EQ(manager->temporaryCreatedEntries().size(), std::size(rows));
  const quint64 qifFormat = 3;  // "." and "'", as Swiss texts write
  KvCImportCSVDataInterpreter csv;
  csv.setNewNumberFormat(3);
  std::vector<std::unique_ptr<KvCNumberFormatter>> fields;
  // Both locales must give the same values, so the formatter's locale may not decide which
  // currency words it knows.
  for (const char* locale : {"de_CH", "C"}) {
    fields.push_back(std::make_unique<KvCNumberFormatter>());
    fields.back()->setLocale(QString::fromLatin1(locale));
  }
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.text);
    const QString text = QString::fromUtf8(row.text);
    // A refused row becomes an empty optional, so one comparison covers both outcomes.
    const std::optional<kvp::Decimal> value =
        row.value ? std::optional(kvp::Decimal::fromString(QString::fromLatin1(row.value)))
                  : std::nullopt;
    const std::optional<QString>& read = manager->temporaryCreatedEntries()[i]->amount;
    // The entry keeps its text even where no number can be read from it; the refusal has to come
    // from the conversion, not from a lost line.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(manager->amountFromString(*read, qifFormat), value) << "QIF";
    EXPECT_EQ(csv.decimalFromString(text), value) << "CSV";
    for (const auto& field : fields) {
      EXPECT_EQ(field->numberFromString(text), value) << "field, " << field->locale().toStdString();
      EXPECT_EQ(field->plainNumberFromString(text), value)
          << "one number, " << field->locale().toStdString();
    }
  }
}

// An amount without a digit is no amount to any reader of files: never 0.00. The same cells
// beside a readable one show the readers were reading the cell, not refusing everything.
TEST_F(QIFReader, AmountsWithoutADigitAreNoAmountToAnyReader) {
  const char* const cells[] = {"abc", "n/a", "",    " ", "-",      "+",  "\u20AC",
                               "EUR", "S",   "Rp.", ",", "\u2212", "--", "ct"};
  QByteArray qif("!Type:Bank\n");
  for (const char* cell : cells) qif += "D1/2/2026\nT" + QByteArray(cell) + "\n^\n";
  // The readable control record comes last, so the cells keep their own indexes and the control is
  // reached with back().
  qif += "D1/2/2026\nT12.50\n^\n";
  const auto manager = read(qif);
  ASSERT_EQ(manager->temporaryCreatedEntries().size(), std::size(cells) + 1);
  EXPECT_EQ(manager->amountFromString(*manager->temporaryCreatedEntries().back()->amount, 0),
            kvp::Decimal::fromString(u"12.5"));
  // Builds a small MT940 statement around the cell, placed between the debit mark and the
  // transaction type of the ":61:" line. An exception from the parser becomes an empty optional,
  // so refusing by throwing and refusing by returning nothing look alike to the caller.
  const auto mt940Lines = [](const QByteArray& amount) {
    KvMT940Parser parser;
    const QByteArray data =
        ":20:X\r\n:25:12345678/1234567890\r\n:28C:1\r\n:60F:C260101EUR0,\r\n"
        ":61:2602010201D" +
        amount + "NTRFNONREF\r\n:62F:C260201EUR0,\r\n-";
    try {
      return parser.parseMT940DataParse86FieldStructuredBalancesArray(data, true);
    } catch (...) {
      return std::optional<KvMT940Parser::TransactionList>();
    }
  };
  // Shows that the statement text around the cell is itself accepted. Without it, a mistake in the
  // template would make every cell below pass as refused. The debit mark makes the amount
  // negative.
  const auto good = mt940Lines("12,50");
  ASSERT_TRUE(good && good->size() == 1 && good->front()->amount());
  EXPECT_EQ(*good->front()->amount(), kvp::Decimal::fromString(u"-12.5"));
  KvCImportCSVDataInterpreter csv;
  for (size_t i = 0; i < std::size(cells); ++i) {
    SCOPED_TRACE(cells[i]);
    const QString cell = QString::fromUtf8(cells[i]);
    const std::optional<QString>& read = manager->temporaryCreatedEntries()[i]->amount;
    for (const quint64 format : {0, 1, 3, 4}) {
      // An entry may have no amount text at all, which already is no amount and must not be
      // dereferenced.
      if (read) EXPECT_EQ(manager->amountFromString(*read, format), std::nullopt) << "QIF";
      csv.setNewNumberFormat(qint64(format));
      EXPECT_EQ(csv.decimalFromString(cell), std::nullopt) << "CSV " << format;
    }
    // The statement line of an MT940 file with the cell as its amount is refused with the file.
    const auto lines = mt940Lines(cells[i]);
    // Refusing the whole file, returning no lines and returning a line without an amount all
    // count; what fails is a line with an amount, 0 included. The order of the conditions guards
    // each dereference.
    EXPECT_TRUE(!lines || lines->isEmpty() || !lines->front()->amount()) << "MT940";
  }
}

TEST_F(QIFReader, DateFormats) {
  struct Detect {
    QStringList dates;
    quint64 code;
  };
  // Apart from the last two, each list has a date with a day above 12, which settles the order of
  // day and month: "31/12/2014" cannot be month first, while "1/2/2014" alone would fit both. Text
  // that matches no pattern falls back to 0.
  const Detect detections[] = {
      {{"12/31/2014", "1/2/2014"}, 0},
      {{"31.12.2014", "1.2.2014"}, 1},
      {{"31122014", "15012014"}, 5},
      {{"31/12/2014", "13/1/2014"}, 6},
      {{"31/12'99", "13/1'05"}, 7},
      {{"12/31'99", "1/13'05"}, 8},
      {{"12312014", "01152014"}, 9},
      {{"12-31-2014", "01-02-2014"}, 10},
      {{"garbage"}, 0},
      // Equal scores: the earlier pattern wins.
      {{"31.12.2014", "12/31/2014"}, 0},
  };
  for (const Detect& d : detections) {
    SCOPED_TRACE(d.dates.join(" | ").toStdString());
    QByteArray file = "!Type:Bank\n";
    for (const QString& date : d.dates) file += "D" + date.toUtf8() + "\nT1\n^\n";
    EXPECT_EQ(read(file)->currentDateFormat(), d.code);
  }
  const auto manager = read("!Type:Bank\n");
  struct Reading {
    const char* text;
    quint64 code;
    QDate date;  // invalid: no date
  };
  // Codes 7 and 8 split the text into exactly three parts, allow blanks around them and widen
  // two-digit years: up to 50 means 20xx, from 51 on 19xx, so '50 is 2050 and '51 is 1951. A
  // four-digit year is taken as it is. The unknown code 42 reads like code 1.
  const Reading readings[] = {
      {"12/31'99", 8, QDate(1999, 12, 31)},
      {"1/2'05", 7, QDate(2005, 2, 1)},
      {"1/2'1999", 7, QDate(1999, 2, 1)},
      {" 1/ 2'50", 8, QDate(2050, 1, 2)},
      {"1/2'51", 8, QDate(1951, 1, 2)},
      {"1/2/00", 7, QDate(2000, 2, 1)},
      {"1/2", 7, QDate()},
      {"1/2/3/4", 7, QDate()},
      {"32/1'05", 7, QDate()},
      {"1/13'05", 7, QDate()},
      {"12/31/2014", 0, QDate(2014, 12, 31)},
      {"31.12.2014", 1, QDate(2014, 12, 31)},
      {"31.12.2014", 42, QDate(2014, 12, 31)},
      {"31122014", 5, QDate(2014, 12, 31)},
      {"12312014", 9, QDate(2014, 12, 31)},
      {"12-31-2014", 10, QDate(2014, 12, 31)},
      {"31/12/2014", 6, QDate(2014, 12, 31)},
      {"12/31/2014", 6, QDate()},
  };
  for (const Reading& r : readings) {
    SCOPED_TRACE(std::string(r.text) + " code " + std::to_string(r.code));
    const std::optional<QDateTime> date =
        manager->dateFromString(QString::fromLatin1(r.text), r.code);
    // An absent date is compared as an invalid QDate, the table's mark for "no date".
    EXPECT_EQ(date ? date->date() : QDate(), r.date);
  }
}

TEST_F(QIFReader, SavedFormatsWinOverDetection) {
  // Both formats contradict the file on purpose: its date only fits month first and its amount
  // points to format 0. Getting 6 and 2 back can therefore only come from the saved settings.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QVariantMap{{"DateFormat", 6}, {"NumberFormat", 2}}, Manager::kLastSettingsKey);
  const auto manager = read("!Type:Bank\nD12/31/2014\nT1,234.56\n^\n");
  EXPECT_EQ(manager->currentDateFormat(), 6u);
  EXPECT_EQ(manager->checkForCorrectNumberFormat(), 2u);
  // The date samples hold the first 50 date texts.
  QByteArray many = "!Type:Bank\n";
  // The texts are plain numbers and no dates, which shows that samples are taken as raw text. With
  // 60 of them, a last sample of "49" means the first 50 were kept in file order and the rest left
  // out.
  for (int i = 0; i < 60; ++i) many += "D" + QByteArray::number(i) + "\n^\n";
  const auto samples = read(many);
  ASSERT_EQ(samples->datesTestArray().size(), 50);
  EXPECT_EQ(samples->datesTestArray().last(), QStringLiteral("49"));
}

}  // namespace
