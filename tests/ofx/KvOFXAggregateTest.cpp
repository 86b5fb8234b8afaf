// OFX aggregates: sign-on, status, institution, accounts, payees, transactions and statements,
// read from parse dictionaries (and against ofxparse's reading of the fixtures), written back as
// OFX text, and archived (checked with python3's plistlib).
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvOFXAggregate.h"
#include "KvOFXBankAccount.h"
#include "KvOFXCCStatementRequest.h"
#include "KvOFXCCStatementResponse.h"
#include "KvOFXChallengeRequest.h"
#include "KvOFXCreditCardAccount.h"
#include "KvOFXFinancialInstitutionIdentification.h"
#include "KvOFXHelper.h"
#include "KvOFXInvestmentAccount.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXMFAChallengeRequest.h"
#include "KvOFXParser.h"
#include "KvOFXPayee.h"
#include "KvOFXPinChangeRequest.h"
#include "KvOFXSignOnInfo.h"
#include "KvOFXSignOnResponse.h"
#include "KvOFXSignonRequest.h"
#include "KvOFXStatementRequest.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatementTransaction.h"
#include "KvOFXStatus.h"
#include "KvOFXUserSettings.h"
#include "OFXTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

// Follows the keys through nested maps. A missing key, or a value that is no map, turns into an
// invalid QVariant whose toMap() is empty, so the remaining steps also end in an invalid value
// instead of failing. An empty path returns the root itself.
QVariant at(const QVariant& root, const QStringList& path) {
  QVariant v = root;
  for (const QString& key : path) v = v.toMap().value(key);
  return v;
}

// Uses EXPECT because the fatal ASSERT macros need a function returning void. If parsing fails,
// the caller gets an empty map and its own comparisons fail in turn.
QVariantMap parsedFixture(const char* name) {
  const auto dict =
      KvOFXParser(ofxtest::readFixture(QString::fromUtf8(name))).parseWithError(nullptr);
  EXPECT_TRUE(dict) << name;
  return dict.value_or(QVariantMap());
}

// Fits answers with one bank statement; for a credit card answer the path leads nowhere and the
// result is an empty map.
QVariantMap statementOf(const QVariantMap& parsed) {
  return at(parsed, {"ofx_data", "OFX", "BANKMSGSRSV1", "STMTTRNRS", "STMTRS"}).toMap();
}

TEST(KvOFXStatus, ReadingAndDescription) {
  const KvOFXStatus full(
      QVariantMap{{"CODE", "2000"}, {"SEVERITY", "ERROR"}, {"MESSAGE", "General error"}});
  EXPECT_EQ(full.code(), 2000u);
  EXPECT_EQ(full.description(), QStringLiteral("Status: 2000 [ERROR] - General error"));
  EXPECT_EQ(KvOFXStatus(QVariantMap{{"CODE", "2000"}, {"SEVERITY", "ERROR"}}).description(),
            QStringLiteral("Status: 2000 [ERROR]"));
  // Without SEVERITY the rest of the status is discarded as well: the code reads 0 although the
  // input says 2000, and the message is dropped.
  const KvOFXStatus noSeverity(QVariantMap{{"CODE", "2000"}, {"MESSAGE", "ignored"}});
  EXPECT_EQ(noSeverity.code(), 0u);
  EXPECT_TRUE(noSeverity.severity().isEmpty());
  EXPECT_TRUE(noSeverity.message().isEmpty());
  EXPECT_EQ(noSeverity.description(), QStringLiteral("Status: 0"));
  // Without a version set, values are written with an opening tag alone, while the aggregate
  // around them is closed.
  EXPECT_EQ(
      full.ofxString(),
      QStringLiteral("<STATUS>\n<CODE>2000\n<SEVERITY>ERROR\n<MESSAGE>General error\n</STATUS>\n"));
}

TEST(KvOFXSignOn, InstitutionIdentification) {
  const KvOFXFinancialInstitutionIdentification both(QVariantMap{{"ORG", "B1"}, {"FID", "10898"}});
  EXPECT_EQ(both.description(),
            QStringLiteral("KvOFXFinancialInstitutionIdentification = 10898/B1"));
  // FID without ORG counts as no identification: both fields stay empty, and writing gives an FI
  // aggregate with nothing in it.
  const KvOFXFinancialInstitutionIdentification fidOnly(QVariantMap{{"FID", "10898"}});
  EXPECT_TRUE(fidOnly.fid().isEmpty());
  EXPECT_TRUE(fidOnly.organization().isEmpty());
  EXPECT_EQ(fidOnly.ofxString(), QStringLiteral("<FI>\n</FI>\n"));
  // From the closing versions on, here 200, each value gets an end tag too. The version is set on
  // a copy, so the original object keeps its own.
  KvOFXFinancialInstitutionIdentification v2 = both;
  v2.setOfxVersion(200);
  EXPECT_EQ(v2.ofxString(), QStringLiteral("<FI>\n<ORG>B1</ORG>\n<FID>10898</FID>\n</FI>\n"));
}

TEST(KvOFXSignOn, ResponseFromAnAnswer) {
  const QVariantMap sonrs =
      at(parsedFixture("stmt_102_ascii.ofx"), {"ofx_data", "OFX", "SIGNONMSGSRSV1", "SONRS"})
          .toMap();
  const KvOFXSignOnResponse response(sonrs);
  ASSERT_TRUE(response.status());
  EXPECT_EQ(response.status()->severity(), QStringLiteral("INFO"));
  EXPECT_EQ(response.language(), QStringLiteral("ENG"));
  // The expected time is stated in UTC, so the comparison does not depend on the time zone of the
  // machine.
  EXPECT_EQ(response.dateOfServer(),
            QDateTime(QDate(2015, 1, 23), QTime(13, 22, 46), QTimeZone::utc()));
  ASSERT_TRUE(response.financialInstitutionID());
  EXPECT_EQ(response.financialInstitutionID()->fid(), QStringLiteral("10898"));
  // The description gathers status, language, server time and institution, which lets the round
  // trip below compare these four with one string.
  EXPECT_EQ(response.description(),
            QStringLiteral("Sign On Response: [Status: 0 [INFO] - Signon ok] Language:ENG "
                           "ServerTime:2015-01-23 13:22:46 +0000 "
                           "KvOFXFinancialInstitutionIdentification = 10898/KAVBANK"));
  // Written back and read again.
  const auto again = KvOFXParser(response.ofxString().toUtf8()).parseDataAndIgnoreOfxHeader();
  ASSERT_TRUE(again);
  EXPECT_EQ(KvOFXSignOnResponse(again->value("SONRS").toMap()).description(),
            response.description());
}

TEST(KvOFXSignOn, RequestFromSettings) {
  KvOFXUserSettings settings(QStringLiteral("ctx"));
  settings.setOfxVersion(102);
  settings.setFinancialInstituteOrganization(QStringLiteral("B&1"));
  // With no user ID in the settings the request signs on anonymously: "anonymous" has 9 characters
  // and is filled up with 23 zeros to 32. The password is the same string.
  const KvOFXSignonRequest anonymous(settings);
  EXPECT_EQ(anonymous.userID(), QStringLiteral("anonymous00000000000000000000000"));
  EXPECT_EQ(anonymous.userID().size(), 32);
  EXPECT_TRUE(anonymous.userPassword().equals(anonymous.userID()));
  EXPECT_EQ(anonymous.requestIdentifier(), QStringLiteral("SONRQ"));
  EXPECT_EQ(anonymous.humanReadableName(), QStringLiteral("Sign On Request"));
  // The sign-on request carries no transaction ID, unlike the requests that sit in a transaction
  // wrapper.
  EXPECT_TRUE(anonymous.transactionUID().isEmpty());

  settings.setUserID(QStringLiteral("jdoe"));
  // The password contains the three characters that need replacing in OFX text, so "a<b>&c" has to
  // appear as "a&lt;b&gt;&amp;c". The "&" in the organization is treated the same way.
  settings.setUserPassword(QStringLiteral("a<b>&c"));
  const KvOFXSignonRequest v102(settings);
  const QString text = v102.toStringWithHiddenUserCredentials(false);
  // The client time changes from run to run, so it is read back from the request and built into
  // the expected text.
  const QString dt = KvOFXHelper::ofxDateTimeStringFromDate(v102.clientDateTime());
  // ORG is set and FID is not, and FID still appears as an empty element. A missing FID is
  // therefore not left out when the request is written.
  EXPECT_EQ(text, QStringLiteral("<SONRQ>\n<DTCLIENT>") + dt +
                      QStringLiteral("\n<USERID>jdoe\n<USERPASS>a&lt;b&gt;&amp;c\n<LANGUAGE>ENG\n<"
                                     "FI>\n<ORG>B&amp;1\n<FID>\n</FI>\n"
                                     "<APPID>BreloraOFX\n<APPVER>1000\n</SONRQ>\n"));
  // The password travels intact through the parser.
  settings.setFinancialInstituteID(QStringLiteral("10898"));
  const auto reread =
      KvOFXParser(KvOFXSignonRequest(settings).toStringWithHiddenUserCredentials(false).toUtf8())
          .parseDataAndIgnoreOfxHeader();
  ASSERT_TRUE(reread);
  // The parser turns the replaced characters back, so the value equals the password as it was set.
  EXPECT_EQ(at(*reread, {"SONRQ", "USERPASS"}).toString(), QStringLiteral("a<b>&c"));
  // description() is what ends up in logs, so it must show stars in place of both credentials.
  const QString logged = v102.description();
  EXPECT_TRUE(logged.contains(QStringLiteral("<USERID>*****\n<USERPASS>*****\n")));
  EXPECT_FALSE(logged.contains(QStringLiteral("jdoe")));

  settings.setOfxVersion(211);
  // Passing true hides the credentials, but the lines keep their form, so the check of the end
  // tags covers them too.
  const QString closed = KvOFXSignonRequest(settings).toStringWithHiddenUserCredentials(true);
  for (const QString& line : closed.split(u'\n', Qt::SkipEmptyParts)) {
    if (line == u"<SONRQ>" || line == u"</SONRQ>" || line == u"<FI>" || line == u"</FI>") continue;
    // Takes the tag name between "<" and the first ">". For "<LANGUAGE>ENG</LANGUAGE>" that is
    // LANGUAGE, and the line has to end in "</LANGUAGE>". The four lines skipped above open or
    // close an aggregate and carry no value.
    const QString name = line.mid(1, line.indexOf(u'>') - 1);
    EXPECT_TRUE(line.endsWith(QStringLiteral("</") + name + u'>')) << line.toStdString();
  }
}

TEST(KvOFXSignOn, SignOnInfoFromAProfile) {
  const QVariant list = at(
      parsedFixture("profile_102.ofx"),
      {"ofx_data", "OFX", "PROFMSGSRSV1", "PROFTRNRS", "PROFRS", "SIGNONINFOLIST", "SIGNONINFO"});
  // SIGNONINFO occurs twice in the fixture, and the parser collects repeated elements under one
  // key as a list.
  ASSERT_EQ(list.toList().size(), 2);
  const KvOFXSignOnInfo first(list.toList().at(0).toMap());
  EXPECT_EQ(first.signonRealm(), QStringLiteral("DEFAULT"));
  EXPECT_EQ(first.minPasswordChars(), 4);
  EXPECT_EQ(first.maxPasswordChars(), 32);
  // Character set 4 is the one that the description below prints as "alpha and numeric".
  EXPECT_EQ(first.allowedPasswordCharacters(), 4);
  EXPECT_TRUE(first.passwordIsCaseSensitive());
  EXPECT_FALSE(first.passwordAllowsSpecialChars());
  EXPECT_TRUE(first.passwordChangeAllowed());
  EXPECT_EQ(
      first.description(),
      QStringLiteral(
          "KvOFXSignOnInfo\n   signonRealm = DEFAULT\n   minPasswordChars = 4\n   maxPasswordChars "
          "= 32\n"
          "   allowedPasswordChars = alpha and numeric\n   password is case sensitive = YES\n"
          "   password allows special chars = NO\n   password allows spaces = NO\n"
          "   password change allowed = YES\n   password change required on first login = NO\n"
          "   client uid required = NO\n   auth token required = NO\n   mfa supported = NO\n"
          "   mfa challenge required = NO"));
  // The lower-case spelling is not recognised and gives 0, the same code that prints as "unknown".
  // The comparison is thus case-sensitive.
  EXPECT_EQ(KvOFXSignOnInfo(QVariantMap{{"CHARTYPE", "alphaonly"}}).allowedPasswordCharacters(), 0);
  EXPECT_EQ(KvOFXSignOnInfo::ofxCharacterSetToString(0), QStringLiteral("unknown"));
  EXPECT_EQ(KvOFXSignOnInfo::ofxCharacterSetToString(3), QStringLiteral("numeric"));
}

TEST(KvOFXRequests, IdentifiersAndTransactionIDs) {
  // The base class returns these placeholder texts; concrete requests such as the PIN change
  // replace them with their own tag and name.
  const KvOFXRequest base(QStringLiteral("PROFTRNRQ"));
  EXPECT_EQ(base.requestIdentifier(), QStringLiteral("request id missing"));
  EXPECT_EQ(base.humanReadableName(), QStringLiteral("request name missing"));
  EXPECT_EQ(base.transactionWrapperName(), QStringLiteral("PROFTRNRQ"));
  // Each request makes its own ID on construction. 200 distinct values of 36 characters, the
  // length of a hyphenated UUID, show that the ID is neither constant nor shared.
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const KvOFXRequest request(QStringLiteral("W"));
    EXPECT_EQ(request.transactionUID().size(), 36);
    EXPECT_EQ(request.transactionUID(), request.transactionUID().toUpper());
    seen.insert(request.transactionUID());
  }
  EXPECT_EQ(seen.size(), 200);
  EXPECT_EQ(KvOFXPinChangeRequest().requestIdentifier(), QStringLiteral("PINCHRQ"));
  EXPECT_EQ(KvOFXChallengeRequest().humanReadableName(), QStringLiteral("Challenge Request"));
  EXPECT_EQ(KvOFXMFAChallengeRequest().humanReadableName(),
            QStringLiteral("Multi factor authentication challenge request"));
}

TEST(KvOFXResponses, BaseFindsItsTransactionWrapper) {
  // Here STATUS sits at the top level, and the base class finds it without any wrapper.
  const KvOFXResponse direct(
      QVariantMap{{"STATUS", QVariantMap{{"CODE", "0"}, {"SEVERITY", "INFO"}}}});
  ASSERT_TRUE(direct.status());
  EXPECT_EQ(direct.description(), QStringLiteral("Generic KvOFXResponse."));
  // The wrapper is recognised by its key, although its own value is empty. TRNUID stands beside
  // it, and the status has to be found one level down, inside MAILRS.
  const KvOFXResponse wrapped(QVariantMap{
      {"MAILTRNRS", QVariantMap()},
      {"TRNUID", "77"},
      {"MAILRS", QVariantMap{{"STATUS", QVariantMap{{"CODE", "15500"}, {"SEVERITY", "ERROR"}}}}}});
  EXPECT_EQ(wrapped.transactionWrapperName(), QStringLiteral("MAILTRNRS"));
  EXPECT_EQ(wrapped.transactionUID(), QStringLiteral("77"));
  ASSERT_TRUE(wrapped.status());
  EXPECT_EQ(wrapped.status()->code(), 15500u);
}

TEST(KvOFXAggregate, WithoutParseDictionary) {
  const KvOFXAggregate empty(102);
  EXPECT_EQ(empty.ofxString(), QString());
  // The rest of the text is an object address that differs between runs, so only the beginning is
  // compared.
  EXPECT_TRUE(empty.description().startsWith(QStringLiteral("<KvOFXAggregate: 0x")));
  // Built from an account number and not from a dictionary, the card has nothing to write back:
  // ofxString() is empty even though the number is known.
  const KvOFXCreditCardAccount card(QStringLiteral("4111"));
  EXPECT_EQ(card.ofxString(), QString());
  const QByteArray archive = kvp::KeyedArchiver::archivedDataWithRootObject(
      kvp::ArchivableObject(std::make_shared<KvOFXCreditCardAccount>(QStringLiteral("4111"))));
  // The key for the original dictionary is left out of the archive when there is none, while the
  // account number is stored under "aID".
  EXPECT_FALSE(archive.contains("originalPD"));
  EXPECT_TRUE(archive.contains("aID"));
  const KvOFXInvestmentAccount investment(
      QVariantMap{{"BROKERID", "b.example"}, {"ACCTID", QVariantMap()}});
  EXPECT_EQ(investment.brokerID(), QStringLiteral("b.example"));
  // An aggregate where a text is expected reads as a null string. The same rule shows up below for
  // CITY, NAME and CURDEF.
  EXPECT_TRUE(investment.accountID().isNull());
}

TEST(KvOFXAccounts, BankAccountReadingWritingEquality) {
  const KvOFXBankAccount lower(
      QVariantMap{{"BANKID", "1"}, {"ACCTID", "2"}, {"ACCTTYPE", "checking"}});
  // Type names are matched by exact spelling: "checking" and the unsupported "CD" both give code
  // 0.
  EXPECT_EQ(lower.accountType(), 0u);
  EXPECT_EQ(KvOFXBankAccount(QVariantMap{{"ACCTTYPE", "CD"}}).accountType(), 0u);
  // Code 0 has no name, so ACCTTYPE is written as an empty element. BRANCHID and ACCTKEY, which
  // are missing in the input, are left out altogether.
  EXPECT_EQ(lower.description(),
            QStringLiteral("<BANKACCTFROM>\n<BANKID>1\n<ACCTID>2\n<ACCTTYPE>\n</BANKACCTFROM>\n"));
  // QVariantMap sorts its keys, so ACCTID comes before BANKID in the input. The output must follow
  // the fixed order BANKID, BRANCHID, ACCTID, ACCTTYPE, ACCTKEY, and the nested BANKACCTTO is not
  // written.
  KvOFXBankAccount full(QVariantMap{{"BANKID", "121000248"},
                                    {"BRANCHID", "7"},
                                    {"ACCTID", "99"},
                                    {"ACCTTYPE", "SAVINGS"},
                                    {"ACCTKEY", "K"},
                                    {"BANKACCTTO", QVariantMap()}});
  full.setOfxVersion(200);
  EXPECT_EQ(
      full.description(),
      QStringLiteral("<BANKACCTFROM>\n<BANKID>121000248</BANKID>\n<BRANCHID>7</"
                     "BRANCHID>\n<ACCTID>99</ACCTID>\n"
                     "<ACCTTYPE>SAVINGS</ACCTTYPE>\n<ACCTKEY>K</ACCTKEY>\n</BANKACCTFROM>\n"));
  // A bank ID that is null still gets its element, in the open form first and in the closed form
  // after the version changes to 200.
  KvOFXBankAccount noBank(QString(), QStringLiteral("5"), 1);
  EXPECT_TRUE(noBank.description().startsWith(QStringLiteral("<BANKACCTFROM>\n<BANKID>\n")));
  noBank.setOfxVersion(200);
  EXPECT_TRUE(
      noBank.description().startsWith(QStringLiteral("<BANKACCTFROM>\n<BANKID></BANKID>\n")));
  // Turns each code into its name and back, which keeps the two mappings in step. Codes 0 to 4
  // return unchanged; 5 has no name and falls back to 0.
  for (quint64 code = 0; code <= 5; ++code)
    EXPECT_EQ(KvOFXBankAccount::accountTypeFromString(
                  KvOFXBankAccount::accountTypeStringFromAccountType(code)),
              code <= 4 ? code : 0u);

  KvOFXBankAccount withKey(QString(), QStringLiteral("5"), 1);
  withKey.setAcctKeyChecksum(QStringLiteral("K"));
  const KvOFXBankAccount withoutKey(QStringLiteral("x"), QStringLiteral("5"), 1);
  // Account number and type decide. A bank ID or an account key that one side lacks does not make
  // the accounts different.
  EXPECT_TRUE(withKey.isEqualToOFXBankAccount(&withoutKey));
  EXPECT_FALSE(withKey.isEqualToOFXBankAccount(nullptr));
  // The bank ID is null as before, and a differing type alone, then a differing number alone, is
  // enough for inequality.
  EXPECT_FALSE(
      KvOFXBankAccount(QString(), QStringLiteral("5"), 2).isEqualToOFXBankAccount(&withoutKey));
  EXPECT_FALSE(
      KvOFXBankAccount(QString(), QStringLiteral("6"), 1).isEqualToOFXBankAccount(&withoutKey));

  const KvOFXCreditCardAccount card(QVariantMap{{"ACCTID", "4111"}});
  const KvOFXCreditCardAccount keyed(QVariantMap{{"ACCTID", "4111"}, {"ACCTKEY", "k"}});
  // As with bank accounts, the key is ignored, so a card read with ACCTKEY matches the same card
  // read without it.
  EXPECT_TRUE(card.isEqualToOFXCreditCardAccount(&keyed));
  EXPECT_FALSE(card.isEqualToOFXCreditCardAccount(nullptr));
  EXPECT_FALSE(
      KvOFXCreditCardAccount(QStringLiteral("5500")).isEqualToOFXCreditCardAccount(&keyed));
  // The card writes its inner elements without a surrounding aggregate; the statement request
  // further down adds CCACCTFROM around them.
  EXPECT_EQ(keyed.ofxString(), QStringLiteral("<ACCTID>4111\n<ACCTKEY>k\n"));
}

TEST(KvOFXTransactions, PayeeAddressAndEquality) {
  const KvOFXPayee payee(QVariantMap{
      {"NAME", "N"}, {"ADDR1", "a"}, {"ADDR3", "c"}, {"PHONE", "555"}, {"CITY", QVariantMap()}});
  // ADDR2 is missing, and the remaining lines close up without an empty line between them.
  EXPECT_EQ(payee.address(), QStringLiteral("a\nc"));
  EXPECT_EQ(payee.addressLines(), (QStringList{"a", "c"}));
  EXPECT_EQ(payee.phoneNumber(), QStringLiteral("555"));
  EXPECT_TRUE(payee.city().isNull());
  const KvOFXPayee nameOnly(QVariantMap{{"NAME", "N"}});
  EXPECT_EQ(nameOnly.address(), QString(""));
  // Both payees have the same name, so the address and phone number missing on one side must count
  // as a difference.
  EXPECT_FALSE(payee.isEqualToOFXPayee(&nameOnly));
  EXPECT_TRUE(payee.isEqualToOFXPayee(&payee));
  EXPECT_FALSE(payee.isEqualToOFXPayee(nullptr));
}

TEST(KvOFXTransactions, ReadingAndEquality) {
  // The values are odd on purpose: a date with one digit too few, a decimal comma, and aggregates
  // in places where the class reads text. A bad value must leave its own field empty and the
  // others intact.
  const KvOFXStatementTransaction t(
      QVariantMap{{"TRNTYPE", "HOLD"},
                  {"DTPOSTED", "2015013"},
                  {"TRNAMT", "-1,50"},
                  {"FITID", "F1"},
                  {"CURRENCY", QVariantMap{{"CURRATE", "1.1"}, {"CURSYM", "USD"}}},
                  {"ORIGCURRENCY", QVariantMap()},
                  {"MEMO", "m"},
                  {"NAME", QVariantMap()},
                  {"KVOFX_ORIGINAL_STRING", "<TRNTYPE>HOLD"}});
  EXPECT_EQ(t.transactionType(), QStringLiteral("HOLD"));
  // "2015013" has seven digits and cannot be a date, so the result is an invalid QDateTime rather
  // than a guessed day.
  EXPECT_FALSE(t.datePosted().isValid());
  // The comma counts as a decimal point, so "-1,50" equals -1.5.
  EXPECT_EQ(t.amount(), kvp::Decimal::fromString(QStringLiteral("-1.5")));
  EXPECT_TRUE(t.currency().isNull());
  EXPECT_TRUE(t.origCurrency().isNull());
  EXPECT_TRUE(t.payeeName().isNull());
  EXPECT_EQ(t.memo(), QStringLiteral("m"));
  EXPECT_EQ(t.originalDataString(), QStringLiteral("<TRNTYPE>HOLD"));
  EXPECT_EQ(t.description(),
            QStringLiteral("KvOFXStatementTransaction:\n  type: HOLD  amount: -1.5"));

  auto make = [](QVariantMap values) { return KvOFXStatementTransaction(values); };
  const auto a = make({{"FITID", "1"}, {"TRNAMT", "5"}, {"DTPOSTED", "20150101"}});
  // The transaction ID and the amount match, so the different posting date does not matter.
  // Amounts compare as numbers: 5 equals 5.00.
  const auto sameId = make({{"FITID", "1"}, {"TRNAMT", "5.00"}, {"DTPOSTED", "20150202"}});
  const auto otherAmount = make({{"FITID", "1"}, {"TRNAMT", "6"}});
  EXPECT_TRUE(a.isEqualOFXStatementTransaction(&sameId));
  EXPECT_FALSE(a.isEqualOFXStatementTransaction(&otherAmount));
  EXPECT_FALSE(a.isEqualOFXStatementTransaction(nullptr));
  // Without transaction IDs the memo helps to decide, but only when both sides have one. "x" and
  // "y" differ, yet "x" matches a transaction without a memo. Such an equality is not transitive
  // and does not suit grouping or hashing.
  const auto memoA = make({{"TRNAMT", "5"}, {"MEMO", "x"}});
  const auto memoB = make({{"TRNAMT", "5"}, {"MEMO", "y"}});
  const auto noMemo = make({{"TRNAMT", "5"}});
  EXPECT_FALSE(memoA.isEqualOFXStatementTransaction(&memoB));
  EXPECT_TRUE(memoA.isEqualOFXStatementTransaction(&noMemo));
  // These two have no ID, amount or memo, so the payee is the sole thing that tells them apart.
  const auto payeeA = make({{"PAYEE", QVariantMap{{"NAME", "A"}}}});
  const auto payeeB = make({{"PAYEE", QVariantMap{{"NAME", "B"}}}});
  EXPECT_FALSE(payeeA.isEqualOFXStatementTransaction(&payeeB));
}

TEST(KvOFXStatements, AgreeWithOfxparse) {
  const QStringList names =
      QDir(ofxtest::fixturePath(QString())).entryList({QStringLiteral("*.ofxparse.json")});
  // Guards against a missing or empty fixture folder, where the loop below would run zero times
  // and the test would pass without having compared anything.
  ASSERT_GE(names.size(), 5);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile file(ofxtest::fixturePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(file.readAll()).object();
    // Each expectation belongs to the fixture of the same name: "x.ofxparse.json" describes
    // "x.ofx".
    const QByteArray data = ofxtest::readFixture(
        QString(name).replace(QStringLiteral(".ofxparse.json"), QStringLiteral(".ofx")));
    const auto parsed = KvOFXParser(data).parseWithError(nullptr);
    ASSERT_TRUE(parsed);
    const KvOFXStatementResponse statement(statementOf(*parsed));
    ASSERT_TRUE(statement.bankAccountFrom());
    EXPECT_EQ(statement.bankAccountFrom()->accountID(), expected.value("account").toString());
    EXPECT_EQ(statement.bankAccountFrom()->bankID(), expected.value("routing").toString());
    EXPECT_EQ(statement.defaultCurrency(), expected.value("currency").toString());
    ASSERT_TRUE(statement.ledgerBalanceAmount());
    // Both sides become decimals before the comparison, so 10.5 and 10.50 agree and no binary
    // rounding comes in.
    EXPECT_EQ(*statement.ledgerBalanceAmount(),
              kvp::Decimal::fromString(expected.value("balance").toString()));
    const QJsonArray transactions = expected.value("transactions").toArray();
    ASSERT_TRUE(statement.statementTransactions());
    // Has to be fatal, as the loop below uses the index of the expected list to reach into the
    // statement's list.
    ASSERT_EQ(statement.statementTransactions()->size(), transactions.size());
    for (qsizetype i = 0; i < transactions.size(); ++i) {
      const QJsonObject want = transactions.at(i).toObject();
      const KvOFXStatementTransaction& got = *statement.statementTransactions()->at(i);
      SCOPED_TRACE(want.value("id").toString().toStdString());
      EXPECT_EQ(got.fiTransactionID(), want.value("id").toString());
      // The expected files hold the type in lower case, while the transaction keeps it as OFX
      // spells it.
      EXPECT_EQ(got.transactionType().toLower(), want.value("type").toString());
      // Converted to UTC before the day is taken; in local time a posting near midnight could fall
      // on a neighbouring day.
      EXPECT_EQ(got.datePosted().toUTC().date().toString(Qt::ISODate),
                want.value("day").toString());
      ASSERT_TRUE(got.amount());
      EXPECT_EQ(*got.amount(), kvp::Decimal::fromString(want.value("amount").toString()));
      // The expectation has one payee field, but OFX gives the name either in a PAYEE aggregate or
      // in a plain NAME element. The aggregate is preferred when present.
      const QString payee = got.payee() ? got.payee()->name() : got.payeeName();
      EXPECT_EQ(payee, want.value("payee").toString());
      EXPECT_EQ(got.memo(), want.value("memo").toString());
    }
  }
}

TEST(KvOFXStatements, ResponseShapes) {
  // A statement with one transaction must still give a list, with a single entry.
  const KvOFXStatementResponse one(statementOf(parsedFixture("stmt_102_one.ofx")));
  ASSERT_TRUE(one.statementTransactions());
  EXPECT_EQ(one.statementTransactions()->size(), 1);
  // A transaction list without entries gives an empty list, whereas a response built from nothing
  // has no list at all. Callers can thus tell "no transactions" from "not reported".
  const KvOFXStatementResponse zero(statementOf(parsedFixture("stmt_102_zero.ofx")));
  ASSERT_TRUE(zero.statementTransactions());
  EXPECT_TRUE(zero.statementTransactions()->isEmpty());
  EXPECT_FALSE(KvOFXStatementResponse().statementTransactions());

  // Damaged or partial aggregates are read field by field: the amount "n/a" is dropped while the
  // date beside it is kept, and a start date without an end date leaves the end invalid.
  const KvOFXStatementResponse odd(
      QVariantMap{{"BANKTRANLIST", QVariantMap{{"DTSTART", "20150101"}}},
                  {"LEDGERBAL", QVariantMap{{"BALAMT", "n/a"}, {"DTASOF", "20150131"}}},
                  {"AVAILBAL", "text instead of an aggregate"},
                  {"CURDEF", QVariantMap()}});
  EXPECT_TRUE(odd.transactionStartDateTime().isValid());
  EXPECT_FALSE(odd.transactionEndDateTime().isValid());
  EXPECT_FALSE(odd.ledgerBalanceAmount());
  EXPECT_TRUE(odd.ledgerBalanceDateTime().isValid());
  // AVAILBAL holds plain text where an aggregate belongs, which reads as no balance.
  EXPECT_FALSE(odd.availableBalanceAmount());
  EXPECT_TRUE(odd.defaultCurrency().isNull());
  // Absent amounts print as "(null)", and a list without STMTTRN counts as 0 transactions.
  EXPECT_EQ(odd.description(),
            QStringLiteral("KvOFXStatementResponse: [\nLedgerBalance: (null)\nAvailableBalance: "
                           "(null)\nTransactions: 0\n]"));

  // The card response uses the same transaction list and balance aggregates as the bank response;
  // the account comes from CCACCTFROM instead.
  const KvOFXCCStatementResponse card(QVariantMap{
      {"CCACCTFROM", QVariantMap{{"ACCTID", "4111"}}},
      {"BANKTRANLIST", QVariantMap{{"STMTTRN", QVariantList{QVariantMap{{"FITID", "1"}},
                                                            QVariantMap{{"FITID", "2"}}}}}},
      {"LEDGERBAL", QVariantMap{{"BALAMT", "-10.5"}, {"DTASOF", "20150131"}}}});
  ASSERT_TRUE(card.creditCardAccountFrom());
  EXPECT_EQ(card.creditCardAccountFrom()->accountID(), QStringLiteral("4111"));
  ASSERT_EQ(card.statementTransactions()->size(), 2);
  // The second entry has ID "2", so the order of the input is kept.
  EXPECT_EQ(card.statementTransactions()->at(1)->fiTransactionID(), QStringLiteral("2"));
  EXPECT_EQ(card.description(),
            QStringLiteral("KvOFXCCStatementResponse: [\nLedgerBalance: -10.5\nAvailableBalance: "
                           "(null)\nTransactions: 2\n]"));
}

TEST(KvOFXStatements, Request) {
  auto account =
      std::make_shared<KvOFXBankAccount>(QStringLiteral("121000248"), QStringLiteral("99"), 1);
  KvOFXJobGetBalanceAndTransactions job(account);
  // Only a start date is set. DTEND then has to be missing from the text, and transactions are
  // requested unless told otherwise, hence INCLUDE with Y.
  job.setStartDateForTranscations(QDateTime(QDate(2015, 1, 1), QTime(0, 0), QTimeZone::utc()));
  KvOFXStatementRequest v102(job);
  v102.setOfxVersion(102);
  EXPECT_EQ(v102.requestIdentifier(), QStringLiteral("STMTRQ"));
  // The transaction ID is generated, so it is taken from the request under test. Type 1 of the
  // account appears as CHECKING.
  EXPECT_EQ(
      v102.ofxString(),
      QStringLiteral("<STMTTRNRQ>\n<TRNUID>") + v102.transactionUID() +
          QStringLiteral("\n<STMTRQ>\n<BANKACCTFROM>\n<BANKID>121000248\n<ACCTID>99\n"
                         "<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<INCTRAN>\n<DTSTART>20150101000000\n"
                         "<INCLUDE>Y\n</INCTRAN>\n</STMTRQ>\n</STMTTRNRQ>\n"));
  KvOFXStatementRequest v200(job);
  v200.setOfxVersion(200);
  const QString text = v200.ofxString();
  EXPECT_TRUE(text.contains(QStringLiteral("<TRNUID>") + v200.transactionUID() +
                            QStringLiteral("</TRNUID>\n")));
  EXPECT_TRUE(
      text.contains(QStringLiteral("<DTSTART>20150101000000</DTSTART>\n<INCLUDE>Y</INCLUDE>\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("<ACCTID>99</ACCTID>\n")));
  EXPECT_FALSE(text.contains(QStringLiteral("DTEND")));
  // The account in the text above is written with end tags, so the version did reach it. The
  // object is shared with the caller, however, and the request must not store its own version
  // there.
  EXPECT_EQ(account->ofxVersion(), 0u) << "the caller's account keeps its version";

  // The braces matter: with parentheses this line would declare a function instead of a variable.
  // Without an account the request leaves out the account aggregate, and INCTRAN follows STMTRQ
  // directly.
  const KvOFXJobGetBalanceAndTransactions noAccount{std::shared_ptr<KvOFXBankAccount>()};
  EXPECT_TRUE(KvOFXStatementRequest(noAccount).ofxString().contains(
      QStringLiteral("<STMTRQ>\n<INCTRAN>\n")));

  KvOFXJobGetBalanceAndTransactions cardJob(
      std::make_shared<KvOFXCreditCardAccount>(QStringLiteral("4111")));
  KvOFXCCStatementRequest card(cardJob);
  card.setOfxVersion(211);
  EXPECT_EQ(card.requestIdentifier(), QStringLiteral("CCSTMTRQ"));
  EXPECT_TRUE(card.ofxString().startsWith(QStringLiteral("<CCSTMTTRNRQ>\n")));
  EXPECT_TRUE(card.ofxString().contains(
      QStringLiteral("<CCSTMTRQ>\n<CCACCTFROM>\n<ACCTID>4111</ACCTID>\n</CCACCTFROM>\n")));
}

// Both statement requests write the same frame around their own account aggregate: the whole
// text, with both dates and transactions left out, in the oldest and a closing version.
TEST(KvOFXStatements, RequestFramesOfBothKinds) {
  KvOFXJobGetBalanceAndTransactions bankJob(
      std::make_shared<KvOFXBankAccount>(QStringLiteral("121000248"), QStringLiteral("99"), 1));
  KvOFXJobGetBalanceAndTransactions cardJob(
      std::make_shared<KvOFXCreditCardAccount>(QStringLiteral("4111")));
  // Both jobs get the same dates, so the expected texts differ in the account part, the names of
  // the aggregates and the transaction ID. The dates are set before the requests are built from
  // the jobs.
  for (KvOFXJobGetBalanceAndTransactions* job : {&bankJob, &cardJob}) {
    job->setStartDateForTranscations(QDateTime(QDate(2015, 1, 1), QTime(0, 0), QTimeZone::utc()));
    job->setEndDateForTransactions(QDateTime(QDate(2015, 1, 31), QTime(12, 0), QTimeZone::utc()));
  }
  // The bank request takes its transaction ID from the caller; the card request generates one,
  // which is read back for the expected texts.
  KvOFXStatementRequest bank(bankJob, QStringLiteral("UID-1"));
  KvOFXCCStatementRequest card(cardJob);
  struct Case {
    const char* name;
    KvOFXRequest* request;
    quint64 version;
    QString expected;
  };
  const QString cardUID = card.transactionUID();
  // The card request is written twice, at 102 and then at 200. The second text must change in its
  // end tags alone and keep the same transaction ID, so writing must not alter the request.
  const Case cases[] = {
      {"bank 102", &bank, 102,
       QStringLiteral("<STMTTRNRQ>\n<TRNUID>UID-1\n<STMTRQ>\n<BANKACCTFROM>\n<BANKID>121000248\n"
                      "<ACCTID>99\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<INCTRAN>\n"
                      "<DTSTART>20150101000000\n<DTEND>20150131120000\n<INCLUDE>N\n</INCTRAN>\n"
                      "</STMTRQ>\n</STMTTRNRQ>\n")},
      {"card 102", &card, 102,
       QStringLiteral("<CCSTMTTRNRQ>\n<TRNUID>") + cardUID +
           QStringLiteral("\n<CCSTMTRQ>\n<CCACCTFROM>\n<ACCTID>4111\n</CCACCTFROM>\n<INCTRAN>\n"
                          "<DTSTART>20150101000000\n<DTEND>20150131120000\n<INCLUDE>N\n"
                          "</INCTRAN>\n</CCSTMTRQ>\n</CCSTMTTRNRQ>\n")},
      {"card 200", &card, 200,
       QStringLiteral("<CCSTMTTRNRQ>\n<TRNUID>") + cardUID +
           QStringLiteral("</TRNUID>\n<CCSTMTRQ>\n<CCACCTFROM>\n<ACCTID>4111</ACCTID>\n"
                          "</CCACCTFROM>\n<INCTRAN>\n<DTSTART>20150101000000</DTSTART>\n"
                          "<DTEND>20150131120000</DTEND>\n<INCLUDE>N</INCLUDE>\n</INCTRAN>\n"
                          "</CCSTMTRQ>\n</CCSTMTTRNRQ>\n")},
  };
  // Turns INCLUDE to N; the dates are still written.
  bank.setIncludeTransactions(false);
  card.setIncludeTransactions(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.request->setOfxVersion(c.version);
    EXPECT_EQ(c.request->ofxString(), c.expected);
  }

  // Without an account the frame stays whole.
  card.setAccount(nullptr);
  card.setOfxVersion(102);
  EXPECT_TRUE(card.ofxString().contains(QStringLiteral("<CCSTMTRQ>\n<INCTRAN>\n")));
  EXPECT_TRUE(card.ofxString().endsWith(QStringLiteral("</CCSTMTRQ>\n</CCSTMTTRNRQ>\n")));
}

// Archives of transactions read back, and python3's plistlib finds the keys and kinds.
class KvOFXArchives : public ::testing::Test {
 protected:
  // The classes have to be registered before decoding, and the list passed to the decoder names
  // the class accepted as root. If decoding fails, the invalid value turns into a null pointer, so
  // callers check the result first and then print the error.
  static std::shared_ptr<KvOFXStatementTransaction> unarchive(const QByteArray& data,
                                                              kvp::SystemError* error) {
    kvp::KeyedUnarchiver reader(data);
    KvOFXStatementTransaction::registerArchiveClasses(reader);
    const QVariant value =
        reader.decodeTopLevelObject({QStringLiteral("KvOFXStatementTransaction")}, error);
    return std::dynamic_pointer_cast<KvOFXStatementTransaction>(
        value.value<kvp::ArchivableObject>());
  }
};

TEST_F(KvOFXArchives, TransactionRoundTripAndPlistlib) {
  const QVariantMap stmttrn =
      at(parsedFixture("stmt_102_ascii.ofx"),
         {"ofx_data", "OFX", "BANKMSGSRSV1", "STMTTRNRS", "STMTRS", "BANKTRANLIST"})
          .toMap()
          .value("STMTTRN")
          .toList()
          .at(3)
          .toMap();  // PAYEE, DTPOSTED with time
  // The fixture's transaction has a payee; a target account is added so that the archive contains
  // two nested objects of different classes.
  QVariantMap withAccount = stmttrn;
  withAccount.insert("BANKACCTTO",
                     QVariantMap{{"BANKID", "1"}, {"ACCTID", "2"}, {"ACCTTYPE", "SAVINGS"}});
  const auto original = std::make_shared<KvOFXStatementTransaction>(withAccount);
  ASSERT_TRUE(original->payee());
  kvp::SystemError error;
  const QByteArray data =
      kvp::KeyedArchiver::archivedDataWithRootObject(kvp::ArchivableObject(original), &error);
  ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();
  const auto back = unarchive(data, &error);
  ASSERT_TRUE(back) << error.description().toStdString();
  // This equality ignores the posting date, as shown further up, so the date, the original text
  // and the nested objects are compared separately below.
  EXPECT_TRUE(back->isEqualOFXStatementTransaction(original.get()));
  EXPECT_EQ(back->datePosted(), original->datePosted());
  EXPECT_EQ(back->amount(), original->amount());
  EXPECT_EQ(back->originalDataString(), original->originalDataString());
  ASSERT_TRUE(back->payee());
  EXPECT_EQ(back->payee()->name(), original->payee()->name());
  // The dictionary that an object was read from travels through the archive as well, also for the
  // nested payee.
  EXPECT_EQ(back->payee()->originalParseData(), original->payee()->originalParseData());
  ASSERT_TRUE(back->bankAccountTo());
  // SAVINGS has code 2.
  EXPECT_EQ(back->bankAccountTo()->accountType(), 2u);

  // Parts that are missing must come back as missing, not as empty objects.
  const auto bare = std::make_shared<KvOFXStatementTransaction>(QVariantMap{{"FITID", "1"}});
  const auto bareBack = unarchive(
      kvp::KeyedArchiver::archivedDataWithRootObject(kvp::ArchivableObject(bare)), &error);
  ASSERT_TRUE(bareBack);
  EXPECT_FALSE(bareBack->payee());
  EXPECT_FALSE(bareBack->bankAccountTo());

  // Only the expected classes are made.
  kvp::KeyedUnarchiver strict(data);
  KvOFXBankAccount::registerArchiveClass(strict);
  kvp::SystemError refused;
  EXPECT_FALSE(
      strict.decodeTopLevelObject({QStringLiteral("KvOFXBankAccount")}, &refused).isValid());
  EXPECT_FALSE(refused.isNull());

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("t.archive"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
  // Closing writes out what is still buffered; python opens the file by its path and would
  // otherwise find it incomplete.
  file.close();
  QProcess python;
  // The script starts at the root entry under "$top" and follows its index into "$objects". For
  // each key of the root it prints the class name of an archived object or the Python type of a
  // plain value. Finally it looks at "aT" inside the nested bank account.
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import plistlib, sys
p = plistlib.load(open(sys.argv[1], 'rb'))
objs = p['$objects']
root = objs[p['$top']['root'].data]
def kind(v):
    v = objs[v.data] if isinstance(v, plistlib.UID) else v
    if isinstance(v, dict) and '$class' in v: return objs[v['$class'].data]['$classname']
    return type(v).__name__
print(objs[root['$class'].data]['$classname'])
for k in sorted(root):
    if k != '$class': print(k, kind(root[k]))
bank = objs[root['bAObj'].data]
print('aT', kind(bank['aT']))
)"),
                                                    path});
  // Allows 30 seconds, and also fails when python could not be started.
  ASSERT_TRUE(python.waitForFinished(30000));
  const QString out = QString::fromUtf8(python.readAllStandardOutput());
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  EXPECT_TRUE(out.startsWith(QStringLiteral("KvOFXStatementTransaction\n"))) << out.toStdString();
  // Each expected text is searched together with its line end, so a kind that merely begins the
  // same way does not pass. The last entry comes from the nested bank account, the others from the
  // transaction.
  for (const char* line : {"at NSDecimalNumber", "bAObj KvOFXBankAccount", "dP NSDate", "fiTID str",
                           "oDS str", "pObj KvOFXPayee", "type str", "aT int"})
    EXPECT_TRUE(out.contains(QString::fromUtf8(line) + u'\n')) << line << "\n" << out.toStdString();
}

// A bank account archived without its type reads back with code 0.
class TypelessBankAccount : public kvp::KeyedArchivable {
 public:
  // Claims the class name of the real account, so a reader that has KvOFXBankAccount registered
  // builds one from this archive.
  QStringList archiveClassChain() const override {
    return {QStringLiteral("KvOFXBankAccount"), QStringLiteral("KvOFXAggregate"),
            QStringLiteral("NSObject")};
  }
  // Writes the account number and nothing else, so type and bank ID have no entry in the archive.
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override {
    coder.encodeObject(QStringLiteral("9"), QStringLiteral("aID"));
  }
};

TEST_F(KvOFXArchives, BankAccountWithoutType) {
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(
      kvp::ArchivableObject(std::make_shared<TypelessBankAccount>()));
  kvp::KeyedUnarchiver reader(data);
  KvOFXBankAccount::registerArchiveClass(reader);
  // The archive was written by a different C++ class, and the cast succeeds because the name
  // stored in the archive decides what is built.
  const auto account = std::dynamic_pointer_cast<KvOFXBankAccount>(
      reader.decodeTopLevelObject({QStringLiteral("KvOFXBankAccount")})
          .value<kvp::ArchivableObject>());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->accountID(), QStringLiteral("9"));
  EXPECT_EQ(account->accountType(), 0u);
  // A key missing from the archive gives a null string, so the bank ID stays unset.
  EXPECT_TRUE(account->bankID().isNull());
}

}  // namespace
