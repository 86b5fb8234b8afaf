// The full directory the build made from the Debian lists, against libktoblzcheck's reading of
// the same bank codes and against the FinTS addresses of aqbanking's bank data, decoded here.

#include "KvBankInfoBank.h"
#include "KvBankInfoManager.h"
#include "KvBankInfoOnlineService.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <ktoblzcheck.h>

#include <map>

namespace {

// Decodes as UTF-8 first, because a stray Latin-1 byte shows itself there: a lone 0xFC is invalid
// UTF-8 and becomes the replacement character, so the whole text is read again as Latin-1 and
// yields "ü". Trimming drops padding that would break the comparisons.
QString oracleText(const std::string& text) {
  const QByteArray bytes = QByteArray::fromStdString(text);
  const QString utf8 = QString::fromUtf8(bytes);
  // The library hands out its file's bytes; older files are Latin-1.
  return (utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8).trimmed();
}

TEST(KvBankInfoOracleTest, MainOfficesAgreeWithKtoblzcheck) {
  const QString store = qEnvironmentVariable("KV_BANKINFO_DATA");
  // Only a missing directory skips the test. Once it exists, an unreadable bank list is a failure.
  if (store.isEmpty() || !QFile::exists(store)) GTEST_SKIP() << "no bank directory in this build";
  KvBankInfoManager directory(store);
  QFile list(qEnvironmentVariable("KV_BANKINFO_GERMAN_LIST"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  AccountNumberCheck oracle;
  int compared = 0;
  while (!list.atEnd()) {
    const QString line = QString::fromLatin1(list.readLine());
    // Latin-1 turns each byte into one character, so positions here are byte columns. The length
    // test comes first and keeps at(8) within the line; records without '1' there are not main
    // offices.
    if (line.size() < 168 || line.at(8) != QLatin1Char('1')) continue;
    const QString code = line.left(8);
    const AccountNumberCheck::Record& record = oracle.findBank(code.toStdString());
    const auto bank = directory.mainBankForBankIDCountry(code, 280);
    ASSERT_TRUE(bank) << code.toStdString();
    EXPECT_EQ(bank->name(), oracleText(record.bankName)) << code.toStdString();
    QString city = oracleText(record.location);
    // Spells out the oracle's short forms before comparing: "X a Y" becomes "X am Y". The spaces
    // on both sides keep letters inside words untouched.
    city.replace(QStringLiteral(" a "), QStringLiteral(" am "));
    city.replace(QStringLiteral(" b "), QStringLiteral(" bei "));
    EXPECT_EQ(bank->city(), city) << code.toStdString();
    // A bank without a method counts as an empty string here.
    EXPECT_EQ(bank->pruefziffermethodeAsString().value_or(QString()),
              QString::fromStdString(record.method))
        << code.toStdString();
    ++compared;
  }
  // Without this floor, a list whose lines were all filtered out would pass with nothing compared.
  EXPECT_GT(compared, 3000);
}

TEST(KvBankInfoOracleTest, PinTanAddressesAreTheDecodedBankData) {
  const QString store = qEnvironmentVariable("KV_BANKINFO_DATA");
  if (store.isEmpty() || !QFile::exists(store)) GTEST_SKIP() << "no bank directory in this build";
  QFile data(qEnvironmentVariable("KV_BANKINFO_BANKS_DATA"));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  // The first https PIN/TAN address of each code, in file order.
  std::map<QString, QString> expected;
  QString code;
  QString address;
  static const QRegularExpression pair(QStringLiteral("^\\s*(\\w+)=\"(.*)\"\\s*$"));
  while (!data.atEnd()) {
    const QString line = QString::fromUtf8(data.readLine());
    const auto match = pair.match(line);
    if (!match.hasMatch()) continue;
    const QString value = QUrl::fromPercentEncoding(match.captured(2).toUtf8());
    // Code and address persist from line to line, and the mode line pairs the latest of both. This
    // relies on bankId and address standing before mode in the data.
    if (match.captured(1) == QLatin1String("bankId")) code = value;
    if (match.captured(1) == QLatin1String("address")) address = value;
    if (match.captured(1) == QLatin1String("mode") && value == QLatin1String("PINTAN") &&
        address.startsWith(QLatin1String("https://")) && !expected.count(code))
      expected[code] = address;
  }
  ASSERT_GT(expected.size(), 1000u);
  KvBankInfoManager directory(store);
  for (const auto& [bankCode, url] : expected) {
    const auto service = directory.pinTanServiceForBankIDCountry(bankCode, 280);
    ASSERT_TRUE(service) << bankCode.toStdString();
    // The decoded address goes through removeUselessChars first, so the service is held to the
    // cleaned form, not the raw one.
    EXPECT_EQ(service->server_address(), KvBankInfoBank::removeUselessChars(url))
        << bankCode.toStdString();
    EXPECT_EQ(service->protocol_version(), 300);
  }
}

}  // namespace
