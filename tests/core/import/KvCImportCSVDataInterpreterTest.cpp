/*
 * Checks the path of a CSV cell from raw text to a temporary entry: separators and date tags are
 * detected, amounts and dates are parsed, and one row becomes one entry or none. An interpreter
 * object holds the number format, the date pattern and the column indexes, so these must be set
 * before the reading calls and stay in force until changed. Functions called on the type itself,
 * such as the sign words, text cleaning and format tables, work without that state. Most tests are
 * tables of input and expected result run through one shared interpreter, so each loop sets again
 * the state its rows depend on. The last test instead compares two date readers with each other on
 * seeded random texts.
 */
#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportCSVEntryObject.h"
#include "KvCImportCSVScheme.h"
#include "KvCImportEncodingObject.h"
#include "TestDecimal.h"

#include "KeyedArchivable.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using I = KvCImportCSVDataInterpreter;

// The same digits mean different numbers under different formats, so each row names its own. A
// trailing S makes the amount negative but does not flip one that already is: both "1.234,56 S"
// and "-1.234,56 S" give -1234.56. A trailing H leaves it positive. The unknown format 99 reads
// "1,234.56" just as format 0 does.
TEST(KvCImportCSVDataInterpreter, AmountTextsUnderEachNumberFormat) {
  struct Case {
    int format;
    const char* text;
    const char* amount;  // nullptr: no number
  } cases[] = {
      {1, "1.234,56", "1234.56"},
      {1, "1.234,56 \u20AC", "1234.56"},
      {1, "\u20AC 1.234,56", "1234.56"},
      {1, "+1.234,56", "1234.56"},
      {1, "1 234,56", "1234.56"},
      {1, "1\u00A0234,56", "1234.56"},
      {1, "1.234,56 S", "-1234.56"},
      {1, "-1.234,56 S", "-1234.56"},
      {1, "12,50 s", "-12.50"},
      {1, "-12,50", "-12.50"},
      {1, "  \t12,5", "12.5"},
      {1, "", nullptr},
      {1, "   ", nullptr},
      {1, "0,00", "0"},
      {1, "1.234.567,89", "1234567.89"},
      {0, "$1,234.56", "1234.56"},
      {0, "\u00A31,234.56", "1234.56"},
      {0, "1,234.56", "1234.56"},
      {0, "-0.01", "-0.01"},
      {0, "++12", "12"},
      {0, "12.00 H", "12.00"},
      {3, "1'234.56", "1234.56"},
      {4, "1'234,56", "1234.56"},
      {4, "-1'234,56", "-1234.56"},
      {99, "1,234.56", "1234.56"},
      // Amounts are numbers, never arithmetic: a date or an expression is no number.
      {0, "03-04-2014", nullptr},
      {1, "03-04-2014", nullptr},
      {0, "2*3", nullptr},
      {0, "(12)", nullptr},
      {0, "1.2.3", nullptr},
      {1, "1,2,3", nullptr},
      {0, "12-", nullptr},
      {0, "abc", nullptr},
      {0, "--12", nullptr},
      {0, "123456789012345678901234567890123456789012", nullptr},
  };
  I interpreter;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " format " + std::to_string(c.format));
    interpreter.setNewNumberFormat(c.format);
    const std::optional<kvp::Decimal> number =
        interpreter.decimalFromString(QString::fromUtf8(c.text));
    if (!c.amount) {
      // The message after << is evaluated only when the check fails, that is when a number exists,
      // so the empty optional is not dereferenced here.
      EXPECT_FALSE(number.has_value()) << number->toString().toStdString();
      continue;
    }
    ASSERT_TRUE(number.has_value());
    // Compares by value, not by digits written: "0,00" matches "0".
    EXPECT_EQ(number->compare(kvtest::dec(c.amount)), 0) << number->toString().toStdString();
  }
}

// Blanks and case do not matter, so " \tsoll" counts like "Soll". Single letters and whole words
// are known, but not any text starting like one: "b" and "Bij" are positive while "bi" is no sign.
// The typeset minus and dashes count like "-".
TEST(KvCImportCSVDataInterpreter, SignWords) {
  struct Case {
    const char* word;
    // 1 is negative, 0 is positive and -1 means the text is no sign.
    int sign;
  } cases[] = {{"", -1},      {"  ", -1},    {"-", 1},       {"+", 0},   {"S", 1},   {"Soll", 1},
               {"H", 0},      {"Haben", 0},  {" \tsoll", 1}, {"Af", 1},  {"Bij", 0}, {"Debit", 1},
               {"credit", 0}, {"a", 1},      {"b", 0},       {"ab", -1}, {"x", -1},  {"bi", -1},
               {"\u2212", 1}, {"\u2013", 1}, {"\u2012", 1}};
  // The result has three values, so a caller must compare it with 1; used as a plain condition,
  // the -1 of an empty field would pass for negative.
  for (const Case& c : cases)
    EXPECT_EQ(I::isNegativSign(QString::fromUtf8(c.word)), c.sign) << c.word;
}

// A debit column gives a negative amount and a credit column a positive one, whatever sign the
// field has: a credit of "-12,50" is 12.50. With both filled, a credit other than zero wins, so
// 7,00 and 5,00 give 5.00, while an empty credit leaves the debit's -7.00. A sign column overrides
// the field's own sign, but an unknown word such as "x" leaves it alone. An unreadable field or a
// column beyond the row's end gives 0.
TEST(KvCImportCSVDataInterpreter, RowAmountFromDebitCreditAndSignColumns) {
  I interpreter;
  interpreter.setNewNumberFormat(1);
  struct Case {
    QList<std::pair<int, int>> columns;  // code, column
    QStringList row;
    const char* amount;
  } cases[] = {
      {{{I::AmountDebit, 0}}, {"12,50"}, "-12.50"},
      {{{I::AmountCredit, 0}}, {"-12,50"}, "12.50"},
      {{{I::AmountDebit, 0}, {I::AmountCredit, 1}}, {"0,00", "5,00"}, "5.00"},
      {{{I::AmountDebit, 0}, {I::AmountCredit, 1}}, {"7,00", ""}, "-7.00"},
      {{{I::AmountDebit, 0}, {I::AmountCredit, 1}}, {"7,00", "5,00"}, "5.00"},
      {{{I::AmountDebitCredit, 0}, {I::AmountSign, 1}}, {"12,50", "S"}, "-12.50"},
      {{{I::AmountDebitCredit, 0}, {I::AmountSign, 1}}, {"12,50", "Soll"}, "-12.50"},
      {{{I::AmountDebitCredit, 0}, {I::AmountSign, 1}}, {"12,50", "H"}, "12.50"},
      {{{I::AmountDebitCredit, 0}, {I::AmountSign, 1}}, {"12,50", "x"}, "12.50"},
      {{{I::AmountDebitCredit, 0}, {I::AmountSign, 1}}, {"-12,50", "Haben"}, "12.50"},
      {{{I::AmountDebitCredit, 0}}, {"kaputt!"}, "0"},
      {{{I::AmountDebitCredit, 5}}, {"12,50"}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.join('|').toStdString());
    // Assigned columns outlast a row of the table. Without the reset, the credit column 1 of the
    // fifth case would still be set when the sixth puts the sign word "S" there.
    interpreter.resetColumnIndexes();
    for (const auto& [code, column] : c.columns) interpreter.setIndexForColumnCode(code, column);
    EXPECT_EQ(interpreter.amountForCSVRowFromData(c.row).compare(kvtest::dec(c.amount)), 0)
        << interpreter.amountForCSVRowFromData(c.row).toString().toStdString();
  }
}

// "03/04/2014" fits month first and day first, and month first (tag 0) is expected to win. In
// "13/04/2014" the 13 cannot be a month, which leaves tag 6. Detection is stricter than reading:
// "1.1.4" gets no tag, although dateFromString accepts one-digit years.
TEST(KvCImportCSVDataInterpreter, DateDetectionTags) {
  struct Case {
    const char* text;
    qint64 tag;
  } cases[] = {{"03/04/2014", 0},   {"13/04/2014", 6}, {"2014/04/13", 2}, {"13.04.2014", 1},
               {"13-04-2014", 3},   {"20140413", 4},   {"1.1.4", -1},     {"  1.1.4", -1},
               {"hello world", -1}, {"", -1}};
  I interpreter;
  // Set before the detection so that the check after the loop can tell whether trying other
  // patterns changed it.
  interpreter.setNewDateFormat(QStringLiteral("d.M.y"));
  for (const Case& c : cases) {
    // No row expects 99, so a call that fails to write the tag is noticed, also where no format
    // matches and -1 must be written.
    qint64 tag = 99;
    EXPECT_EQ(interpreter.isStandardDateMatchingString(QString::fromLatin1(c.text), &tag),
              c.tag >= 0)
        << c.text;
    EXPECT_EQ(tag, c.tag) << c.text;
  }
  // The pattern in use survives the detection.
  EXPECT_EQ(interpreter.getDateFormat(), QStringLiteral("d.M.y"));
  const std::optional<QDateTime> date = interpreter.dateFromString(QStringLiteral("\t 31.01.2014"));
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->date(), QDate(2014, 1, 31));
  // Under d.M.y neither the slashes nor a month 31 fit, and the text is refused rather than read
  // with day and month swapped.
  EXPECT_FALSE(interpreter.dateFromString(QStringLiteral("01/31/2014")).has_value());
}

// A one- or two-digit year of a file's date is the short year of the date fields (the window of
// the 80 years before and 20 after today), never the year 3 or 203; a three-digit year is no
// date. The ISO form is read in every format.
TEST(KvCImportCSVDataInterpreter, ShortYearsReadAsInTheDateFields) {
  // With today in 2026 the window runs from 1946 to 2046, so 99 becomes 1999, and 3 and 0 become
  // 2003 and 2000. The expected years therefore depend on the current date and hold only while it
  // keeps them inside the window. Years of three or five digits stay unread, as does a date
  // without a year.
  struct Case {
    const char* pattern;
    const char* text;
    QDate expected;  // invalid: unread
  } cases[] = {
      {"d.M.y", "1.2.3", {2003, 2, 1}},
      {"d.M.y", "1.2.03", {2003, 2, 1}},
      {"d.M.y", "1.2.99", {1999, 2, 1}},
      {"d.M.y", "1.2.2003", {2003, 2, 1}},
      {"d.M.y", "1.2.203", {}},
      {"M/d/y", "7/23/0", {2000, 7, 23}},
      {"d/M/y", "23/7/0", {2000, 7, 23}},
      {"y/M/d", "3/2/1", {2003, 2, 1}},
      {"d-M-y", "1-2-20030", {}},
      {"d.M.y", "1.2.", {}},
      // The ISO form in every format; a day that is none stays unread.
      {"d.M.y", "2026-12-01", {2026, 12, 1}},
      {"M/d/y", "2026-12-01", {2026, 12, 1}},
      {"d-M-y", "2026-12-01", {2026, 12, 1}},
      {"d.M.y", "2026-02-30", {}},
      {"d.M.y", "26-12-01", {}},
  };
  I interpreter;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
    interpreter.setNewDateFormat(QString::fromLatin1(c.pattern));
    const std::optional<QDateTime> date = interpreter.dateFromString(QString::fromLatin1(c.text));
    // An unread text is turned into an invalid QDate, which equals the {} in the table, so one
    // comparison covers both outcomes.
    EXPECT_EQ(date ? date->date() : QDate(), c.expected);
  }
}

// Detection looks at the assigned amount column over all rows, since one field may not settle the
// question: "12,00" shows the decimal sign but says nothing about the group sign.
TEST(KvCImportCSVDataInterpreter, DecimalAndGroupSeparatorDetection) {
  struct Case {
    QStringList amounts;
    const char* decimal;
    const char* group;
  } cases[] = {
      {{"1.234,56", "12,00", "0,50"}, ",", "."},
      {{"1,234.56", "12.00"}, ".", ","},
      {{"1'234.56"}, ".", "'"},
      {{"1'234,56", "3,50 S"}, ",", "'"},
  };
  I interpreter;
  // No amount column is assigned yet, so there is no answer, even though the only field would show
  // a comma.
  EXPECT_FALSE(interpreter.mostliklyDecimalSeperatorFromDataArray({{"1,5"}}).has_value());
  interpreter.setIndexOfAmount_Debit_Credit(1);
  for (const Case& c : cases) {
    QList<QStringList> rows;
    // Column 0 holds text without separators, so a result can only come from the assigned column
    // 1.
    for (const QString& amount : c.amounts) rows.append({QStringLiteral("x"), amount});
    const std::optional<QString> decimal = interpreter.mostliklyDecimalSeperatorFromDataArray(rows);
    ASSERT_TRUE(decimal.has_value());
    EXPECT_EQ(*decimal, QString::fromLatin1(c.decimal)) << c.amounts.join(' ').toStdString();
    // The group search is given the decimal sign found before, so the decimal search has to come
    // first.
    EXPECT_EQ(interpreter.mostliklyDecimalGroupFromDataArrayPossibleDecimalSeperator(rows, decimal),
              QString::fromLatin1(c.group))
        << c.amounts.join(' ').toStdString();
  }
}

// Currency signs, codes and blanks of any kind before or after the number neither hide nor
// change its separators: the format is told by the digits and separators alone, and every
// field then reads as the number it shows.
TEST(KvCImportCSVDataInterpreter, AmountsWithCurrencySignsAndCodesDetectAndReadAlike) {
  // Each row is a whole column, because its fields explain each other: "1.234" alone could be a
  // fraction, but "3,5" beside it makes the comma the decimal sign, so it reads as 1234. In
  // "1.234.567" the repeated point can only group. The point in "Fr. 12" belongs to the word and
  // must not count as a separator.
  struct Case {
    QStringList amounts;
    const char* decimal;
    const char* group;
    QStringList values;
  } cases[] = {
      {{"-1.234,56 \u20AC", "-905,03 \u20AC", "319,62 \u20AC", "-388.314,07 \u20AC"},
       ",",
       ".",
       {"-1234.56", "-905.03", "319.62", "-388314.07"}},
      {{"\u20AC 1.234,56", "\u20AC -7,5"}, ",", ".", {"1234.56", "-7.5"}},
      {{"1,234.56 USD", "-12.00 USD", "USD 3.2"}, ".", ",", {"1234.56", "-12.00", "3.2"}},
      {{"EUR -3,20", "EUR 1.000,00"}, ",", ".", {"-3.20", "1000.00"}},
      {{"12 345,67", "12\u00A0345,67 \u20AC", "-1\u202F234\u202F567,8", "9\u2009876,5"},
       ",",
       ",",
       {"12345.67", "12345.67", "-1234567.8", "9876.5"}},
      {{"1'234.50", "CHF 1\u2019234.50", "-2'000.05 CHF"},
       ".",
       "'",
       {"1234.50", "1234.50", "-2000.05"}},
      {{"3,20", "1.234,56", "-0,99"}, ",", ".", {"3.20", "1234.56", "-0.99"}},
      {{"1.234", "2.000", "3,5"}, ",", ".", {"1234", "2000", "3.5"}},
      {{"1.234.567", "12"}, ",", ".", {"1234567", "12"}},
      {{"\u00A5 1,234.5", "\u20B9-3.25"}, ".", ",", {"1234.5", "-3.25"}},
      {{"1.234,56 EUR S", "12,50 \u20AC H"}, ",", ".", {"-1234.56", "12.50"}},
      // Typeset minus signs and dashes, typographic apostrophes.
      {{"\u22123,20", "\u22121.234,56"}, ",", ".", {"-3.20", "-1234.56"}},
      {{"\u20133,20 \u20AC", "EUR \u20121.234,56"}, ",", ".", {"-3.20", "-1234.56"}},
      {{"1\u2019234.50", "\u22122\u02BC000.05", "CHF 3\u2019000"},
       ".",
       "'",
       {"1234.50", "-2000.05", "3000"}},
      // Currency words with their own abbreviation point.
      {{"Fr. 12", "Fr. 81 494 570", "SFr. 1'234.50", "Rp. 5", "-12.50 Fr."},
       ".",
       "'",
       {"12", "81494570", "1234.50", "0.05", "-12.50"}},
      {{"Fr. 12,50", "Rp. \u22121.234"}, ",", ".", {"12.50", "-12.34"}},
  };
  I interpreter;
  interpreter.setIndexOfAmount_Debit_Credit(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amounts.join(" | ").toStdString());
    QList<QStringList> rows;
    for (const QString& amount : c.amounts) rows.append({amount});
    // Beside a text column, a first import finds the column of these amounts.
    QList<QStringList> withText;
    for (const QString& amount : c.amounts) withText.append({QStringLiteral("Miete"), amount});
    EXPECT_EQ(I::mostAmountLikeColumn(withText, -1), 1);
    // Works on the raw fields with signs and currency words still in them, just as a file delivers
    // them.
    const std::optional<QString> decimal = interpreter.mostliklyDecimalSeperatorFromDataArray(rows);
    ASSERT_TRUE(decimal.has_value());
    EXPECT_EQ(*decimal, QString::fromUtf8(c.decimal));
    const std::optional<QString> group =
        interpreter.mostliklyDecimalGroupFromDataArrayPossibleDecimalSeperator(rows, decimal);
    ASSERT_TRUE(group.has_value());
    // Where blanks group the digits, as in "12 345,67", the expected group is the decimal sign ","
    // itself; blanks are not reported as a group sign.
    EXPECT_EQ(*group, QString::fromUtf8(c.group));
    // The same column without any amount column assigned (a first import).
    EXPECT_EQ(I::decimalSeparatorFromAmountFields(c.amounts), *decimal);
    // The number format the controller makes of them.
    const bool apostrophe = *group == QStringLiteral("'");
    // Comma and apostrophe give format 4, comma alone 1, point and apostrophe 3, point alone 0.
    // Only an apostrophe is looked for in the group, so blank-grouped columns, whose group is ",",
    // end up in format 1 and still read correctly.
    interpreter.setNewNumberFormat(*decimal == QStringLiteral(",") ? (apostrophe ? 4 : 1)
                                                                   : (apostrophe ? 3 : 0));
    for (qsizetype i = 0; i < c.amounts.size(); ++i) {
      SCOPED_TRACE(c.amounts[i].toStdString());
      const std::optional<kvp::Decimal> number = interpreter.decimalFromString(c.amounts[i]);
      ASSERT_TRUE(number.has_value());
      EXPECT_EQ(number->compare(kvtest::dec(c.values[i].toLatin1().constData())), 0)
          << number->toString().toStdString();
    }
  }
}

TEST(KvCImportCSVDataInterpreter, TextCleaning) {
  // Each line break character becomes a blank of its own, so "\r\n" leaves two.
  EXPECT_EQ(I::cleanNewLinesAndOtherThingsFromString(QStringLiteral("a\nb\r\nc\u2028d")),
            QStringLiteral("a b  c d"));
  // A leading apostrophe is dropped only if it is the sole one: "'01'23" stays whole, and so does
  // "O'Brien", where it is not in front.
  EXPECT_EQ(I::cleanNewLinesAndOtherThingsFromString(QStringLiteral("'0123")),
            QStringLiteral("0123"));
  EXPECT_EQ(I::cleanNewLinesAndOtherThingsFromString(QStringLiteral("'01'23")),
            QStringLiteral("'01'23"));
  EXPECT_EQ(I::cleanNewLinesAndOtherThingsFromString(QStringLiteral("O'Brien")),
            QStringLiteral("O'Brien"));
  // Only leading blanks go; the one after the x stays.
  EXPECT_EQ(I::killUselessChars(QStringLiteral(" \t x ")), QStringLiteral("x "));
}

TEST(KvCImportCSVDataInterpreter, RowToTemporaryEntry) {
  I interpreter;
  interpreter.setNewDateFormat(QStringLiteral("d.M.y"));
  interpreter.setNewNumberFormat(1);
  // The positions in this list are the column indexes assigned below. Column 6 is empty and gets
  // no index.
  const QStringList row{"31.01.2014",
                        "-1.234,567",
                        "CORNER  SHOP LTD",
                        "Shop",
                        "Payer",
                        "a",
                        "",
                        "b",
                        "Car:Fuel",
                        "DE02120300000000202051",
                        "BYLADEM1001",
                        "01.02.2014",
                        "Lastschrift"};
  // Without a date column or an amount column there is no entry.
  interpreter.setIndexOfAmount_Debit_Credit(1);
  // Only the amount column is known at this point, so this must run before the date column is set.
  EXPECT_EQ(
      interpreter.createDummyEntryFromDataArrayOriginalImportStringCapitalizedStringsKillSpaces(
          row, "r", false, false),
      nullptr);
  interpreter.setIndexOfDate(0);
  interpreter.setIndexOfTitle(2);
  interpreter.setIndexOfRemittee(3);
  interpreter.setIndexOfPayer(4);
  interpreter.setIndexOfComment1(5);
  // The second comment column stays unassigned. The expected "a b" shows that the gap adds no
  // second blank between the parts.
  interpreter.setIndexOfComment3(7);
  interpreter.setIndexOfCategory(8);
  interpreter.setIndexOfRemitteePayerIBAN_KTO(9);
  interpreter.setIndexOfRemitteePayerBIC_BLZ(10);
  interpreter.setIndexOfValutaDate(11);
  interpreter.setIndexOfTransactionType(12);
  // The two flags work independently and all four combinations are covered. Capitalizing also
  // changes the comment, "a b" to "A B", and killing spaces shrinks the double blank in the title
  // to one.
  struct Case {
    bool capitalize, killSpaces;
    const char* title;
    const char* comment;
  } cases[] = {{false, false, "CORNER  SHOP LTD", "a b"},
               {true, true, "Corner Shop Ltd", "A B"},
               {true, false, "Corner  Shop Ltd", "A B"},
               {false, true, "CORNER SHOP LTD", "a b"}};
  for (const Case& c : cases) {
    auto entry =
        interpreter.createDummyEntryFromDataArrayOriginalImportStringCapitalizedStringsKillSpaces(
            row, QStringLiteral("the row"), c.capitalize, c.killSpaces);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name(), QString::fromLatin1(c.title));
    // The original row text is kept as passed, whichever flags are set.
    EXPECT_EQ(entry->originalDataString(), QStringLiteral("the row"));
    EXPECT_EQ(entry->entryDate()->date(), QDate(2014, 1, 31));
    // The field "-1.234,567" has three decimals; the entry's amount is rounded to two, -1234.57.
    EXPECT_EQ(entry->amount()->compare(kvtest::dec("-1234.57")), 0)
        << entry->amount()->toString().toStdString();
    EXPECT_EQ(entry->remitteeDonor(), QStringLiteral("Shop"));  // negative: the remittee
    EXPECT_EQ(entry->comment(), QString::fromLatin1(c.comment));
    EXPECT_EQ(entry->category(), QStringLiteral("Car:Fuel"));
    EXPECT_EQ(entry->remitteeDonorIBANKTO(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(entry->remitteeDonorBICBLZ(), QStringLiteral("BYLADEM1001"));
    EXPECT_EQ(entry->valutaDate()->date(), QDate(2014, 2, 1));
    EXPECT_EQ(entry->transactionType(), QStringLiteral("Lastschrift"));
    // No column was assigned for tags, so they stay unset rather than becoming an empty text.
    EXPECT_FALSE(entry->tags().has_value());
  }
  // A positive amount takes the name from the payer column instead of the remittee column. The
  // first comment part is emptied as well, and the comment must then be "b" without a blank in
  // front.
  QStringList positive = row;
  positive[1] = QStringLiteral("5,00");
  positive[5] = QString();
  EXPECT_EQ(interpreter
                .createDummyEntryFromDataArrayOriginalImportStringCapitalizedStringsKillSpaces(
                    positive, "r", false, false)
                ->remitteeDonor(),
            QStringLiteral("Payer"));
  EXPECT_EQ(interpreter
                .createDummyEntryFromDataArrayOriginalImportStringCapitalizedStringsKillSpaces(
                    positive, "r", false, false)
                ->comment(),
            QStringLiteral("b"));
  // An unreadable date drops the whole row, whereas amountForCSVRowFromData turns an unreadable
  // amount into 0.
  QStringList undated = row;
  undated[0] = QStringLiteral("soon");
  EXPECT_EQ(
      interpreter.createDummyEntryFromDataArrayOriginalImportStringCapitalizedStringsKillSpaces(
          undated, "r", false, false),
      nullptr);
}

TEST(KvCImportCSVDataInterpreter, BankSchemeZero) {
  // A scheme number without definitions gives an empty optional, not an empty map.
  EXPECT_FALSE(KvCImportCSVScheme::importDefinitionsForBankScheme(1).has_value());
  const std::optional<QVariantMap> scheme = KvCImportCSVScheme::importDefinitionsForBankScheme(0);
  ASSERT_TRUE(scheme.has_value());
  // The list has eight entries, in step with the ImportDataColumnsCount of 8 checked below; change
  // the two together.
  EXPECT_EQ(scheme->value("ColumnSelections").toList(), (QVariantList{0, 21, 20, 6, 5, 22, 23, 1}));
  EXPECT_EQ(scheme->value("NumberFormat").toInt(), 1);
  EXPECT_EQ(scheme->value("DateFormat").toInt(), 1);
  EXPECT_EQ(scheme->value("ImportDataColumnsCount").toInt(), 8);
  // The map holds the encoding under its base type. The cast gives null if another type is stored,
  // so the check below must come before the pointer is used.
  const auto encoding = std::dynamic_pointer_cast<KvCImportEncodingObject>(
      scheme->value("CharacterEncoding").value<kvp::ArchivableObject>());
  ASSERT_NE(encoding, nullptr);
  EXPECT_EQ(encoding->encoding(), 4u);
}

TEST(KvCImportCSVDataInterpreter, FormatTables) {
  EXPECT_EQ(I::datePatternForTag(0), QStringLiteral("M/d/y"));
  EXPECT_EQ(I::datePatternForTag(5), QStringLiteral("ddMMyyyy"));
  // A tag outside the table gives an empty pattern, so callers have to test for that before using
  // it.
  EXPECT_TRUE(I::datePatternForTag(12).isEmpty());
  // The pair holds the decimal sign first and the group sign second.
  EXPECT_EQ(I::separatorsForNumberFormat(1),
            std::make_pair(QStringLiteral(","), QStringLiteral(".")));
  EXPECT_EQ(I::separatorsForNumberFormat(2),
            std::make_pair(QStringLiteral("."), QStringLiteral(",")));
  EXPECT_EQ(I::separatorsForNumberFormat(4),
            std::make_pair(QStringLiteral(","), QStringLiteral("'")));
}

}  // namespace

namespace {

// Well-formed numeric dates are read without the date formatter; on every text, in every
// pattern of the import, the reading must be the formatter's.
TEST(KvCImportCSVDataInterpreter, PlainDateReadingAgreesWithTheFormatter) {
  // The fixed seed makes every run produce the same texts, so a failure can be repeated. Adding or
  // removing a single draw shifts all texts after it.
  std::mt19937 rng(52);
  // Chosen around the limits: day and month 0, 13 and 32, years of two, three significant and five
  // digits, signs, extra zeros, letters and nothing at all.
  const QStringList pieces{"1",    "01", "9",  "12",   "13", "29",   "30",    "31",
                           "32",   "0",  "00", "2014", "14", "0999", "20140", "1999",
                           "2024", "x",  " ",  "",     "-1", "+3",   "001"};
  const QStringList separators{".", "/", "-", "", " ", ":"};
  I interpreter;
  for (qint64 tag : {0, 1, 2, 3, 4, 5, 6}) {
    interpreter.setNewDateFormat(I::datePatternForTag(tag));
    for (int i = 0; i < 1500; ++i) {
      QString text;
      // One to four fields, so texts with too few and too many parts occur as well.
      const int fields = 1 + int(rng() % 4);
      const QString separator = separators[int(rng() % separators.size())];
      for (int f = 0; f < fields; ++f) {
        // About one separator in eight is drawn anew, which gives mixed forms such as "1.12/2014".
        if (f) text += rng() % 8 == 0 ? separators[int(rng() % separators.size())] : separator;
        text += pieces[int(rng() % pieces.size())];
      }
      if (rng() % 10 == 0) text += QStringLiteral(" ");
      // Random pieces seldom form a valid date, so every second text is built from the pattern to
      // make sure that successful readings are compared too.
      if (i % 2 == 0) {
        // A text written in the pattern itself, with days possibly past the month's end.
        const QString pattern = I::datePatternForTag(tag);
        text.clear();
        // The day is drawn without regard to the month, so 31 February occurs and both readers
        // have to agree on it.
        const int day = 1 + int(rng() % 31), month = 1 + int(rng() % 12),
                  year = 1990 + int(rng() % 50);
        for (qsizetype p = 0; p < pattern.size();) {
          // Counts the run of equal letters, so that "MM" is one field of width two and not two
          // months.
          qsizetype count = 1;
          while (p + count < pattern.size() && pattern[p + count] == pattern[p]) ++count;
          const QChar letter = pattern[p];
          // A doubled letter needs two digits, or abutting fields would shift: 5 March 2014 in
          // "ddMMyyyy" is "05032014". A single letter is padded at random, so "d.M.y" may give
          // "05.3.2014".
          const bool pad = count == 2 || rng() % 2 == 0;
          if (letter == u'd')
            text += QString::number(day).rightJustified(pad ? 2 : 1, u'0');
          else if (letter == u'M')
            text += QString::number(month).rightJustified(pad ? 2 : 1, u'0');
          else if (letter == u'y')
            text += QString::number(year);
          else
            text += QString(count, letter);
          p += count;
        }
      }
      const std::optional<QDateTime> plain = interpreter.dateFromString(text);
      // Abutting fields ("yyyyMMdd") take exactly their width in digits: ICU reads "13" as a
      // day of the year 13, the import reads no date.
      const QString pattern = I::datePatternForTag(tag);
      const QString trimmed = text.trimmed();
      // Only patterns without separators come here. "2014413" is one digit short for "yyyyMMdd"
      // and must give no date, and the formatter is not asked. A text of the right width with an
      // impossible day, such as 31 February, passes on to the comparison.
      if (!pattern.contains(u'.') && !pattern.contains(u'/') && !pattern.contains(u'-') &&
          (trimmed.size() != pattern.size() ||
           std::any_of(trimmed.cbegin(), trimmed.cend(),
                       [](QChar c) { return c < u'0' || c > u'9'; }))) {
        ASSERT_FALSE(plain) << "tag " << tag << " text '" << text.toStdString() << "'";
        continue;
      }
      const std::optional<QDateTime> formatter = interpreter.dateFromStringByFormatterOnly(text);
      // Both must read the text or both refuse it; a date found by only one of them is a failure.
      ASSERT_EQ(plain.has_value(), formatter.has_value())
          << "tag " << tag << " text '" << text.toStdString() << "'";
      if (plain) {
        // Compares the full QDateTime, so the time of day has to agree as well as the date.
        ASSERT_EQ(*plain, *formatter) << "tag " << tag << " text '" << text.toStdString() << "'";
      }
    }
  }
}

}  // namespace
