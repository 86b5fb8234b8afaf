#include "ConnectProxy.h"
#include "JobsTestBank.h"
#include "ProxyEnvironment.h"

#include "KavaroHBCIController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCICommunicationController.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobStandardAccountSync.h"
#include "KvHBCIJobUpdateBpdUpd.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultObject.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCIStatementParser.h"
#include "KvHBCIOrderOutcome.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "KvHBCI_HKCDL_JobValues.h"
#include "KvHBCI_HKCDN_JobValues.h"
#include "KvHBCI_HKCSE_JobValues.h"
#include "KvHBCI_HKCSL_JobValues.h"
#include "KvHBCI_HKDAL_JobValues.h"
#include "KvHBCI_HKTUL_JobValues.h"
#include "HttpsPostTesting.h"
#include "SepaPainMessage.h"
#include "SepaPainMessageFactory.h"
#include "HttpsPost.h"
#include "KvMT940Balance.h"
#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"
#include "NotificationCenter.h"
#include "PasswordMemoryScan.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

KavaroHBCIController& queueFacade() { return KavaroHBCIController::defaultHBCIController(); }

// The first request code of each dialog that names its purpose, in the order the dialogs began.
QStringList dialogPurposes(const QStringList& lines, const QString& user = QString()) {
  static const QStringList purposes{QStringLiteral("HKSYN"), QStringLiteral("HKSPA"),
                                    QStringLiteral("HKTAB"), QStringLiteral("HKSAL"),
                                    QStringLiteral("HKKAZ"), QStringLiteral("HKCCS")};
  QStringList seen;
  QStringList out;
  for (const QString& line : lines) {
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() < 2 || seen.contains(parts.at(0))) continue;
    if (!user.isEmpty() && parts.at(1) != user) continue;
    for (const QString& code : parts.mid(2))
      if (purposes.contains(code)) {
        seen << parts.at(0);
        out << code;
        break;
      }
  }
  return out;
}

// The transfer the order cases send.
std::shared_ptr<KvHBCI_HKCCS_JobValues> sepaTransfer() {
  auto transfer = std::make_shared<KvHBCI_HKCCS_JobValues>();
  transfer->creditorName = QStringLiteral("Erika Mustermann");
  transfer->creditorAccIBAN = QStringLiteral("DE88100900001234567892");
  transfer->creditorAgentBIC = QStringLiteral("BEVODEBBXXX");
  transfer->amount = QStringLiteral("12.34");
  transfer->currency = QStringLiteral("EUR");
  transfer->remittanceInformation = QStringLiteral("Rechnung 42");
  transfer->jobParameters = std::make_shared<KvHBCIParameterObject>(QVariantMap(), 1u);
  return transfer;
}

class KvHBCIJobQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    queueFacade().setApplicationName(QStringLiteral("Kavaro"));
    queueFacade().setApplicationVersion(QStringLiteral("4.2"));
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
  }
  void TearDown() override {
    queueFacade().cancelAllJobs();
    queueFacade().unregisterContextKey(QStringLiteral("bank-ctx"));
    queueFacade().installBackend(nullptr);
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
  }
  void useBank(const JobsTestBank& bank) {
    backend = std::make_shared<KvHBCIJobsControllerBackend>(
        bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms));
    queueFacade().installBackend(backend);
    queueFacade().registerContextKeyWithSavePath(QStringLiteral("bank-ctx"),
                                                 cacheDir.filePath(QStringLiteral("cache")));
    port = bank.port;
  }
  std::shared_ptr<KvHBCIOnlineAccountSettings> settingsFor(const QString& user) const {
    auto s = std::make_shared<KvHBCIOnlineAccountSettings>(QStringLiteral("bank-ctx"));
    s->country = QStringLiteral("280");
    s->bank_id = QStringLiteral("12030000");
    s->user_id = user;
    s->customer_id = user;
    s->account_id = QStringLiteral("1234567");
    s->server_url = QStringLiteral("https://localhost:%1/fints").arg(port);
    s->pin = kvp::SecureBuffer(u"Pa:5?");
    s->hbci_version = 300;
    s->use_base64 = true;
    s->securityProfile()->setDefaultTANmethod(QStringLiteral("942"));
    return s;
  }
  quint64 start(const std::shared_ptr<KvHBCIJobValues>& job,
                const QString& user = QStringLiteral("user1"),
                std::shared_ptr<KvHBCIOnlineAccountSettings> settings = nullptr) {
    KvHBCIErrorPtr error;
    if (!settings) settings = settingsFor(user);
    const quint64 id = queueFacade().startJobWithAccountSettingsResultTargetTanDelegateError(
        job, settings, &recorder, &recorder, &error);
    EXPECT_GT(id, 0u) << (error ? error->logDescription().toStdString() : std::string());
    return id;
  }
  bool runUntilEnded(std::initializer_list<quint64> ids) {
    return jobsRunUntil([&] {
      for (quint64 id : ids)
        if (!recorder.ended(id)) return false;
      return true;
    });
  }
  // Lets queued timers run; true when the queue holds no job any more.
  bool queueEmpties() {
    return jobsRunUntil([] { return !queueFacade().idsOfRunningJobs().has_value(); }, 10000);
  }
  std::string errorText(quint64 id) {
    const auto it = recorder.errors.find(id);
    return it != recorder.errors.end() && it->second ? it->second->logDescription().toStdString()
                                                     : std::string();
  }

  // The sync `id` succeeds with every booking of the bank's statement, and every dialogue it
  // opened was ended.
  void expectEveryBooking(const JobsTestBank& bank, quint64 id) {
    ASSERT_TRUE(runUntilEnded({id}));
    ASSERT_EQ(recorder.events, QStringList{QStringLiteral("success %1").arg(id)}) << errorText(id);
    QFile generated(bank.dir.filePath(QStringLiteral("statement.mt940")));
    ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
    KvMT940Parser oracle;
    std::optional<KvMT940Parser::BalanceList> oracleBalances;
    const auto expected = oracle.parseMT940DataParse86FieldStructuredBalancesArray(
        generated.readAll(), true, &oracleBalances);
    ASSERT_TRUE(expected);
    const auto transactions = recorder.results.at(id)->valueForKey<KvMT940Parser::TransactionList>(
        QStringLiteral("transactions"));
    ASSERT_TRUE(transactions);
    EXPECT_GT(expected->size(), 50);
    EXPECT_EQ(transactions->size(), expected->size());
    QSet<QString> opened;
    QSet<QString> ended;
    for (const QString& line : bank.requestLines()) {
      const QString dialog = line.section(QLatin1Char(' '), 0, 0);
      opened << dialog;
      if (line.contains(QStringLiteral(" HKEND"))) ended << dialog;
    }
    EXPECT_EQ(opened, ended);
    EXPECT_TRUE(queueEmpties());
  }

  QTemporaryDir cacheDir;
  std::shared_ptr<KvHBCIJobsControllerBackend> backend;
  JobsRecorder recorder;
  int port = 0;
};

TEST_F(KvHBCIJobQueueTest, SyncOfANewUserUpdatesFirstAndMatchesTheMT940Parser) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0) << "the test bank did not start";
  useBank(bank);
  const quint64 id = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  ASSERT_EQ(id, 1u);
  ASSERT_TRUE(runUntilEnded({id}));
  ASSERT_EQ(recorder.events, QStringList{QStringLiteral("success 1")}) << errorText(id);

  // Parameter update (with the system ID), SEPA accounts, then balance and statement pages.
  EXPECT_EQ(dialogPurposes(bank.requestLines()),
            (QStringList{QStringLiteral("HKSYN"), QStringLiteral("HKSPA"), QStringLiteral("HKSAL"),
                         QStringLiteral("HKKAZ")}));
  const auto result = recorder.results.at(id);
  ASSERT_TRUE(result && result->accountBalance());
  EXPECT_EQ(result->accountBalance()->amount()->toString(), QStringLiteral("1234.56"));

  // Transactions and balances are the parser's own reading of the bank's MT940.
  QFile generated(bank.dir.filePath(QStringLiteral("statement.mt940")));
  ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
  KvMT940Parser oracle;
  std::optional<KvMT940Parser::BalanceList> oracleBalances;
  const auto expected = oracle.parseMT940DataParse86FieldStructuredBalancesArray(
      generated.readAll(), true, &oracleBalances);
  ASSERT_TRUE(expected && oracleBalances);
  KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(&*expected, &*oracleBalances);
  const auto transactions =
      result->valueForKey<KvMT940Parser::TransactionList>(QStringLiteral("transactions"));
  ASSERT_TRUE(transactions);
  ASSERT_EQ(transactions->size(), expected->size());
  for (qsizetype i = 0; i < expected->size(); ++i)
    EXPECT_TRUE(transactions->at(i)->isEqualToMT940Transaction(expected->at(i).get())) << i;
  const auto balances = result->valueForKey<KvMT940Parser::BalanceList>(QStringLiteral("balances"));
  ASSERT_TRUE(balances);
  ASSERT_EQ(balances->size(), oracleBalances->size());
  for (qsizetype i = 0; i < balances->size(); ++i)
    EXPECT_EQ(balances->at(i)->description(), oracleBalances->at(i)->description()) << i;

  // Three dialogs expected while the update runs: it reaches about a third, and never goes back.
  const QList<float>& progress = recorder.progress_.at(id);
  ASSERT_FALSE(progress.isEmpty());
  bool third = false;
  for (qsizetype i = 0; i < progress.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(progress.at(i), progress.at(i - 1));
    }
    third |= progress.at(i) > 0.30f && progress.at(i) < 0.34f;
  }
  EXPECT_TRUE(third);
  EXPECT_LT(progress.first(), 0.34f);
  EXPECT_TRUE(queueEmpties());
}

// A bank that closes every connection right behind its answer without saying so (as load
// balancers and idle limits do): each message goes over a new connection, none is lost, and
// every booking arrives.
TEST_F(KvHBCIJobQueueTest, ABankThatClosesAfterEachAnswerSyncsEveryBooking) {
  JobsTestBank bank({{QStringLiteral("close_after_answer"), true}});
  ASSERT_GT(bank.port, 0) << "the test bank did not start";
  useBank(bank);
  const quint64 id = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  expectEveryBooking(bank, id);
}

// A bank that ends each kept connection when the next message comes on it, unread (as an idle
// limit does while the message is on its way): every query goes once more over a new connection
// and every booking arrives; an order never goes twice, and whether it was carried out is
// unknown to the user.
TEST_F(KvHBCIJobQueueTest, AMessageAKeptConnectionLostGoesAgainOnlyWhenItIsAQuery) {
  // The messages the bank dropped; `repeated`: whether each came again right after, and was read.
  const auto dropped = [](const JobsTestBank& bank, bool* repeated = nullptr) {
    QStringList lines;
    const QJsonArray records = bank.records();
    const QStringList all = bank.requestLines();
    const auto isDropped = [&](qsizetype i) {
      return records.at(i).toObject().value(QStringLiteral("note")).toString() ==
             QLatin1String("dropped unread");
    };
    if (repeated) *repeated = true;
    for (qsizetype i = 0; i < records.size() && i < all.size(); ++i) {
      if (!isDropped(i)) continue;
      lines << all.at(i);
      if (repeated && (i + 1 >= all.size() || all.at(i + 1) != all.at(i) || isDropped(i + 1)))
        *repeated = false;
    }
    return lines;
  };
  {
    SCOPED_TRACE("statement");
    JobsTestBank bank({{QStringLiteral("close_kept_connections"), true}});
    ASSERT_GT(bank.port, 0) << "the test bank did not start";
    useBank(bank);
    const quint64 id = start(std::make_shared<KvHBCIJobStandardAccountSync>());
    expectEveryBooking(bank, id);
    // Every message after a dialog's first was lost once and read on its second way.
    bool repeated = false;
    const QStringList lost = dropped(bank, &repeated);
    EXPECT_GT(lost.filter(QStringLiteral(" HKKAZ")).size(), 1) << lost.join(u'\n').toStdString();
    EXPECT_TRUE(repeated) << bank.requestLines().join(u'\n').toStdString();
  }
  {
    SCOPED_TRACE("transfer");
    recorder = JobsRecorder();
    JobsTestBank bank({{QStringLiteral("close_kept_connections"), true}});
    ASSERT_GT(bank.port, 0);
    useBank(bank);
    const quint64 update = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
    ASSERT_TRUE(runUntilEnded({update}));
    ASSERT_EQ(recorder.events.last(), QStringLiteral("success %1").arg(update))
        << errorText(update);
    auto transfer = sepaTransfer();
    const quint64 id = start(transfer);
    ASSERT_TRUE(runUntilEnded({id}));
    ASSERT_EQ(recorder.events.last(), QStringLiteral("error %1").arg(id));
    ASSERT_TRUE(recorder.errors[id]);
    EXPECT_EQ(recorder.errors[id]->domain(), QStringLiteral("OrderOutcomeUnknown"))
        << errorText(id);
    const QStringList lines = bank.requestLines();
    EXPECT_EQ(lines.filter(QStringLiteral(" HKCCS")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(dropped(bank).filter(QStringLiteral(" HKCCS")).size(), 1);
    EXPECT_TRUE(queueEmpties());
  }
}

// A bank reached only through the environment's proxy, under a name only the proxy resolves.
TEST_F(KvHBCIJobQueueTest, TheEnvironmentsProxyCarriesASync) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0) << "the test bank did not start";
  useBank(bank);
  ConnectProxy proxy;
  const ProxyEnvironment environment({{"https_proxy", proxy.url()}});
  auto settings = settingsFor(QStringLiteral("user1"));
  settings->server_url = QStringLiteral("https://proxied.invalid:%1/fints").arg(bank.port);
  const quint64 id =
      start(std::make_shared<KvHBCIJobStandardAccountSync>(), QStringLiteral("user1"), settings);
  expectEveryBooking(bank, id);
  ASSERT_FALSE(proxy.requestLines().isEmpty());
  for (const QByteArray& line : proxy.requestLines())
    EXPECT_EQ(line, "CONNECT proxied.invalid:" + QByteArray::number(bank.port) + " HTTP/1.1");
}

TEST_F(KvHBCIJobQueueTest, OneUsersJobsRunInOrderBesideAnotherUser) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  const quint64 first = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  const quint64 second = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  const quint64 other =
      start(std::make_shared<KvHBCIJobStandardAccountSync>(), QStringLiteral("user2"));
  ASSERT_TRUE(runUntilEnded({first, second, other}));
  EXPECT_EQ(recorder.events.size(), 3);
  EXPECT_TRUE(recorder.events.indexOf(QStringLiteral("success %1").arg(first)) <
              recorder.events.indexOf(QStringLiteral("success %1").arg(second)))
      << recorder.events.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(recorder.events.contains(QStringLiteral("success %1").arg(other)))
      << errorText(other);

  const QStringList lines = bank.requestLines();
  // user1: one update for both jobs; the second job's balance dialog follows the first job's
  // statements, never overlapping them.
  EXPECT_EQ(
      dialogPurposes(lines, QStringLiteral("user1")),
      (QStringList{QStringLiteral("HKSYN"), QStringLiteral("HKSPA"), QStringLiteral("HKSAL"),
                   QStringLiteral("HKKAZ"), QStringLiteral("HKSAL"), QStringLiteral("HKKAZ")}));
  QString current;
  QStringList finished;
  qsizetype lastOfFirstJob = -1;
  qsizetype firstOfOther = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QStringList parts = lines.at(i).split(QLatin1Char(' '));
    if (parts.value(1) == QLatin1String("user2")) {
      if (firstOfOther < 0) firstOfOther = i;
      continue;
    }
    if (parts.value(0) != current) {
      EXPECT_FALSE(finished.contains(parts.value(0))) << "user1's dialogs interleave at " << i;
      if (!current.isEmpty()) finished << current;
      current = parts.value(0);
    }
    if (finished.size() < 4) lastOfFirstJob = i;
  }
  // user2 did not wait for user1.
  EXPECT_GE(firstOfOther, 0);
  EXPECT_LT(firstOfOther, lastOfFirstJob);
  EXPECT_TRUE(queueEmpties());
}

// A second update keeps the system ID the bank gave: no new synchronisation.
TEST_F(KvHBCIJobQueueTest, ASecondUpdateKeepsTheSystemID) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  const quint64 first = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  ASSERT_TRUE(runUntilEnded({first}));
  const qsizetype before = bank.requestLines().size();
  const quint64 second = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  ASSERT_TRUE(runUntilEnded({second}));
  EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("success %1").arg(first),
                                          QStringLiteral("success %1").arg(second)}))
      << errorText(second);
  const QStringList again = bank.requestLines().mid(before);
  EXPECT_FALSE(again.isEmpty());
  EXPECT_FALSE(again.join(QLatin1Char('\n')).contains(QStringLiteral("HKSYN")))
      << again.join(QLatin1Char('\n')).toStdString();
  for (const QJsonValue& entry : bank.records())
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
}

TEST_F(KvHBCIJobQueueTest, UpdateJobWithSepaAccountsEndsAfterTwoDialogs) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  int updated = 0;
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      QStringLiteral("UPDAndBPDUpdated"), nullptr, [&](const kvp::Notification&) { ++updated; });
  const quint64 id = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  ASSERT_TRUE(runUntilEnded({id}));
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  ASSERT_EQ(recorder.events, QStringList{QStringLiteral("success 1")}) << errorText(id);
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(dialogPurposes(bank.requestLines()),
            (QStringList{QStringLiteral("HKSYN"), QStringLiteral("HKSPA")}));
  // The user's account now carries the BIC of the SEPA account information.
  const auto account =
      queueFacade().updAccountForOnlineAccountSettings(*settingsFor(QStringLiteral("user1")));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->bic.value_or(QString()), QStringLiteral("BYLADEM1001"));
}

TEST_F(KvHBCIJobQueueTest, RefusedSignOnCancelsTheUsersWaitingJobsSilently) {
  // The bank locks the first dialog's sign-on.
  JobsTestBank bank(
      {{QStringLiteral("faults"), QJsonObject{{QStringLiteral("1:1"), QStringLiteral("9931")}}}});
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  const quint64 first = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  const quint64 waiting = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  ASSERT_TRUE(runUntilEnded({first}));
  EXPECT_TRUE(queueEmpties());
  EXPECT_EQ(recorder.events, QStringList{QStringLiteral("error %1").arg(first)});
  EXPECT_EQ(recorder.errors.at(first)->domain(), QStringLiteral("AuthenticationError"));
  EXPECT_FALSE(recorder.ended(waiting));
  EXPECT_FALSE(queueFacade().cancelJobWithID(waiting));
  // Another user's job still runs afterwards.
  const quint64 other = start(std::make_shared<KvHBCIJobUpdateBpdUpd>(), QStringLiteral("user2"));
  ASSERT_TRUE(runUntilEnded({other}));
  EXPECT_EQ(recorder.events.last(), QStringLiteral("success %1").arg(other)) << errorText(other);
}

TEST_F(KvHBCIJobQueueTest, CancellingAQueuedJobIsSilent) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  const quint64 first = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  const quint64 second = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  ASSERT_TRUE(queueFacade().idsOfRunningJobs().has_value());
  EXPECT_EQ(queueFacade().idsOfRunningJobs()->size(), 2);
  EXPECT_FALSE(queueFacade().cancelJobWithID(99));
  EXPECT_TRUE(queueFacade().cancelJobWithID(second));
  ASSERT_TRUE(runUntilEnded({first}));
  EXPECT_TRUE(queueEmpties());
  EXPECT_EQ(recorder.events, QStringList{QStringLiteral("success %1").arg(first)});
  EXPECT_FALSE(recorder.progress_.count(second));
  // One update dialog and one SEPA dialog: the cancelled job sent nothing.
  EXPECT_EQ(dialogPurposes(bank.requestLines()).size(), 2);
}

// The bank carries the message out and its answer is lost on the way back (the connection
// closes inside it, the FinTS message is cut short, a gateway answers in its place with an HTTP
// error status or a page of its own, or garbage arrives). For a transfer, whether the lost answer
// is that to the order or to its TAN, the error says that the bank may have carried the order
// out, and nothing goes to the bank again; a statement fetch keeps the plain error.
TEST_F(KvHBCIJobQueueTest, AnOrderWhoseAnswerIsLostMayHaveBeenCarriedOut) {
  const QString orderTitle = KvHBCIJobValues::localized("_ORDER_MAY_BE_CARRIED_OUT");
  ASSERT_FALSE(orderTitle.isEmpty());
  struct Case {
    const char* name;
    const char* code;
    const char* kind;
    bool order;
    QString domain;
  };
  const QList<Case> cases{
      {"answer to the TAN reset", "HKTAN2", "reset", true, QStringLiteral("OrderOutcomeUnknown")},
      {"answer to the TAN cut short", "HKTAN2", "short", true,
       QStringLiteral("OrderOutcomeUnknown")},
      {"answer to the order reset", "HKCCS", "reset", true, QStringLiteral("OrderOutcomeUnknown")},
      {"HTTP 504 after the executing TAN", "HKTAN2", "http504", true,
       QStringLiteral("OrderOutcomeUnknown")},
      {"a gateway's page after the executing TAN", "HKTAN2", "page", true,
       QStringLiteral("OrderOutcomeUnknown")},
      {"garbage after the order", "HKCCS", "garbage", true, QStringLiteral("OrderOutcomeUnknown")},
      {"statement answer replaced by HTTP 504", "HKKAZ", "http504", false,
       kvp::HttpsPost::errorDomain()},
      {"statement answer reset", "HKKAZ", "reset", false, kvp::HttpsPost::errorDomain()},
      {"statement answer cut short", "HKKAZ", "short", false,
       QStringLiteral("InterpretationError")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder = JobsRecorder();
    JobsTestBank bank({{QStringLiteral("cut_answer_to"),
                        QJsonObject{{QString::fromLatin1(c.code), QString::fromLatin1(c.kind)}}}});
    ASSERT_GT(bank.port, 0);
    useBank(bank);
    const quint64 update = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
    ASSERT_TRUE(runUntilEnded({update}));
    std::shared_ptr<KvHBCIJobValues> job;
    if (c.order) {
      job = sepaTransfer();
    } else {
      job = std::make_shared<KvHBCIJobStandardAccountSync>();
    }
    const quint64 id = start(job);
    ASSERT_TRUE(runUntilEnded({id}));
    ASSERT_EQ(recorder.events.last(), QStringLiteral("error %1").arg(id));
    const KvHBCIErrorPtr error = recorder.errors[id];
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), c.domain) << error->logDescription().toStdString();
    EXPECT_EQ(error->title() == orderTitle, c.order) << error->title().toStdString();
    if (c.order) {
      EXPECT_EQ(error->error_description(), KvHBCIJobValues::localized("_ORDER_ANSWER_LOST"));
      // What was lost stays beneath it.
      EXPECT_EQ(error->subErrors().size(), 1);
    }
    // The bank did carry it out, and nothing went to it again.
    int cutNotes = 0;
    for (const QJsonValue& entry : bank.records())
      if (entry.toObject()
              .value(QStringLiteral("note"))
              .toString()
              .contains(QLatin1String("answer to")))
        ++cutNotes;
    EXPECT_EQ(cutNotes, 1);
    const QStringList lines = bank.requestLines();
    EXPECT_EQ(lines.filter(QStringLiteral(" HKCCS")).size(), c.order ? 1 : 0);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\S+ \\S+ HKTAN$"))).size(),
              c.order && QByteArray(c.code) == "HKTAN2" ? 1 : 0)
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(queueEmpties());
  }
}

// A document for the deletes of held SEPA orders, as the bank listed it.
std::shared_ptr<SepaPainMessage> heldSepaDocument() {
  auto pain = SepaPainMessageFactory::installed()->create(
      0, QStringList{QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.003.03")});
  if (!pain) return nullptr;
  pain->setDebtorInformationWithNameIBANBIC(QStringLiteral("Max Muster"),
                                            QStringLiteral("DE02120300000000202051"),
                                            QStringLiteral("BYLADEM1001"));
  pain->addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      QStringLiteral("Hausverwaltung Beispiel"), QStringLiteral("DE12500105170648489890"),
      QStringLiteral("INGDDEFFXXX"), QStringLiteral("820.00"), QStringLiteral("EUR"),
      QStringLiteral("Kaltmiete"));
  pain->setExecutionDate(QDate(2027, 1, 1));
  return pain;
}

template <class Values>
void fillDomestic(Values& v) {
  v.empfaengerName1 = QStringLiteral("AUTOHAUS");
  v.empfaengerKontonummer = QStringLiteral("1111111");
  v.empfaengerBLZ = QStringLiteral("10090000");
  v.empfaengerLandeskennung = 280;
  v.betrag = QStringLiteral("1234,56");
  v.waehrung = QStringLiteral("EUR");
  v.textschluessel = QStringLiteral("52");
  v.verwendungszweckArray = QStringList{QStringLiteral("RECHNUNG 117")};
}

template <class Values>
std::shared_ptr<Values> sepaOrder() {
  auto v = std::make_shared<Values>();
  v->creditorName = QStringLiteral("Erika Mustermann");
  v->creditorAccIBAN = QStringLiteral("DE88100900001234567892");
  v->creditorAgentBIC = QStringLiteral("BEVODEBBXXX");
  v->amount = QStringLiteral("12.34");
  v->currency = QStringLiteral("EUR");
  v->remittanceInformation = QStringLiteral("Rechnung 42");
  return v;
}

// The job of `kind` as the payment-order form or the held orders' pane makes it, when the kind
// moves money or changes the bank's orders and the test bank carries it out; null for every other
// kind. Every kind is named: a new one must be placed here.
std::shared_ptr<KvHBCIJobValues> moneyJobOfKind(KvHBCIJobKind kind) {
  using K = KvHBCIJobKind;
  switch (kind) {
    case K::HKCCS:
      return sepaOrder<KvHBCI_HKCCS_JobValues>();
    case K::HKCSE: {
      auto v = sepaOrder<KvHBCI_HKCSE_JobValues>();
      v->requestedExecutionDate = QDate(2027, 6, 1);
      return v;
    }
    case K::HKCDE:
    case K::HKCDN: {
      std::shared_ptr<KvHBCI_HKCDE_JobValues> v;
      if (kind == K::HKCDN) {
        auto change = sepaOrder<KvHBCI_HKCDN_JobValues>();
        change->auftragsidentifikation = QStringLiteral("D-7");
        v = change;
      } else {
        v = sepaOrder<KvHBCI_HKCDE_JobValues>();
      }
      v->erstmalsAusfuehrenAm = QStringLiteral("20270115");
      v->zeiteinheit = QStringLiteral("M");
      v->turnus = 1;
      v->ausfuehrungstag = 15;
      return v;
    }
    case K::HKCSL: {
      auto v = std::make_shared<KvHBCI_HKCSL_JobValues>();
      v->sepaPainMessage = heldSepaDocument();
      v->auftragsidentifikation = QStringLiteral("T-1");
      return v;
    }
    case K::HKCDL: {
      auto v = std::make_shared<KvHBCI_HKCDL_JobValues>();
      v->sepaPainMessage = heldSepaDocument();
      v->ausfuehrungsdatum = QString();
      v->auftragsidentifikation = QStringLiteral("D-7");
      return v;
    }
    case K::HKTUL: {
      auto v = std::make_shared<KvHBCI_HKTUL_JobValues>();
      fillDomestic(*v);
      v->ausfuehrungsdatum = QStringLiteral("20271231");
      v->auftragsidentifikation = QStringLiteral("TU-1");
      return v;
    }
    case K::HKDAL: {
      auto v = std::make_shared<KvHBCI_HKDAL_JobValues>();
      fillDomestic(*v);
      v->ausfuehrungsdatum = QString();
      v->erstmalsAusfuehrenAm = QStringLiteral("20260115");
      v->zeiteinheit = QStringLiteral("M");
      v->turnus = 1;
      v->ausfuehrungstag = 15;
      v->auftragsidentifikation = QStringLiteral("DA-1");
      return v;
    }
    // National orders and the SEPA rebooking, batch and change of a scheduled transfer: the test
    // bank does not carry them out.
    case K::HKUEB:
    case K::HKUMB:
    case K::HKDAE:
    case K::HKDAN:
    case K::HKTUE:
    case K::HKTUA:
    case K::HKCUM:
    case K::HKCSA:
    case K::HKCCM:
    // Queries, the PIN's own jobs and the compound jobs move no money.
    case K::Base:
    case K::HKSAL:
    case K::HKKAZ:
    case K::DKKKS:
    case K::DKKKU:
    case K::HKSPA:
    case K::HKTAB:
    case K::HKKIF:
    case K::HKDAB:
    case K::HKTUB:
    case K::HKCSB:
    case K::HKCDB:
    case K::ChangePIN:
    case K::HKPSP:
    case K::StandardAccountSync:
    case K::UpdateBpdUpd:
    case K::GetBDPAnonymous:
      return nullptr;
  }
  return nullptr;
}

// The bank carries out every job that moves money, and then something fails: the report follows
// the bank's verdict on the job alone. Its answer to the dialog's end is lost in every shape (cut
// by the network, cut inside the FinTS message, garbage, a gateway's HTTP 504 or page, the
// connection closed behind it, a late copy of the answer before it in its place, no answer until
// the time-out): the job succeeds and the fault is told beside it, and the end is not sent again.
// Lost before the verdict, the outcome is unknown; refused (a wrong TAN), the job fails.
TEST_F(KvHBCIJobQueueTest, AnExecutedOrderIsDoneWhateverFailsAfterTheVerdict) {
  struct Row {
    const char* code;  // the message whose answer goes wrong ("JOB": the job's own)
    const char* kind;  // how (the test bank's fault or answer); "" for none
    bool wrongTan;
    const char* outcome;  // "done", "done with a note", "in doubt", "failed"
  };
  const QList<Row> rows{
      {"HKEND", "reset", false, "done with a note"},
      {"HKEND", "short", false, "done with a note"},
      {"HKEND", "garbage", false, "done with a note"},
      {"HKEND", "http504", false, "done with a note"},
      {"HKEND", "page", false, "done with a note"},
      {"HKEND", "closed", false, "done with a note"},
      {"HKEND", "copy", false, "done with a note"},
      // The bank carries the order out at once, asking for no TAN.
      {"JOB", "waive", false, "done"},
      {"HKTAN2", "reset", false, "in doubt"},
      {"HKTAN2", "garbage", false, "in doubt"},
      // Read, but silent about the order: no verdict.
      {"HKTAN2", "warnings", false, "in doubt"},
      {"", "", true, "failed"},
      {"HKEND", "withhold", false, "done with a note"},  // last: the time-out, fired here
  };
  QJsonObject scenario{
      {QStringLiteral("pin_tan_jobs"),
       QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKCSE:J:HKCDE:J:"
                      "HKCDN:J:HKCSL:J:HKCDL:J:HKDAL:J:HKTUL:J")},
      {QStringLiteral("extra_parameters"),
       QJsonArray{
           QStringLiteral("HICSES:#:1:4+1+1+0+1:360"),
           QStringLiteral("HICDES:#:1:4+1+1+1+4:1:360:01030612:00:01:5"),
           QStringLiteral("HICDNS:#:1:4+1+1+1+0:1:360:N:J:J:N:N:J:J:J:J:01030612:00:01:5"),
           QStringLiteral("HICSLS:#:1:4+1+1+1+J"), QStringLiteral("HICDLS:#:1:4+1+1+1+0:90:N:J"),
           QStringLiteral("HIDALS:#:4:4+1+1+0+0:90:N"), QStringLiteral("HITULS:#:3:4+1+1+0")}},
      {QStringLiteral("accounts"),
       QJsonArray{QJsonObject{
           {QStringLiteral("number"), QStringLiteral("1234567")},
           {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
           {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
           {QStringLiteral("jobs"),
            QJsonArray{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA"),
                       QStringLiteral("HKCCS"), QStringLiteral("HKCSB"), QStringLiteral("HKCDB"),
                       QStringLiteral("HKCSE"), QStringLiteral("HKCDE"), QStringLiteral("HKCDN"),
                       QStringLiteral("HKCSL"), QStringLiteral("HKCDL"), QStringLiteral("HKDAL"),
                       QStringLiteral("HKTUL")}}}}}};
  int jobs = 0;
  for (int k = 0; k <= int(KvHBCIJobKind::GetBDPAnonymous); ++k) {
    const auto kind = KvHBCIJobKind(k);
    if (!moneyJobOfKind(kind)) continue;
    ++jobs;
    const QString code = moneyJobOfKind(kind)->jobCode();
    SCOPED_TRACE(code.toStdString());
    QTemporaryDir control;
    const QString faultFile = control.filePath(QStringLiteral("faults.json"));
    const QString release = control.filePath(QStringLiteral("release"));
    QJsonObject changes = scenario;
    changes.insert(QStringLiteral("fault_file"), faultFile);
    changes.insert(QStringLiteral("release_file"), release);
    recorder = JobsRecorder();
    JobsTestBank bank(changes);
    ASSERT_GT(bank.port, 0);
    useBank(bank);
    const quint64 update = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
    ASSERT_TRUE(runUntilEnded({update}));
    ASSERT_EQ(recorder.events.last(), QStringLiteral("success %1").arg(update))
        << errorText(update) << bank.requestLines().join(u'\n').toStdString();
    const auto settings = settingsFor(QStringLiteral("user1"));
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.code) + " " + row.kind);
      QFile faults(faultFile);
      ASSERT_TRUE(faults.open(QIODevice::WriteOnly | QIODevice::Truncate));
      const QString at = QByteArray(row.code) == "JOB" ? code : QString::fromLatin1(row.code);
      faults.write(QJsonDocument(at.isEmpty() ? QJsonObject()
                                              : QJsonObject{{at, QString::fromLatin1(row.kind)}})
                       .toJson());
      faults.close();
      recorder.tanSource = [&row] {
        return row.wrongTan ? QStringLiteral("999999") : QStringLiteral("T+4'1");
      };
      const std::shared_ptr<KvHBCIJobValues> job = moneyJobOfKind(kind);
      // As the program asks for them (the national deletes go without: none of their versions
      // here is read).
      job->jobParameters = queueFacade().parameterForJobAccountSettings(code, *settings);
      const qsizetype before = bank.requestLines().size();
      const qsizetype challengesBefore = recorder.challenges.size();
      const quint64 id = start(job);
      if (QByteArray(row.kind) == "withhold") {
        // The bank holds the end's answer back: its time-out ends the wait.
        ASSERT_TRUE(jobsRunUntil([&] {
          for (const QJsonValue& entry : bank.records())
            if (entry.toObject()
                    .value(QStringLiteral("note"))
                    .toString()
                    .startsWith(QStringLiteral("withhold")))
              return true;
          return false;
        }));
        ASSERT_TRUE(jobsRunUntil([] { return kvp::timeOutRunningHttpsPosts() > 0; }));
      }
      ASSERT_TRUE(runUntilEnded({id}));
      const QStringList lines = bank.requestLines().mid(before);
      const std::string sent = lines.join(u'\n').toStdString();
      // The job's segment went once, whatever came after it, and so did the dialog's end.
      EXPECT_EQ(lines.filter(QLatin1Char(' ') + code).size(), 1) << sent;
      EXPECT_LE(lines.filter(QStringLiteral(" HKEND")).size(), 1) << sent;
      const KvHBCIErrorPtr error = recorder.errors[id];
      if (QByteArray(row.outcome).startsWith("done")) {
        ASSERT_EQ(recorder.events.last(), QStringLiteral("success %1").arg(id))
            << errorText(id) << "\n"
            << sent;
        const auto note = recorder.results.at(id)->valueForKey<KvHBCIErrorPtr>(
            KvHBCIOrderOutcome::laterFaultKey());
        EXPECT_EQ(note && *note, QByteArray(row.outcome) == "done with a note");
        // Nothing asked for a TAN the bank did not want.
        if (QByteArray(row.kind) == "waive") {
          EXPECT_EQ(recorder.challenges.size(), challengesBefore);
          EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\S+ \\S+ HKTAN$"))).size(), 0)
              << sent;
        }
      } else {
        ASSERT_EQ(recorder.events.last(), QStringLiteral("error %1").arg(id)) << sent;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain() == KvHBCIOrderOutcome::unknownDomain(),
                  QByteArray(row.outcome) == "in doubt")
            << errorText(id);
      }
      EXPECT_TRUE(queueEmpties());
    }
    // The withheld answer's handler ends.
    QFile(release).open(QIODevice::WriteOnly);
  }
  EXPECT_EQ(jobs, 8);
}

// A server that sends an unasked copy of every answer on the kept connection, a few
// milliseconds late (the copy may be pending when the next message goes out) or well after the
// next message went out: the copy would answer the next message in place of its own answer,
// shifting every later answer by one. An answer whose head names another message than the one
// sent fails the dialog: a sync then imports nothing (never some bookings twice or none without
// a word), and an order's outcome is unknown. Whatever is read is the bank's answer to the
// message it answers.
TEST_F(KvHBCIJobQueueTest, AnAnswerToAnotherMessageFailsTheDialog) {
  struct Case {
    const char* name;
    int least;
    int most;
    bool copyAlwaysRead;  // the copy arrives only after the next message went out
  };
  for (const Case& c :
       {Case{"copy 0-10 ms late", 0, 10, false}, Case{"copy 100-500 ms late", 100, 500, true}}) {
    SCOPED_TRACE(c.name);
    recorder = JobsRecorder();
    JobsTestBank bank({{QStringLiteral("duplicate_answers"), QJsonArray{c.least, c.most}}});
    ASSERT_GT(bank.port, 0);
    useBank(bank);
    const quint64 id = start(std::make_shared<KvHBCIJobStandardAccountSync>());
    ASSERT_TRUE(runUntilEnded({id}));
    if (recorder.events.last() == QStringLiteral("success %1").arg(id)) {
      EXPECT_FALSE(c.copyAlwaysRead);
      // Every booking once.
      QFile generated(bank.dir.filePath(QStringLiteral("statement.mt940")));
      ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
      KvMT940Parser oracle;
      std::optional<KvMT940Parser::BalanceList> balances;
      const auto expected = oracle.parseMT940DataParse86FieldStructuredBalancesArray(
          generated.readAll(), true, &balances);
      ASSERT_TRUE(expected);
      const auto transactions =
          recorder.results.at(id)->valueForKey<KvMT940Parser::TransactionList>(
              QStringLiteral("transactions"));
      ASSERT_TRUE(transactions);
      EXPECT_EQ(transactions->size(), expected->size());
    } else {
      ASSERT_EQ(recorder.events.last(), QStringLiteral("error %1").arg(id));
      const auto result = recorder.results[id];
      EXPECT_FALSE(result && result->valueForKey<KvMT940Parser::TransactionList>(
                                 QStringLiteral("transactions")))
          << "bookings of a failed dialog were handed on";
      if (c.copyAlwaysRead)
        EXPECT_EQ(recorder.errors[id]->title(),
                  KvHBCIJobValues::localized("_ANSWER_TO_ANOTHER_MESSAGE"))
            << errorText(id);
    }
    EXPECT_TRUE(queueEmpties());
  }

  // An order: the bank's parameters come from a bank that answers once, the order goes to one
  // that repeats its answers late.
  recorder = JobsRecorder();
  {
    JobsTestBank clean;
    ASSERT_GT(clean.port, 0);
    useBank(clean);
    const quint64 update = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
    ASSERT_TRUE(runUntilEnded({update}));
    ASSERT_EQ(recorder.events.last(), QStringLiteral("success %1").arg(update));
  }
  JobsTestBank repeating({{QStringLiteral("duplicate_answers"), QJsonArray{100, 500}}});
  ASSERT_GT(repeating.port, 0);
  useBank(repeating);
  recorder = JobsRecorder();
  auto transfer = sepaTransfer();
  const quint64 order = start(transfer);
  ASSERT_TRUE(runUntilEnded({order}));
  ASSERT_EQ(recorder.events.last(), QStringLiteral("error %1").arg(order));
  EXPECT_EQ(recorder.errors[order]->domain(), QStringLiteral("OrderOutcomeUnknown"))
      << errorText(order);
  EXPECT_EQ(repeating.requestLines().filter(QStringLiteral(" HKCCS")).size(), 1);
  EXPECT_TRUE(queueEmpties());
}

// The order's target hears, before the message with the order and before the one with its TAN
// reach the bank, that they go out, and after each answer was read, that the outcome is known.
// A target that cannot write the order down keeps it from the bank: the dialog ends, and the
// job fails as not sent (not as an order whose outcome is unknown).
TEST_F(KvHBCIJobQueueTest, AnOrderIsAnnouncedBeforeItLeavesAndNotSentWhenRefused) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  const quint64 update = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  ASSERT_TRUE(runUntilEnded({update}));
  // What the bank has received so far: its last request's segments.
  recorder.orderStepNote = [&] {
    const QStringList lines = bank.requestLines();
    return lines.isEmpty() ? QString() : lines.last().section(QLatin1Char(' '), 2);
  };
  const quint64 sent = start(sepaTransfer());
  ASSERT_TRUE(runUntilEnded({sent}));
  ASSERT_EQ(recorder.events.last(), QStringLiteral("success %1").arg(sent)) << errorText(sent);
  EXPECT_EQ(recorder.orderSteps.join(QLatin1Char('|')),
            QStringLiteral("out HKIDN HKVVB|known HKCCS HKTAN|out HKCCS HKTAN|known HKTAN"))
      << bank.requestLines().join(u'\n').toStdString();

  recorder.orderSteps.clear();
  recorder.refuseOrders = true;
  const QStringList before = bank.requestLines();
  const quint64 refused = start(sepaTransfer());
  ASSERT_TRUE(runUntilEnded({refused}));
  ASSERT_EQ(recorder.events.last(), QStringLiteral("error %1").arg(refused));
  EXPECT_NE(recorder.errors[refused]->domain(), QStringLiteral("OrderOutcomeUnknown"));
  EXPECT_EQ(recorder.orderSteps.size(), 1);
  const QStringList after = bank.requestLines().mid(before.size());
  EXPECT_TRUE(after.filter(QStringLiteral("HKCCS")).isEmpty()) << after.join(u'\n').toStdString();
  ASSERT_FALSE(after.isEmpty());
  EXPECT_TRUE(after.last().endsWith(QStringLiteral("HKEND"))) << after.join(u'\n').toStdString();
  EXPECT_TRUE(queueEmpties());
}

TEST_F(KvHBCIJobQueueTest, ACancelledTanEndsTheJobAndTheNextOneRuns) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  const quint64 update = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  ASSERT_TRUE(runUntilEnded({update}));
  auto transfer = sepaTransfer();
  recorder.cancelTans = true;
  const quint64 order = start(transfer);
  const quint64 next = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  ASSERT_TRUE(runUntilEnded({order, next})) << recorder.events.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("success %1").arg(update),
                                          QStringLiteral("canceled %1").arg(order),
                                          QStringLiteral("success %1").arg(next)}))
      << errorText(order);
  EXPECT_EQ(recorder.challenges.size(), 1);
  EXPECT_TRUE(queueEmpties());
}

TEST_F(KvHBCIJobQueueTest, UnreadableStatementFailsTheJobAndTheNextOneRuns) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  // A reader that fails on every statement.
  class FailingStatementReader : public KvHBCIStatementParser {
   public:
    KvHBCIStatementParser::ParsedStatement parse(const QByteArray&) const override {
      throw std::runtime_error("malformed :61: line");
    }
  };
  KvHBCIStatementParser::install(std::make_shared<FailingStatementReader>());
  const quint64 sync = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  const quint64 next = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  const bool ended = runUntilEnded({sync, next});
  KvHBCIFormats::install();
  ASSERT_TRUE(ended);
  EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("error %1").arg(sync),
                                          QStringLiteral("success %1").arg(next)}));
  EXPECT_FALSE(recorder.results.at(sync));
  EXPECT_EQ(recorder.errors.at(sync)->domain(), QStringLiteral("HBCIJobCommunicationError"));
  EXPECT_TRUE(queueEmpties());
}

TEST_F(KvHBCIJobQueueTest, NoMessageIsEverPostedTwice) {
  // The bank drops the connection without an answer to the first message of the first dialog.
  JobsTestBank bank(
      {{QStringLiteral("faults"), QJsonObject{{QStringLiteral("1:1"), QStringLiteral("closed")}}}});
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  const quint64 id = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
  ASSERT_TRUE(runUntilEnded({id}));
  EXPECT_EQ(recorder.events, QStringList{QStringLiteral("error %1").arg(id)});
  QStringList requests;
  for (const QJsonValue& entry : bank.records())
    requests << entry.toObject().value(QStringLiteral("request")).toString();
  EXPECT_EQ(requests.size(), 1) << requests.join(QStringLiteral("\n----\n")).toStdString();
  EXPECT_TRUE(queueEmpties());
}

TEST_F(KvHBCIJobQueueTest, NewBankParametersRepeatAFailedJobOnce) {
  const struct {
    QJsonObject faults;
    const char* outcome;
    QStringList purposes;  // of the sync job's dialogs
  } rows[] = {
      // The balance fails once; the bank's newer parameter data make the job start again.
      {{{QStringLiteral("3:2"), QStringLiteral("html500")}},
       "success",
       {QStringLiteral("HKSAL"), QStringLiteral("HKSAL"), QStringLiteral("HKKAZ")}},
      // A second failure with unchanged parameter data is reported.
      {{{QStringLiteral("3:2"), QStringLiteral("html500")},
        {QStringLiteral("4:2"), QStringLiteral("html500")}},
       "error",
       {QStringLiteral("HKSAL"), QStringLiteral("HKSAL")}},
  };
  for (const auto& row : rows) {
    recorder = JobsRecorder();
    JobsTestBank bank({{QStringLiteral("faults"), row.faults}});
    ASSERT_GT(bank.port, 0);
    useBank(bank);
    const quint64 update = start(std::make_shared<KvHBCIJobUpdateBpdUpd>());
    ASSERT_TRUE(runUntilEnded({update}));
    // The update's dialogs (a synchronisation only where the cache holds no system ID yet).
    const qsizetype updateLines = bank.requestLines().size();
    // As if the cached parameter data were older than the bank's.
    const auto bpd = KvHBCICacheDataController::installed()->BPDForCountryCodeAndBankCodeContextKey(
        QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("bank-ctx"));
    ASSERT_TRUE(bpd && bpd->bpdVersion());
    const qint64 current = *bpd->bpdVersion();
    bpd->setBpdVersion(current - 1);
    const quint64 sync = start(std::make_shared<KvHBCIJobStandardAccountSync>());
    ASSERT_TRUE(runUntilEnded({sync}));
    EXPECT_EQ(recorder.events.last(),
              QStringLiteral("%1 %2").arg(QLatin1String(row.outcome)).arg(sync))
        << errorText(sync);
    EXPECT_EQ(dialogPurposes(bank.requestLines().mid(updateLines)), row.purposes)
        << row.outcome << "\n"
        << bank.requestLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(queueEmpties());
    queueFacade().installBackend(nullptr);
  }
}

TEST_F(KvHBCIJobQueueTest, TanMediaOfEachClassAreListedBeforeTheJob) {
  JobsTestBank bank(
      {{QStringLiteral("tan_media"), true},
       {QStringLiteral("hitans_versions"), QJsonArray{5}},
       {QStringLiteral("pin_tan_jobs"),
        QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKSPA:N:HKTAB:N")},
       {QStringLiteral("accounts"),
        QJsonArray{QJsonObject{{QStringLiteral("number"), QStringLiteral("1234567")},
                               {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
                               {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                               {QStringLiteral("jobs"),
                                QJsonArray{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"),
                                           QStringLiteral("HKSPA"), QStringLiteral("HKTAB")}}}}}});
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  const quint64 id = start(std::make_shared<KvHBCIJobStandardAccountSync>());
  ASSERT_TRUE(runUntilEnded({id}));
  ASSERT_EQ(recorder.events, QStringList{QStringLiteral("success %1").arg(id)}) << errorText(id);
  EXPECT_EQ(dialogPurposes(bank.requestLines()),
            (QStringList{QStringLiteral("HKSYN"), QStringLiteral("HKSPA"), QStringLiteral("HKTAB"),
                         QStringLiteral("HKSAL"), QStringLiteral("HKKAZ")}))
      << bank.requestLines().join(QLatin1Char('\n')).toStdString();
  // One question for the media of both classes: the list of all media.
  const auto result = recorder.results.at(id);
  EXPECT_TRUE(result->objectForKey(QStringLiteral("hktab_1")).has_value());
  EXPECT_FALSE(result->objectForKey(QStringLiteral("hktab_2")).has_value());
  int asked = 0;
  for (const QJsonValue& entry : bank.records()) {
    const QString request = entry.toObject().value(QStringLiteral("request")).toString();
    const qsizetype at = request.indexOf(QStringLiteral("'HKTAB:"));
    if (at < 0) continue;
    ++asked;
    EXPECT_TRUE(request.mid(at, request.indexOf(QLatin1Char('\''), at + 1) - at)
                    .endsWith(QStringLiteral("+0+A")))
        << request.toStdString();
  }
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(queueEmpties());
}

}  // namespace

// After a transfer signed with PIN and TAN, neither stands anywhere in the process's memory: not
// in the job's settings, the messages that carried them, the Base64 bodies posted, nor in freed
// blocks (which the sanitizer's quarantine keeps unchanged, so a copy freed unwiped is found too).
// The bank runs in a process of its own: what it read is not the program's.
TEST_F(KvHBCIJobQueueTest, NoCopyOfThePinOrTheTanStaysAfterATransfer) {
  using passwordscan::MaskedPassword;
  const MaskedPassword pin(MaskedPassword::kAlphanumeric);
  const MaskedPassword tan(MaskedPassword::kAlphanumeric);
  const QString pinHolder(passwordscan::kPasswordLength, QLatin1Char('P'));
  const QString tanHolder(passwordscan::kPasswordLength, QLatin1Char('T'));
  JobsTestBank bank({{QStringLiteral("users"),
                      QJsonArray{QJsonObject{{QStringLiteral("user"), QStringLiteral("user1")},
                                             {QStringLiteral("pin"), pinHolder},
                                             {QStringLiteral("tan"), tanHolder}}}}},
                    [&](QByteArray& json) {
                      ASSERT_TRUE(pin.replaceIn(json, pinHolder.toLatin1()));
                      ASSERT_TRUE(tan.replaceIn(json, tanHolder.toLatin1()));
                    });
  ASSERT_GT(bank.port, 0);
  useBank(bank);
  recorder.tanSource = [&tan] { return tan.text(); };
  const auto settings = [&] {
    auto s = settingsFor(QStringLiteral("user1"));
    QString text = pin.text();
    s->pin = kvp::SecureBuffer(text);
    kvp::SecureBuffer::wipe(text);
    return s;
  };
  const quint64 update = start(std::make_shared<KvHBCIJobUpdateBpdUpd>(), QString(), settings());
  ASSERT_TRUE(runUntilEnded({update}));
  auto transfer = sepaTransfer();
  const quint64 order = start(transfer, QString(), settings());
  ASSERT_TRUE(runUntilEnded({order}));
  ASSERT_EQ(recorder.events, (QStringList{QStringLiteral("success %1").arg(update),
                                          QStringLiteral("success %1").arg(order)}))
      << errorText(order);
  ASSERT_EQ(recorder.challenges.size(), 1) << "the transfer was signed with a TAN";
  EXPECT_TRUE(queueEmpties());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const MaskedPassword* secret : {&pin, &tan}) {
    SCOPED_TRACE(secret == &pin ? "PIN" : "TAN");
    const QStringList places = passwordscan::placesOfWithBase64(*secret);
    EXPECT_TRUE(places.isEmpty()) << places.join(QLatin1Char('\n')).toStdString();
  }
}
