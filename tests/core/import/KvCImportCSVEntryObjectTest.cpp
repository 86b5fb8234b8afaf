#include "KvCImportCSVEntryObject.h"

#include "TestDecimal.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

namespace {

QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); }
TEST(KvCImportCSVEntryObject, ImportIdentifierIsUsDayHashUsAmount) {
  // The user's locale plays no part: identifiers are compared across machines and files.
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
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
  EXPECT_TRUE(KvCImportCSVEntryObject::importIdentifierForDateAmount(QDateTime(), kvtest::dec("1"))
                  .isNull());
  EXPECT_TRUE(KvCImportCSVEntryObject::importIdentifierForDateAmount(day(2014, 3, 7), std::nullopt)
                  .isNull());
  QLocale::setDefault(QLocale::c());
}

TEST(KvCImportCSVEntryObject, TransferTextBracketsIbanAndBic) {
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
    EXPECT_EQ(entry.transferText().isNull(), c.text.isNull());
  }
}

}  // namespace
