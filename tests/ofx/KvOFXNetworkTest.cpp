// The dialog, its transport and the job queue, end to end through a facade of the test's own
// against the loopback OFX server.
#include "ConnectProxy.h"
#include "KavaroOFXController.h"
#include "KvOFXAccount.h"
#include "KvOFXBankAccount.h"
#include "KvOFXCacheController.h"
#include "KvOFXCommunicationController.h"
#include "KvOFXDialog.h"
#include "KvOFXDialogNetworkBase.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXJobGetFIProfile.h"
#include "KvOFXJobGetFIProfileAndAccounts.h"
#include "KvOFXStatementResponse.h"
#include "Localization.h"
#include "OFXNetTestSupport.h"
#include "PasswordMemoryScan.h"
#include "ProxyEnvironment.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>

#include <atomic>

using namespace std::chrono_literals;

namespace {

using ofxnet::Event;
using Answer = OfxTestServer::Answer;
using Request = OfxTestServer::Request;

class OFXNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    facade = std::make_unique<KavaroOFXController>(std::make_shared<KvOFXCacheController>(20ms),
                                                   ofxnet::trustingTestCA());
    facade->registerContextKeyWithSavePath("ctx", folder.path());
  }

  std::unique_ptr<OfxTestServer> server(OfxTestServer::Script script,
                                        const QString& cert = "server") const {
    return std::make_unique<OfxTestServer>(OfxTestServer::certificateFolder(), cert,
                                           std::move(script));
  }

  quint64 start(const std::shared_ptr<KvOFXJob>& job, const QString& url,
                const QString& user = ofxnet::kUser, const QString& org = ofxnet::kORG,
                const QString& fid = ofxnet::kFID) {
    KvOFXErrorPtr error;
    const auto id = facade->startJobUserSettingsResultTargetError(
        job, ofxnet::settings("ctx", url, user, org, fid), &target, &error);
    EXPECT_TRUE(id) << (error ? error->description().toStdString() : "");
    return id.value_or(0);
  }

  bool waitForFinal(quint64 id) {
    return kvtest::waitUntil([&] { return target.final(id) != nullptr; });
  }

  static std::shared_ptr<KvOFXJob> statementJob() {
    return std::make_shared<KvOFXJobGetBalanceAndTransactions>(
        std::make_shared<KvOFXBankAccount>("121000248", "123456789", 0));
  }

  QTemporaryDir folder;
  ofxnet::RecordingTarget target;
  std::unique_ptr<KavaroOFXController> facade;
};

// --- trust -------------------------------------------------------------------------------------

TEST_F(OFXNetworkTest, OnlyAServerTheTestAuthorityVouchesForUnderItsNameIsTalkedTo) {
  struct Case {
    const char* cert;
    bool succeeds;
  };
  for (const Case& c : {Case{"server", true}, Case{"expired", false}, Case{"otherhost", false},
                        Case{"selfsigned", false}}) {
    SCOPED_TRACE(c.cert);
    target.events.clear();
    auto bank = server([](const Request&) { return Answer{ofxnet::statementAnswer()}; }, c.cert);
    const quint64 id = start(statementJob(), bank->url());
    ASSERT_TRUE(waitForFinal(id));
    const Event* end = target.final(id);
    EXPECT_EQ(end->kind, c.succeeds ? Event::Finished : Event::Failed);
    EXPECT_EQ(bank->requestCount(), c.succeeds ? 1 : 0) << "no body reaches an untrusted server";
    EXPECT_EQ(target.challengesAsked, 0);
    if (!c.succeeds) {
      EXPECT_EQ(end->error->title(), "Connection error");
      EXPECT_FALSE(end->error->error_description().isEmpty());
      EXPECT_TRUE(end->error->error_description().contains("certificate", Qt::CaseInsensitive) ||
                  end->error->error_description().contains("host", Qt::CaseInsensitive))
          << end->error->error_description().toStdString();
    }
  }
}

TEST_F(OFXNetworkTest, AnAddressThatIsNotHTTPSEndsTheJobBeforeAnyConnection) {
  auto bank = server([](const Request&) { return Answer{ofxnet::statementAnswer()}; });
  const QString plain = QStringLiteral("http://127.0.0.1:%1/ofx").arg(bank->port());
  const quint64 id = start(statementJob(), plain);
  ASSERT_TRUE(waitForFinal(id));
  EXPECT_EQ(target.final(id)->kind, Event::Failed);
  EXPECT_EQ(target.final(id)->error->title(), "Connection error");
  EXPECT_EQ(target.final(id)->error->error_description(),
            QStringLiteral("The server address %1 does not use HTTPS.").arg(plain));
  EXPECT_EQ(bank->connectionCount(), 0);
}

// --- the dialog --------------------------------------------------------------------------------

TEST_F(OFXNetworkTest, ProfileAndAccountsGoToTheirAddressesAndLandInTheCaches) {
  auto signUp = server([](const Request&) { return Answer{ofxnet::accountsAnswer()}; });
  auto bank = server(
      [&signUp](const Request&) { return Answer{ofxnet::profileAnswer(signUp->url("/signup"))}; });
  const quint64 id = start(std::make_shared<KvOFXJobGetFIProfileAndAccounts>(), bank->url());
  ASSERT_TRUE(waitForFinal(id));
  ASSERT_EQ(target.final(id)->kind, Event::Finished)
      << target.final(id)->error->description().toStdString();

  // Progress 0, ¼, ½, ¾, 1, and 1 again with the final log.
  EXPECT_EQ(target.progress(id), (QList<float>{0, 0.25f, 0.5f, 0.75f, 1, 1}));
  ASSERT_EQ(bank->requestCount(), 1);
  ASSERT_EQ(signUp->requestCount(), 1);
  EXPECT_EQ(signUp->requests().first().path, "/signup");
  EXPECT_TRUE(signUp->requests().first().body.contains("<ACCTINFORQ>"));
  for (const Request& r : bank->requests() + signUp->requests())
    EXPECT_EQ(r.contentType, "application/x-ofx");

  const auto user = ofxnet::settings("ctx", bank->url());
  EXPECT_TRUE(facade->isFIProfileAvailableForUser(user.get()));
  const auto accounts = facade->allAccountsForUser(*user);
  ASSERT_TRUE(accounts && !accounts->isEmpty());
  // Accounts take the country of the profile received in the same dialog.
  EXPECT_FALSE(accounts->first()->country().isEmpty());

  // With the profile cached, a statement goes to the banking message set's address.
  const quint64 second = start(statementJob(), bank->url());
  ASSERT_TRUE(waitForFinal(second));
  EXPECT_EQ(signUp->requestCount(), 2);
  EXPECT_TRUE(signUp->requests().last().body.contains("<STMTRQ>"));
}

// The profile and then the account list from one server over connections that do not stand as
// long as the answers say: one server closes each connection right behind its answer without
// saying so, one is reached only through the environment's proxy, under a name only the proxy
// resolves. The set-up runs to its end either way.
TEST_F(OFXNetworkTest, SetUpRunsToItsEndOverConnectionsThatDoNotStand) {
  for (const bool throughProxy : {false, true}) {
    SCOPED_TRACE(throughProxy ? "through the proxy" : "closed after each answer");
    target.events.clear();
    ConnectProxy proxy;
    const ProxyEnvironment environment(
        throughProxy ? std::map<const char*, QString>{{"https_proxy", proxy.url()}}
                     : std::map<const char*, QString>{});
    auto bank = server(nullptr);
    const QString url = throughProxy
                            ? QStringLiteral("https://proxied.invalid:%1/ofx").arg(bank->port())
                            : bank->url();
    bank->setScript([url, throughProxy](const Request& request) {
      Answer answer{request.body.contains("<ACCTINFORQ>") ? ofxnet::accountsAnswer()
                                                          : ofxnet::profileAnswer(url)};
      answer.closesUnannounced = !throughProxy;
      return answer;
    });
    const quint64 id = start(std::make_shared<KvOFXJobGetFIProfileAndAccounts>(), url);
    ASSERT_TRUE(waitForFinal(id));
    ASSERT_EQ(target.final(id)->kind, Event::Finished)
        << target.final(id)->error->description().toStdString();
    ASSERT_EQ(bank->requestCount(), 2);
    EXPECT_TRUE(bank->requests().last().body.contains("<ACCTINFORQ>"));
    EXPECT_EQ(bank->connectionCount(), 2);
    const auto accounts = facade->allAccountsForUser(*ofxnet::settings("ctx", url));
    EXPECT_TRUE(accounts && !accounts->isEmpty());
    EXPECT_EQ(proxy.requestLines().size(), throughProxy ? 2 : 0);
  }
}

// A server that ends the kept connection as the next request comes on it, unanswered: a request
// that only asks goes once more over a new connection, and the set-up runs to its end.
TEST_F(OFXNetworkTest, ARequestThatOnlyAsksGoesAgainWhenAKeptConnectionEnds) {
  auto bank = server(nullptr);
  const QString url = bank->url();
  auto answered = std::make_shared<std::atomic<int>>(0);
  bank->setScript([url, answered](const Request& request) {
    Answer answer{request.body.contains("<ACCTINFORQ>") ? ofxnet::accountsAnswer()
                                                        : ofxnet::profileAnswer(url)};
    const int number = ++*answered;
    answer.keepsConnection = number == 1;
    answer.dropsConnection = number == 2;
    return answer;
  });
  const quint64 id = start(std::make_shared<KvOFXJobGetFIProfileAndAccounts>(), url);
  ASSERT_TRUE(waitForFinal(id));
  ASSERT_EQ(target.final(id)->kind, Event::Finished)
      << target.final(id)->error->description().toStdString();
  const QList<Request> requests = bank->requests();
  ASSERT_EQ(requests.size(), 3);
  EXPECT_TRUE(requests.at(1).body.contains("<ACCTINFORQ>"));
  EXPECT_EQ(requests.at(2).body, requests.at(1).body);
  EXPECT_EQ(bank->connectionCount(), 2);
  const auto accounts = facade->allAccountsForUser(*ofxnet::settings("ctx", url));
  EXPECT_TRUE(accounts && !accounts->isEmpty());
}

TEST_F(OFXNetworkTest, AStatementJobDeliversBalanceAndTransactions) {
  auto bank = server([](const Request&) { return Answer{ofxnet::statementAnswer()}; });
  const quint64 id = start(statementJob(), bank->url());
  ASSERT_TRUE(waitForFinal(id));
  ASSERT_EQ(target.final(id)->kind, Event::Finished);
  const auto& result = target.final(id)->result;
  ASSERT_TRUE(result && result->balance());
  ASSERT_TRUE(result->transactions());
  EXPECT_FALSE(result->transactions()->isEmpty());
}

TEST_F(OFXNetworkTest, AnswersThatEndTheDialogWithAnError) {
  struct Case {
    const char* name;
    Answer answer;
    QString title;
    QString domain;
    int subErrors;
    QString description = QString();  // not checked when empty
  };
  // A status that is not 2xx is named as FinTS names it, the server's reason phrase with it.
  const auto status = [](int code, const char* reason) {
    return kvp::filledInOrder(
        kvp::Localization::localizedString(QStringLiteral("_SERVER_ANSWERED_WITH_HTTP_STATUS"),
                                           QStringLiteral("KvHBCI")),
        {QString::number(code), QString::fromLatin1(reason)});
  };
  const QByteArray statement = ofxnet::statementAnswer();
  const qsizetype transactions = statement.count("<STMTTRN>");
  const qsizetype secondStarts = statement.indexOf("<STMTTRN>", statement.indexOf("</STMTTRN>"));
  const QByteArray secondList = QByteArray(statement).insert(
      secondStarts, "</BANKTRANLIST>\n<BANKTRANLIST>\n<DTSTART>20150101\n<DTEND>20150131\n");
  const QByteArray afterList = QByteArray(statement)
                                   .replace("</BANKTRANLIST>", "")
                                   .insert(secondStarts, "</BANKTRANLIST>\n");
  const auto notWhole = [](qsizetype all, qsizetype misplaced) {
    return kvp::Localization::localizedString(QStringLiteral("_OFX_STATEMENT_NOT_WHOLE"),
                                              QStringLiteral("KvHBCI"))
        .arg(all)
        .arg(misplaced);
  };
  const QList<Case> cases{
      {"sign-on and transaction ERROR", Answer{ofxnet::errorAnswer(true, true)}, "",
       "AuthenticationError", 1},
      {"transaction ERROR", Answer{ofxnet::errorAnswer(false, true)}, "", "", 0},
      {"HTML page", Answer{"<html><body>Service unavailable</body></html>", 503},
       "Connection error", "", 0, status(503, "Service Unavailable")},
      {"redirect", Answer{{}, 302, false, "https://elsewhere.example/ofx"}, "Connection error", "",
       0, status(302, "Found")},
      {"moved with a page",
       Answer{"<html><body>Moved</body></html>", 301, false, "https://elsewhere.example/ofx"},
       "Connection error", "", 0, status(301, "Moved Permanently")},
      {"empty body", Answer{}, "OFX Parser Error", "", 0},
      // Whole as HTTP, the document itself ends between two transactions.
      {"document cut short",
       Answer{statement.left(statement.indexOf("<STMTTRN>", statement.indexOf("</STMTTRN>")))},
       kvp::Localization::localizedString(QStringLiteral("_OFX_ANSWER_CUT_SHORT_TITLE"),
                                          QStringLiteral("KvHBCI")),
       "", 0},
      // The statement's transactions do not all stand in its one list: none is taken, and the
      // user reads how many it holds and how many stand elsewhere.
      {"a second transaction list", Answer{secondList},
       kvp::Localization::localizedString(QStringLiteral("_OFX_STATEMENT_NOT_WHOLE_TITLE"),
                                          QStringLiteral("KvHBCI")),
       "", 0, notWhole(transactions, transactions - 1)},
      {"transactions after the list", Answer{afterList},
       kvp::Localization::localizedString(QStringLiteral("_OFX_STATEMENT_NOT_WHOLE_TITLE"),
                                          QStringLiteral("KvHBCI")),
       "", 0, notWhole(transactions, transactions - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bank = server([&c](const Request&) { return c.answer; });
    const quint64 id = start(statementJob(), bank->url());
    ASSERT_TRUE(waitForFinal(id));
    const Event* end = target.final(id);
    ASSERT_EQ(end->kind, Event::Failed);
    if (!c.title.isEmpty()) {
      EXPECT_EQ(end->error->title(), c.title);
    }
    if (!c.description.isEmpty()) EXPECT_EQ(end->error->error_description(), c.description);
    EXPECT_EQ(end->error->domain(), c.domain);
    EXPECT_EQ(end->error->ofxSubErrors().size(), c.subErrors);
    EXPECT_EQ(target.progress(id).last(), 1.0f);
    // Only a refused sign-on hands over the responses received; other failures an empty result.
    ASSERT_TRUE(end->result);
    EXPECT_EQ(end->result->allResponses().has_value(), c.domain == "AuthenticationError");
    EXPECT_TRUE(ofxnet::holdsNoSecret(end->error->title())) << end->error->title().toStdString();
  }
  EXPECT_FALSE(facade->isFIProfileAvailableForUser(ofxnet::settings("ctx", "https://x").get()));
}

TEST_F(OFXNetworkTest, AnAnswerLargerThanTheLimitAbortsTheConnection) {
  // The limit is 64 MiB; a loaded machine under the sanitizers moves 65 MiB too slowly for a
  // test, so the same check runs with the limit lowered to 1 MiB.
  EXPECT_EQ(KvOFXDialogNetworkBase::kMaximumAnswerSize, qint64(64) * 1024 * 1024);
  facade->communicationController().setMaximumAnswerSize(1024 * 1024);
  struct Case {
    qsizetype padding;
    bool fails;
  };
  for (const Case& c : {Case{1024 * 1024 + 1, true}, Case{512 * 1024, false}}) {
    const QByteArray answer = ofxnet::statementAnswer() + QByteArray(c.padding, ' ');
    auto bank = server([&answer](const Request&) { return Answer{answer}; });
    const quint64 id = start(statementJob(), bank->url());
    ASSERT_TRUE(waitForFinal(id));
    ASSERT_EQ(target.final(id)->kind, c.fails ? Event::Failed : Event::Finished);
    if (!c.fails) continue;
    EXPECT_EQ(target.final(id)->error->title(), "Connection error");
    EXPECT_EQ(target.final(id)->error->error_description(),
              "The answer of the server is too large.");
  }
}

TEST_F(OFXNetworkTest, NoLogATargetReceivesHoldsTheCredentials) {
  auto bank = server([](const Request& request) {
    // The server echoes the request and refuses the sign-on, naming the user.
    return Answer{ofxnet::errorAnswer(true, false) + "\n<!-- " + request.body + " -->"};
  });
  const quint64 id = start(statementJob(), bank->url());
  ASSERT_TRUE(waitForFinal(id));
  ASSERT_EQ(bank->requestCount(), 1);
  EXPECT_TRUE(bank->requests().first().body.contains("p&amp;ss&lt;wd&gt;"));  // it was sent
  for (const Event& event : target.events) {
    EXPECT_TRUE(ofxnet::holdsNoSecret(event.log)) << event.log.toStdString();
    if (event.error) {
      EXPECT_TRUE(ofxnet::holdsNoSecret(event.error->logDescription()));
    }
  }
  EXPECT_TRUE(target.final(id)->log.contains("*****"));
}

TEST_F(OFXNetworkTest, TheSentBodyIsValidOFX) {
  const QString onsgmls = QStandardPaths::findExecutable("onsgmls");
  const QString dtd = "/usr/share/libofx7/libofx/dtd/ofx160.dtd";
  const QString dcl = "/usr/share/libofx7/libofx/dtd/opensp.dcl";
  if (onsgmls.isEmpty() || !QFile::exists(dtd) || !QFile::exists(dcl))
    GTEST_SKIP() << "onsgmls or the OFX DTD is missing";
  auto bank = server([](const Request&) { return Answer{ofxnet::statementAnswer()}; });
  const quint64 id = start(statementJob(), bank->url());
  ASSERT_TRUE(waitForFinal(id));
  ASSERT_EQ(bank->requestCount(), 1);
  QByteArray body = bank->requests().first().body;
  body = body.mid(body.indexOf("<OFX>"));
  QTemporaryDir dir;
  QFile file(dir.filePath("request.sgml"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(body);
  file.close();
  QProcess check;
  check.start(onsgmls, {"-s", dcl, dtd, file.fileName()});
  ASSERT_TRUE(check.waitForFinished(30000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
}

// --- the queue ---------------------------------------------------------------------------------

TEST_F(OFXNetworkTest, OneJobPerORGAndUserRunsAtATime) {
  auto bank = server([](const Request&) { return Answer{ofxnet::statementAnswer(), 200, true}; });
  const quint64 first = start(statementJob(), bank->url());
  const quint64 sameUser = start(statementJob(), bank->url(), ofxnet::kUser, ofxnet::kORG, "777");
  const quint64 otherORG = start(statementJob(), bank->url(), ofxnet::kUser, "OTHERBANK");
  EXPECT_EQ(first + 1, sameUser);
  ASSERT_TRUE(kvtest::waitUntil([&] { return bank->requestCount() == 2; }));
  EXPECT_EQ(facade->idsOfRunningJobs()->size(), 3);
  bank->release();
  ASSERT_TRUE(waitForFinal(first));
  ASSERT_TRUE(waitForFinal(otherORG));
  ASSERT_TRUE(kvtest::waitUntil([&] { return bank->requestCount() == 3; }));
  bank->release();
  ASSERT_TRUE(waitForFinal(sameUser));
  EXPECT_EQ(target.final(sameUser)->kind, Event::Finished);
  EXPECT_FALSE(facade->idsOfRunningJobs());
  for (const quint64 id : {first, sameUser, otherORG}) {
    EXPECT_EQ(target.finals(id), 1);
    const QList<float> values = target.progress(id);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
}

TEST_F(OFXNetworkTest, CancellingWhileTheAnswerIsHeldEndsWithOneCallbackAndStartsTheNext) {
  auto bank = server([](const Request&) { return Answer{ofxnet::statementAnswer(), 200, true}; });
  const quint64 running = start(statementJob(), bank->url());
  const quint64 queued = start(statementJob(), bank->url());
  const quint64 dropped = start(statementJob(), bank->url());
  ASSERT_TRUE(kvtest::waitUntil([&] { return bank->requestCount() == 1; }));

  EXPECT_TRUE(facade->cancelJobWithID(dropped));  // queued: silently gone
  EXPECT_FALSE(facade->cancelJobWithID(9999));
  EXPECT_TRUE(facade->cancelJobWithID(running));
  EXPECT_EQ(target.final(running)->kind, Event::Canceled);
  ASSERT_TRUE(kvtest::waitUntil([&] { return bank->requestCount() == 2; }));  // next one runs
  bank->release();
  ASSERT_TRUE(waitForFinal(queued));
  bank->release();
  kvtest::waitUntil([] { return false; }, 100ms);  // a late answer would arrive now
  EXPECT_EQ(target.finals(running), 1);
  EXPECT_EQ(target.finals(dropped), 0);
  EXPECT_TRUE(target.progress(dropped).isEmpty());
}

TEST_F(OFXNetworkTest, ATargetMayCancelOrStartJobsInsideItsCallbacks) {
  auto bank = server([](const Request&) { return Answer{ofxnet::statementAnswer()}; });
  quint64 first = 0;
  std::optional<quint64> restarted;
  target.onEvent = [&](const Event& event) {
    if (event.jobID == first && event.kind == Event::Progress && event.progress > 0)
      facade->cancelJobWithID(first);
    if (event.jobID == first && event.kind == Event::Canceled && !restarted)
      restarted = facade->startJobUserSettingsResultTargetError(
          statementJob(), ofxnet::settings("ctx", bank->url()), &target, nullptr);
  };
  first = start(statementJob(), bank->url());
  ASSERT_TRUE(waitForFinal(first));
  EXPECT_EQ(target.final(first)->kind, Event::Canceled);
  ASSERT_TRUE(restarted);
  target.onEvent = nullptr;
  ASSERT_TRUE(waitForFinal(*restarted));
  EXPECT_EQ(target.final(*restarted)->kind, Event::Finished);
  EXPECT_EQ(target.finals(first), 1);
}

TEST_F(OFXNetworkTest, AnAuthenticationFailureCancelsTheUsersOtherJobsAtThatInstitution) {
  // The refused user's first request fails at once; the others are held.
  auto bank = server([](const Request& request) {
    if (request.body.contains("<FID>777"))  // same ORG and user, other FID: held, then served
      return Answer{ofxnet::statementAnswer(), 200, true};
    return Answer{ofxnet::errorAnswer(true, false)};
  });
  const quint64 refused = start(statementJob(), bank->url());
  const quint64 queuedSame = start(statementJob(), bank->url());
  const quint64 otherFID = start(statementJob(), bank->url(), ofxnet::kUser, ofxnet::kORG, "777");
  ASSERT_TRUE(waitForFinal(refused));
  const Event* end = target.final(refused);
  ASSERT_EQ(end->kind, Event::Failed);
  EXPECT_EQ(end->error->domain(), "AuthenticationError");
  ASSERT_TRUE(end->result->allResponses());
  EXPECT_FALSE(end->result->allResponses()->isEmpty());  // the responses received
  // The queued job of the same user, FID and ORG is told too.
  ASSERT_TRUE(target.final(queuedSame));
  EXPECT_EQ(target.final(queuedSame)->kind, Event::Canceled);
  // Another FID is not the same user at the same institution for the cancellation: it runs.
  EXPECT_FALSE(target.final(otherFID));
  ASSERT_TRUE(kvtest::waitUntil([&] { return bank->requestCount() == 2; }));
  bank->release();
  ASSERT_TRUE(waitForFinal(otherFID));
  EXPECT_EQ(target.final(otherFID)->kind, Event::Finished);
}

}  // namespace

// The sign-on password through a statement job, from the settings to the body posted: once the
// job has ended, no copy of ours stands anywhere in the process's memory, alive or freed (the
// sanitizer's quarantine keeps freed blocks unchanged, so a copy freed unwiped is found too).
class OFXPasswordMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
  }

  // Runs a statement job against `url` with the password and ends with every object of the job
  // gone; the job's final event.
  Event::Kind runJob(const QString& url) {
    QTemporaryDir folder;
    ofxnet::RecordingTarget target;
    auto facade = std::make_unique<KavaroOFXController>(
        std::make_shared<KvOFXCacheController>(20ms), ofxnet::trustingTestCA());
    facade->registerContextKeyWithSavePath("ctx", folder.path());
    auto settings = ofxnet::settings("ctx", url);
    QString text = password.text();
    settings->setUserPassword(text);
    kvp::SecureBuffer::wipe(text);
    KvOFXErrorPtr error;
    const auto id = facade->startJobUserSettingsResultTargetError(
        std::make_shared<KvOFXJobGetBalanceAndTransactions>(
            std::make_shared<KvOFXBankAccount>("121000248", "123456789", 0)),
        settings, &target, &error);
    settings.reset();
    if (!id) return Event::Canceled;
    if (!kvtest::waitUntil([&] { return target.final(*id) != nullptr; }, 15s))
      return Event::Progress;
    const Event::Kind kind = target.final(*id)->kind;
    facade.reset();
    target.events.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return kind;
  }

  QString places() const { return passwordscan::placesOf(password).join(QLatin1Char('\n')); }

  // Letters and digits: the body carries it as it is, so a copy of the body is found.
  const passwordscan::MaskedPassword password{passwordscan::MaskedPassword::kAlphanumeric};
};

// The job's own objects: the settings, the sign-on request, the message's text, its trial and
// posted bodies and the dialog's log. The server refuses the connection, so Qt's network code
// never holds the body.
TEST_F(OFXPasswordMemoryTest, NoCopyOfTheSignOnPasswordStaysInTheJobsOwnObjects) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  ASSERT_EQ(runJob(QStringLiteral("https://127.0.0.1:%1/ofx").arg(port)), Event::Failed);
  const QString found = places();
  EXPECT_TRUE(found.isEmpty()) << found.toStdString();
}

// A job answered by a bank: the body posted, its encipherment and everything the network layer
// did with it leave no copy behind. The bank answers from a process of its own, so what it read is
// not counted: it is not the program's.
TEST_F(OFXPasswordMemoryTest, NoCopyOfTheSignOnPasswordStaysAfterAnAnsweredJob) {
  QTemporaryDir folder;
  QFile answer(folder.filePath(QStringLiteral("answer.ofx")));
  ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
  answer.write(ofxnet::statementAnswer());
  answer.close();
  const QString certificates = OfxTestServer::certificateFolder();
  QProcess bank;
  bank.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("tests/ofx/support/ofx_answer_server.py"),
              QDir(certificates).filePath(QStringLiteral("server.pem")),
              QDir(certificates).filePath(QStringLiteral("server.key")), answer.fileName()});
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return bank.canReadLine() || bank.state() == QProcess::NotRunning; }));
  const QByteArray line = bank.readLine().trimmed();
  ASSERT_TRUE(line.startsWith("PORT ")) << line.toStdString();
  const Event::Kind kind =
      runJob(QStringLiteral("https://127.0.0.1:%1/ofx").arg(QString::fromLatin1(line.mid(5))));
  bank.closeWriteChannel();
  if (!bank.waitForFinished(10000)) bank.kill();
  ASSERT_EQ(kind, Event::Finished);
  const QString found = places();
  EXPECT_TRUE(found.isEmpty()) << found.toStdString();
}
