// An OFX account's synchronisation through the shipped online manager, against the loopback OFX
// server: the bank's profile and account list first, then the account's statement, twice. Every
// transaction becomes one entry, and the account's balance is the bank's.

#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "OnlineTestDatabase.h"
// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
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
  void SetUp() override {
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    facade = std::make_unique<KavaroOFXController>(std::make_shared<KvOFXCacheController>(20ms),
                                                   ofxnet::trustingTestCA());
    ofxController = facade.get();
    ASSERT_NO_FATAL_FAILURE(OnlineTestDatabase::SetUp());
    facade->registerContextKeyWithSavePath(db->contextKey(), dir.filePath("ofx-cache"));
  }
  void TearDown() override {
    if (online) online->databaseWillBeClosed();
    if (db && facade) facade->unregisterContextKey(db->contextKey());
    OnlineTestDatabase::TearDown();
    facade.reset();
  }

  std::unique_ptr<KavaroOFXController> facade;
};

TEST_F(OnlineSyncOFXTest, ProfileAccountListAndStatementTwiceImportEachTransactionOnce) {
  QString serverURL;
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
                       ++asked[request.body.contains("<STMTRQ>") ? "statement" : "other"];
                       return OfxTestServer::Answer{ofxnet::statementAnswer()};
                     });
  serverURL = bank.url();

  KvCDOFXProvider* provider = online->addNewOFXProvider();
  online->changeUserIdForOFXProvider(ofxnet::kUser, provider);
  online->changeFIDForOFXProvider(ofxnet::kFID, provider);
  online->changeOrgForOFXProvider(ofxnet::kORG, provider);
  online->changeServerURLForOFXProvider(serverURL, provider);
  online->changeOFXVersionForOFXProvider(102, provider);
  KvCDAccount* account = newAccount(QStringLiteral("Checking"), QStringLiteral("USD"));
  account->setBank_id(QStringLiteral("121000248"));
  account->setAccount_id(QStringLiteral("123456789"));
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
  relation->setAccount(account);
  relation->setOnline_provider(provider);

  const auto target = std::make_shared<commtest::OFXTarget>();
  KvErrorPtr error;
  const auto id = online->startGettingOFXAccountInformationsForTargetPINError(
      provider, target, kvp::SecureBuffer(ofxnet::kPassword), &error);
  ASSERT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
  ASSERT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
  ASSERT_EQ(target->events.first(), QStringLiteral("finished %1").arg(*id))
      << (target->errors[*id] ? target->errors[*id]->logDescription().toStdString() : "");
  ASSERT_TRUE(online->syncSupportedForAcount(account));

  const QByteArray answer = ofxnet::statementAnswer();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    online->startAccountSyncForPinError(account, ofxnet::kPassword, &error);
    ASSERT_FALSE(error) << error->logDescription().toStdString();
    ASSERT_TRUE(online->isImportingForAccount(account));
    ASSERT_TRUE(jobsRunUntil([&] { return !online->isImportingForAccount(account); }, 120000));
    EXPECT_EQ(asked["statement"], round + 1);
  }
  EXPECT_GE(asked["profile"], 1);
  EXPECT_GE(asked["accounts"], 1);
  EXPECT_EQ(asked["other"], 0);

  // Every transaction of the statement once, by its FITID.
  std::map<QString, int> seen;
  for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
    if (entry->account() == account)
      if (const auto data = entry->importDataDictionaryForDataSource("ofx_transaction"))
        ++seen[data->value("fiTransactionID").toString()];
  qsizetype inStatement = 0;
  for (qsizetype at = answer.indexOf("<FITID>"); at >= 0; at = answer.indexOf("<FITID>", at + 1))
    if (answer.lastIndexOf("<STMTTRN>", at) > answer.lastIndexOf("</STMTTRN>", at)) ++inStatement;
  EXPECT_EQ(qsizetype(seen.size()), inStatement);
  for (const auto& [fitid, count] : seen) EXPECT_EQ(count, 1) << fitid.toStdString();
  EXPECT_EQ(account->computedBalance(), dec("-2299.38"));
  EXPECT_EQ(relation->online_amount(), dec("-2299.38"));

  ASSERT_NO_FATAL_FAILURE(save());
  expectNoReadableText({ofxnet::kPassword, QStringLiteral("FIT000000")});
}

}  // namespace
