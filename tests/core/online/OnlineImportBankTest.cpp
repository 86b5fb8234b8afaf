// The account synchronisation end to end: a database account connected to a PIN/TAN access of
// the loopback FinTS test bank, whose statement answer is written by the statement generator
// together with the list of bookings and daily closing balances it holds. That list, not our
// MT940 reader, is what the import must yield.

#include "../transactions/LedgerTestSupport.h"
#include "JobsTestBank.h"
#include "OnlineTestDatabase.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineAccountSyncDelegateProtocol.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "KvKeychainController.h"

#include "KavaroHBCIController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobsControllerBackend.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QSet>

#include <chrono>
#include <random>

using namespace ledgertest;
using namespace std::chrono_literals;

namespace {

// The PIN holds ':' and '?', which are syntax characters in FinTS messages, so a sign-on works
// only if the PIN is escaped on its way into the message.
const QString kBankPin = QStringLiteral("Pa:5?");
const QString kDatabasePassword = QStringLiteral("Haushalt 2026!");

class BankSyncOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;

 protected:
  // No OFX controller is offered here; the connections made in these tests are HBCI ones.
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
};

class BankSyncFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  // SetUp passes this factory to the database manager, so db->onlineManager() yields the subclass
  // above. SetUp's cast to KvCOnlineManager needs the result to derive from that class.
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<BankSyncOnlineManager>(manager);
  }
};

// Stands in for the user: a question about two similar entries is counted and answered with 0, so
// no run stops to wait for a person. The first test expects the count to stay at zero.
class CountingSyncManager : public KvCOnlineAccountSyncManager {
 public:
  using KvCOnlineAccountSyncManager::KvCOnlineAccountSyncManager;
  int questions = 0;

 protected:
  int askUserIfEntriesAreEqualEntryB(const QString&, const QString&) override {
    ++questions;
    return 0;
  }
};

// Receives the callbacks of a synchronisation. The waiting code looks only at finished; errors
// collects what was reported and is cleared by the caller before a new run.
class BankSyncTarget : public KvCOnlineAccountSyncDelegateProtocol {
 public:
  void importStartsFor(KvCDAccount*) override {}
  // A counter rather than a flag: a run is over when the number exceeds the one noted before its
  // start, so an earlier run's end cannot be mistaken for it.
  void importFinishedFor(KvCDAccount*) override { ++finished; }
  void progressUpdateForAccount(float progress, KvCDAccount*) override { last = progress; }
  float last = 0;
  void importError(const KvErrorPtr& error) override { errors << error; }
  int finished = 0;
  QList<KvErrorPtr> errors;
};

// One booking reduced to the values that can be compared between the generator's list and the
// database. Both sides are sorted with the same order and then compared index by index, so the
// order must take in all four fields. Two bookings equal in all of them simply stand side by side,
// and a missing or extra copy shows in the list size.
struct Booking {
  QDate date;
  kvp::Decimal amount;
  QString title;
  QString transfer;
  bool operator<(const Booking& other) const {
    if (date != other.date) return date < other.date;
    if (amount != other.amount) return amount < other.amount;
    if (title != other.title) return title < other.title;
    return transfer < other.transfer;
  }
};

class OnlineImportBankTest : public LedgerFixture {
 protected:
  // The fixed date, the formats and the TAN source are installed before the database is opened.
  // The date matches the last day of the generated statements, 15 June 2026, so the results don't
  // depend on the day the test runs.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(),
                                                  std::make_shared<BankSyncFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    // A user's database has a password; without one the store would be a plain SQLite file.
    ASSERT_NO_FATAL_FAILURE(onlinetest::protectWithPassword(db.get(), kDatabasePassword));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
  }
  // Takes things down in reverse dependency: the sync manager goes first as it was built on db and
  // its communicators, and the context key is unregistered while db can still supply it. The crypt
  // and sync thread is waited for before the database closes. The checks on db matter when SetUp
  // stopped before creating it.
  void TearDown() override {
    sync.reset();
    KavaroHBCIController::defaultHBCIController().cancelAllJobs();
    if (db) KavaroHBCIController::defaultHBCIController().unregisterContextKey(db->contextKey());
    KavaroHBCIController::defaultHBCIController().installBackend(nullptr);
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
    if (db) db->waitForCryptAndSyncThread();
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // Writes the statement and its list; the bank writes the same statement from the same seed.
  QJsonObject history(const QStringList& arguments) {
    // The script path is relative, so the test must run from the directory that contains tests/.
    // Each call writes the same two files in dir, so a caller that needs two statements has to
    // keep the returned object of the first. The checks are EXPECT because a fatal assertion
    // cannot be used in a function that returns a value.
    QProcess maker;
    maker.start(
        "/usr/bin/python3",
        QStringList{"tests/hbci/formats/make_mt940_statements.py", dir.filePath("expected.mt940")} +
            arguments + QStringList{"--json", dir.filePath("list.json")});
    EXPECT_TRUE(maker.waitForFinished(120000));
    QFile list(dir.filePath("list.json"));
    EXPECT_TRUE(list.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(list.readAll()).object();
  }
  // Points the application at a bank. The first call also creates the provider, the account, their
  // connection and the sync manager; later calls exchange only the backend and the server address,
  // so earlier imports and the last import date remain in place for the next synchronisation.
  void connectTo(const JobsTestBank& bank) {
    // A new backend is made for each bank, because the object from trusting() belongs to that
    // particular bank.
    backend = std::make_shared<KvHBCIJobsControllerBackend>(
        bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms));
    KavaroHBCIController::defaultHBCIController().installBackend(backend);
    KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
        db->contextKey(), dir.filePath("hbci-cache"));
    // A provider exists from an earlier call, and the new bank has its own port, so only the
    // address has to follow.
    if (provider) {
      online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port),
                                 provider);
      return;
    }
    provider = online->addNewHBCIProvider();
    online->changeBankIdFor("12030000", provider);
    online->changeUserIdFor("user1", provider);
    online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port),
                               provider);
    // The keychain lookup in failureLosesNothing names the same user, bank and country, "user1",
    // "12030000" and "280". A change here must be made there too.
    provider->setCountry_id(280);
    provider->setVersion(300);
    account = newAccount("Giro", "EUR");
    account->setBank_id("12030000");
    account->setAccount_id("1234567");
    KvErrorPtr error;
    online->createConnectionWithToDBAccountStartAutoSync(provider, account, false, &error);
    ASSERT_FALSE(error) << error->logDescription().toStdString();
    sync = std::make_shared<CountingSyncManager>(db.get(), online, online->hbciCommunicator(),
                                                 online->ofxCommunicator(), 0);
  }
  // One synchronisation from the start to the end of its import.
  void synchronise(bool expectError = false) {
    // Noted before the start, so that an import that ends quickly is still seen as new by the wait
    // below.
    const int before = target.finished;
    target.errors.clear();
    KvErrorPtr error;
    // Without a special minimum date the sync manager chooses the start of the period itself; the
    // overlap test passes a date instead. Errors at the start come back through error, later ones
    // through the target.
    sync->startAccountSyncForTargetPinErrorSpecialMinDate(account, &target, kBankPin, &error,
                                                          std::nullopt);
    ASSERT_FALSE(error) << error->logDescription().toStdString();
    // The wait ends only with importFinishedFor, so a failing synchronisation has to report its
    // end as well as its error. The message shows how far a stuck run came.
    ASSERT_TRUE(jobsRunUntil([&] { return target.finished > before; }, 600000))
        << "progress " << target.last << ", queue " << sync->importQueueCount() << ", entries "
        << imported().size();
    if (expectError)
      EXPECT_FALSE(target.errors.isEmpty());
    else
      for (const KvErrorPtr& e : target.errors) ADD_FAILURE() << e->logDescription().toStdString();
  }
  // What a failed synchronisation must leave as it was, read through the store.
  QStringList snapshot() const {
    // Bookings, day balances, the online amount and the last import date go into one list of
    // lines, so a single comparison shows any change. The last import date matters because a
    // failed run that moved it could make the next one ask for too short a period.
    QStringList out;
    for (const Booking& b : imported())
      out << QStringLiteral("%1 %2 %3")
                 .arg(b.date.toString(Qt::ISODate), b.amount.toString(), b.title);
    for (KvCDDayBalance* day : account->day_balances())
      out << QStringLiteral("day %1 %2 %3")
                 .arg(day->date().toString(Qt::ISODate), day->end_balance().toString(),
                      day->online_end_balance().toString());
    out << "online " + account->online_relation()->online_amount().toString();
    out << "last " + account->online_relation()->last_import_date().toString(Qt::ISODate);
    // Sorted so that the order in which the day balances are delivered has no influence on the
    // comparison.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The bookings of a generated statement as the import shows them.
  QList<Booking> expectedBookings(const QJsonObject& list) const {
    const KvHelper* helper = KvHelper::helper();
    QList<Booking> expected;
    for (const QJsonValue& value : list.value("bookings").toArray()) {
      const QJsonObject b = value.toObject();
      QStringList purpose;
      for (const QJsonValue& line : b.value("purpose").toArray()) purpose << line.toString();
      QStringList names;
      for (const QJsonValue& name : b.value("names").toArray()) names << name.toString();
      // Names "A" and "B" with bank "1" and account "2" give "A, B (1, 2)". The three values go
      // into one arg() call, which replaces them in one pass, so a percent sign with a digit
      // inside a name is not taken for a placeholder.
      const QString transfer =
          QStringLiteral("%1 (%2, %3)")
              .arg(names.join(", "), b.value("bank").toString(), b.value("account").toString());
      expected << Booking{QDate::fromString(b.value("date").toString(), Qt::ISODate),
                          dec(b.value("amount").toString().toLatin1().constData()),
                          helper->killUselessSpaces(purpose.join('\n')),
                          helper->killUselessSpaces(transfer)};
    }
    std::sort(expected.begin(), expected.end());
    return expected;
  }
  // A failure at the first message of the first dialog of a bank that holds another statement, or
  // at its second statement page after the first was received:
  // nothing changes; the next synchronisation imports the new bookings once.
  void failureLosesNothing(const QString& fault) {
    // Stage one: a good bank delivers 60 generated transactions up to 1 June, which gives the
    // account something to lose.
    const QJsonObject first =
        history({"--transactions", "60", "--seed", "1", "--days", "30", "--end", "20260601"});
    {
      // This bank lives only inside the block. Size, seed and period repeat those given to
      // history(), or the bank would answer with a different statement than the list describes.
      JobsTestBank good(
          QJsonObject{{"balance", first.value("balance")},
                      {"mt940_size", 60},
                      {"mt940_seed", 1},
                      {"mt940_args", QJsonArray{"--days", "30", "--end", "20260601"}}});
      ASSERT_GT(good.port, 0);
      connectTo(good);
      ASSERT_NO_FATAL_FAILURE(synchronise());
    }
    // 60 transactions make 61 bookings, as one of them comes twice. This makes sure that the
    // snapshot below starts from a complete import.
    ASSERT_EQ(imported().size(), 61);
    save();
    const QStringList before = snapshot();
    // Stage two: a different seed gives other bookings, and the period overlaps the first one
    // around the end of May. None of the first import may be replaced, so the final list is the
    // sum of both.
    const QJsonObject second =
        history({"--transactions", "80", "--seed", "2", "--days", "20", "--end", "20260615"});
    QJsonObject failingScenario{{"balance", second.value("balance")},
                                {"mt940_size", 80},
                                {"mt940_seed", 2},
                                {"mt940_args", QJsonArray{"--days", "20", "--end", "20260615"}}};
    // The statement comes in several pages; the fault may hit the second of them instead.
    const bool secondPage = fault.endsWith(" page 2");
    // For "cut page 2" the first word, "cut", becomes the fault of statement page 2. A name
    // without that ending, such as "html500", is used whole for the first message.
    if (secondPage) {
      failingScenario.insert("fail_statement_page", 2);
      failingScenario.insert("statement_page_fault", fault.section(' ', 0, 0));
    } else
      failingScenario.insert("faults", QJsonObject{{"1:1", fault}});
    JobsTestBank failing(failingScenario);
    ASSERT_GT(failing.port, 0);
    connectTo(failing);
    const QString keychainAccount =
        KvKeychainController::keychainAccountStringForUserIDBankIDCountryID("user1", "12030000",
                                                                            "280");
    // The PIN is put into the keychain first; otherwise the later check that it is gone would pass
    // without anything having been removed.
    if (fault == "9942") {
      ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
          KvKeychainController::hbciPinServiceName(), keychainAccount, kBankPin));
    }
    // A job of another kind waits behind the failing one; the fault in a statement page hits
    // the synchronisation itself, so it runs alone.
    if (!secondPage)
      sync->startRecurringSepaTransactionsStockSyncForTargetPinError(account, &target, kBankPin,
                                                                     nullptr);
    ASSERT_NO_FATAL_FAILURE(synchronise(true));
    // Proves that the bank really failed at the second page. A run that broke off earlier would
    // also leave the snapshot unchanged and would say nothing about a half received statement.
    if (secondPage) {
      QStringList notes;
      for (const QJsonValue& r : failing.records()) notes << r.toObject().value("note").toString();
      ASSERT_TRUE(notes.contains(fault.section(' ', 0, 0) + " statement page 2"))
          << notes.join(", ").toStdString() << failing.requestLines().join(" / ").toStdString();
    }
    EXPECT_EQ(snapshot(), before);
    if (fault == "9942") {
      // After a refused PIN the stored copy must be gone and the waiting job dropped, since that
      // job would present the same PIN to the bank again.
      EXPECT_TRUE(KvKeychainController::getPasswordForServiceAccount(
                      KvKeychainController::hbciPinServiceName(), keychainAccount)
                      .isEmpty());
      EXPECT_TRUE(sync->waitingJobs().isEmpty());
    }
    // Gives a job still queued behind the failed one time to end before the next synchronisation
    // starts.
    jobsRunUntil([&] { return !sync->isImportingForAnyAccount(); }, 60000);
    // The same bank answers again. A fault set for "1:1" belongs to the first dialog, so this
    // later one can go through, and the PIN is passed in anew and need not come from the keychain.
    ASSERT_NO_FATAL_FAILURE(synchronise());
    // Each list is sorted by itself, but their periods overlap, so the joined list must be sorted
    // again before the comparison by index.
    QList<Booking> expected = expectedBookings(first) + expectedBookings(second);
    std::sort(expected.begin(), expected.end());
    const QList<Booking> got = imported();
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got.at(i).date == expected.at(i).date &&
                  got.at(i).amount == expected.at(i).amount &&
                  got.at(i).title == expected.at(i).title)
          << i;
    // The database cannot close while an import runs; here none runs any more.
    EXPECT_FALSE(sync->isImportingTransactionsOrOtherData());
  }
  // Deleted entries and those of other accounts are left out, and the rest is sorted like the
  // expected lists.
  QList<Booking> imported() const {
    QList<Booking> out;
    for (KvCDEntry* entry : all<KvCDEntry>("Entry"))
      if (!entry->isDeleted() && entry->account() == account)
        out << Booking{entry->date().date(), entry->amount(), entry->title(),
                       entry->transfer_text()};
    std::sort(out.begin(), out.end());
    return out;
  }

  KvCOnlineManager* online = nullptr;
  // Null until the first connectTo(), which uses this to tell a first connection from a change of
  // bank.
  KvCDHBCIProvider* provider = nullptr;
  KvCDAccount* account = nullptr;
  std::shared_ptr<KvHBCIJobsControllerBackend> backend;
  std::shared_ptr<CountingSyncManager> sync;
  BankSyncTarget target;
};

TEST_F(OnlineImportBankTest, AFirstSyncImportsTheBanksListAndASecondImportsNothing) {
  // A smaller count for a quick look; the test runs with 5,000.
  const QByteArray size = qgetenv("KV_E2E_BOOKINGS");
  const int bookingCount = size.isEmpty() ? 5000 : size.toInt();
  const QStringList arguments{
      "--transactions", QString::number(bookingCount), "--seed", "64", "--days", "400", "--end",
      "20260615"};
  const QJsonObject list = history(arguments);
  const QJsonArray bookings = list.value("bookings").toArray();
  ASSERT_EQ(bookings.size(), bookingCount + 1);  // one booking comes twice
  // Size, seed and period must equal the arguments given to history() above; the bank generates
  // its statement on its own, and only equal input makes it match the list.
  JobsTestBank bank(QJsonObject{{"balance", list.value("balance")},
                                {"mt940_size", bookingCount},
                                {"mt940_seed", 64},
                                {"mt940_args", QJsonArray{"--days", "400", "--end", "20260615"}},
                                {"page_bytes", 60000}});
  ASSERT_GT(bank.port, 0) << "the test bank did not start";
  connectTo(bank);
  ASSERT_NO_FATAL_FAILURE(synchronise());

  // The connection's standard settings kill useless spaces and leave words as they are.
  const KvHelper* helper = KvHelper::helper();
  QList<Booking> expected;
  for (const QJsonValue& value : bookings) {
    const QJsonObject b = value.toObject();
    QStringList purpose;
    for (const QJsonValue& line : b.value("purpose").toArray()) purpose << line.toString();
    QStringList names;
    for (const QJsonValue& name : b.value("names").toArray()) names << name.toString();
    const QString transfer =
        QStringLiteral("%1 (%2, %3)")
            .arg(names.join(", "), b.value("bank").toString(), b.value("account").toString());
    expected << Booking{QDate::fromString(b.value("date").toString(), Qt::ISODate),
                        dec(b.value("amount").toString().toLatin1().constData()),
                        helper->killUselessSpaces(purpose.join('\n')),
                        helper->killUselessSpaces(transfer)};
  }
  std::sort(expected.begin(), expected.end());
  const QList<Booking> got = imported();
  ASSERT_EQ(got.size(), expected.size());
  int differences = 0;
  // Stops after five differences: one shifted booking would otherwise make thousands of following
  // lines differ and flood the output.
  for (qsizetype i = 0; i < got.size() && differences < 5; ++i)
    if (got.at(i).date != expected.at(i).date || got.at(i).amount != expected.at(i).amount ||
        got.at(i).title != expected.at(i).title || got.at(i).transfer != expected.at(i).transfer) {
      ++differences;
      ADD_FAILURE() << i << ": " << got.at(i).date.toString(Qt::ISODate).toStdString() << " "
                    << got.at(i).amount.toString().toStdString() << " "
                    << got.at(i).title.toStdString() << " / " << got.at(i).transfer.toStdString()
                    << " expected " << expected.at(i).date.toString(Qt::ISODate).toStdString()
                    << " " << expected.at(i).amount.toString().toStdString() << " "
                    << expected.at(i).title.toStdString() << " / "
                    << expected.at(i).transfer.toStdString();
    }

  // Days older than two days carry the bank's closing balance, and the ledger agrees with it.
  int checkedDays = 0;
  for (const QJsonValue& value : list.value("closings").toArray()) {
    const QJsonObject c = value.toObject();
    const QDate date = QDate::fromString(c.value("date").toString(), Qt::ISODate);
    // With the date fixed at 15 June, 13 June is still checked while 14 and 15 June are skipped.
    if (date > QDate(2026, 6, 13)) continue;
    // Noon UTC falls on the same calendar day in time zones less than twelve hours away, so the
    // lookup doesn't slip to a neighbouring day.
    KvCDDayBalance* day =
        tm->dayBalanaceForDateAccount(QDateTime(date, QTime(12, 0), Qt::UTC), account);
    ASSERT_NE(day, nullptr) << date.toString(Qt::ISODate).toStdString();
    const kvp::Decimal closing = dec(c.value("balance").toString().toLatin1().constData());
    EXPECT_EQ(day->online_end_balance(), closing) << date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(day->end_balance(), closing) << date.toString(Qt::ISODate).toStdString();
    ++checkedDays;
  }
  // Keeps the loop from passing by checking too little. With 5,000 bookings more than 300 days are
  // needed; with 100 set in the environment, more than 50.
  EXPECT_GT(checkedDays, std::min(300, bookingCount / 2));
  // The total balance is written with a decimal comma, so "1234,56" becomes "1234.56" for dec().
  // The closing balances above already have a point.
  const kvp::Decimal balance =
      dec(list.value("balance").toString().replace(',', '.').toLatin1().constData());
  EXPECT_EQ(account->computedBalance(), balance);
  EXPECT_EQ(account->online_relation()->online_amount(), balance);
  EXPECT_EQ(sync->questions, 0);

  // The same answer again: nothing new, no question.
  ASSERT_NO_FATAL_FAILURE(synchronise());
  EXPECT_EQ(imported().size(), expected.size());
  EXPECT_EQ(sync->questions, 0);
  EXPECT_EQ(account->computedBalance(), balance);

  // Saved, the store holds none of the bookings' texts.
  ASSERT_NO_FATAL_FAILURE(save());
  QStringList texts;
  // Takes up to 20 titles, looking at each 97th booking so that the samples spread over the
  // period. Titles under eight characters are skipped, as such short text could turn up in a file
  // by chance.
  for (qsizetype i = 0; i < expected.size() && texts.size() < 20; i += 97)
    if (expected.at(i).title.size() >= 8) texts << expected.at(i).title;
  // Without a sample the search below would succeed without having looked for anything.
  ASSERT_FALSE(texts.isEmpty());
  onlinetest::expectNoReadableTextInDatabase(url(), texts);
}

// The only fault for which failureLosesNothing also fills the keychain beforehand and checks it
// afterwards.
TEST_F(OnlineImportBankTest, AWrongPinLosesNothingAndForgetsThePin) { failureLosesNothing("9942"); }

TEST_F(OnlineImportBankTest, AnHTMLErrorPageLosesNothing) { failureLosesNothing("html500"); }

TEST_F(OnlineImportBankTest, AnAnswerCutShortLosesNothing) { failureLosesNothing("cut"); }

TEST_F(OnlineImportBankTest, AClosedConnectionLosesNothing) { failureLosesNothing("closed"); }

// The same faults after the first statement page was received.
TEST_F(OnlineImportBankTest, A9010InTheSecondStatementPageLosesNothing) {
  // The part before the first space, "9010", is handed to the bank as the fault for that page.
  failureLosesNothing("9010 page 2");
}

TEST_F(OnlineImportBankTest, AnHTMLErrorPageForTheSecondStatementPageLosesNothing) {
  failureLosesNothing("html500 page 2");
}

TEST_F(OnlineImportBankTest, ASecondStatementPageCutShortLosesNothing) {
  failureLosesNothing("cut page 2");
}

TEST_F(OnlineImportBankTest, AConnectionClosedAtTheSecondStatementPageLosesNothing) {
  failureLosesNothing("closed page 2");
}

// Random overlapping windows: the bank books more days between synchronisations and answers only
// the days a request asks for. After each synchronisation the account holds every booking of the
// days some request covered exactly once, and nothing else.
class OnlineImportBankOverlapTest : public OnlineImportBankTest,
                                    public ::testing::WithParamInterface<int> {};

TEST_P(OnlineImportBankOverlapTest, EachBookingOfTheAskedDaysIsImportedOnce) {
  const int seed = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed));
  // The list covers the whole 60 days at once; the banks below show a growing part of it.
  const QJsonObject list = history({"--transactions", "240", "--seed", QString::number(seed),
                                    "--days", "60", "--end", "20260615"});
  // The map keeps its days in ascending order, which the search for the last closing balance below
  // relies on.
  QMap<QDate, QString> closing;
  for (const QJsonValue& value : list.value("closings").toArray())
    closing.insert(QDate::fromString(value.toObject().value("date").toString(), Qt::ISODate),
                   value.toObject().value("balance").toString());
  const QList<Booking> bookings = expectedBookings(list);
  // The first of the 60 days that end on 15 June: 14 days in April, 31 in May and 15 in June.
  const QDate first(2026, 4, 17);
  // The standard fixes the number sequence of mt19937, and plain remainders are used instead of a
  // library distribution, whose results may differ between implementations. A seed therefore gives
  // the same windows everywhere.
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  // Moves on by at most 9 days after a step. The sixth and last window is reached after five
  // moves, so it ends on 8 June at the latest, inside the generated period.
  QDate bankToday(2026, 4, 24);
  QDate lastImport;
  // The union of all windows so far. It grows over the steps, because bookings imported earlier
  // must still be there later.
  QSet<QDate> asked;
  bool leftOut = false;  // some booked day was outside every window so far
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // The automatic synchronisation asks from three days before the last import; otherwise any
    // day from a few days before the first booking up to today.
    QDate from;
    if (lastImport.isValid() && random() % 2 == 0)
      from = lastImport.addDays(-3);
    else
      from = first.addDays(-3 + int(random() % quint32(first.daysTo(bankToday) + 4)));
    for (QDate d = from; d <= bankToday; d = d.addDays(1)) asked.insert(d);
    // Captures the day by value: bankToday changes at the end of the step, and the provider stays
    // installed after this loop's variables are gone.
    KvHelper::setCurrentDateProviderForTesting([bankToday] {
      return ledgertest::day(bankToday.year(), bankToday.month(), bankToday.day(), 18);
    });
    // The balance the bank reports is the closing of its last booked day.
    QString balance = QStringLiteral("500000,00");
    // Overwrites the balance until the first day after bankToday, so the last closing up to that
    // day remains. The start value is used only if there is none. The point becomes the comma the
    // bank's balance is written with.
    for (auto it = closing.begin(); it != closing.end() && it.key() <= bankToday; ++it)
      balance = QString(it.value()).replace('.', ',');
    JobsTestBank bank(QJsonObject{{"balance", balance},
                                  {"mt940_size", 240},
                                  {"mt940_seed", seed},
                                  {"mt940_args", QJsonArray{"--days", "60", "--end", "20260615"}},
                                  {"honour_dates", true},
                                  {"booked_until", bankToday.toString("yyyyMMdd")}});
    ASSERT_GT(bank.port, 0);
    connectTo(bank);
    KvErrorPtr error;
    const int before = target.finished;
    target.errors.clear();
    // Started directly instead of through synchronise(), because this run needs its own start
    // date.
    sync->startAccountSyncForTargetPinErrorSpecialMinDate(account, &target, kBankPin, &error,
                                                          QDateTime(from, QTime(12, 0)));
    ASSERT_FALSE(error) << error->logDescription().toStdString();
    ASSERT_TRUE(jobsRunUntil([&] { return target.finished > before; }, 120000));
    for (const KvErrorPtr& e : target.errors) ADD_FAILURE() << e->logDescription().toStdString();
    lastImport = bankToday;

    // bookings is sorted and filtering keeps its order, so expected needs no sorting of its own.
    // Days after bankToday cannot be in asked, as no window reached beyond its own day.
    QList<Booking> expected;
    for (const Booking& b : bookings)
      if (asked.contains(b.date))
        expected << b;
      else if (b.date <= bankToday)
        leftOut = true;
    const QList<Booking> got = imported();
    // Too many entries mean that an overlap was imported twice, too few that an asked day was
    // lost. The check is fatal because later steps build on this state.
    ASSERT_EQ(got.size(), expected.size())
        << "from " << from.toString(Qt::ISODate).toStdString() << " to "
        << bankToday.toString(Qt::ISODate).toStdString();
    for (qsizetype i = 0; i < got.size(); ++i)
      ASSERT_TRUE(got.at(i).date == expected.at(i).date &&
                  got.at(i).amount == expected.at(i).amount &&
                  got.at(i).title == expected.at(i).title)
          << i << " " << got.at(i).date.toString(Qt::ISODate).toStdString() << " "
          << got.at(i).amount.toString().toStdString();
    bankToday = bankToday.addDays(1 + int(random() % 9));
  }
  // Only a booked day outside the windows shows that the import brings nothing beyond the days
  // asked for. If the random windows covered everything, that half would be untested.
  EXPECT_TRUE(leftOut) << "the windows never left a booked day out";
}

// A seed determines both the statement and the windows. A new one must also produce windows that
// leave a booked day out, or the last check fails.
INSTANTIATE_TEST_SUITE_P(Seeds, OnlineImportBankOverlapTest, ::testing::Values(3, 17, 640));

}  // namespace
