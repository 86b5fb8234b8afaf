// OFX statements from the loopback OFX server, fetched twice with overlapping windows and handed
// to the import queue: every transaction is one entry, also those the second answer repeats.

#include "CommunicatorTestSupport.h"
#include "OnlineTestDatabase.h"
// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
// This value holds for the next include alone. The pop_macro after it brings back the folder the
// other tests use, so moving an include between the two lines changes where its fixtures are
// looked up.
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "KvCOFXCommunicator.h"
#include "KvCOnlineAccountSyncManager.h"

#include "KavaroOFXController.h"
#include "KvOFXBankAccount.h"
#include "KvOFXCacheController.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXResult.h"
#include "KvOFXStatementTransaction.h"

#include <QtCore/QDeadlineTimer>

#include <chrono>

using namespace ledgertest;
using namespace std::chrono_literals;

namespace {

// Keeps the statement of each finished job.
class OFXStatementKeeper : public KvCOFXCommunicatorTargetProtocol {
 public:
  void ofxJobFinishedSuccessfullyWithResult(quint64 jobID,
                                            const std::shared_ptr<KvOFXResult>& result) override {
    // Results are filed by job ID, so a test that starts several jobs with one keeper can wait for
    // exactly the one it just started.
    results[jobID] = result;
  }
  void ofxJobProgressUpdate(quint64, float) override {}
  // The result that comes along with an error is dropped. A test that finds its ID in errors
  // therefore has no statement to look at, even if part of one arrived.
  void ofxJobEndedWithErrorResult(quint64 jobID, const KvErrorPtr& error,
                                  const std::shared_ptr<KvOFXResult>&) override {
    errors[jobID] = error;
  }
  // A canceled job is stored with a null error. The waiting loops ask whether the ID is present,
  // not whether the error is set, so a cancel ends the wait as well.
  void ofxJobWasCanceled(quint64 jobID) override { errors[jobID] = nullptr; }
  std::map<quint64, std::shared_ptr<KvOFXResult>> results;
  std::map<quint64, KvErrorPtr> errors;
};

// The fixture's statement with transactions `from` to `to` (FITIDs "T<n>", one a day).
QByteArray statementWithTransactions(int from, int to) {
  // Everything from the first opening tag to the end of the last closing tag is replaced, while
  // the fixture's header, account and balance stay. That balance therefore does not match the
  // generated transactions.
  QByteArray text = ofxnet::statementAnswer();
  const qsizetype begin = text.indexOf("<STMTTRN>");
  const qsizetype end = text.lastIndexOf("</STMTTRN>") + int(strlen("</STMTTRN>"));
  QByteArray list;
  for (int n = from; n <= to; ++n) {
    // The integer division puts two transactions on each day: 0 and 1 fall on 1 January, 498 and
    // 499 on 7 September. Their amounts run from 1.25 to 7.25 in steps of seven, so two neighbours
    // sharing a day differ in amount as well as in FITID.
    const QDate date = QDate(2025, 1, 1).addDays(n / 2);
    list += "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>" + date.toString("yyyyMMdd").toLatin1() +
            "120000.000</DTPOSTED>\n<TRNAMT>-" + QByteArray::number(1 + n % 7) + ".25\n<FITID>T" +
            QByteArray::number(n) + "\n<NAME>Payee " + QByteArray::number(n % 13) +
            "\n<MEMO>Memo " + QByteArray::number(n) + "</MEMO>\n</STMTTRN>\n";
  }
  return text.left(begin) + list + text.mid(end);
}

// In a user's database: with a password.
class OnlineImportOFXTest : public onlinetest::OnlineTestDatabase {};

TEST_F(OnlineImportOFXTest, TwoOverlappingStatementsImportEveryTransactionOnce) {
  if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
  QByteArray answer = statementWithTransactions(0, 349);
  // The handler holds a reference to answer and reads it at each request. Assigning a new text at
  // the end of a round is thus enough to change what the next job receives, and answer has to
  // outlive the server.
  OfxTestServer server(OfxTestServer::certificateFolder(), "server",
                       [&answer](const OfxTestServer::Request&) {
                         return OfxTestServer::Answer{answer, 200, false};
                       });
  KavaroOFXController facade(std::make_shared<KvOFXCacheController>(20ms),
                             ofxnet::trustingTestCA());
  facade.registerContextKeyWithSavePath("ofx-import", QDir(dir.path()).filePath("cache"));
  KvCOFXCommunicator communicator("ofx-import", &facade);
  const auto keeper = std::make_shared<OFXStatementKeeper>();
  KvCDAccount* account = newAccount("Checking", "USD", "10");
  // No online manager and no communicators are needed, because the transactions are handed in
  // directly. The last argument is the queue's pause, here zero.
  auto sync = std::make_shared<KvCOnlineAccountSyncManager>(db.get(), nullptr, nullptr, nullptr, 0);

  for (int round = 0; round < 2; ++round) {
    KvErrorPtr error;
    const auto id = communicator.startJobForUserSettingsTargetJobError(
        ofxnet::settings("ofx-import", server.url()), keeper,
        std::make_shared<KvOFXJobGetBalanceAndTransactions>(
            std::make_shared<KvOFXBankAccount>("121000248", "123456789", 0)),
        &error);
    ASSERT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
    QDeadlineTimer deadline(60000);
    // The job reports back while events are processed, so the loop has to pump them instead of
    // sleeping. On a timeout neither map holds the ID, and the assertion below ends the test with
    // its message.
    while (!keeper->results.count(*id) && !keeper->errors.count(*id) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(keeper->results.count(*id)) << "the statement did not arrive";
    const auto transactions = keeper->results.at(*id)->transactions();
    ASSERT_TRUE(transactions);
    ASSERT_EQ(transactions->size(), 350);
    sync->importOFXTransactionsFromFileImportToAccountWithImportSettings(*transactions, account,
                                                                         std::nullopt);
    deadline = QDeadlineTimer(120000);
    // The import call only queues the work. The queue has to be empty before the next round, or
    // the second statement would be compared with entries that do not exist yet.
    while (sync->importQueueCount() > 0 && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(sync->importQueueCount(), 0);
    // The second window repeats 150 to 349 and adds 350 to 499. Of its 350 transactions 200 are
    // known already, which leaves 500 different FITIDs after both rounds.
    answer = statementWithTransactions(150, 499);
  }
  std::map<QString, int> seen;
  for (KvCDEntry* entry : all<KvCDEntry>("Entry"))
    if (entry->account() == account)
      if (const auto data = entry->importDataDictionaryForDataSource("ofx_transaction"))
        ++seen[data->value("fiTransactionID").toString()];
  // The size shows that none is lost and the loop that none is doubled; either check alone would
  // miss the other fault.
  EXPECT_EQ(seen.size(), 500u);
  for (const auto& [fitid, count] : seen) EXPECT_EQ(count, 1) << fitid.toStdString();
  // The expected value starts at 10 and takes off 1994 for the whole units and 125 for 500
  // quarters, which gives -2109. A transaction imported twice or with a wrong amount would shift
  // it.
  EXPECT_EQ(account->computedBalance(), [] {
    kvp::Decimal sum = dec("10");
    for (int n = 0; n < 500; ++n) sum = sum - kvp::Decimal(1 + n % 7) - dec("0.25");
    return sum;
  }());
  sync.reset();
  facade.unregisterContextKey("ofx-import");
  ASSERT_NO_FATAL_FAILURE(save());
  // The save comes first so that the texts have reached the disk. The memo with 499 comes from the
  // second answer alone, so entries of both rounds are covered.
  expectNoReadableText({"Payee 12", "Memo 499"});
}

// A server that answers an account's statement request with another account's statement (the
// fixture's ACCTID 123456789): that statement is no balance of the account asked for; the same
// answer is one for the account it names, also where the request leaves out the bank.
TEST_F(OnlineImportOFXTest, AStatementOfAnotherAccountIsNotTheRequestedAccountsBalance) {
  if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
  OfxTestServer server(OfxTestServer::certificateFolder(), "server",
                       [](const OfxTestServer::Request&) {
                         return OfxTestServer::Answer{ofxnet::statementAnswer(), 200, false};
                       });
  KavaroOFXController facade(std::make_shared<KvOFXCacheController>(20ms),
                             ofxnet::trustingTestCA());
  facade.registerContextKeyWithSavePath("ofx-other", QDir(dir.path()).filePath("cache"));
  KvCOFXCommunicator communicator("ofx-other", &facade);
  const auto keeper = std::make_shared<OFXStatementKeeper>();
  // The cases vary one part at a time: another account number, another bank with the right number,
  // both right, and the bank left out. An empty bank is no contradiction, so the number decides.
  const struct {
    const char* bank;
    const char* account;
    bool booked;
  } cases[] = {{"121000248", "987650111", false},
               {"999999999", "123456789", false},
               {"121000248", "123456789", true},
               {"", "123456789", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bank) + "/" + c.account);
    KvErrorPtr error;
    const auto id = communicator.startJobForUserSettingsTargetJobError(
        ofxnet::settings("ofx-other", server.url()), keeper,
        std::make_shared<KvOFXJobGetBalanceAndTransactions>(
            std::make_shared<KvOFXBankAccount>(c.bank, c.account, 0)),
        &error);
    ASSERT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
    QDeadlineTimer deadline(60000);
    while (!keeper->results.count(*id) && !keeper->errors.count(*id) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The job counts as finished successfully in all four cases. A wrong account shows up in the
    // content of the result, not as an error.
    ASSERT_TRUE(keeper->results.count(*id)) << "the statement did not arrive";
    const auto& result = keeper->results.at(*id);
    // The three checks belong together: a foreign statement leaves balance and transactions unset
    // and is reported through statementOfAnotherAccount, while a matching one does the reverse.
    EXPECT_EQ(result->balance() != nullptr, c.booked);
    EXPECT_EQ(result->transactions().has_value(), c.booked);
    EXPECT_EQ(result->statementOfAnotherAccount() != nullptr, !c.booked);
  }
  facade.unregisterContextKey("ofx-other");
}

}  // namespace
