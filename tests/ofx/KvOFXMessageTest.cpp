// The OFX request writer and the message of an imported file: whole request texts with a fixed
// clock and fixed transaction IDs, the header and closing-tag rules per version, validity of
// every request text against the OFX DTDs (onsgmls for 1.x, xmllint for 2.x), the bytes sent,
// and the accounts and statements of parsed files.
#include "KvCImportOFXServices.h"
#include "KvOFXBankAccount.h"
#include "KvOFXCCStatementResponse.h"
#include "KvOFXCreditCardAccount.h"
#include "KvOFXFileImportServices.h"
#include "KvOFXFIProfileRequest.h"
#include "KvOFXFIProfileResponse.h"
#include "KvOFXJobGetAccounts.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXJobGetFIProfile.h"
#include "KvOFXJobGetFIProfileAndAccounts.h"
#include "KvOFXMessage.h"
#include "KvOFXMessageCreator.h"
#include "KvOFXParser.h"
#include "KvOFXPinChangeRequest.h"
#include "KvOFXSignOnResponse.h"
#include "KvOFXSignonRequest.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatementTransaction.h"
#include "OFXTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

namespace {

// Used only after oracleToolsPresent() has found the tools and both DTDs, so a machine without
// them still runs the other checks.
const QString dtdDir = QStringLiteral("/usr/share/libofx7/libofx/dtd/");

// The defaults are plain ASCII without markup characters. Tests of escaping and encoding replace
// just the values they need, and the remaining fields match what signonText() expects.
KvOFXUserSettings settings(quint64 version, const QString& user = "user",
                           const QString& password = "secret", const QString& org = "KAVBANK") {
  KvOFXUserSettings s(QStringLiteral("context"));
  s.setUserID(user);
  s.setUserPassword(password);
  s.setFinancialInstituteOrganization(org);
  s.setFinancialInstituteID("10898");
  s.setAuthenticateAsAppName("KAVARO");
  s.setAuthenticateAsAppVersion("0100");
  s.setOfxVersion(version);
  return s;
}

// Fixes the two inputs that would change from run to run, so that whole texts can be compared. The
// clock gives DTCLIENT 20261213210509, and every request gets the same TRNUID. Requests that need
// different IDs must use a creator without this source.
KvOFXMessageCreator creator(const KvOFXUserSettings& s) {
  KvOFXMessageCreator c(s);
  c.setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(21, 5, 9), Qt::UTC); });
  c.setUUIDSource([] { return QStringLiteral("C0FFEE00-0000-4000-8000-000000000001"); });
  return c;
}

// Only a start date is set, so the expected INCTRAN has DTSTART 20261101000000 and INCLUDE but no
// DTEND.
std::shared_ptr<KvOFXJobGetBalanceAndTransactions> statementJob(
    const QString& accountID = "123456789") {
  auto job = std::make_shared<KvOFXJobGetBalanceAndTransactions>(
      std::make_shared<KvOFXBankAccount>("121000248", accountID, KvOFXBankAccount::Checking));
  job->setStartDateForTranscations(QDateTime(QDate(2026, 11, 1), QTime(0, 0), Qt::UTC));
  return job;
}

// The expected sign-on block for the default settings and the fixed clock. Only elements that
// carry a value depend on the flag: USERID is "<USERID>user" when open and "<USERID>user</USERID>"
// when closed. Aggregates such as FI and SONRQ have their end tags in both forms.
QString signonText(bool closed) {
  const auto e = [closed](const char* name, const char* value) {
    // Passing the three values to one arg() call fills the places in a single pass, so a percent
    // sign inside a value would not be taken for another place.
    return QStringLiteral("<%1>%2%3\n")
        .arg(QLatin1String(name), QLatin1String(value),
             closed ? QStringLiteral("</%1>").arg(QLatin1String(name)) : QString());
  };
  return "<SIGNONMSGSRQV1>\n<SONRQ>\n" + e("DTCLIENT", "20261213210509") + e("USERID", "user") +
         e("USERPASS", "secret") + e("LANGUAGE", "ENG") + "<FI>\n" + e("ORG", "KAVBANK") +
         e("FID", "10898") + "</FI>\n" + e("APPID", "KAVARO") + e("APPVER", "0100") +
         "</SONRQ>\n</SIGNONMSGSRQV1>\n";
}

// Runs a program; its exit code, or -1 when it could not start.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  // Puts the tool's error messages into the same stream as its normal output, so that a failed
  // validation can print the reason.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // A timeout of -1 means no time limit, here and for the end of the program. The output and the
  // exit code are read only after the program has finished.
  if (!process.waitForStarted(-1)) return -1;
  process.waitForFinished(-1);
  if (output) *output = QString::fromUtf8(process.readAll());
  // A crashed program has no meaningful exit code and also gives -1, so a caller that tests for 0
  // does not take a crash for success.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool oracleToolsPresent() {
  return QFile::exists("/usr/bin/onsgmls") && QFile::exists("/usr/bin/xmllint") &&
         QFile::exists(dtdDir + "ofx160.dtd") && QFile::exists(dtdDir + "ofx201.dtd");
}

// Whether the DTD accepts the bytes: 1.x from "<OFX>" on with onsgmls and the OFX 1.6 DTD, 2.x
// whole with xmllint and the OFX 2.0.1 DTD.
bool validAgainstDTD(const QByteArray& bytes, bool xml, QString* output) {
  // The directory and the request in it are removed when this object goes out of scope, which is
  // after the tool has ended because run() waits for it.
  QTemporaryDir dir;
  const QString path = dir.filePath("request.ofx");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The 1.x header is lines of "KEY:value" and not SGML, so it has to be cut off before the SGML
  // parser sees the text. The 2.x header consists of an XML declaration and a processing
  // instruction, which xmllint reads itself.
  file.write(xml ? bytes : bytes.mid(bytes.indexOf("<OFX>")));
  // Closing writes out what QFile still buffers. Without it the tool could read an incomplete
  // request.
  file.close();
  if (xml)
    return run("/usr/bin/xmllint", {"--noout", "--dtdvalid", dtdDir + "ofx201.dtd", path},
               output) == 0;
  // onsgmls reads its file arguments as one document in the given order, so the SGML declaration
  // has to come first, then the DTD, then the request. The option -s suppresses the normal output
  // and leaves the errors.
  return run("/usr/bin/onsgmls", {"-s", dtdDir + "opensp.dcl", dtdDir + "ofx160.dtd", path},
             output) == 0;
}

// The empty line at the end separates the header from the body and belongs to the exact text
// compared.
const QString header102 =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:"
    "1252\nCOMPRESSION:NONE\n"
    "OLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
const QString header211 =
    "<?xml version=\"1.0\" encoding=\"USASCII\"?>\n"
    "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
    "NEWFILEUID=\"NONE\"?>\n";

// Each job appears once in 1.x and once in 2.x form. The two texts of a pair differ in the header
// and in the end tags of the value elements, while the order of the elements is the same.
TEST(KvOFXMessageCreator, WholeRequestTexts) {
  struct Row {
    const char* name;
    std::shared_ptr<KvOFXJob> job;
    quint64 version;
    QString expected;
  };
  const Row rows[] = {
      {"profile 102", std::make_shared<KvOFXJobGetFIProfile>(), 102,
       header102 + "<OFX>\n" + signonText(false) +
           "<PROFMSGSRQV1>\n<PROFTRNRQ>\n<TRNUID>C0FFEE00-0000-4000-8000-000000000001\n<PROFRQ>\n<"
           "CLIENTROUTING>NONE\n"
           "<DTPROFUP>19900101\n</PROFRQ>\n</PROFTRNRQ>\n</PROFMSGSRQV1>\n</OFX>\n\n"},
      {"profile 211", std::make_shared<KvOFXJobGetFIProfile>(), 211,
       header211 + "<OFX>\n" + signonText(true) +
           "<PROFMSGSRQV1>\n<PROFTRNRQ>\n<TRNUID>C0FFEE00-0000-4000-8000-000000000001</"
           "TRNUID>\n<PROFRQ>\n"
           "<CLIENTROUTING>NONE</CLIENTROUTING>\n<DTPROFUP>19900101</DTPROFUP>\n</PROFRQ>\n</"
           "PROFTRNRQ>\n</PROFMSGSRQV1>\n</OFX>\n\n"},
      {"accounts 102", std::make_shared<KvOFXJobGetAccounts>(), 102,
       header102 + "<OFX>\n" + signonText(false) +
           "<SIGNUPMSGSRQV1>\n<ACCTINFOTRNRQ>\n<TRNUID>C0FFEE00-0000-4000-8000-000000000001\n<"
           "ACCTINFORQ>\n"
           "<DTACCTUP>19900101\n</ACCTINFORQ>\n</ACCTINFOTRNRQ>\n</SIGNUPMSGSRQV1>\n</OFX>\n\n"},
      {"accounts 211", std::make_shared<KvOFXJobGetAccounts>(), 211,
       header211 + "<OFX>\n" + signonText(true) +
           "<SIGNUPMSGSRQV1>\n<ACCTINFOTRNRQ>\n<TRNUID>C0FFEE00-0000-4000-8000-000000000001</"
           "TRNUID>\n<ACCTINFORQ>\n"
           "<DTACCTUP>19900101</DTACCTUP>\n</ACCTINFORQ>\n</ACCTINFOTRNRQ>\n</SIGNUPMSGSRQV1>\n</"
           "OFX>\n\n"},
      {"statement 102", statementJob(), 102,
       header102 + "<OFX>\n" + signonText(false) +
           "<BANKMSGSRQV1>\n<STMTTRNRQ>\n<TRNUID>C0FFEE00-0000-4000-8000-000000000001\n<STMTRQ>\n<"
           "BANKACCTFROM>\n"
           "<BANKID>121000248\n<ACCTID>123456789\n<ACCTTYPE>CHECKING\n</"
           "BANKACCTFROM>\n<INCTRAN>\n<DTSTART>20261101000000\n"
           "<INCLUDE>Y\n</INCTRAN>\n</STMTRQ>\n</STMTTRNRQ>\n</BANKMSGSRQV1>\n</OFX>\n\n"},
      {"statement 211", statementJob(), 211,
       header211 + "<OFX>\n" + signonText(true) +
           "<BANKMSGSRQV1>\n<STMTTRNRQ>\n<TRNUID>C0FFEE00-0000-4000-8000-000000000001</"
           "TRNUID>\n<STMTRQ>\n<BANKACCTFROM>\n"
           "<BANKID>121000248</BANKID>\n<ACCTID>123456789</ACCTID>\n<ACCTTYPE>CHECKING</"
           "ACCTTYPE>\n</BANKACCTFROM>\n<INCTRAN>\n"
           "<DTSTART>20261101000000</DTSTART>\n<INCLUDE>Y</INCLUDE>\n</INCTRAN>\n</STMTRQ>\n</"
           "STMTTRNRQ>\n</BANKMSGSRQV1>\n</OFX>\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvOFXErrorPtr error;
    // A null message with an error set is how a refusal is reported, so both the message and the
    // absence of an error are checked.
    const auto message = creator(settings(row.version)).messageForJob(*row.job, &error);
    ASSERT_TRUE(message);
    EXPECT_FALSE(error);
    EXPECT_EQ(message->stringToSend(), row.expected);
    // Builds the expected description from the sent text by masking user ID and password. The
    // leading '>' ties each replacement to the start of a value: "<USERID>user" becomes
    // "<USERID>*****".
    QString hidden = row.expected;
    hidden.replace(">user", ">*****").replace(">secret", ">*****");
    EXPECT_EQ(message->description(), hidden);
    // These texts are plain ASCII, for which Latin-1 gives the same bytes as either encoding the
    // writer uses. Other characters have their own test below.
    EXPECT_EQ(message->data(), row.expected.toLatin1());
    EXPECT_EQ(message->allRequests().size(), 1);
    // The tools are an additional check here: without them the comparison with the expected text
    // still runs.
    if (oracleToolsPresent()) {
      QString output;
      EXPECT_TRUE(validAgainstDTD(*message->data(), row.version >= 200, &output))
          << output.toStdString();
    }
  }
}

TEST(KvOFXMessageCreator, RequestForJobByClass) {
  const KvOFXMessageCreator c = creator(settings(102));
  EXPECT_EQ(c.requestForJob(KvOFXJobGetFIProfile())->requestIdentifier(), "PROFRQ");
  EXPECT_EQ(c.requestForJob(KvOFXJobGetAccounts())->requestIdentifier(), "ACCTINFORQ");
  EXPECT_EQ(c.requestForJob(*statementJob())->requestIdentifier(), "STMTRQ");
  // The job that asks for both profile and accounts does not map to one request, so the result is
  // null and callers must expect that.
  EXPECT_FALSE(c.requestForJob(KvOFXJobGetFIProfileAndAccounts()));
  // Without a replaced source every request draws its own ID.
  const KvOFXMessageCreator random(settings(102));
  // Both calls go to the same creator, so the ID has to be drawn for each request and not once per
  // creator.
  EXPECT_NE(random.requestForJob(KvOFXJobGetAccounts())->transactionUID(),
            random.requestForJob(KvOFXJobGetAccounts())->transactionUID());
  // The message files the request by kind and gives it the message's version.
  const auto message = c.messageForJob(KvOFXJobGetFIProfile(), nullptr);
  ASSERT_TRUE(message->profileRequest());
  EXPECT_EQ(message->profileRequest()->ofxVersion(), 102u);
  // The profile request is reachable only through profileRequest() and leaves both message sets
  // empty. The account and statement requests below go into the signup and the banking set.
  EXPECT_TRUE(message->bankingMsgSet().isEmpty());
  EXPECT_TRUE(message->signupMsgSet().isEmpty());
  EXPECT_EQ(c.messageForJob(KvOFXJobGetAccounts(), nullptr)->signupMsgSet().size(), 1);
  EXPECT_EQ(c.messageForJob(*statementJob(), nullptr)->bankingMsgSet().size(), 1);
}

// A message may reach the server twice only when every request of it only asks: the message of
// each job does; one that carries a PIN change, or no request at all, does not.
TEST(KvOFXMessage, OnlyAMessageOfQueriesMayGoTwice) {
  const KvOFXMessageCreator c = creator(settings(102));
  const std::shared_ptr<KvOFXJob> jobs[] = {std::make_shared<KvOFXJobGetFIProfile>(),
                                            std::make_shared<KvOFXJobGetAccounts>(),
                                            statementJob()};
  for (const auto& job : jobs) {
    const auto message = c.messageForJob(*job, nullptr);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->onlyAsks());
  }
  const auto message = c.messageForJob(*statementJob(), nullptr);
  // The message already holds a statement request that only asks. Adding one request that changes
  // something is enough to turn the answer for the whole message.
  message->addRequest(std::make_shared<KvOFXPinChangeRequest>());
  EXPECT_FALSE(message->onlyAsks());
  // A message without requests must answer false, although a plain check of all its requests would
  // be true for an empty list.
  EXPECT_FALSE(KvOFXMessage().onlyAsks());
}

TEST(KvOFXMessage, HeaderAndClosingTagRulesPerVersion) {
  // 199 and 200 stand on both sides of the switch from the SGML to the XML form, and 0 is the
  // lowest version number there can be.
  const quint64 versions[] = {0, 102, 103, 151, 160, 199, 200, 211, 220};
  for (const quint64 version : versions) {
    SCOPED_TRACE(version);
    const auto message = creator(settings(version)).messageForJob(*statementJob(), nullptr);
    ASSERT_TRUE(message);
    const QString text = message->stringToSend();
    const bool xml = version >= 200;
    // The header version depends only on the side of 200 the OFX version is on: 199 gives 100, 200
    // and 220 give 200. The OFX version itself is kept as set.
    EXPECT_EQ(message->headerVersion(), xml ? 200u : 100u);
    EXPECT_EQ(message->ofxVersion(), version);
    // Lines end in a single line feed in both forms, and the text closes with an empty line.
    EXPECT_FALSE(text.contains(u'\r'));
    EXPECT_TRUE(text.endsWith("</OFX>\n\n"));
    if (xml) {
      EXPECT_TRUE(text.startsWith(
          "<?xml version=\"1.0\" encoding=\"USASCII\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"" +
          QString::number(version) +
          "\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n<OFX>\n"));
    } else {
      // The number is written without padding or correction, so version 0 appears as "VERSION:0".
      EXPECT_TRUE(text.startsWith("OFXHEADER:100\nDATA:OFXSGML\nVERSION:" +
                                  QString::number(version) + "\nSECURITY:NONE\n"));
      EXPECT_TRUE(text.contains("NEWFILEUID:NONE\n\n<OFX>\n"));
    }
    // Comparing with xml checks both directions: the end tag must be there in 2.x and must be
    // missing in 1.x.
    EXPECT_EQ(text.contains("<USERID>user</USERID>\n"), xml);
    EXPECT_EQ(text.contains("<TRNUID>C0FFEE00-0000-4000-8000-000000000001</TRNUID>\n"), xml);
    EXPECT_EQ(text.contains("<INCLUDE>Y</INCLUDE>\n"), xml);
    // End tags of aggregates are required in every version, also in 1.x, where only the value
    // elements go without.
    EXPECT_TRUE(text.contains("</FI>\n") && text.contains("</SONRQ>\n") &&
                text.contains("</STMTTRNRQ>\n"));
    if (oracleToolsPresent()) {
      QString output;
      EXPECT_TRUE(validAgainstDTD(*message->data(), xml, &output)) << output.toStdString();
    }
  }
}

TEST(KvOFXMessageOracle, EveryRequestTextIsValidAgainstTheDTDs) {
  if (!oracleToolsPresent()) GTEST_SKIP() << "onsgmls, xmllint or the libofx DTDs missing";
  struct Values {
    const char* name;
    QString user, password, org, account;
  };
  // The values hold the characters that are markup in SGML and XML, in each free text field a
  // request carries. The password "&lt;&" already looks like an entity, so it shows that its
  // ampersands are escaped like any others.
  const Values valueRows[] = {
      {"plain", "user", "secret", "KAVBANK", "123456789"},
      {"ampersand", "a&b", "p&ss", "Smith & Sons", "12&34"},
      {"angle brackets", "<user>", "pa<ss>", "<ORG>", "12<34>"},
      {"all three", "&<>", "&lt;&", "A&<B>", "&<1>"},
  };
  // The null entry stands for the statement job. That one is built inside the loop because its
  // account number comes from the value row, while the other two do not depend on the row and are
  // shared.
  const std::shared_ptr<KvOFXJob> jobs[] = {std::make_shared<KvOFXJobGetFIProfile>(),
                                            std::make_shared<KvOFXJobGetAccounts>(), nullptr};
  for (const quint64 version : {102ull, 160ull, 211ull}) {
    for (const Values& v : valueRows) {
      for (const auto& fixedJob : jobs) {
        // The cast gives both branches of the conditional the same pointer type, which it needs to
        // compile.
        const auto job =
            fixedJob ? fixedJob : std::static_pointer_cast<KvOFXJob>(statementJob(v.account));
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(version)
                         .arg(QLatin1String(v.name), job->jobName())
                         .toStdString());
        const auto message =
            creator(settings(version, v.user, v.password, v.org)).messageForJob(*job, nullptr);
        ASSERT_TRUE(message);
        QString output;
        EXPECT_TRUE(validAgainstDTD(*message->data(), version >= 200, &output))
            << output.toStdString();
        // The masked text has to be valid as well, so masking may replace the values but must not
        // damage the tags around them.
        EXPECT_TRUE(validAgainstDTD(message->description().toLatin1(), version >= 200, &output))
            << output.toStdString();
      }
    }
  }
}

TEST(KvOFXMessageOracle, UnescapedTextFailsBothTools) {
  // The oracles do see the fault the escaping prevents.
  if (!oracleToolsPresent()) GTEST_SKIP() << "onsgmls, xmllint or the libofx DTDs missing";
  for (const quint64 version : {102ull, 211ull}) {
    // Once the escapes are undone, "&b" reads as a reference to an entity that is not defined, and
    // "<b" as the start of a tag. Either one must make the request invalid.
    for (const char* raw : {"a&b c", "a<b"}) {
      const auto message = creator(settings(version, QString::fromLatin1(raw)))
                               .messageForJob(KvOFXJobGetAccounts(), nullptr);
      QByteArray bytes = *message->data();
      // The message is built with escaping and the escapes are then reversed in the bytes, so the
      // rest of the request is exactly what the validity test accepts.
      bytes.replace("&amp;", "&").replace("&lt;", "<");
      // A failure is expected here, so the tool's output is not collected. Version and value are
      // printed to tell which combination was accepted.
      EXPECT_FALSE(validAgainstDTD(bytes, version >= 200, nullptr)) << version << raw;
    }
  }
}

TEST(KvOFXMessage, CharactersOutsideASCII) {
  // 1.x goes out in Windows-1252 as its header declares; 2.x (USASCII) refuses the message.
  struct Row {
    quint64 version;
    QString password;
    QByteArray expectedLine;  // empty: the message is refused
  };
  // In Windows-1252 é is the byte E9 and the euro sign is 80. Latin-1 has no euro sign, so the
  // second row shows that the writer does not just convert to Latin-1. The 2.x rows use the same
  // two characters, which are refused there because they are not ASCII.
  const Row rows[] = {
      {102, QStringLiteral("caf\u00e9"), QByteArray("<USERPASS>caf\xe9\n")},
      {160, QStringLiteral("5\u20ac"), QByteArray("<USERPASS>5\x80\n")},
      {102, QStringLiteral("\u0142ódź"), {}},  // not in Windows-1252
      {102, QStringLiteral("\U0001F600"), {}},
      {211, QStringLiteral("caf\u00e9"), {}},
      {200, QStringLiteral("5\u20ac"), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    const auto s = settings(row.version, "user", row.password);
    KvOFXErrorPtr error;
    const auto message = creator(s).messageForJob(KvOFXJobGetAccounts(), &error);
    if (row.expectedLine.isEmpty()) {
      EXPECT_FALSE(message);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->title(), "Error creating message");
      EXPECT_EQ(error->error_description(), "The request contains characters that cannot be sent.");
      // The message itself still writes its text; only the bytes cannot be made.
      KvOFXMessage direct(s);
      // A message built directly from the settings, without any request, already contains the
      // sign-on with the password. So data() is unset here for the same reason as the refusal
      // above, while the text can still be produced.
      EXPECT_FALSE(direct.data());
      EXPECT_TRUE(direct.stringToSend().contains(row.password));
    } else {
      ASSERT_TRUE(message);
      EXPECT_FALSE(error);
      // Reading the optional without a check is allowed here because the creator has returned a
      // message, and it refuses those whose bytes cannot be made.
      const QByteArray bytes = *message->data();
      EXPECT_TRUE(bytes.contains(row.expectedLine));
      EXPECT_TRUE(bytes.startsWith("OFXHEADER:100\nDATA:OFXSGML\nVERSION:"));
      // The hidden form stays ASCII. (The SGML declaration of the DTD oracle admits 7-bit
      // characters only, so these bytes are compared as they are.)
      EXPECT_FALSE(message->description().contains(row.password));
    }
  }
}

// Builds the two-part dictionary that messageWithParserDict() takes. The default header values are
// text, as the parser would give them, and come back as the numbers 100 and 102.
QVariantMap wrap(const QVariantMap& ofx,
                 const QVariantMap& header = {{"OFXHEADER", "100"}, {"VERSION", "102"}}) {
  return QVariantMap{{"ofx_header", header}, {"ofx_data", QVariantMap{{"OFX", ofx}}}};
}

// Holds no STATUS and no transaction list: an account and a currency are enough for a statement to
// be found.
QVariantMap bankStatement(const char* trnuid, const char* account) {
  return QVariantMap{
      {"TRNUID", trnuid},
      {"STMTRS",
       QVariantMap{{"CURDEF", "EUR"},
                   {"BANKACCTFROM",
                    QVariantMap{{"BANKID", "1"}, {"ACCTID", account}, {"ACCTTYPE", "CHECKING"}}}}}};
}

TEST(KvOFXMessage, ParsedFileAccountsAndStatements) {
  // No dictionary at all and a dictionary without an OFX aggregate both give null and not an empty
  // message.
  EXPECT_FALSE(KvOFXMessage::messageWithParserDict(std::nullopt));
  EXPECT_FALSE(KvOFXMessage::messageWithParserDict(QVariantMap{{"ofx_data", QVariantMap()}}));

  const auto message = KvOFXMessage::messageWithParserDict(wrap(QVariantMap{
      {"CREDITCARDMSGSRSV1",
       QVariantMap{{"CCSTMTTRNRS",
                    QVariantMap{{"TRNUID", "c"},
                                {"CCSTMTRS",
                                 QVariantMap{{"CURDEF", "USD"},
                                             {"CCACCTFROM", QVariantMap{{"ACCTID", "4111"}}}}}}}}},
      {"BANKMSGSRSV1", QVariantMap{{"STMTTRNRS", QVariantList{bankStatement("1", "111"),
                                                              bankStatement("2", "111")}}}},
      {"SIGNUPMSGSRSV1",
       QVariantMap{{"ACCTINFOTRNRS",
                    QVariantMap{{"TRNUID", "a"},
                                {"ACCTINFORS",
                                 QVariantMap{{"ACCTINFO", QVariantMap{{"DESC", "x"}}}}}}}}}}));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->headerVersion(), 100u);
  EXPECT_EQ(message->ofxVersion(), 102u);
  // The account list in the file is not filed in this set, and it adds no account below: the three
  // accounts come from the two bank statements and the card statement.
  EXPECT_TRUE(message->signupMsgSet().isEmpty());
  const auto& accounts = message->accountsFound();
  ASSERT_EQ(accounts.size(), 3);
  // Bank accounts first; one account with two statements is listed twice, as two objects.
  EXPECT_EQ(accounts.at(0)->accountID(), "111");
  EXPECT_EQ(accounts.at(1)->accountID(), "111");
  EXPECT_NE(accounts.at(0).get(), accounts.at(1).get());
  EXPECT_EQ(accounts.at(2)->accountID(), "4111");
  EXPECT_TRUE(accounts.at(2)->bankID().isEmpty());
  // Each call must return the same list with the same objects. Accounts are looked up by address,
  // so a list built anew on each call would make pointers from an earlier call useless.
  EXPECT_EQ(&message->accountsFound(), &accounts);
  EXPECT_EQ(message->accountsFound().at(0).get(), accounts.at(0).get());

  // Both accounts have the number 111, so only the address can tell which statement belongs to
  // which. The transaction IDs "1" and "2" confirm that the right ones are paired.
  const auto first = message->statementsForBankAccount(accounts.at(0).get());
  const auto second = message->statementsForBankAccount(accounts.at(1).get());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(dynamic_cast<const KvOFXStatementResponse&>(*first).transactionUID(), "1");
  EXPECT_EQ(dynamic_cast<const KvOFXStatementResponse&>(*second).transactionUID(), "2");
  EXPECT_EQ(first->defaultCurrency(), "EUR");
  const auto card = message->statementsForCreditCardAccount(accounts.at(2).get());
  ASSERT_TRUE(card);
  EXPECT_EQ(card->defaultCurrency(), "USD");
  // Identity, not equality: an equal copy finds nothing; accounts of the other kind neither.
  const KvOFXBankAccount copy = dynamic_cast<const KvOFXBankAccount&>(*accounts.at(0));
  // Shows first that the copy equals the original, so the failed lookup that follows can only be
  // due to its different address.
  EXPECT_TRUE(
      copy.isEqualToOFXBankAccount(&dynamic_cast<const KvOFXBankAccount&>(*accounts.at(0))));
  EXPECT_FALSE(message->statementsForBankAccount(&copy));
  EXPECT_FALSE(message->statementsForBankAccount(nullptr));
  // The card account is in the same accountsFound() list, but each lookup covers its own kind
  // only, so callers have to choose the method that fits the account.
  EXPECT_FALSE(message->statementsForBankAccount(accounts.at(2).get()));
  EXPECT_FALSE(message->statementsForCreditCardAccount(accounts.at(0).get()));
}

TEST(KvOFXMessage, FileHeaderValues) {
  const auto dict = KvOFXParser(ofxtest::readFixture("stmt_102_1252.ofx")).parseWithError(nullptr);
  const auto message = KvOFXMessage::messageWithParserDict(dict);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->headerVersion(), 100u);
  EXPECT_EQ(message->ofxVersion(), 102u);
  EXPECT_EQ(message->headerData(), "OFXSGML");
  // These fields are the header's own text. Encoding and charset are separate values: a file can
  // declare USASCII and still name code page 1252.
  EXPECT_EQ(message->encoding(), "USASCII");
  EXPECT_EQ(message->charset(), "1252");
  EXPECT_EQ(message->nuFileUID(), "NONE");
  ASSERT_TRUE(message->signonResponse());
  EXPECT_EQ(message->bankingMsgSet().size(), 1);

  const auto xml = KvOFXMessage::messageWithParserDict(
      KvOFXParser(ofxtest::readFixture("stmt_211.ofx")).parseWithError(nullptr));
  ASSERT_TRUE(xml);
  // The header version comes from OFXHEADER and the OFX version from VERSION; in a 2.x file these
  // are 200 and 211.
  EXPECT_EQ(xml->headerVersion(), 200u);
  EXPECT_EQ(xml->ofxVersion(), 211u);
  const auto bare = KvOFXMessage::messageWithParserDict(
      KvOFXParser(ofxtest::readFixture("stmt_bare.ofx")).parseWithError(nullptr));
  ASSERT_TRUE(bare);
  // A file without a header reports version 0, and its statement is read all the same. Code that
  // chooses by header version has to allow for 0.
  EXPECT_EQ(bare->headerVersion(), 0u);
  EXPECT_EQ(bare->accountsFound().size(), 1);
}

TEST(KvOFXFileImportServices, ReadsFilesThroughTheCoreInterface) {
  // The installed services are shared by the whole process, so the previous ones are kept here and
  // put back at the end of the test.
  const auto previous = KvCImportOFXServices::installed();
  KvCImportOFXServices::install(std::make_shared<KvOFXFileImportServices>());
  const auto services = KvCImportOFXServices::installed();
  ASSERT_TRUE(services);
  std::shared_ptr<const KvLibraryError> error;
  // The call goes through the installed interface and not the OFX class, so the error arrives as
  // the general library type.
  const auto message = services->importOFXFileFromURL(
      QUrl::fromLocalFile(QFileInfo(ofxtest::fixturePath("stmt_102_one.ofx")).absoluteFilePath()),
      &error);
  ASSERT_TRUE(message);
  EXPECT_FALSE(error);
  ASSERT_EQ(message->accountsFound().size(), 1);
  const auto statement = message->statementsForBankAccount(message->accountsFound().first().get());
  ASSERT_TRUE(statement);
  EXPECT_EQ(statement->statementTransactions()->size(), 1);

  QTemporaryDir dir;
  const QUrl missing = QUrl::fromLocalFile(dir.filePath("missing.ofx"));
  // The path lies in a new temporary directory, so the file surely does not exist. The error text
  // must contain the URL as it was passed in.
  EXPECT_FALSE(services->importOFXFileFromURL(missing, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), "Error importing file.");
  EXPECT_EQ(error->error_description(), "The file at " + missing.toString() + " was not found.");

  QFile bad(dir.filePath("bad.ofx"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The encoding named in the header is one the parser does not accept. The parser's own error has
  // to reach the caller with its title, not replaced by "Error importing file."
  bad.write("OFXHEADER:100\nENCODING:EBCDIC\n\n<OFX>\n</OFX>\n");
  bad.close();
  // Clears the error of the missing file, so that the checks below cannot pass on a leftover
  // object.
  error.reset();
  EXPECT_FALSE(services->importOFXFileFromURL(QUrl::fromLocalFile(bad.fileName()), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), "OFX Parser Error");
  // An empty URL together with a null error pointer: the call must return nothing and must not
  // write through the pointer.
  EXPECT_FALSE(KvOFXFileImportServices::importOFXFileFromURLError(QUrl(), nullptr));
  KvCImportOFXServices::install(previous);
}

// Transactions without FITID, TRNAMT or DTPOSTED are counted by their reason and not imported;
// the complete ones are read as they are. A file cut short (inside a transaction's amount,
// "<TRNAMT>-6" of -61.53, or between transactions) or holding a transaction without its closing
// tag, which then swallows the transactions after it, leaves its statement cut short: none of
// it is imported, whatever was read before the cut. In 1.x and 2.x form.
TEST(KvOFXFileImportServices, UnfinishedAndIncompleteTransactionsAreLeftOut) {
  // An empty argument leaves its element out altogether, and closed = false drops only </STMTTRN>.
  // The value elements have end tags throughout, so one body can follow both the 1.x and the 2.x
  // header.
  auto transaction = [](const QByteArray& fitid, const QByteArray& amount, const QByteArray& posted,
                        bool closed = true) {
    QByteArray text = "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE>";
    if (!posted.isEmpty()) text += "<DTPOSTED>" + posted + "</DTPOSTED>";
    if (!amount.isEmpty()) text += "<TRNAMT>" + amount + "</TRNAMT>";
    if (!fitid.isEmpty()) text += "<FITID>" + fitid + "</FITID>";
    return text + "<NAME>Shop</NAME>" + (closed ? "</STMTTRN>\n" : "\n");
  };
  // Ends inside the open BANKTRANLIST. A body without the tail is therefore a file cut off between
  // transactions, even though each transaction in it is closed.
  const QByteArray head =
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO"
      "</SEVERITY></STATUS><STMTRS><CURDEF>USD</CURDEF><BANKACCTFROM><BANKID>121000248</BANKID>"
      "<ACCTID>123</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM><BANKTRANLIST>"
      "<DTSTART>20250101</DTSTART><DTEND>20250131</DTEND>\n";
  const QByteArray tail = "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
  // The second date has a time, a fraction and a time zone, and still counts as complete.
  const QByteArray complete = transaction("A1", "-10.00", "20250102") +
                              transaction("A2", "5.25", "20250103120000.000[-5:EST]");
  // Lacking in turn: the ID, the amount, the date, and a readable date. "2025XX04" is present but
  // no date, and counts like a missing one. After the two complete transactions these four have
  // the places 3 to 6.
  const QByteArray lacking = transaction("", "-1.00", "20250104") +
                             transaction("B2", "", "20250104") + transaction("B3", "-2.00", "") +
                             transaction("B4", "-3.00", "2025XX04");
  // The amount stands last so that the cut falls inside it. What is left, -6, is a readable
  // number, so the missing end tag is the only sign that it is wrong.
  const QByteArray cut =
      "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20250105</DTPOSTED>"
      "<FITID>C1</FITID><TRNAMT>-6";
  const QByteArray sgmlHeader =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\n"
      "ENCODING:USASCII\nCHARSET:1252\nCOMPRESSION:NONE\n"
      "OLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
  const QByteArray xmlHeader =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
      "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n";
  struct Case {
    const char* name;
    QByteArray body;
    bool cutShort;
    QStringList imported;
    // Both lists hold places counted from 1 over all transactions of the statement, including the
    // ones that are read without fault.
    QList<qsizetype> unfinished;
    QList<qsizetype> incomplete;
  };
  // In the second row the six transactions before the cut keep their places, so the cut one is
  // number 7, and it is listed as unfinished and not as incomplete. In the last row only number 4
  // is reported, since the three after it are not transactions of the list any more.
  const QList<Case> cases{
      {"whole", head + complete + lacking + tail, false, {"A1", "A2"}, {}, {3, 4, 5, 6}},
      {"cut inside an amount", head + complete + lacking + cut, true, {}, {7}, {3, 4, 5, 6}},
      {"cut between transactions", head + complete + lacking, true, {}, {}, {3, 4, 5, 6}},
      // The fourth has no closing tag: the fifth to seventh are read inside it.
      {"an open transaction swallows the rest",
       head + complete + transaction("A3", "-1.00", "20250104") +
           transaction("A4", "-4.00", "20250104", false) + transaction("A5", "-5.00", "20250105") +
           transaction("A6", "-6.00", "20250106") + transaction("A7", "-7.00", "20250107"),
       true,
       {},
       {4},
       {}},
  };
  for (const QByteArray& header : {sgmlHeader, xmlHeader}) {
    for (const Case& c : cases) {
      // The first 20 bytes are enough to tell the two headers apart in a failure message.
      SCOPED_TRACE(header.left(20).toStdString() + " " + c.name);
      KvOFXErrorPtr error;
      const auto message =
          KvOFXFileImportServices::importOFXFileFromDataError(header + c.body, &error);
      // A file that was cut short still gives a message and not an error. The caller has to ask
      // the statement itself whether it is complete.
      ASSERT_TRUE(message) << (error ? error->logDescription().toStdString() : std::string());
      ASSERT_EQ(message->accountsFound().size(), 1);
      const auto statement =
          message->statementsForBankAccount(message->accountsFound().first().get());
      ASSERT_TRUE(statement);
      EXPECT_EQ(statement->isCutShort(), c.cutShort);
      ASSERT_TRUE(statement->statementTransactions());
      // For a statement cut short this list is present but empty, which differs from null; the
      // read transactions stay available through statementTransactions().
      ASSERT_TRUE(statement->transactionsToImport());
      QStringList ids;
      for (const auto& t : *statement->transactionsToImport()) ids << t->fiTransactionID();
      // For the cut files the expected list is empty although A1 and A2 were read without fault
      // before the cut.
      EXPECT_EQ(ids, c.imported);
      // Which were left out for their own reasons, by their places among the file's
      // transactions.
      EXPECT_EQ(statement->unfinishedTransactionNumbers(), c.unfinished);
      EXPECT_EQ(statement->incompleteTransactionNumbers(), c.incomplete);
      EXPECT_EQ(statement->unfinishedTransactionCount(), c.unfinished.size());
      EXPECT_EQ(statement->incompleteTransactionCount(), c.incomplete.size());
    }
    // Closed, the cut transaction is read whole.
    KvOFXErrorPtr error;
    // Appending "1.53" to the cut text "-6" completes the amount to -61.53, and the end tags then
    // close the transaction and the statement.
    const auto closed = KvOFXFileImportServices::importOFXFileFromDataError(
        header + head + cut + "1.53</TRNAMT></STMTTRN>" + tail, &error);
    ASSERT_TRUE(closed);
    const auto whole = closed->statementsForBankAccount(closed->accountsFound().first().get());
    ASSERT_TRUE(whole && whole->transactionsToImport());
    EXPECT_FALSE(whole->isCutShort());
    ASSERT_EQ(whole->transactionsToImport()->size(), 1);
    // Compares decimal values made from text, so the amount has to match exactly and no rounding
    // tolerance is needed.
    EXPECT_EQ(*whole->transactionsToImport()->first()->amount(),
              kvp::Decimal::fromString(QStringLiteral("-61.53")));
    EXPECT_EQ(whole->unfinishedTransactionCount(), 0);
    EXPECT_EQ(whole->incompleteTransactionCount(), 0);
  }
}

}  // namespace
