// An OFX account's synchronisation through the shipped online manager, against the loopback OFX
// server: the bank's profile and account list first, then the account's statement, twice. Every
// transaction becomes one entry, and the account's balance is the bank's.

#include "../database/DatabaseTestSupport.h"
#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "OnlineTestDatabase.h"
// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
// The macro is expanded while the helper header is being read, so the new value must be in place
// before that include and undone straight after it. The helpers included earlier keep the folder
// they were read with.
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"

#include "KavaroOFXController.h"
#include "KvOFXCacheController.h"

#include <chrono>

using namespace ledgertest;
using namespace std::chrono_literals;

namespace {

class OnlineSyncOFXTest : public onlinetest::OnlineTestDatabase {
 protected:
  // The controller is made before the base SetUp, because the online manager built there reaches
  // it through ofxController. The context key can only be registered afterwards, since db does not
  // exist until the base SetUp has run.
  void SetUp() override {
    // A skip returns from here with db, online and facade still null. GoogleTest runs TearDown all
    // the same, which is why TearDown tests each of them.
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    facade = std::make_unique<KavaroOFXController>(std::make_shared<KvOFXCacheController>(20ms),
                                                   ofxnet::trustingTestCA());
    ofxController = facade.get();
    // A failed ASSERT in the base class only leaves the base SetUp. The wrapper stops this one
    // too, before db is dereferenced.
    ASSERT_NO_FATAL_FAILURE(OnlineTestDatabase::SetUp());
    facade->registerContextKeyWithSavePath(db->contextKey(), dir.filePath("ofx-cache"));
  }
  // The order matters: the manager hears of the closing first, the key is unregistered while db
  // can still supply it, the base class closes the database, and the controller goes last because
  // the manager holds only a raw pointer to it.
  void TearDown() override {
    if (online) online->databaseWillBeClosed();
    if (db && facade) facade->unregisterContextKey(db->contextKey());
    OnlineTestDatabase::TearDown();
    facade.reset();
  }

  // An OFX provider for the loopback bank at `serverURL` and the account "Checking" connected to
  // it, with the bank's profile and account list fetched.
  void connectAccount(const QString& serverURL) {
    provider = online->addNewOFXProvider();
    online->changeUserIdForOFXProvider(ofxnet::kUser, provider);
    online->changeFIDForOFXProvider(ofxnet::kFID, provider);
    online->changeOrgForOFXProvider(ofxnet::kORG, provider);
    online->changeServerURLForOFXProvider(serverURL, provider);
    online->changeOFXVersionForOFXProvider(102, provider);
    account = newAccount(QStringLiteral("Checking"), QStringLiteral("USD"));
    account->setBank_id(QStringLiteral("121000248"));
    account->setAccount_id(QStringLiteral("123456789"));
    relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
    relation->setAccount(account);
    relation->setOnline_provider(provider);
    const auto target = std::make_shared<commtest::OFXTarget>();
    KvErrorPtr error;
    const auto id = online->startGettingOFXAccountInformationsForTargetPINError(
        provider, target, kvp::SecureBuffer(ofxnet::kPassword), &error);
    ASSERT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
    // The end of the request arrives while the jobs run, not inside the start call. An end may
    // also be a failure, so the check after this one compares the first event with "finished" and
    // this request's id.
    ASSERT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
    ASSERT_EQ(target->events.first(), QStringLiteral("finished %1").arg(*id))
        << (target->errors[*id] ? target->errors[*id]->logDescription().toStdString() : "");
    ASSERT_TRUE(online->syncSupportedForAcount(account));
  }
  // One refresh of the account, run to its end.
  void refresh() {
    // Returns when the import flag drops, which happens after a failed import as well. The cut
    // test relies on that, so a caller that needs success must check the entries or the recorded
    // errors itself.
    KvErrorPtr error;
    online->startAccountSyncForPinError(account, ofxnet::kPassword, &error);
    ASSERT_FALSE(error) << error->logDescription().toStdString();
    ASSERT_TRUE(online->isImportingForAccount(account));
    ASSERT_TRUE(jobsRunUntil([&] { return !online->isImportingForAccount(account); }, 120000));
  }
  // The FITIDs of the account's entries.
  QStringList fitids() {
    // Duplicates stay in the list, so a transaction imported twice makes it longer. Sorting keeps
    // comparisons independent of the order in which entries are fetched.
    QStringList out;
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
      if (entry->account() == account)
        if (const auto data = entry->importDataDictionaryForDataSource("ofx_transaction"))
          out << data->value("fiTransactionID").toString();
    out.sort();
    return out;
  }

  // Owned here and released at the end of TearDown; the base class sees it only as a raw pointer.
  std::unique_ptr<KavaroOFXController> facade;
  // These three stay null until connectAccount() has run, and the fixture never deletes them.
  KvCDOFXProvider* provider = nullptr;
  KvCDAccount* account = nullptr;
  KvCDOnlineProviderRelation* relation = nullptr;
};

TEST_F(OnlineSyncOFXTest, ProfileAccountListAndStatementTwiceImportEachTransactionOnce) {
  QString serverURL;
  // Counts the requests by kind, judged by the tag found in the body.
  std::map<QString, int> asked;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request& request) {
                       if (request.body.contains("<PROFRQ>")) {
                         ++asked["profile"];
                         return OfxTestServer::Answer{ofxnet::profileAnswer(serverURL)};
                       }
                       if (request.body.contains("<ACCTINFORQ>")) {
                         ++asked["accounts"];
                         return OfxTestServer::Answer{ofxnet::accountsAnswer()};
                       }
                       // A request with none of the known tags still gets the statement as its
                       // answer, but it is counted under "other", which has to be zero at the end.
                       ++asked[request.body.contains("<STMTRQ>") ? "statement" : "other"];
                       return OfxTestServer::Answer{ofxnet::statementAnswer()};
                     });
  // The address is known only once the server exists. The handler holds serverURL by reference and
  // builds the profile answer from it on each request, so it must be set before the account is
  // connected.
  serverURL = bank.url();

  ASSERT_NO_FATAL_FAILURE(connectAccount(serverURL));

  const QByteArray answer = ofxnet::statementAnswer();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(refresh());
    // Each refresh may ask for the statement once: the count is 1 after round 0 and 2 after round
    // 1.
    EXPECT_EQ(asked["statement"], round + 1);
  }
  EXPECT_GE(asked["profile"], 1);
  EXPECT_GE(asked["accounts"], 1);
  EXPECT_EQ(asked["other"], 0);

  // Every transaction of the statement once, by its FITID.
  std::map<QString, int> seen;
  // Had the second refresh imported a transaction again, its FITID would be counted twice here.
  for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
    if (entry->account() == account)
      if (const auto data = entry->importDataDictionaryForDataSource("ofx_transaction"))
        ++seen[data->value("fiTransactionID").toString()];
  qsizetype inStatement = 0;
  // Counts a FITID only inside an open transaction, where the last start tag lies after the last
  // end tag. With a start at 500 and no end yet, 500 > -1 counts; after an end at 600 the same
  // start gives 500 > 600 and does not.
  for (qsizetype at = answer.indexOf("<FITID>"); at >= 0; at = answer.indexOf("<FITID>", at + 1))
    if (answer.lastIndexOf("<STMTTRN>", at) > answer.lastIndexOf("</STMTTRN>", at)) ++inStatement;
  EXPECT_EQ(qsizetype(seen.size()), inStatement);
  for (const auto& [fitid, count] : seen) EXPECT_EQ(count, 1) << fitid.toStdString();
  EXPECT_EQ(account->computedBalance(), dec("-2299.38"));
  EXPECT_EQ(relation->online_amount(), dec("-2299.38"));

  // The check reads the files on disk, so the changes must be saved first. It looks for
  // substrings, so the short FITID covers every id that begins with it.
  ASSERT_NO_FATAL_FAILURE(save());
  expectNoReadableText({ofxnet::kPassword, QStringLiteral("FIT000000")});
}

// The bank has three new transactions, and the refresh's answer ends after the second: the
// connection is reset inside the answer, or the server sends a document cut short there. Nothing
// of the answer is imported, the user is alerted, the account's last import date (where
// automatic refreshes start) stays; the next refresh fetches all three.
class OnlineSyncOFXCutTest : public OnlineSyncOFXTest, public testing::WithParamInterface<bool> {};

TEST_P(OnlineSyncOFXCutTest, ACutAnswerImportsNothingAndTheNextRefreshFetchesAll) {
  const bool reset = GetParam();
  auto window = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  const QByteArray before = ofxnet::statementAnswer();
  QByteArray after = before;
  const QByteArray added =
      "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20150129\n<TRNAMT>-12.00\n<FITID>LATE-1\n"
      "<NAME>Late payment 1\n</STMTTRN>\n"
      "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20150130\n<TRNAMT>-34.00\n<FITID>LATE-2\n"
      "<NAME>Late payment 2\n</STMTTRN>\n"
      "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20150131\n<TRNAMT>-99.00\n<FITID>LATE-3\n"
      "<NAME>Late payment 3\n</STMTTRN>\n";
  after.insert(after.indexOf("</BANKTRANLIST>"), added);
  // The cut falls after the amount of the third transaction and before its FITID. LATE-1 and
  // LATE-2 are complete in the part that is sent, so an import that kept whole transactions from a
  // broken answer would be noticed.
  const qsizetype cut = after.indexOf("<FITID>LATE-3");
  // The handler returns whatever this variable holds when a request comes in; assigning to it
  // changes the bank's next answer.
  OfxTestServer::Answer statement{before};
  QString serverURL;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request& request) {
                       if (request.body.contains("<PROFRQ>"))
                         return OfxTestServer::Answer{ofxnet::profileAnswer(serverURL)};
                       if (request.body.contains("<ACCTINFORQ>"))
                         return OfxTestServer::Answer{ofxnet::accountsAnswer()};
                       return statement;
                     });
  serverURL = bank.url();
  ASSERT_NO_FATAL_FAILURE(connectAccount(serverURL));
  ASSERT_NO_FATAL_FAILURE(refresh());
  const QStringList first = fitids();
  ASSERT_FALSE(first.isEmpty());
  ASSERT_TRUE(window->errors.isEmpty());
  const QDateTime imported = relation->last_import_date();
  ASSERT_TRUE(imported.isValid());

  // A day later: the cut refresh.
  KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 16, 10); });
  // The reset case passes the whole document with the position to break at. The other case sends
  // just the bytes before the cut as an ordinary answer, so only the OFX text itself ends early.
  if (reset)
    statement = OfxTestServer::Answer{after, 200, false, {}, cut};
  else
    statement = OfxTestServer::Answer{after.left(cut)};
  ASSERT_NO_FATAL_FAILURE(refresh());
  EXPECT_EQ(fitids(), first);
  ASSERT_EQ(window->errors.size(), 1);
  // The clock is a day ahead of the first refresh by now, so a date written by the failed import
  // would differ.
  EXPECT_EQ(relation->last_import_date(), imported);

  // The next refresh gets the whole answer.
  statement = OfxTestServer::Answer{after};
  ASSERT_NO_FATAL_FAILURE(refresh());
  QStringList all = first;
  all << QStringLiteral("LATE-1") << QStringLiteral("LATE-2") << QStringLiteral("LATE-3");
  all.sort();
  EXPECT_EQ(fitids(), all);
  // The list of errors accumulates, so a count still at one means that the successful refresh
  // added no alert.
  EXPECT_EQ(window->errors.size(), 1);
  EXPECT_GT(relation->last_import_date(), imported);
}

// Bool() runs the test with false, the shortened document, and with true, the connection reset.
INSTANTIATE_TEST_SUITE_P(ResetOrCutDocument, OnlineSyncOFXCutTest, testing::Bool());

}  // namespace
