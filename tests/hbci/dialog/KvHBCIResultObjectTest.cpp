/*
 * Checks how bank replies become result objects: messages are sorted into groups by their code,
 * values are stored under string keys, and account balances are built from parsed segment
 * dictionaries. Small builders at the top produce messages, balance and segment maps and account
 * settings, which the tests feed to the classes and then compare through getters and
 * description(). The balance tests pass the current time in as an argument, so choosing the
 * nearest booking does not depend on the day the tests run. Amount parsing is compared with a
 * table of cases read from a data file.
 */
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCIResultObject.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCISegmentHIKIM.h"
#include "KvHBCI_ResultObject_HIDAB.h"

#include "Calendar.h"
#include "QtPrinting.h"

#include <QtCore/QFile>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<KvHBCIResultBankMessage> message(qint64 code) {
  auto m = std::make_shared<KvHBCIResultBankMessage>();
  m->setError_code(code);
  return m;
}

// Reduces a message list to its codes in list order, so one comparison covers both which messages
// landed in a group and their sequence.
QList<qint64> codes(const QList<std::shared_ptr<KvHBCIResultBankMessage>>& list) {
  QList<qint64> result;
  for (const auto& m : list) result << m->error_code();
  return result;
}

// Value and date are passed as the raw text of a segment, so malformed input such as "bad" can be
// fed in too. A null time leaves the Saldo_Uhrzeit key out altogether, which is different from
// sending an empty time.
QVariantMap booked(const char* value, const char* indicator, const char* date,
                   const char* time = nullptr) {
  QVariantMap balance{{"Saldo_Wert", QString::fromLatin1(value)},
                      {"Saldo_SollHabenKennzeichen", QString::fromLatin1(indicator)},
                      {"Saldo_Waehrung", QStringLiteral("EUR")},
                      {"Saldo_Datum", QString::fromLatin1(date)}};
  if (time) balance.insert(QStringLiteral("Saldo_Uhrzeit"), QString::fromLatin1(time));
  return balance;
}

// With a null account the segment carries no account dictionary at all. Otherwise the bank code is
// fixed, so two segments built here can differ in account number but not in bank.
QVariantMap hisal(const QVariantMap& balance, const char* account = nullptr) {
  QVariantMap segment{{"HISAL_GebuchterSaldo_Dict", balance}};
  if (account)
    segment.insert(QStringLiteral("HISAL_KontoverbindungAuftraggeber_Dict"),
                   QVariantMap{{"KTVKontonummer", QString::fromLatin1(account)},
                               {"Kreditinstitutskennung_Dict",
                                QVariantMap{{"Code", QStringLiteral("12030000")}}}});
  return segment;
}

// A null account leaves account_id as the settings constructor made it, which stands for settings
// that name no account.
KvHBCIOnlineAccountSettings settingsFor(const char* account) {
  KvHBCIOnlineAccountSettings settings;
  if (account) settings.account_id = QString::fromLatin1(account);
  return settings;
}

// Swaps the process-wide default time zone for the lifetime of the object. The destructor restores
// the old one even when an ASSERT leaves the test early, so later tests are not affected.
class TimeZone {
 public:
  // The old zone is read in the initializer list, before the body overwrites it; the other way
  // round the destructor would restore the new zone.
  explicit TimeZone(const char* zone) : saved_(kvp::Calendar::defaultTimeZoneId()) {
    kvp::Calendar::setDefaultTimeZoneId(QString::fromLatin1(zone));
  }
  ~TimeZone() { kvp::Calendar::setDefaultTimeZoneId(saved_); }

 private:
  QString saved_;
};

}  // namespace

TEST(KvHBCIResultObject, SortsMessagesByCode) {
  KvHBCIResultObject result;
  QList<std::any> list;
  // The codes sit on both sides of the group limits: 2999 is still a success and 3000 a hint, 8999
  // still a hint and 9000 an error. A negative code counts as success.
  for (const qint64 code : {10, 2999, 3000, 3920, 8999, 9000, 9800, -5}) list << message(code);
  auto hikim = std::make_shared<KvHBCISegmentHIKIM>();
  // The list is type-erased, so it may hold other things than messages. The HIKIM segment goes to
  // a list of its own, while the string and the empty std::any are passed over.
  list << hikim << QStringLiteral("ignored") << std::any();
  result.addHBCIMessagesFromArray(list);
  // A missing list changes nothing, and the next call adds to the groups instead of replacing
  // them. That is why 9010 ends up behind 9800: arrival order is kept, not numeric order.
  result.addHBCIMessagesFromArray(std::nullopt);
  result.addHBCIMessagesFromArray(QList<std::any>{message(9010)});
  EXPECT_EQ(codes(result.messages_success()), (QList<qint64>{10, 2999, -5}));
  EXPECT_EQ(codes(result.messages_warnings_hints()), (QList<qint64>{3000, 3920, 8999}));
  EXPECT_EQ(codes(result.messages_errors()), (QList<qint64>{9000, 9800, 9010}));
  ASSERT_EQ(result.kreditinstitutsmeldungen().size(), 1);
  EXPECT_EQ(result.kreditinstitutsmeldungen().first(), hikim);
}

TEST(KvHBCIResultObject, TextFormsAndValues) {
  KvHBCIResultBankMessage refused;
  refused.setError_code(9010);
  refused.setText_message(QStringLiteral("Auftrag abgelehnt"));
  refused.setReference_element(3);
  refused.setParameter(QStringList{"A", "B"});
  EXPECT_EQ(refused.description(),
            QStringLiteral("HBCI(9010) - Auftrag abgelehnt (Ref: 3) Parameter: A; B;"));
  // Without text, reference or parameters the description shrinks to the code, with no dangling
  // separator.
  KvHBCIResultBankMessage bare;
  bare.setError_code(20);
  bare.setText_message(QString());
  EXPECT_EQ(bare.description(), QStringLiteral("HBCI(20)"));

  KvHBCIResultObject result;
  EXPECT_FALSE(result.objectForKey(QStringLiteral("result")).has_value());
  EXPECT_TRUE(result.description().startsWith(QStringLiteral("KvHBCIResultObject (0x")));
  EXPECT_FALSE(result.description().contains(QLatin1Char('\n')));
  result.addHBCIMessagesFromArray(
      QList<std::any>{std::make_shared<KvHBCIResultBankMessage>(refused), message(10)});
  // Values the formats library hands over travel type-erased.
  struct Statement {
    int lines;
  };
  result.setObjectForKey(QList<Statement>{{3}}, QStringLiteral("transactions"));
  result.setObjectForKey(std::any(), QStringLiteral("balances"));
  EXPECT_EQ(result.valueForKey<QList<Statement>>(QStringLiteral("transactions"))->first().lines, 3);
  // Asking for a type other than the stored one yields no value instead of a conversion. Storing
  // an empty std::any likewise reads back as absent.
  EXPECT_FALSE(result.valueForKey<QString>(QStringLiteral("transactions")));
  EXPECT_FALSE(result.objectForKey(QStringLiteral("balances")).has_value());
  auto balance = std::make_shared<KvHBCIResult_AccountBalance>();
  balance->setAmount(kvp::Decimal::fromString(u"12.5"));
  balance->setCurrency(QStringLiteral("EUR"));
  balance->setDate(QStringLiteral("20260101"));
  result.setAccountBalance(balance);
  EXPECT_EQ(result.accountBalance(), balance);
  // Groups appear in the order errors, successes, values, and a group without messages loses its
  // heading too, as the warnings do here.
  const QString text = result.description();
  EXPECT_TRUE(text.contains(QStringLiteral(
      "\nErrors:\n(\n    HBCI(9010) - Auftrag abgelehnt (Ref: 3) Parameter: A; B;\n)")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nSuccess Messages:\n(\n    HBCI(10)\n)")));
  EXPECT_FALSE(text.contains(QStringLiteral("Warnings and Hints")));
  EXPECT_TRUE(text.contains(
      QStringLiteral("    accountBalance = AccountBalance Amount:12.5EUR Date:20260101;")));
  EXPECT_LT(text.indexOf(QStringLiteral("Errors")), text.indexOf(QStringLiteral("Success")));
  EXPECT_LT(text.indexOf(QStringLiteral("Success")), text.indexOf(QStringLiteral("Values")));
}

// FinTS amounts read exactly, checked against python's decimal (make_amount_cases.py).
TEST(KvHBCIResult_AccountBalance, AmountsAgreeWithPythonDecimal) {
  QFile file(QStringLiteral(KV_TEST_DATA_DIR "/amount_cases.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  int rows = 0;
  int values = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // Splitting at newlines leaves an empty piece after a final newline. A case with empty input
    // text still contains its tab, so it is not skipped here.
    if (line.isEmpty()) continue;
    const QList<QByteArray> fields = line.split('\t');
    ASSERT_EQ(fields.size(), 2) << line.toStdString();
    const QString text = QString::fromUtf8(fields[0]);
    const std::optional<kvp::Decimal> amount =
        KvHBCIResult_AccountBalance::amountFromHbciString(text);
    ++rows;
    // The word "none" marks text that must be refused, as opposed to text whose amount is zero.
    if (fields[1] == "none") {
      EXPECT_FALSE(amount) << text.toStdString();
      continue;
    }
    ++values;
    ASSERT_TRUE(amount) << text.toStdString();
    // The expected text is parsed as well, so two Decimals are compared and not two spellings.
    EXPECT_EQ(*amount, kvp::Decimal::fromString(QString::fromLatin1(fields[1])))
        << text.toStdString();
  }
  // Lower bounds on both counts keep a truncated file, or one holding nearly nothing but refused
  // texts, from passing unnoticed.
  EXPECT_GT(rows, 400);
  EXPECT_GT(values, 300);
  // More digits than a Decimal holds give no amount rather than a rounded one.
  EXPECT_FALSE(KvHBCIResult_AccountBalance::amountFromHbciString(QString(60, QLatin1Char('9')) +
                                                                 QLatin1Char(',')));
}

TEST(KvHBCIResult_AccountBalance, FromHisalSegments) {
  TimeZone berlin("Europe/Berlin");
  const QDateTime now(QDate(2026, 6, 10), QTime(9, 0), QTimeZone("Europe/Berlin"));
  // Debit and credit, with grouping; time and account only when sent.
  const auto debit = KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
      QList<QVariantMap>{hisal(booked("1.234,56", "D", "20260609"))}, settingsFor(nullptr), now);
  ASSERT_TRUE(debit);
  // The dot groups thousands, the comma is the decimal mark and D makes the amount negative, so
  // "1.234,56" becomes -1234.56. By the same reading "12.34" further down is not twelve and a bit
  // but unreadable.
  EXPECT_EQ(debit->amount(), kvp::Decimal::fromString(u"-1234.56"));
  EXPECT_FALSE(debit->time());
  EXPECT_FALSE(debit->account_id());
  EXPECT_EQ(debit->description(),
            QStringLiteral("AccountBalance Amount:-1234.56EUR Date:20260609"));
  const auto credit = KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
      QList<QVariantMap>{hisal(booked("100,", "C", "20260609", "083000"), "0001234567")},
      settingsFor(nullptr), now);
  ASSERT_TRUE(credit);
  // The comma may end the text: "100," is a whole 100.
  EXPECT_EQ(credit->amount(), kvp::Decimal(100));
  EXPECT_EQ(credit->time(), QStringLiteral("083000"));
  EXPECT_EQ(credit->description(), QStringLiteral("AccountBalance Bank:12030000 Account:0001234567 "
                                                  "Amount:100EUR Date:20260609 Time:083000"));
  // An unreadable value gives a balance without amount; a missing indicator none at all.
  const auto unreadable = KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
      QList<QVariantMap>{hisal(booked("12.34", "C", "20260609"))}, settingsFor(nullptr), now);
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(unreadable->amount());
  QVariantMap noIndicator = booked("1,00", "C", "20260609");
  noIndicator.remove(QStringLiteral("Saldo_SollHabenKennzeichen"));
  EXPECT_FALSE(KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
      QList<QVariantMap>{hisal(noIndicator)}, settingsFor(nullptr), now));

  // Two accounts: the settings' one (leading zeros aside); none without an account number.
  const QList<QVariantMap> two = {hisal(booked("1,00", "C", "20260609"), "1234567"),
                                  hisal(booked("2,00", "C", "20260609"), "7654321")};
  // With two accounts present a wrong balance would be worse than none, so neither missing
  // settings nor the unmatched number 999 falls back to the first segment.
  EXPECT_FALSE(KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
      two, settingsFor(nullptr), now));
  EXPECT_FALSE(KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
      two, settingsFor("999"), now));
  const auto first = KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
      two, settingsFor("0001234567"), now);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->amount(), kvp::Decimal(1));
  // Leading zeros are ignored for matching only; the result keeps the number as the segment
  // spelled it.
  EXPECT_EQ(first->account_id(), QStringLiteral("1234567"));
  EXPECT_FALSE(KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
      std::nullopt, settingsFor("1"), now));

  // Several for one account: the one booked nearest now, the first among equals.
  struct Case {
    const char* name;
    QList<QVariantMap> segments;
    // Amount of the segment that should win. The segments of a case hold 1 and 2, so the amount
    // tells which one was picked.
    int expected;
  };
  // Distances are measured from 10 June 2026, 09:00. By the clock, 18:00 is nine hours away and
  // 08:00 one hour, so the second wins; 1 June lies nine days back and 11 June about a day ahead,
  // so the future booking wins. A readable date beats an unreadable one however old it is, and if
  // no date can be read the first segment is used.
  const Case cases[] = {
      {"yesterday, today",
       {hisal(booked("1,", "C", "20260609")), hisal(booked("2,", "C", "20260610"))},
       2},
      {"equal days, no time",
       {hisal(booked("1,", "C", "20260610")), hisal(booked("2,", "C", "20260610"))},
       1},
      {"nearer by the clock",
       {hisal(booked("1,", "C", "20260610", "180000")),
        hisal(booked("2,", "C", "20260610", "080000"))},
       2},
      {"unreadable date takes no part",
       {hisal(booked("1,", "C", "2026xx10")), hisal(booked("2,", "C", "20250101"))},
       2},
      {"none takes part", {hisal(booked("1,", "C", "bad")), hisal(booked("2,", "C", "bad"))}, 1},
      {"future is near too",
       {hisal(booked("1,", "C", "20260601")), hisal(booked("2,", "C", "20260611"))},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings name an account but these segments do not, and they still remain candidates.
    const auto balance = KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
        c.segments, settingsFor("1234567"), now);
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->amount(), kvp::Decimal(c.expected));
    // Wraps the same balances under the DIKKS key, so both factories must make the same choice.
    // This one takes no settings, and its result carries no account number.
    QList<QVariantMap> dikks;
    for (const QVariantMap& s : c.segments)
      dikks << QVariantMap{
          {"DIKKS_AktuellerSaldoDict", s.value(QStringLiteral("HISAL_GebuchterSaldo_Dict"))}};
    const auto card =
        KvHBCIResult_AccountBalance::createHbciAccountBalanceFromDikksSegments(dikks, now);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->amount(), kvp::Decimal(c.expected));
    EXPECT_FALSE(card->account_id());
  }
  EXPECT_FALSE(KvHBCIResult_AccountBalance::createHbciAccountBalanceFromDikksSegments(
      QList<QVariantMap>(), now));
}

TEST(KvHBCI_ResultObject_HIDAB, NamesKeepTheirValueWhenGivenNone) {
  KvHBCI_ResultObject_HIDAB order;
  order.setNameEmpfaenger1(QStringLiteral("MUELLER"));
  // Passing no value leaves the earlier name in place, so this setter cannot be used to clear it.
  order.setNameEmpfaenger1(std::nullopt);
  EXPECT_EQ(order.nameEmpfaenger1(), QStringLiteral("MUELLER"));
  EXPECT_FALSE(order.auftragLoeschbar());
  order.setAuftragLoeschbar(true);
  EXPECT_EQ(order.auftragLoeschbar(), true);
}
