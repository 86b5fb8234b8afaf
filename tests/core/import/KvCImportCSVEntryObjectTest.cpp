/*
 * Checks two texts a CSV entry object gives: the identifier built from day and amount, and the
 * transfer text built from partner, IBAN and BIC. The identifier is compared first with literal
 * strings, then with what the US date and number formatters write for many amounts, days and time
 * zones. The default locale and default time zone are shared by the whole process, so the tests
 * that change them set them again at their end.
 */
#include "KvCImportCSVEntryObject.h"

#include "TestDecimal.h"

#include "Calendar.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); }
TEST(KvCImportCSVEntryObject, ImportIdentifierIsUsDayHashUsAmount) {
  // The user's locale plays no part: identifiers are compared across machines and files.
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  // The month comes first without leading zeros, and the amount has thousands groups and two
  // decimals: 12 is padded to 12.00, 1234567.891 is rounded to 1,234,567.89.
  struct Case {
    QDateTime date;
    const char* amount;
    const char* identifier;
  } cases[] = {
      {day(2014, 3, 7), "-1234.5", "3/7/2014#-1,234.50"},
      {day(2014, 3, 7), "12", "3/7/2014#12.00"},
      {day(2014, 12, 24), "0", "12/24/2014#0.00"},
      {day(2014, 1, 1), "1234567.891", "1/1/2014#1,234,567.89"},
      {day(2014, 1, 1), "-0.5", "1/1/2014#-0.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_EQ(KvCImportCSVEntryObject::importIdentifierForDateAmount(c.date, kvtest::dec(c.amount)),
              QString::fromLatin1(c.identifier));
  }
  EXPECT_TRUE(KvCImportCSVEntryObject::importIdentifierForDateAmount(std::nullopt, kvtest::dec("1"))
                  .isNull());
  // A null date inside a filled optional is a separate case from an absent date; neither may yield
  // an identifier.
  EXPECT_TRUE(KvCImportCSVEntryObject::importIdentifierForDateAmount(QDateTime(), kvtest::dec("1"))
                  .isNull());
  EXPECT_TRUE(KvCImportCSVEntryObject::importIdentifierForDateAmount(day(2014, 3, 7), std::nullopt)
                  .isNull());
  QLocale::setDefault(QLocale::c());
}

// Identifiers are written without the formatters where that is safe (amounts in whole cents,
// days seen before): whatever the amount, day or time zone, the text is what the formatters
// write, or a line imported before is not recognised again.
TEST(KvCImportCSVEntryObject, ImportIdentifierMatchesTheFormattersWriting) {
  const auto dayFormatter = KvCDateFormatter::createStandard_US_Formatter();
  auto numberFormatter = KvCNumberFormatter::standard_US_Formatter();
  numberFormatter->setLocale(QStringLiteral("en_US"));
  auto expected = [&](const QDateTime& date, const kvp::Decimal& amount) {
    return dayFormatter->stringFromDate(date) + u'#' + numberFormatter->stringFromNumber(amount);
  };
  std::vector<kvp::Decimal> amounts;
  // Edges of writing in cents: half cents (0.015, -2.345), a negative near zero (-0.005), grouping
  // steps (999.99, 1000) and size. 184467440737095516.15 is 18446744073709551615 cents, the
  // largest unsigned 64-bit value; 1844674407370955161.5 has the same digits but ten times the
  // cents.
  for (const char* text : {"0",
                           "-0",
                           "0.001",
                           "-0.005",
                           "0.015",
                           "0.01",
                           "-0.01",
                           "0.1",
                           "5",
                           "999.99",
                           "1000",
                           "-1000",
                           "999999.99",
                           "1000000",
                           "-123456789012.34",
                           "12345678901234567.5",
                           "100000000000000",
                           "-1000000000000000",
                           "184467440737095516.15",
                           "1844674407370955161.5",
                           "99999999999999999999",
                           "1.995",
                           "-2.345",
                           "0.007",
                           "12.3456",
                           "100000000000000000000000"})
    amounts.push_back(kvtest::dec(text));
  std::mt19937 rng(89);
  for (int i = 0; i < 2000; ++i) {
    // The mantissa lies between -2000000000 and 1999999999 and is shifted by zero to four places,
    // so 1234567 shifted by three is 1234.567, not a whole number of cents.
    const qint64 mantissa = qint64(rng() % 4000000000u) - 2000000000;
    amounts.push_back(kvp::Decimal(mantissa).multiplyingByPowerOf10(-int(rng() % 5)));
  }
  const QString zone = kvp::Calendar::defaultTimeZoneId();
  for (const char* id : {"GMT", "Europe/Berlin", "Pacific/Kiritimati", "America/Los_Angeles"}) {
    kvp::Calendar::setDefaultTimeZoneId(QString::fromLatin1(id));
    SCOPED_TRACE(id);
    // The 2026 amounts run over 400 days, so a day returns at least five times per zone. As 400 is
    // no multiple of 3, its time changes too: 1 January 2000 is midnight at i = 1 but 23:59:59 at
    // i = 801, in Los Angeles 31 December and 1 January.
    for (size_t i = 0; i < amounts.size(); ++i) {
      // Midnight in UTC falls on another local day in some zones; seconds before a day's end.
      const QDateTime date = QDateTime(QDate(1999, 12, 31).addDays(qint64(i % 400)),
                                       i % 3 == 0 ? QTime(23, 59, 59) : QTime(0, 0), Qt::UTC);
      ASSERT_EQ(KvCImportCSVEntryObject::importIdentifierForDateAmount(date, amounts[i]),
                expected(date, amounts[i]))
          << amounts[i].toString().toStdString();
    }
  }
  kvp::Calendar::setDefaultTimeZoneId(zone);
}

TEST(KvCImportCSVEntryObject, TransferTextBracketsIbanAndBic) {
  // An empty IBAN or BIC counts like an absent one and leaves no brackets or comma behind, while
  // without a partner the text is null even if both are there.
  struct Case {
    std::optional<QString> partner, iban, bic;
    QString text;
  } cases[] = {
      {QStringLiteral("Shop"), QStringLiteral("DE02120300000000202051"),
       QStringLiteral("BYLADEM1001"), QStringLiteral("Shop (DE02120300000000202051, BYLADEM1001)")},
      {QStringLiteral("Shop"), QStringLiteral("DE02120300000000202051"), std::nullopt,
       QStringLiteral("Shop (DE02120300000000202051)")},
      {QStringLiteral("Shop"), QStringLiteral(""), QStringLiteral("BYLADEM1001"),
       QStringLiteral("Shop (BYLADEM1001)")},
      {QStringLiteral("Shop"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("Shop")},
      {QStringLiteral("Shop"), std::nullopt, std::nullopt, QStringLiteral("Shop")},
      {std::nullopt, QStringLiteral("DE02120300000000202051"), QStringLiteral("BYLADEM1001"),
       QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    KvCImportCSVEntryObject entry;
    entry.setRemitteeDonor(c.partner);
    entry.setRemitteeDonorIBANKTO(c.iban);
    entry.setRemitteeDonorBICBLZ(c.bic);
    EXPECT_EQ(entry.transferText(), c.text);
    // QString compares a null and an empty string as equal, so the line above cannot tell them
    // apart.
    EXPECT_EQ(entry.transferText().isNull(), c.text.isNull());
  }
}

}  // namespace
