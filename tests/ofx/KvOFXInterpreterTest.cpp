// The OFX interpreter: literal parse dictionaries in, response objects filed by message set,
// response name and transaction ID out; one object in every index.
#include "KvOFXAccountInfoResponse.h"
#include "KvOFXBankAccount.h"
#include "KvOFXFIProfileResponse.h"
#include "KvOFXInterpreter.h"
#include "KvOFXParser.h"
#include "KvOFXSignOnResponse.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatementTransaction.h"
#include "KvOFXStatus.h"

#include <gtest/gtest.h>

namespace {

QVariantMap status(const char* code, const char* severity) {
  return QVariantMap{{"CODE", code}, {"SEVERITY", severity}};
}

// The account text serves as both ACCTID and FITID, so a statement can be told from another by its
// account. STMTTRN is a map here and not a list, the shape of an element that occurs once. The
// severity goes with code "0" whatever it is, so tests can tell two statuses apart by it.
QVariantMap statementWrapper(const char* trnuid, const char* account,
                             const char* severity = "INFO") {
  return QVariantMap{
      {"TRNUID", trnuid},
      {"STATUS", status("0", severity)},
      {"STMTRS",
       QVariantMap{
           {"CURDEF", "USD"},
           {"BANKACCTFROM",
            QVariantMap{{"BANKID", "121000248"}, {"ACCTID", account}, {"ACCTTYPE", "CHECKING"}}},
           {"BANKTRANLIST", QVariantMap{{"STMTTRN", QVariantMap{{"TRNTYPE", "DEBIT"},
                                                                {"TRNAMT", "-1.00"},
                                                                {"FITID", account}}}}}}}};
}

// SONRS sits directly in its message set, without a transaction wrapper and so without a TRNUID.
// That is why a sign-on response adds no key to the status objects in the table below.
QVariantMap signonResponse() {
  return QVariantMap{{"SONRS", QVariantMap{{"STATUS", status("0", "INFO")}, {"LANGUAGE", "ENG"}}}};
}

// Takes any variant, so that the OFX entry can be a map, a list of maps for repeated aggregates,
// or plain text as a malformed case.
QVariantMap document(const QVariant& ofx) {
  return QVariantMap{{"ofx_header", QVariantMap()}, {"ofx_data", QVariantMap{{"OFX", ofx}}}};
}

// The names come from the objects themselves, so comparing this list checks the class created for
// each response as well as the order.
QStringList classNames(const KvOFXInterpreter::ResponseList& responses) {
  QStringList out;
  for (const auto& r : responses) out << r->className();
  return out;
}

struct Case {
  const char* name;
  QVariantMap parse;
  // The expected return value of interpret(). It is true as soon as OFX holds anything, even when
  // no response comes out of it, as in the row with only FOO.
  bool answer;
  QStringList classes;     // of allResponses, in order
  QStringList statusUIDs;  // keys of allStatusObjects
  int bankingCount;
  int signonCount;
  int otherSetCount;  // all other message-set arrays together
};

// Sign-on and banking have their own columns, so the count starts at SignUp and steps over
// Banking. A profile response adds nothing here: the row with a profile and an account list has
// two responses but a count of 1.
int otherSets(const KvOFXInterpreter& in) {
  int n = 0;
  for (int set = KvOFXInterpreter::SignUp; set < KvOFXInterpreter::MessageSetCount; ++set)
    if (set != KvOFXInterpreter::Banking)
      n += in.messageSetResponses(KvOFXInterpreter::MessageSet(set)).size();
  return n;
}

TEST(KvOFXInterpreter, TableOfParseDictionaries) {
  // QVariantMap keeps its keys sorted, so the order of the literals does not matter: BANKMSGSRSV1
  // comes before SIGNONMSGSRSV1, and statements precede the sign-on in the expected classes. Order
  // within a list is kept, which the rows with repeated sets and repeated OFX aggregates rely on.
  // In the profile row only "a" has a status entry, because the wrapper with TRNUID "p" carries no
  // STATUS.
  const Case cases[] = {
      {"no ofx_data", QVariantMap{{"ofx_header", QVariantMap()}}, false, {}, {}, 0, 0, 0},
      {"OFX is text", document("text"), false, {}, {}, 0, 0, 0},
      {"OFX empty", document(QVariantMap()), false, {}, {}, 0, 0, 0},
      {"OFX holds only an element", document(QVariantMap{{"FOO", "bar"}}), true, {}, {}, 0, 0, 0},
      {"sign-on only",
       document(QVariantMap{{"SIGNONMSGSRSV1", signonResponse()}}),
       true,
       {"KvOFXSignOnResponse"},
       {},
       0,
       1,
       0},
      {"two statements for two accounts",
       document(QVariantMap{
           {"SIGNONMSGSRSV1", signonResponse()},
           {"BANKMSGSRSV1", QVariantMap{{"STMTTRNRS", QVariantList{statementWrapper("1", "A"),
                                                                   statementWrapper("2", "B")}}}}}),
       true,
       {"KvOFXStatementResponse", "KvOFXStatementResponse", "KvOFXSignOnResponse"},
       {"1", "2"},
       2,
       1,
       0},
      {"status ERROR without STMTRS",
       document(QVariantMap{
           {"BANKMSGSRSV1",
            QVariantMap{{"STMTTRNRS",
                         QVariantMap{{"TRNUID", "9"}, {"STATUS", status("2000", "ERROR")}}}}}}),
       true,
       {"KvOFXStatementResponse"},
       {"9"},
       1,
       0,
       0},
      {"investment set: generic responses",
       document(QVariantMap{
           {"INVSTMTMSGSRSV1",
            QVariantMap{
                {"INVSTMTTRNRS", QVariantMap{{"TRNUID", "5"},
                                             {"STATUS", status("0", "INFO")},
                                             {"INVSTMTRS", QVariantMap{{"CURDEF", "USD"}}}}}}}}),
       true,
       {"KvOFXResponse"},
       {"5"},
       0,
       0,
       1},
      {"unknown message set: filed everywhere but in a set",
       document(QVariantMap{
           {"FOOMSGSRSV1",
            QVariantMap{
                {"FOOTRNRS", QVariantMap{{"TRNUID", "7"}, {"STATUS", status("0", "INFO")}}}}}}),
       true,
       {"KvOFXResponse"},
       {"7"},
       0,
       0,
       0},
      {"profile and account list",
       document(QVariantMap{
           {"PROFMSGSRSV1",
            QVariantMap{{"PROFTRNRS", QVariantMap{{"TRNUID", "p"},
                                                  {"PROFRS", QVariantMap{{"FINAME", "Bank"}}}}}}},
           {"SIGNUPMSGSRSV1",
            QVariantMap{{"ACCTINFOTRNRS",
                         QVariantMap{{"TRNUID", "a"},
                                     {"STATUS", status("0", "INFO")},
                                     {"ACCTINFORS",
                                      QVariantMap{{"ACCTINFO", QVariantMap{{"DESC", "x"}}}}}}}}}}),
       true,
       {"KvOFXFIProfileResponse", "KvOFXAccountInfoResponse"},
       {"a"},
       0,
       0,
       1},
      {"entries of other kinds skipped",
       document(QVariantMap{
           {"BANKMSGSRSV1",
            QVariantMap{{"TEXT", "x"},
                        {"STMTTRNRS", QVariantList{"text", statementWrapper("3", "C")}}}}}),
       true,
       {"KvOFXStatementResponse"},
       {"3"},
       1,
       0,
       0},
      {"a message set that occurs twice: both, in order",
       document(QVariantMap{
           {"BANKMSGSRSV1", QVariantList{QVariantMap{{"STMTTRNRS", statementWrapper("1", "A")}},
                                         QVariantMap{{"STMTTRNRS", statementWrapper("2", "B")}}}}}),
       true,
       {"KvOFXStatementResponse", "KvOFXStatementResponse"},
       {"1", "2"},
       2,
       0,
       0},
      {"two OFX aggregates: both, in order",
       document(QVariantList{
           QVariantMap{{"BANKMSGSRSV1", QVariantMap{{"STMTTRNRS", statementWrapper("1", "A")}}}},
           QVariantMap{{"SIGNONMSGSRSV1", signonResponse()},
                       {"BANKMSGSRSV1", QVariantMap{{"STMTTRNRS", statementWrapper("2", "B")}}}}}),
       true,
       {"KvOFXStatementResponse", "KvOFXStatementResponse", "KvOFXSignOnResponse"},
       {"1", "2"},
       2,
       1,
       0},
  };
  for (const Case& c : cases) {
    // Adds the row name to each failure message, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    KvOFXInterpreter in(c.parse);
    EXPECT_EQ(in.interpret(), c.answer);
    EXPECT_EQ(classNames(in.allResponses()), c.classes);
    // Keys are compared as a list, so a missing, an extra or a misplaced transaction ID fails the
    // row.
    EXPECT_EQ(in.allStatusObjects().keys(), c.statusUIDs);
    EXPECT_EQ(in.bankingMsgSetResponses().size(), c.bankingCount);
    EXPECT_EQ(in.signonMsgSetResponses().size(), c.signonCount);
    EXPECT_EQ(otherSets(in), c.otherSetCount);
  }
}

TEST(KvOFXInterpreter, OneObjectInEveryIndex) {
  // The second statement gets the severity WARN so that the status found under "2" can be told
  // from the one under "1".
  KvOFXInterpreter in(document(
      QVariantMap{{"SIGNONMSGSRSV1", signonResponse()},
                  {"BANKMSGSRSV1",
                   QVariantMap{{"STMTTRNRS", QVariantList{statementWrapper("1", "A"),
                                                          statementWrapper("2", "B", "WARN")}}}}}));
  ASSERT_TRUE(in.interpret());
  const auto statements = in.responsesForKey("STMTRS");
  ASSERT_TRUE(statements);
  ASSERT_EQ(statements->size(), 2);
  // The statements have the transaction IDs "1" and "2", so index i belongs to ID i + 1. The same
  // index fits allResponses() because the banking set sorts before the sign-on set; the sign-on
  // response is third.
  for (int i = 0; i < 2; ++i) {
    const auto& r = statements->at(i);
    // These checks compare addresses, not contents: each index must lead to the very same object,
    // and an equal copy would fail.
    EXPECT_EQ(r.get(), in.bankingMsgSetResponses().at(i).get());
    EXPECT_EQ(r.get(), in.allResponses().at(i).get());
    const auto byUID = in.responsesForTransactionUID(QString::number(i + 1));
    ASSERT_TRUE(byUID);
    ASSERT_EQ(byUID->size(), 1);
    EXPECT_EQ(byUID->first().get(), r.get());
    EXPECT_EQ(in.allStatusObjects().value(QString::number(i + 1)).get(), r->status().get());
    // The recorded name is that of the inner aggregate, STMTRS, and not of the STMTTRNRS around
    // it. The parse data kept is that inner map too, which is why CURDEF is found at its top
    // level.
    EXPECT_EQ(r->transactionWrapperName(), "STMTRS");
    ASSERT_TRUE(r->originalParseData());
    EXPECT_EQ(r->originalParseData()->value("CURDEF"), "USD");
  }
  EXPECT_EQ(in.allStatusObjects().value("2")->severity(), "WARN");
  // The lists hold the common response type. The cast gives null for any other class, and the
  // assertion then ends the test before the pointer is used.
  const auto* first = dynamic_cast<const KvOFXStatementResponse*>(statements->first().get());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bankAccountFrom()->accountID(), "A");
  EXPECT_EQ(first->statementTransactions()->size(), 1);

  // The sign-on response: kept, in its set, under "SONRS", with no transaction ID or status entry.
  ASSERT_TRUE(in.signOnResponse());
  EXPECT_EQ(in.signonMsgSetResponses().first().get(), in.signOnResponse().get());
  EXPECT_EQ(in.responsesForKey("SONRS")->first().get(), in.signOnResponse().get());
  EXPECT_EQ(in.signOnResponse()->language(), "ENG");
  EXPECT_TRUE(in.signOnResponse()->transactionUID().isEmpty());
  // A key or transaction ID without responses gives an unset result, not an empty list, so callers
  // have to test it before they dereference it.
  EXPECT_FALSE(in.responsesForKey("ACCTINFORS"));
  EXPECT_FALSE(in.responsesForTransactionUID("unknown"));
}

TEST(KvOFXInterpreter, RefusedRequestReachesTheCaller) {
  // The wrapper holds only an ID and a status, with no STMTRS, which is the form a refused
  // statement request takes.
  KvOFXInterpreter in(document(QVariantMap{
      {"BANKMSGSRSV1",
       QVariantMap{
           {"STMTTRNRS", QVariantMap{{"TRNUID", "T-1"},
                                     {"STATUS", QVariantMap{{"CODE", "2000"},
                                                            {"SEVERITY", "ERROR"},
                                                            {"MESSAGE", "General error"}}}}}}}}));
  ASSERT_TRUE(in.interpret());
  const auto* response =
      dynamic_cast<const KvOFXStatementResponse*>(in.allResponses().first().get());
  ASSERT_TRUE(response);
  // A response object is still created, but everything that would come from STMTRS is unset:
  // transactions, account and parse data. The caller learns the reason through the status, found
  // under the wrapper's TRNUID.
  EXPECT_FALSE(response->statementTransactions());
  EXPECT_FALSE(response->bankAccountFrom());
  EXPECT_EQ(response->transactionUID(), "T-1");
  EXPECT_FALSE(response->originalParseData());
  EXPECT_EQ(in.allStatusObjects().value("T-1")->description(),
            "Status: 2000 [ERROR] - General error");
}

TEST(KvOFXInterpreter, WrapperStatusReplacesTheResponsesOwn) {
  // The STMTTRNRS status wins over a STATUS inside STMTRS.
  QVariantMap wrapper = statementWrapper("1", "A", "WARN");
  // toMap() returns a copy, so the changed STMTRS has to be inserted into the wrapper again;
  // otherwise the inner status would be missing and the test would prove nothing.
  QVariantMap stmtrs = wrapper.value("STMTRS").toMap();
  stmtrs.insert("STATUS", status("1", "ERROR"));
  wrapper.insert("STMTRS", stmtrs);
  KvOFXInterpreter in(document(QVariantMap{{"BANKMSGSRSV1", QVariantMap{{"STMTTRNRS", wrapper}}}}));
  ASSERT_TRUE(in.interpret());
  // Severity tells the two apart: WARN comes from the wrapper, ERROR from inside STMTRS.
  EXPECT_EQ(in.allResponses().first()->status()->severity(), "WARN");
}

TEST(KvOFXInterpreter, InterpretTwiceStartsFromEmpty) {
  // One response each for sign-on, profile and bank statement, so the second run is checked for
  // the list, the indexes and the two responses that are held singly.
  KvOFXInterpreter in(document(QVariantMap{
      {"SIGNONMSGSRSV1", signonResponse()},
      {"PROFMSGSRSV1",
       QVariantMap{{"PROFTRNRS",
                    QVariantMap{{"TRNUID", "p"}, {"PROFRS", QVariantMap{{"FINAME", "Bank"}}}}}}},
      {"BANKMSGSRSV1", QVariantMap{{"STMTTRNRS", statementWrapper("1", "A")}}}}));
  ASSERT_TRUE(in.interpret());
  const auto firstRun = in.allResponses();
  // Holding the first sign-on response keeps it alive during the second run. A new object
  // therefore cannot get the same address, and the address comparison below really shows that a
  // new one was made.
  const auto firstSignOn = in.signOnResponse();
  ASSERT_TRUE(in.interpret());
  // If the second run added to the first, this would be 6 instead of 3, and the lists per key and
  // per ID below would hold 2.
  EXPECT_EQ(in.allResponses().size(), firstRun.size());
  EXPECT_EQ(in.bankingMsgSetResponses().size(), 1);
  EXPECT_EQ(in.responsesForKey("STMTRS")->size(), 1);
  EXPECT_EQ(in.responsesForTransactionUID("1")->size(), 1);
  EXPECT_NE(in.signOnResponse().get(), firstSignOn.get());
  EXPECT_EQ(in.fiProfileResponse()->fiName(), "Bank");
  // After reset() the lists are empty and the single responses are null, as before the first
  // interpret().
  in.reset();
  EXPECT_TRUE(in.allResponses().isEmpty());
  EXPECT_FALSE(in.signOnResponse());
  EXPECT_FALSE(in.fiProfileResponse());
  EXPECT_TRUE(in.allStatusObjects().isEmpty());
}

TEST(KvOFXInterpreter, TwoConcatenatedStatementsFromText) {
  // Two whole documents in one file: the parser gives an array under "OFX"; both are read.
  const QByteArray one =
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</"
      "STATUS><STMTRS><CURDEF>USD"
      "<BANKACCTFROM><BANKID>1<ACCTID>111<ACCTTYPE>CHECKING</BANKACCTFROM></STMTRS></STMTTRNRS></"
      "BANKMSGSRSV1></OFX>\n";
  QByteArray two = one;
  // Changes account and transaction ID only, so the two documents differ just in what the checks
  // read. Each replace() returns the array itself, which allows the chain.
  two.replace("<ACCTID>111", "<ACCTID>222").replace("<TRNUID>1", "<TRNUID>2");
  const auto dict = KvOFXParser(one + two).parseWithError(nullptr);
  ASSERT_TRUE(dict);
  KvOFXInterpreter in(*dict);
  ASSERT_TRUE(in.interpret());
  ASSERT_EQ(in.bankingMsgSetResponses().size(), 2);
  QStringList accounts;
  // The cast is to a reference, so a response of another class throws and fails the test instead
  // of giving a null pointer.
  for (const auto& r : in.bankingMsgSetResponses())
    accounts << dynamic_cast<const KvOFXStatementResponse&>(*r).bankAccountFrom()->accountID();
  // Account 111 stands first because the documents are read in file order.
  EXPECT_EQ(accounts, (QStringList{"111", "222"}));
}

}  // namespace
