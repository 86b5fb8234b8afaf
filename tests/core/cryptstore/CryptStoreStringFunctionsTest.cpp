/*
 * Checks text search, wildcard matching, folding and REGEXP from two sides: as direct calls held
 * against tables of expected answers, and as SQL functions on a connection where
 * addCustomSQLFunctions has registered them. The search table serves twice: its values and
 * patterns are also stored in a database, where the keys a query finds must equal the positions
 * the direct call accepts. Each SQL test opens its own database in a temporary folder and
 * registers the functions before it prepares a statement that names them.
 */
#include "CryptStoreConnection.h"
#include "CryptStoreStringFunctions.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

namespace {

// One direct search with its answer. The texts are UTF-8 and have to be decoded with
// QString::fromUtf8. By the expected answers, 1 in the flags makes case irrelevant and 128
// accents, so 129 does both: "e" is found in "Café" with 129 but not with 1.
struct SearchCase {
  const char* value;
  const char* pattern;
  int flags;
  // 0 looks at the start, 1 at the end and 2 anywhere: with flags 129 "cafe" is found in "Café au
  // lait" by mode 0 but not by mode 1. The unknown mode 7 finds nothing, even though "b" is inside
  // "abc".
  int mode;
  bool expected;
};

const SearchCase searchCases[] = {
    {"Café au lait", "cafe", 129, 0, true},
    {"Café au lait", "cafe", 129, 1, false},
    {"Café au lait", "cafe", 0, 2, false},
    {"Café au lait", "lait", 0, 1, true},
    {"Café au lait", "AU", 1, 2, true},
    {"Café au lait", "AU", 0, 2, false},
    {"Café", "É", 1, 2, true},
    {"Café", "E", 129, 2, true},
    {"Café", "e", 1, 2, false},
    {"CAFE", "é", 129, 2, true},
    {"abc", "abcd", 1, 2, false},
    {"abc", "", 0, 0, false},  // an empty pattern is found nowhere
    {"abc", "", 129, 2, false},
    {"Resume", "e\u0301", 129, 0, false},  // a prefix is anchored at the start after folding
    {"R\u00e9sum\u00e9", "RE\u0301S", 129, 0, true},
    {"MÜLLER", "müll", 1, 0, true},
    {"ωmega", "ΩME", 1, 0, true},
    {"abc", "b", 0, 7, false},
    {"xabc", "abc", 0, 0, false},
};

struct LikeCase {
  const char* value;
  // A star stands for a run of characters that may be empty, a question mark for exactly one, and
  // a backslash makes the next character literal. The pattern has to cover the whole value, so
  // "food" does not match "Foods".
  const char* pattern;
  int flags;
  bool expected;
};

// "abcbc" against "a*bc" needs a matcher that goes back: with an empty star, "bc" matches too
// early and leaves a rest, so the star has to take the first "bc" and leave the second one to the
// pattern. An empty pattern does not match "abc", but a lone star matches the empty value.
const LikeCase likeCases[] = {
    {"Food", "food", 1, true},
    {"Foods", "food", 1, false},
    {"Fast food", "food", 1, false},
    {"Fast food", "F*", 1, true},
    {"food", "F*", 1, true},
    {"Foods", "F*", 1, true},
    {"good", "?ood", 0, true},
    {"food", "?ood", 0, true},
    {"ood", "?ood", 0, false},
    {"a*b", "a\\*b", 0, true},
    {"axb", "a\\*b", 0, false},
    {"a?b", "a\\?b", 0, true},
    {"axb", "a\\?b", 0, false},
    {"", "*", 0, true},
    {"a", "a**", 0, true},
    {"abc", "", 0, false},
    {"abc", "a*c", 0, true},
    {"abcbc", "a*bc", 0, true},
    {"abcbd", "a*bc", 0, false},
    {"Crème brûlée", "creme*BRULEE", 129, true},
    {"Crème brûlée", "creme*BRULEE", 1, false},
    {"x", "?", 0, true},
    {"", "?", 0, false},
};

}  // namespace

TEST(CryptStoreStringFunctions, StringSearchTable) {
  for (const SearchCase& c : searchCases) {
    // An expectation rather than an assertion, so one wrong row does not hide the rows after it;
    // the streamed text tells which row it was.
    EXPECT_EQ(CryptStoreStringFunctions::stringSearch(
                  QString::fromUtf8(c.value), QString::fromUtf8(c.pattern), c.flags, c.mode),
              c.expected)
        << c.value << " / " << c.pattern << " flags " << c.flags << " mode " << c.mode;
  }
}

TEST(CryptStoreStringFunctions, LikeTable) {
  for (const LikeCase& c : likeCases) {
    EXPECT_EQ(CryptStoreStringFunctions::like(QString::fromUtf8(c.value),
                                              QString::fromUtf8(c.pattern), c.flags),
              c.expected)
        << c.value << " / " << c.pattern << " flags " << c.flags;
  }
}

// The same answers through SQL, and a NULL column never matches.
TEST(CryptStoreStringFunctions, RegisteredOnConnection) {
  QTemporaryDir folder;
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(folder.filePath(QStringLiteral("f.db")), QString()));
  // SQLite keeps such functions per connection, so a new connection has to register them before a
  // statement that uses them can be prepared.
  ASSERT_TRUE(connection.addCustomSQLFunctions());

  // Runs a query that gives one number. A null QVariant is bound as SQL NULL and not as an empty
  // text, which the last three questions below depend on. Parameters count from 1 and columns from
  // 0.
  const auto answer = [&](const QString& sql, const QVariantList& texts) {
    CryptStoreStatement statement = connection.prepare(sql);
    EXPECT_TRUE(statement.isValid()) << sql.toStdString();
    for (int i = 0; i < texts.size(); ++i) {
      if (texts.at(i).isNull())
        statement.bindNull(i + 1);
      else
        statement.bindText(i + 1, texts.at(i).toString());
    }
    EXPECT_TRUE(statement.next());
    return statement.columnInt64(0);
  };
  EXPECT_EQ(answer(QStringLiteral("SELECT CryptStoreStringSearch(?, ?, 129, 0);"),
                   {QStringLiteral("Café au lait"), QStringLiteral("cafe")}),
            1);
  EXPECT_EQ(answer(QStringLiteral("SELECT CryptStoreLike(?, ?, 1);"),
                   {QStringLiteral("Fast food"), QStringLiteral("F*")}),
            1);
  // A star matches even the empty text, so the 0 here shows that NULL is not treated as an empty
  // value.
  EXPECT_EQ(
      answer(QStringLiteral("SELECT CryptStoreLike(?, ?, 0);"), {QVariant(), QStringLiteral("*")}),
      0);
  EXPECT_EQ(answer(QStringLiteral("SELECT CryptStoreStringSearch(?, ?, 0, 2);"),
                   {QVariant(), QStringLiteral("")}),
            0);
  EXPECT_EQ(answer(QStringLiteral("SELECT CryptStoreStringSearch(?, ?, 0, 2);"),
                   {QStringLiteral("abc"), QVariant()}),
            0);
}

// A search through SQL folds its pattern once per statement and reads plain ASCII values as
// bytes: over many rows it must still answer as the text functions do, also for values whose
// folding turns them into ASCII (a ligature, the Kelvin sign) and for every mode and flag.
TEST(CryptStoreStringFunctions, SearchOverRowsAnswersAsTheTextFunctions) {
  QTemporaryDir folder;
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(folder.filePath(QStringLiteral("f.db")), QString()));
  ASSERT_TRUE(connection.addCustomSQLFunctions());
  // The value column has no declared type, so SQLite stores the texts as they are bound, without
  // converting any that look like numbers.
  ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v);")));
  QStringList values;
  for (const SearchCase& c : searchCases) values << QString::fromUtf8(c.value);
  values << QStringLiteral("Office") << QStringLiteral("O\uFB03ce") << QStringLiteral("\u212Aelvin")
         << QStringLiteral("kelvin") << QStringLiteral("ABCabc") << QStringLiteral("")
         << QStringLiteral("a") << QStringLiteral("Stra\u00DFe")
         << QStringLiteral("STRASSE")
         // Values of Latin-1 characters alone are folded character by character; mixed with
         // others, or with a combining mark, they take the full path.
         << QStringLiteral("Groceries M\u00FCller") << QStringLiteral("\u00B5-Wert \u00BD")
         << QStringLiteral("\u00C5NGSTR\u00D6M \u00FFes") << QStringLiteral("Caf\u00E9 \u03C9mega")
         << QStringLiteral("Cafe\u0301 m\u00FC");
  // All 128 characters from U+0080 to U+00FF in one value, including those that fold to several
  // characters and those that are no letters.
  QString latin1;
  for (char16_t c = 0x80; c <= 0xFF; ++c) latin1 += QChar(c);
  values << latin1;
  // Long runs of characters that fold to several ("\u00BD", "\u00DF") before plain ones.
  values << QString(40, QChar(0xBD)) + QStringLiteral("M\u00FCller")
         << QString(40, QChar(0xDF)) + QStringLiteral("ss abc") << latin1 + latin1 + latin1;
  for (int i = 0; i < values.size(); ++i) {
    CryptStoreStatement insert = connection.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?);"));
    // The key is the position in the list, so the keys a query finds can be compared with
    // positions directly.
    insert.bindInt64(1, i);
    insert.bindText(2, values.at(i));
    ASSERT_FALSE(insert.next());
  }
  QStringList patterns;
  for (const SearchCase& c : searchCases) patterns << QString::fromUtf8(c.pattern);
  patterns << QStringLiteral("ffi") << QStringLiteral("FFI") << QStringLiteral("k")
           << QStringLiteral("K") << QStringLiteral("bca") << QStringLiteral("ss")
           << QStringLiteral("\u00DF") << QStringLiteral("C") << QStringLiteral("m\u00FCl")
           << QStringLiteral("MUL") << QStringLiteral("\u03BC") << QStringLiteral("\u00B5")
           << QStringLiteral("angstrom") << QStringLiteral("\u00BD") << QStringLiteral("y")
           << QStringLiteral("\u00D7\u00F7") << QStringLiteral("AE");
  // 36 patterns, four flag values and three modes make 432 statements, each of them run over all
  // the rows.
  for (const QString& pattern : patterns) {
    for (const int flags : {0, 1, 128, 129}) {
      for (const int mode : {0, 1, 2}) {
        // Flags and mode are written into the SQL text and the pattern is bound once, so all three
        // stay the same for every row of the statement. That is the case in which a pattern folded
        // once can be reused.
        CryptStoreStatement select = connection.prepare(
            QStringLiteral("SELECT k FROM t WHERE CryptStoreStringSearch(v, ?, %1, %2) ORDER BY k;")
                .arg(flags)
                .arg(mode));
        select.bindText(1, pattern);
        QList<int> found;
        while (select.next()) found << int(select.columnInt64(0));
        // Filled in rising order to match ORDER BY k, because comparing the lists compares their
        // order too.
        QList<int> expected;
        for (int i = 0; i < values.size(); ++i)
          if (CryptStoreStringFunctions::stringSearch(values.at(i), pattern, flags, mode))
            expected << i;
        EXPECT_EQ(found, expected)
            << pattern.toStdString() << " flags " << flags << " mode " << mode;
      }
    }
  }
}

// One search over several columns answers as the OR of a search per column, NULL columns and
// an empty pattern included.
TEST(CryptStoreStringFunctions, SearchOverColumnsAnswersAsOneSearchPerColumn) {
  QTemporaryDir folder;
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(folder.filePath(QStringLiteral("f.db")), QString()));
  ASSERT_TRUE(connection.addCustomSQLFunctions());
  ASSERT_TRUE(
      connection.execute(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, a, b, c);")));
  const QVariant none;
  // The position is again the key. The rows mix NULL, empty, accented and plain texts, and row 3
  // holds nothing but NULL, so no search may find it.
  const QList<QVariantList> rows = {
      {QStringLiteral("Groceries M\u00FCller"), none, QStringLiteral("food")},
      {none, QStringLiteral("Caf\u00E9 Central"), none},
      {QStringLiteral("Rent"), QStringLiteral("monthly"), QStringLiteral("MULL")},
      {none, none, none},
      {QStringLiteral("O\uFB03ce"), QStringLiteral(""), QStringLiteral("Stra\u00DFe")},
  };
  for (int i = 0; i < rows.size(); ++i) {
    CryptStoreStatement insert =
        connection.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?);"));
    insert.bindInt64(1, i);
    // Parameter 1 is the key, so column 0 goes to parameter 2.
    for (int column = 0; column < 3; ++column) {
      const QVariant& value = rows.at(i).at(column);
      if (value.isNull())
        insert.bindNull(column + 2);
      else
        insert.bindText(column + 2, value.toString());
    }
    ASSERT_FALSE(insert.next());
  }
  // Gives the keys a query finds. The last argument tells how many parameters take the same
  // pattern: one for the joined search, three for the OR of separate ones.
  const auto keys = [&](const QString& sql, const QString& pattern, int patterns) {
    CryptStoreStatement select = connection.prepare(sql);
    for (int i = 1; i <= patterns; ++i) select.bindText(i, pattern);
    QList<int> found;
    while (select.next()) found << int(select.columnInt64(0));
    return found;
  };
  for (const QString& pattern :
       {QStringLiteral("m\u00FCl"), QStringLiteral("cafe"), QStringLiteral("ffi"),
        QStringLiteral("ss"), QStringLiteral("o"), QStringLiteral("")}) {
    for (const int flags : {0, 129}) {
      for (const int mode : {0, 2}) {
        const QList<int> joined = keys(
            QStringLiteral(
                "SELECT k FROM t WHERE CryptStoreStringSearchAny(?, %1, %2, a, b, c) ORDER BY k;")
                .arg(flags)
                .arg(mode),
            pattern, 1);
        // QString::arg replaces every occurrence of the lowest numbered place, so one call puts
        // the flags into all three searches and the next one the mode.
        const QList<int> separate =
            keys(QStringLiteral("SELECT k FROM t WHERE CryptStoreStringSearch(a, ?, %1, %2) OR "
                                "CryptStoreStringSearch(b, ?, %1, %2) OR "
                                "CryptStoreStringSearch(c, ?, %1, %2) ORDER BY k;")
                     .arg(flags)
                     .arg(mode),
                 pattern, 3);
        EXPECT_EQ(joined, separate)
            << pattern.toStdString() << " flags " << flags << " mode " << mode;
      }
    }
  }
  // A fixed answer beside the comparison, which could not notice an error that both forms share:
  // row 0 matches through "Müller" in its first column, row 2 through "MULL" in its last.
  EXPECT_EQ(keys(QStringLiteral("SELECT k FROM t WHERE CryptStoreStringSearchAny(?, 129, 2, a, b, "
                                "c) ORDER BY k;"),
                 QStringLiteral("MULL"), 1),
            (QList<int>{0, 2}));
}

// The fold that [c] and [d] comparisons use, and the REGEXP operator, through SQL.
TEST(CryptStoreStringFunctions, FoldAndRegexpOnConnection) {
  QTemporaryDir folder;
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(folder.filePath(QStringLiteral("f.db")), QString()));
  ASSERT_TRUE(connection.addCustomSQLFunctions());
  // Gives the first column of the first row, or -1 without a row. With a pointer for the failure
  // the outcome is handed to the caller; without one an error fails the test.
  const auto answer = [&](const QString& sql, const QVariantList& texts,
                          bool* failed = nullptr) -> qint64 {
    CryptStoreStatement statement = connection.prepare(sql);
    EXPECT_TRUE(statement.isValid()) << sql.toStdString();
    for (int i = 0; i < texts.size(); ++i) statement.bindText(i + 1, texts.at(i).toString());
    const bool row = statement.next();
    const qint64 value = row ? statement.columnInt64(0) : -1;
    // An error while stepping looks like the end of the rows to next(), so the result of
    // finalize() tells the two apart. The value is read before, as the row is gone afterwards.
    const bool ok = statement.finalize() == 0;
    if (failed)
      *failed = !ok;
    else
      EXPECT_TRUE(ok) << sql.toStdString();
    return value;
  };
  const QString mueller = QStringLiteral("M\u00fcller");
  EXPECT_EQ(answer(QStringLiteral("SELECT CryptStoreFold(?, 1) = CryptStoreFold(?, 1);"),
                   {QStringLiteral("M\u00dcLLER"), mueller}),
            1);
  EXPECT_EQ(answer(QStringLiteral("SELECT CryptStoreFold(?, 129) = CryptStoreFold(?, 129);"),
                   {QStringLiteral("Mu\u0308ller"), QStringLiteral("MULLER")}),
            1);
  // With 128 alone the accent goes but the case stays, and "Muller" differs from "MULLER".
  EXPECT_EQ(answer(QStringLiteral("SELECT CryptStoreFold(?, 128) = CryptStoreFold(?, 128);"),
                   {mueller, QStringLiteral("MULLER")}),
            0);
  // Compares the folded text itself with a lower-case one, which pins the direction of the fold
  // and not just that both sides agree.
  EXPECT_EQ(answer(QStringLiteral("SELECT CryptStoreFold(?, 1) = ?;"),
                   {QStringLiteral("\u03a9MEGA"), QStringLiteral("\u03c9mega")}),
            1);
  // A value that is no text passes through: the integer stays an integer and NULL stays NULL.
  EXPECT_EQ(answer(QStringLiteral("SELECT typeof(CryptStoreFold(5, 129)) = 'integer' AND "
                                  "CryptStoreFold(NULL, 1) IS NULL;"),
                   {}),
            1);

  EXPECT_EQ(
      answer(QStringLiteral("SELECT ? REGEXP ?;"), {QStringLiteral("abc"), QStringLiteral("a.c")}),
      1);
  EXPECT_EQ(
      answer(QStringLiteral("SELECT ? REGEXP ?;"), {QStringLiteral("xabc"), QStringLiteral("a.c")}),
      0);  // whole value
  EXPECT_EQ(
      answer(QStringLiteral("SELECT ? REGEXP ?;"), {QStringLiteral("ABC"), QStringLiteral("a.c")}),
      0);
  // SQLite turns "X REGEXP Y" into regexp(Y, X), so the called form takes the pattern first. Its
  // third argument is the flags.
  EXPECT_EQ(answer(QStringLiteral("SELECT regexp(?, ?, 1);"),
                   {QStringLiteral("a.c"), QStringLiteral("ABC")}),
            1);
  EXPECT_EQ(answer(QStringLiteral("SELECT regexp(?, ?, 129);"),
                   {QStringLiteral("cafe"), QStringLiteral("CAF\u00c9")}),
            1);
  EXPECT_EQ(answer(QStringLiteral("SELECT NULL REGEXP 'a';"), {}), 0);
  // One pattern over many rows, then a pattern that is no regular expression: an error.
  EXPECT_EQ(answer(QStringLiteral("WITH v(x) AS (VALUES ('abc'), ('abd'), ('xyz'), ('ab')) "
                                  "SELECT COUNT(*) FROM v WHERE x REGEXP ?;"),
                   {QStringLiteral("ab.")}),
            2);
  bool failed = false;
  // The unclosed group must surface as a statement error, not as a plain "no match".
  answer(QStringLiteral("SELECT ? REGEXP ?;"), {QStringLiteral("abc"), QStringLiteral("(")},
         &failed);
  EXPECT_TRUE(failed);
}
