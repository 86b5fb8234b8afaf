/*
 * Exercises the online manager on a real, opened database and checks three things for an
 * operation: the answer, the stored values and the notices sent to GUI controllers. A factory puts
 * a counting subclass of the manager into the database, so re-plannings of the automatic sync
 * become a number and the cached bank accounts are whatever a test assigns. The fixture opens the
 * database, registers a recording controller before the test body runs and unregisters it before
 * closing. Counter and notice list keep growing during a test, so tests reset them just before the
 * step they measure.
 */
#include "../transactions/LedgerTestSupport.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineGuiProtocol.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineManager.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvOFXAccount.h"
#include "KvOFXAccountInfo.h"
#include "KvOFXUserSettings.h"

#include "NotificationCenter.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

using namespace ledgertest;

namespace {

// The sync queue is not installed: the test counts the re-plannings and hands in cached bank
// accounts.
class CountingOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;
  // Connecting with automatic sync, changing intervals and removing connections all raise this
  // count, so a test sets it to 0 after its preparations and before the step it measures.
  int replans = 0;
  // Starts empty, which means the manager knows no bank accounts from the bank. Tests fill it to
  // let a connection pass in spite of differing bank codes, to find an IBAN or to normalise an
  // account number.
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> cached;
  // Does not call the base class, so a re-planning has no effect here beyond the count.
  void updateAutomaticOnlineAccountSyncing() override { ++replans; }
  // Ignores the provider and gives the same list for each of them, so a test with two providers
  // cannot tell them apart by their cached accounts.
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> cachedAccountInfosForHBCIProvider(
      KvCDHBCIProvider*) override {
    return cached;
  }

 protected:
  // The communicator tests bring their own OFX controller; here none is needed.
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
};

// The database manager creates its online manager through this factory. Without it SetUp would get
// another type, and its dynamic_cast to CountingOnlineManager would yield null and stop the test.
class OnlineFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<CountingOnlineManager>(manager);
  }
};

// An account of the user parameter data as the bank reports it (country 280, euro).
class BankAccount : public KvHBCIUPDAccountObject {
 public:
  // The country matters for matching: a database account with country 280 is offered for such a
  // bank account, one with country 40 is not.
  BankAccount() {
    country_code = QStringLiteral("280");
    currency = QStringLiteral("EUR");
  }
  // Wraps each code in a map with a single key, the form in which addJobsFromArray is given the
  // permitted jobs. For example {"HKKAZ", "HKSAL"} becomes a list of two maps, and an empty list
  // passes on no job at all.
  void setJobs(const QStringList& codes) {
    QVariantList jobs;
    for (const QString& code : codes)
      jobs << QVariantMap{{QStringLiteral("ErlaubteGeschaeftsvorfaelle_Kennung"), code}};
    addJobsFromArray(jobs);
  }
};

// Records every notice as one line.
class RecordingOnlineGui : public KvCOnlineGuiProtocol {
 public:
  // Keeps the order of arrival. A line is the kind of object, a colon and the key path, such as
  // "hbci:title"; the object itself is not recorded, so two providers of one kind look the same
  // here.
  QStringList calls;
  // Is the answer of respondsToUpdateOnlineProviderRelation. Set to false, the manager must leave
  // this controller out of connection notices.
  bool relations = true;
  // Runs after the notice has been recorded, so a controller that unregisters itself in here still
  // shows the "added" of that round.
  std::function<void()> onAddedOrDeleted;
  void onlineProviderAddedOrDeleted() override {
    calls << "added";
    if (onAddedOrDeleted) onAddedOrDeleted();
  }
  void updateHBCIProviderKeyPath(KvCDHBCIProvider*, const QString& keyPath) override {
    calls << "hbci:" + keyPath;
  }
  void updateOFXProviderKeyPath(KvCDOFXProvider*, const QString& keyPath) override {
    calls << "ofx:" + keyPath;
  }
  void onlineManagerWillDeallocate(KvCOnlineManager*) override { calls << "dealloc"; }
  void updateOnlineProviderRelationKeyPath(KvCDOnlineProviderRelation*,
                                           const QString& keyPath) override {
    calls << "relation:" + keyPath;
  }
  bool respondsToUpdateOnlineProviderRelation() const override { return relations; }
};

// The key kinds python3's plistlib reads from an archived settings dictionary.
QJsonObject settingsArchiveKinds(const QByteArray& archive) {
  // The directory and the archive in it vanish when the function returns, so the script has to be
  // finished before that; waitForFinished below sees to it.
  QTemporaryDir temp;
  const QString path = temp.filePath(QStringLiteral("s.plist"));
  QFile file(path);
  // Each failure returns an empty object. It differs from any filled expectation, so the comparing
  // test fails instead of passing without having read anything.
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(archive);
  // Closing writes out what is still buffered. Without it the separate Python process could read a
  // truncated archive.
  file.close();
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {kvtest::fixturePath(QStringLiteral("read_settings_archive.py")), path});
  python.waitForFinished(30000);
  if (python.exitCode() != 0) return {};
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Builds on the ledger fixture, whose services and database members it fills itself, because the
// database manager must be created with OnlineFactory.
class OnlineManagerTest : public LedgerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The date is pinned before the database opens, so that anything asking the helper for the
    // current date during opening already sees 15 June 2026. TearDown hands in an empty provider
    // again, since the setting is static and would otherwise reach later tests.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(), std::make_shared<OnlineFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    // The database manager hands out its online manager by a more general type. The cast gives the
    // tests the counter and the cached list, and the assertion ends the test early if the factory
    // was not used.
    online = dynamic_cast<CountingOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
    // Registered before any test body, so even the first provider a test adds leaves an "added"
    // line.
    online->addOnlineSettingsGuiController(&onlineGui);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp stopped at a failed assertion, hence the null
    // checks. The order counts: the controller leaves while the manager still exists, then
    // background work ends, then the database closes and is destroyed, which takes the manager
    // with it.
    if (online) online->removeOnlineSettingsGuiController(&onlineGui);
    if (db) db->waitForCryptAndSyncThread();
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // Bank code and number are stored exactly as given, with padding, blanks or an empty code,
  // because several tests depend on how the manager compares such spellings.
  KvCDAccount* bankAccount(const QString& title, const QString& bank, const QString& number) {
    KvCDAccount* account = newAccount(title, QStringLiteral("EUR"));
    account->setBank_id(bank);
    account->setAccount_id(number);
    return account;
  }
  // Not owned: the factory hands the manager over as a unique_ptr. The pointer is valid only until
  // the database manager is reset in TearDown.
  CountingOnlineManager* online = nullptr;
  RecordingOnlineGui onlineGui;
};

TEST_F(OnlineManagerTest, NewProvidersAreNumberedListedByIndexAndGetTheStandardSettings) {
  // Without providers the answer is an empty optional, not an empty list, so callers must check it
  // before use. allHBCIProviders differs and returns a plain list.
  EXPECT_FALSE(online->allOnlineProviders().has_value());
  KvCDHBCIProvider* first = online->addNewHBCIProvider();
  KvCDOFXProvider* second = online->addNewOFXProvider();
  KvCDHBCIProvider* third = online->addNewHBCIProvider();
  // HBCI and OFX providers share one numbering: the OFX provider takes 2 and the second HBCI
  // provider 3. The combined list below therefore mixes both kinds in index order.
  EXPECT_EQ(first->index(), 1);
  EXPECT_EQ(second->index(), 2);
  EXPECT_EQ(third->index(), 3);
  EXPECT_EQ(onlineGui.calls, QStringList({"added", "added", "added"}));
  const auto all = online->allOnlineProviders();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, (QList<KvCDOnlineProvider*>{first, second, third}));
  EXPECT_EQ(online->allHBCIProviders(), (QList<KvCDHBCIProvider*>{first, third}));
  ASSERT_TRUE(online->allOFXProviders().has_value());
  EXPECT_EQ(online->allOFXProviders()->size(), 1);

  // At the provider the load interval is an entry of the dictionary like the others. A connection
  // keeps it in an attribute of its own, which is why the key is missing from the settings of a
  // connection in later tests.
  const QVariantMap standard = second->standardImportSettingsDictionary().value_or(QVariantMap());
  EXPECT_EQ(standard.keys(),
            (QStringList{"auto_assign_contacts", "auto_create_contacts", "auto_load_time_interval",
                         "format_words", "kill_spaces", "push_to_user_notification_center"}));
  EXPECT_EQ(standard.value("auto_load_time_interval").toInt(), 3600);
  EXPECT_TRUE(standard.value("kill_spaces").toBool());
  EXPECT_FALSE(standard.value("format_words").toBool());

  // After the first of three is deleted the next one shares index 3 with the old third.
  online->deleteHBCIProvider(first);
  // The number follows the count of providers left, not the highest index. Two are left after the
  // deletion, so the new one gets 2 + 1 = 3, where the highest index would have led to 4. An index
  // is thus no unique key.
  KvCDHBCIProvider* fourth = online->addNewHBCIProvider();
  EXPECT_EQ(fourth->index(), 3);
  EXPECT_EQ(online->allOnlineProviders()->size(), 3);
  // Deleting no provider counts as success, unlike the change operations, which answer false for a
  // null provider.
  EXPECT_TRUE(online->deleteOFXProvider(nullptr));
}

TEST_F(OnlineManagerTest, ChangeOperationsStoreAnswerAndAnnounce) {
  KvCDHBCIProvider* hbci = online->addNewHBCIProvider();
  KvCDOFXProvider* ofx = online->addNewOFXProvider();
  // One step of a sequence: change runs first and gives the answer, then stored reads the value
  // back. The notices must match exactly, so an extra notice fails the row just as a missing one
  // does.
  struct Case {
    const char* name;
    std::function<bool()> change;
    std::function<QVariant()> stored;
    bool answer;
    QVariant expected;
    QStringList notices;
  };
  // Turns the string accessors into a QVariant, so that one comparison in the loop serves strings,
  // numbers and booleans alike.
  auto text = [](const QString& s) { return QVariant(s); };
  // The rows work on the same two providers and build on each other, so their order must stay:
  // "title same" needs the title set by the row before. Setting an equal value answers true
  // without a notice. Refused versions differ from other refusals: 250 leaves 300 stored and
  // answers false, yet the notice goes out, while a missing version or medium 3 is refused
  // silently. Version 220 is accepted for HBCI and refused for OFX.
  const QList<Case> cases = {
      {"title set",
       [&] { return online->changeTitleForOnlineProvider("Bank", hbci); },
       [&] { return text(hbci->title()); },
       true,
       "Bank",
       {"hbci:title"}},
      {"title same",
       [&] { return online->changeTitleForOnlineProvider("Bank", hbci); },
       [&] { return text(hbci->title()); },
       true,
       "Bank",
       {}},
      {"title cleared",
       [&] { return online->changeTitleForOnlineProvider("", hbci); },
       [&] { return QVariant(hbci->title().isNull()); },
       true,
       true,
       {"hbci:title"}},
      {"title empty on none",
       [&] { return online->changeTitleForOnlineProvider("", hbci); },
       [&] { return QVariant(hbci->title().isNull()); },
       true,
       true,
       {}},
      {"ofx title",
       [&] { return online->changeTitleForOnlineProvider("Card", ofx); },
       [&] { return text(ofx->title()); },
       true,
       "Card",
       {"ofx:title"}},
      {"title no provider",
       [&] { return online->changeTitleForOnlineProvider("x", nullptr); },
       [&] { return QVariant(); },
       false,
       QVariant(),
       {}},
      {"bank code",
       [&] { return online->changeBankIdFor("10020030", hbci); },
       [&] { return text(hbci->bank_id()); },
       true,
       "10020030",
       {"hbci:bank_id"}},
      {"bank code same",
       [&] { return online->changeBankIdFor("10020030", hbci); },
       [&] { return text(hbci->bank_id()); },
       true,
       "10020030",
       {}},
      {"bank code cleared",
       [&] { return online->changeBankIdFor("", hbci); },
       [&] { return QVariant(hbci->bank_id().isEmpty()); },
       true,
       true,
       {"hbci:bank_id"}},
      {"user",
       [&] { return online->changeUserIdFor("u1", hbci); },
       [&] { return text(hbci->user_id()); },
       true,
       "u1",
       {"hbci:user_id"}},
      {"user same",
       [&] { return online->changeUserIdFor("u1", hbci); },
       [&] { return text(hbci->user_id()); },
       true,
       "u1",
       {}},
      {"customer",
       [&] { return online->changeCustomerIdFor("c1", hbci); },
       [&] { return text(hbci->customer_id()); },
       true,
       "c1",
       {"hbci:customer_id"}},
      {"server",
       [&] { return online->changeServerURLFor("https://b.example", hbci); },
       [&] { return text(hbci->server_url()); },
       true,
       "https://b.example",
       {"hbci:server_url"}},
      {"version 220",
       [&] { return online->changeHBCIVersionFor(220, hbci); },
       [&] { return QVariant(hbci->version()); },
       true,
       220,
       {"hbci:version"}},
      {"version 300",
       [&] { return online->changeHBCIVersionFor(300, hbci); },
       [&] { return QVariant(hbci->version()); },
       true,
       300,
       {"hbci:version"}},
      {"version 250 refused",
       [&] { return online->changeHBCIVersionFor(250, hbci); },
       [&] { return QVariant(hbci->version()); },
       false,
       300,
       {"hbci:version"}},
      {"version same",
       [&] { return online->changeHBCIVersionFor(300, hbci); },
       [&] { return QVariant(hbci->version()); },
       true,
       300,
       {}},
      {"version none",
       [&] { return online->changeHBCIVersionFor(std::nullopt, hbci); },
       [&] { return QVariant(hbci->version()); },
       false,
       300,
       {}},
      {"medium 1",
       [&] { return online->changeAccessMediumFor(1, hbci); },
       [&] { return QVariant(hbci->hbci_medium()); },
       true,
       1,
       {"hbci:hbci_mode"}},
      {"medium same",
       [&] { return online->changeAccessMediumFor(1, hbci); },
       [&] { return QVariant(hbci->hbci_medium()); },
       true,
       1,
       {}},
      {"medium 3",
       [&] { return online->changeAccessMediumFor(3, hbci); },
       [&] { return QVariant(hbci->hbci_medium()); },
       false,
       1,
       {}},
      {"medium -1",
       [&] { return online->changeAccessMediumFor(-1, hbci); },
       [&] { return QVariant(hbci->hbci_medium()); },
       false,
       1,
       {}},
      {"ofx user",
       [&] { return online->changeUserIdForOFXProvider("o1", ofx); },
       [&] { return text(ofx->user_id()); },
       true,
       "o1",
       {"ofx:user_id"}},
      {"ofx fid",
       [&] { return online->changeFIDForOFXProvider("1234", ofx); },
       [&] { return text(ofx->fid()); },
       true,
       "1234",
       {"ofx:fid"}},
      {"ofx org",
       [&] { return online->changeOrgForOFXProvider("ORG", ofx); },
       [&] { return text(ofx->org()); },
       true,
       "ORG",
       {"ofx:org"}},
      {"ofx server",
       [&] { return online->changeServerURLForOFXProvider("https://o.example", ofx); },
       [&] { return text(ofx->server_url()); },
       true,
       "https://o.example",
       {"ofx:server_url"}},
      {"ofx version",
       [&] { return online->changeOFXVersionForOFXProvider(211, ofx); },
       [&] { return QVariant(ofx->version()); },
       true,
       211,
       {"ofx:version"}},
      {"ofx version refused",
       [&] { return online->changeOFXVersionForOFXProvider(220, ofx); },
       [&] { return QVariant(ofx->version()); },
       false,
       211,
       {"ofx:version"}},
      {"app id",
       [&] { return online->changeAppIDForOFXProvider("QWIN;2700", ofx); },
       [&] { return text(ofx->app_id()); },
       true,
       "QWIN;2700",
       {"ofx:app_id"}},
      {"app id same",
       [&] { return online->changeAppIDForOFXProvider("QWIN;2700", ofx); },
       [&] { return text(ofx->app_id()); },
       true,
       "QWIN;2700",
       {}},
      {"ofx user no provider",
       [&] { return online->changeUserIdForOFXProvider("o", nullptr); },
       [&] { return QVariant(); },
       false,
       QVariant(),
       {}},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the list holds only the notices of this one change. The row name is
    // printed on failure, because the line number is the same for all rows.
    onlineGui.calls.clear();
    EXPECT_EQ(c.change(), c.answer) << c.name;
    EXPECT_EQ(c.stored(), c.expected) << c.name;
    EXPECT_EQ(onlineGui.calls, c.notices) << c.name;
  }
}

TEST_F(OnlineManagerTest, RegistryToleratesControllersThatUnregisterWhileTold) {
  RecordingOnlineGui leaving, staying;
  // Changes the list of controllers while the manager is going through it. The manager must
  // therefore survive a removal in the middle of a round and still reach the controllers that come
  // after.
  leaving.onAddedOrDeleted = [&] { online->removeOnlineSettingsGuiController(&leaving); };
  EXPECT_TRUE(online->addOnlineSettingsGuiController(&leaving));
  EXPECT_TRUE(online->addOnlineSettingsGuiController(&staying));
  EXPECT_FALSE(online->addOnlineSettingsGuiController(nullptr));
  online->guiUpdateOnlineProviderAddedOrDeleted();
  // The second round shows that the removal lasted: the leaving controller stays at one notice,
  // the staying one gets its second.
  online->guiUpdateOnlineProviderAddedOrDeleted();
  EXPECT_EQ(leaving.calls, QStringList{"added"});
  EXPECT_EQ(staying.calls, QStringList({"added", "added"}));
  // The controller is already gone, so removing it again answers false. Adding a null controller
  // is refused in the same way above.
  EXPECT_FALSE(online->removeOnlineSettingsGuiController(&leaving));
  // Only controllers that take connection notices hear them.
  staying.relations = false;
  // The notice is sent without a connection object, which works here because the recorder only
  // looks at the key path. The staying controller keeps its two earlier lines.
  online->guiUpdateOnlineProviderRelationKeyPath(nullptr, "import_settings");
  EXPECT_EQ(staying.calls.size(), 2);
  // The controller is a local variable and the manager outlives it, so it has to be unregistered
  // before the test ends, or the manager would keep a dangling pointer.
  EXPECT_TRUE(online->removeOnlineSettingsGuiController(&staying));
}

TEST_F(OnlineManagerTest, ConnectionsTakeTheStandardAndStandardsReachEveryConnection) {
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  online->changeBankIdFor("10020030", provider);
  KvCDAccount* a = bankAccount("A", "10020030", "1");
  KvCDAccount* b = bankAccount("B", "10020030", "2");
  KvErrorPtr error;
  // Only this first connection asks for automatic sync; the second passes false. That is why
  // exactly one re-planning is expected for the two calls.
  online->createConnectionWithToDBAccountStartAutoSync(provider, a, true, &error);
  online->createConnectionWithToDBAccountStartAutoSync(provider, b, false, &error);
  EXPECT_FALSE(error);
  ASSERT_NE(a->online_relation(), nullptr);
  ASSERT_NE(b->online_relation(), nullptr);
  EXPECT_EQ(online->replans, 1);
  // The standard of the provider is split on connecting: the interval of 3600 goes into the
  // attribute of the connection, the other five entries into its dictionary.
  EXPECT_EQ(a->online_relation()->auto_load_time_interval(), 3600);
  const QVariantMap settings =
      a->online_relation()->importSettingsDictionary().value_or(QVariantMap());
  EXPECT_EQ(settings.keys(),
            (QStringList{"auto_assign_contacts", "auto_create_contacts", "format_words",
                         "kill_spaces", "push_to_user_notification_center"}));

  // A provider without standard: 7200 and no dictionary.
  KvCDHBCIProvider* bare = KvCDHBCIProvider::insertNewObjectInContext(context());
  KvCDAccount* c = bankAccount("C", "", "3");
  online->createConnectionWithToDBAccountStartAutoSync(bare, c, false, &error);
  ASSERT_NE(c->online_relation(), nullptr);
  EXPECT_EQ(c->online_relation()->auto_load_time_interval(), 7200);
  EXPECT_FALSE(c->online_relation()->importSettingsDictionary().has_value());

  onlineGui.calls.clear();
  online->replans = 0;
  ASSERT_TRUE(online->changeStdMaxDaysToImportFor(30, provider));
  // Zero does not store a 0 but takes the entry out again, at the provider and at both
  // connections, as the checks below show.
  ASSERT_TRUE(online->changeStdMaxDaysToImportFor(0, provider));
  ASSERT_TRUE(online->changeStdMinImportDateFor(day(2026, 1, 2), provider));
  // The value -2 is accepted for a provider and handed to its connections, while the
  // application-wide interval refuses it in a later test. The repeated call checks that an equal
  // value does not trigger new re-plannings.
  ASSERT_TRUE(online->changeStdAutoLoadTimeIntervalFor(-2, provider));
  ASSERT_TRUE(online->changeStdAutoLoadTimeIntervalFor(-2, provider));
  for (KvCDAccount* account : {a, b}) {
    const QVariantMap s =
        account->online_relation()->importSettingsDictionary().value_or(QVariantMap());
    EXPECT_FALSE(s.contains("max_days_to_import"));
    EXPECT_EQ(s.value("min_import_date").toDateTime(), day(2026, 1, 2));
    EXPECT_EQ(account->online_relation()->auto_load_time_interval(), -2);
  }
  const QVariantMap standard = provider->standardImportSettingsDictionary().value_or(QVariantMap());
  EXPECT_FALSE(standard.contains("max_days_to_import"));
  EXPECT_EQ(standard.value("auto_load_time_interval").toInt(), -2);
  // Two connections really changed their interval once; the second call changed nothing.
  EXPECT_EQ(online->replans, 2);
  // The provider announces each of the five calls, even the repeated interval. The connections
  // announce their dictionary for the three calls on days and date, which makes 3 × 2 = 6, and
  // their interval once each, which makes 2.
  EXPECT_EQ(onlineGui.calls.count("hbci:std_import_settings"), 5);
  EXPECT_EQ(onlineGui.calls.count("relation:import_settings"), 6);
  EXPECT_EQ(onlineGui.calls.count("relation:auto_load_time_interval"), 2);
  EXPECT_FALSE(online->changeStdKillSpacesFor(true, nullptr));
  EXPECT_FALSE(online->changeKillSpacesFor(true, nullptr));
}

// An account of the bank's OFX account list with the given banking service status.
std::shared_ptr<KvOFXAccount> ofxBankAccount(const QString& description, const QString& number,
                                             const QString& status) {
  // The status sits beside the account identification inside BANKACCTINFO, the description one
  // level above. On connecting, BANKID and ACCTID become the bank code and number of the new
  // account and DESC becomes its title.
  return KvOFXAccount::make(std::make_shared<KvOFXAccountInfo>(
      QVariantMap{{QStringLiteral("DESC"), description},
                  {QStringLiteral("BANKACCTINFO"),
                   QVariantMap{{QStringLiteral("BANKACCTFROM"),
                                QVariantMap{{QStringLiteral("BANKID"), QStringLiteral("121000248")},
                                            {QStringLiteral("ACCTID"), number}}},
                               {QStringLiteral("SVCSTATUS"), status}}}}));
}

TEST_F(OnlineManagerTest, ActiveOFXAccountsBecomeNewConnectedAccountsAndOthersAreRefused) {
  KvCDOFXProvider* provider = online->addNewOFXProvider();
  const auto checking = ofxBankAccount("Checking", "123456789", "ACTIVE");
  const auto pending = ofxBankAccount("Pending", "222", "PEND");
  const auto savings = ofxBankAccount("Savings", "555000111", "ACTIVE");
  // The status decides: ACTIVE can be connected, PEND cannot, and a missing account is refused
  // instead of being dereferenced.
  EXPECT_TRUE(KvCOnlineManager::isOFXAccountConnectSupportedFor(checking.get()));
  EXPECT_FALSE(KvCOnlineManager::isOFXAccountConnectSupportedFor(pending.get()));
  EXPECT_FALSE(KvCOnlineManager::isOFXAccountConnectSupportedFor(nullptr));
  // Taken before connecting, because this call creates the database accounts itself. The refused
  // account must not leave one behind, so the count may grow by two only.
  const qsizetype before = all<KvCDAccount>(QStringLiteral("Account")).size();
  KvErrorPtr error;
  online->replans = 0;
  online->createConnectionsWithToOFXAccountsStartAutoSync(
      provider, {checking.get(), pending.get(), savings.get()}, true, &error);
  // The refused account is named; the one after it is still connected.
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->description().contains(QStringLiteral("Pending")))
      << error->description().toStdString();
  // Two accounts were connected with automatic sync in one call, yet the sync is planned once for
  // the whole batch.
  EXPECT_EQ(online->replans, 1);
  QStringList connected;
  for (KvCDOnlineProviderRelation* relation : provider->account_relations()) {
    ASSERT_TRUE(relation->account());
    EXPECT_EQ(relation->account()->bank_id(), QStringLiteral("121000248"));
    connected << relation->account()->account_id() + QLatin1Char(' ') +
                     relation->account()->title();
  }
  // The test does not rely on any order of the connections, so the lines are sorted before the
  // comparison.
  connected.sort();
  EXPECT_EQ(connected, (QStringList{"123456789 Checking", "555000111 Savings"}));
  EXPECT_EQ(all<KvCDAccount>(QStringLiteral("Account")).size(), before + 2);

  // Nothing for no provider or no accounts.
  KvErrorPtr none;
  online->createConnectionsWithToOFXAccountsStartAutoSync(nullptr, {checking.get()}, true, &none);
  online->createConnectionsWithToOFXAccountsStartAutoSync(provider, {}, true, &none);
  EXPECT_FALSE(none);
  EXPECT_EQ(all<KvCDAccount>(QStringLiteral("Account")).size(), before + 2);
}

TEST_F(OnlineManagerTest, ArchivedSettingsKeepTheirTypesForOtherReaders) {
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  KvCDAccount* a = bankAccount("A", "", "1");
  KvErrorPtr error;
  online->createConnectionWithToDBAccountStartAutoSync(provider, a, false, &error);
  // The limits are set after connecting on purpose: they must reach the archive of the existing
  // connection as well as that of the provider.
  online->changeStdMinImportDateFor(day(2026, 3, 4), provider);
  online->changeStdMaxDaysToImportFor(90, provider);
  QJsonObject expected{{"auto_assign_contacts", "bool"},
                       {"auto_create_contacts", "bool"},
                       {"format_words", "bool"},
                       {"kill_spaces", "bool"},
                       {"push_to_user_notification_center", "bool"},
                       {"min_import_date", "date"},
                       {"max_days_to_import", "int"}};
  // Booleans and whole numbers must stay distinct in the archive, since another reader would
  // otherwise take a switch for a number. The object comparison ignores the order of the keys.
  EXPECT_EQ(settingsArchiveKinds(a->online_relation()->import_settings()), expected);
  // Only the archive of the provider holds the interval, so the expectation for the connection is
  // extended by this one key.
  expected.insert("auto_load_time_interval", "int");
  EXPECT_EQ(settingsArchiveKinds(provider->std_import_settings()), expected);
}

TEST_F(OnlineManagerTest, ShowOnlineBalanceAndTheApplicationWideInterval) {
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  KvCDAccount* a = bankAccount("A", "", "1");
  KvErrorPtr error;
  online->createConnectionWithToDBAccountStartAutoSync(provider, a, false, &error);
  KvCDOnlineProviderRelation* relation = a->online_relation();
  ASSERT_NE(relation, nullptr);
  onlineGui.calls.clear();
  EXPECT_TRUE(online->changeShowOnlineBalanceFor(false, relation));
  // The repeated call succeeds but changes nothing, so a single notice is expected for both.
  EXPECT_TRUE(online->changeShowOnlineBalanceFor(false, relation));
  EXPECT_EQ(onlineGui.calls, QStringList{"relation:show_online_amount"});

  int posted = 0;
  // The observer writes to a local variable by reference, so it is removed through the token
  // before the test ends. Otherwise a later notice would write to a counter that no longer exists.
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCOnlineManager::standardOnlineLoadIntervalChangedNotification(), nullptr,
      [&](const kvp::Notification&) { ++posted; });
  online->replans = 0;
  EXPECT_FALSE(KvCOnlineManager::changeStdAutoLoadTimeInterval(-2));
  // The function is static and called without a manager, and still the open manager re-plans once.
  // The second call with 1800 neither posts nor re-plans, while the refused -2 before it leaves no
  // trace in either count.
  EXPECT_TRUE(KvCOnlineManager::changeStdAutoLoadTimeInterval(1800));
  EXPECT_TRUE(KvCOnlineManager::changeStdAutoLoadTimeInterval(1800));
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(online->replans, 1);
  // The interval is kept in the user defaults under this exact spelling. Changing the key would
  // lose the values already stored.
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey("StandardOnlineLoadIntervall"),
            1800);
}

TEST_F(OnlineManagerTest, BankCodesDecideConnectionsAndRemovalKeepsTheAccount) {
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  online->changeBankIdFor("10020030", provider);
  // Bank code and provider differ on purpose. The number has leading zeros and a blank, to be
  // matched later with the plain 12345 of a cached bank account.
  KvCDAccount* other = bankAccount("Other", "50010060", "0012 345");
  KvErrorPtr error;
  // With no cached bank accounts, 10020030 against 50010060 is refused. The error names both codes
  // and the account stays without a connection.
  online->createConnectionWithToDBAccountStartAutoSync(provider, other, false, &error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), "Different bank codes");
  EXPECT_TRUE(error->description().contains("(10020030)") &&
              error->description().contains("(50010060)"))
      << error->description().toStdString();
  EXPECT_EQ(other->online_relation(), nullptr);
  // A second failure becomes a sub-error; a missing account bank code reads "Unknown".
  online->createConnectionWithToDBAccountStartAutoSync(provider, bankAccount("Bare", "", "9"),
                                                       false, &error);
  ASSERT_EQ(error->subErrors().size(), 1);
  EXPECT_TRUE(error->subErrors().first()->description().contains("(Unknown)"));

  // A cached bank account of the other bank code lets it through.
  auto cached = std::make_shared<BankAccount>();
  // Code and number have to fit the database account: "0012 345" without blank and leading zeros
  // is 12345. The code of the provider itself stays different.
  cached->bank_id = "50010060";
  cached->accountID = "12345";
  cached->setJobs({"HKSAL"});
  online->cached = {cached};
  KvErrorPtr second;
  online->createConnectionWithToDBAccountStartAutoSync(provider, other, false, &second);
  EXPECT_FALSE(second);
  ASSERT_NE(other->online_relation(), nullptr);
  // The reverse lookup, from the bank account to the database accounts connected through this
  // provider, must see past the different spelling of the number too.
  const auto connected = online->connectedAccountsForBankAccount(provider, cached.get());
  ASSERT_TRUE(connected.has_value());
  EXPECT_EQ(*connected, QList<KvCDAccount*>{other});

  // Connecting again keeps the connection object and its settings.
  KvCDOnlineProviderRelation* relation = other->online_relation();
  // A value unlike the standard of 3600, so that the check below can tell kept settings from
  // freshly copied ones.
  online->changeAutoLoadTimeIntervalFor(900, relation);
  KvCDHBCIProvider* next = online->addNewHBCIProvider();
  online->changeBankIdFor("50010060", next);
  // The code of the new provider fits the account directly. The same connection object is moved to
  // it, so pointers to the connection stay valid and the interval remains 900.
  online->createConnectionWithToDBAccountStartAutoSync(next, other, false, &second);
  EXPECT_EQ(other->online_relation(), relation);
  EXPECT_EQ(relation->online_provider(), next);
  EXPECT_EQ(relation->auto_load_time_interval(), 900);

  onlineGui.calls.clear();
  online->replans = 0;
  online->removeOnlineProviderConnectionForAccount(other);
  EXPECT_EQ(other->online_relation(), nullptr);
  // Removing a connection tells controllers about the provider, once, and sends no notice for the
  // connection itself. The sync is planned anew because one account less has to be loaded.
  EXPECT_EQ(onlineGui.calls, QStringList{"hbci:"});
  EXPECT_EQ(online->replans, 1);
  EXPECT_EQ(accountTitled("Other"), other);
}

TEST_F(OnlineManagerTest, WhichBankAccountsCanBeConnected) {
  struct Case {
    const char* bank;
    QStringList jobs;
    bool connectable;
  };
  // The first two rows carry the same jobs and differ only in the bank code, so HKSAL and DKKKU do
  // not suffice for 12030000, while HKKAZ does. A transfer job such as HKUEB alone, or no job at
  // all, never makes an account connectable here.
  const QList<Case> cases = {
      {"12030000", {"HKSAL", "DKKKU"}, false}, {"10020030", {"HKSAL", "DKKKU"}, true},
      {"10020030", {"HKUEB"}, false},          {"10020030", {}, false},
      {"12030000", {"HKKAZ"}, true},           {"10020030", {"DKKKS"}, true},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that the jobs of one row cannot add to those of the next.
    BankAccount account;
    account.bank_id = c.bank;
    account.setJobs(c.jobs);
    EXPECT_EQ(KvCOnlineManager::isUPDAccountConnectSupportedFor(&account), c.connectable)
        << c.bank << " " << c.jobs.join(",").toStdString();
  }
  EXPECT_FALSE(KvCOnlineManager::isUPDAccountConnectSupportedFor(nullptr));
}

TEST_F(OnlineManagerTest, BankAccountsBecomeConnectedAccountsOrErrors) {
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  online->changeBankIdFor("10020030", provider);
  BankAccount giro, transfersOnly, savings;
  // All three carry the code of the provider, so the jobs alone decide: HKKAZ with HKSAL and HKSAL
  // alone pass, HKUEB alone is refused.
  giro.bank_id = transfersOnly.bank_id = savings.bank_id = "10020030";
  giro.accountID = "111";
  giro.account_name = "Giro";
  giro.setJobs({"HKKAZ", "HKSAL"});
  transfersOnly.accountID = "222";
  transfersOnly.account_name = "Transfers";
  transfersOnly.setJobs({"HKUEB"});
  savings.accountID = "333";
  savings.setJobs({"HKSAL"});
  KvErrorPtr error;
  online->createConnectionsWithToUPDAccountsStartAutoSync(
      provider, {&giro, &transfersOnly, &savings}, false, &error);
  ASSERT_TRUE(error);
  // One refused account gives one error without sub-errors. The accounts before and after it are
  // still connected, which makes two connections.
  EXPECT_TRUE(error->subErrors().isEmpty());
  EXPECT_TRUE(error->description().contains("222 (Transfers)"))
      << error->description().toStdString();
  EXPECT_EQ(provider->countOfAccount_relations(), 2);

  // An existing account must have the bank's code and number (leading zeros do not count).
  KvCDAccount* wrongBank = bankAccount("W", "50010060", "111");
  // Differs in the last digit only: 112 against 111 is refused, while 000111 passes. The account
  // above has the fitting number but the wrong code, so the two refusals have different reasons.
  KvCDAccount* wrongNumber = bankAccount("N", "10020030", "112");
  KvCDAccount* right = bankAccount("R", "10020030", "000111");
  KvErrorPtr errors;
  online->createConnectionWithToUPDAccountAndDBAccountStartAutoSync(provider, &giro, wrongBank,
                                                                    false, &errors);
  online->createConnectionWithToUPDAccountAndDBAccountStartAutoSync(provider, &giro, wrongNumber,
                                                                    false, &errors);
  online->replans = 0;
  // The error variable still holds the two earlier refusals. This call succeeds and adds nothing,
  // so the first refusal stays on top with the second below it.
  online->createConnectionWithToUPDAccountAndDBAccountStartAutoSync(provider, &giro, right, true,
                                                                    &errors);
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->title(), "Different bank codes");
  ASSERT_EQ(errors->subErrors().size(), 1);
  EXPECT_EQ(errors->subErrors().first()->title(), "Different account numbers");
  EXPECT_EQ(wrongBank->online_relation(), nullptr);
  EXPECT_EQ(wrongNumber->online_relation(), nullptr);
  EXPECT_NE(right->online_relation(), nullptr);
  // This single call counts two re-plannings, whereas connecting a database account directly
  // counted one in an earlier test.
  EXPECT_EQ(online->replans, 2);
}

TEST_F(OnlineManagerTest, MatchingDatabaseAccountsAndTheirIBAN) {
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  online->changeBankIdFor("10020030", provider);
  auto giro = std::make_shared<BankAccount>();
  giro->bank_id = "10020030";
  giro->accountID = "4711";
  giro->setJobs({"HKKAZ"});
  giro->iban = "DE02100200300000004711";
  // Number with a blank and leading zeros, code and country as at the bank. Each of the two
  // accounts below differs in just one of these, the code or the country, and has to be left out.
  KvCDAccount* padded = bankAccount("Padded", "10020030", " 0004711");
  padded->setCountry_id(280);
  KvCDAccount* otherBank = bankAccount("OtherBank", "50010060", "4711");
  otherBank->setCountry_id(280);
  KvCDAccount* otherCountry = bankAccount("OtherCountry", "10020030", "4711");
  otherCountry->setCountry_id(40);
  const auto possible = online->possibleAccountsToConnectToForBankAccount(provider, giro.get());
  ASSERT_TRUE(possible.has_value());
  EXPECT_EQ(*possible, QList<KvCDAccount*>{padded});

  KvErrorPtr error;
  online->createConnectionWithToDBAccountStartAutoSync(provider, padded, false, &error);
  // The only candidate is now connected and no longer offered. The answer is an empty optional,
  // not an empty list.
  EXPECT_FALSE(online->possibleAccountsToConnectToForBankAccount(provider, giro.get()).has_value());
  online->cached = {giro};
  EXPECT_EQ(online->ibanFromUPDAccountInfosForAccount(padded), "DE02100200300000004711");
  // Two cached accounts of the number with different IBANs: no answer.
  auto twin = std::make_shared<BankAccount>(*giro);
  twin->iban = "DE02100200300000009999";
  online->cached = {giro, twin};
  EXPECT_EQ(online->ibanFromUPDAccountInfosForAccount(padded), QString());
  // Has the same number but another bank code and no connection, so the cached accounts give it no
  // IBAN.
  EXPECT_EQ(online->ibanFromUPDAccountInfosForAccount(otherBank), QString());
}

TEST_F(OnlineManagerTest, DeletingAProviderRemovesEveryConnection) {
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  KvCDAccount* a = bankAccount("A", "", "1");
  KvCDAccount* b = bankAccount("B", "", "2");
  KvErrorPtr error;
  online->createConnectionWithToDBAccountStartAutoSync(provider, a, false, &error);
  online->createConnectionWithToDBAccountStartAutoSync(provider, b, false, &error);
  KvCDOnlineProviderRelation* loose =
      KvCDOnlineProviderRelation::insertNewObjectInContext(context());
  // A connection with a provider but no account. Deletion that only went through the accounts
  // would miss it and leave it pointing to a removed provider.
  loose->setOnline_provider(provider);
  online->replans = 0;
  EXPECT_TRUE(online->deleteHBCIProvider(provider));
  EXPECT_EQ(a->online_relation(), nullptr);
  EXPECT_EQ(b->online_relation(), nullptr);
  EXPECT_TRUE(loose->isDeleted());
  // Three connections go, but only the two with an account cause a re-planning.
  EXPECT_EQ(online->replans, 2);
  EXPECT_TRUE(online->allHBCIProviders().isEmpty());
  // Saves after the deletion, so the test also covers storing the context without the provider and
  // its connections.
  save();
}

TEST_F(OnlineManagerTest, CommunicatorsComeOnFirstUseAndShareTheLogSettings) {
  KvCHBCICommunicator* hbci = online->hbciCommunicator();
  KvCOFXCommunicator* ofx = online->ofxCommunicator();
  // The second request must return the same object, because settings made on a communicator would
  // otherwise be lost between calls.
  EXPECT_EQ(online->hbciCommunicator(), hbci);
  EXPECT_EQ(hbci->contextKey(), db->contextKey());
  EXPECT_EQ(ofx->contextKey(), db->contextKey());
  EXPECT_EQ(hbci->hbciFolderURL(), db->databaseHBCIURL());
  EXPECT_EQ(ofx->ofxFolderURL(), db->databaseOFXURL());

  // Switches that disagree are both switched on.
  struct Row {
    bool hbci, ofx, answer;
  };
  // The four rows cover each combination, and the answer is true as soon as one switch is on. Both
  // switches are set again in every row, so nothing carries over.
  for (const Row& row : {Row{false, false, false}, Row{true, true, true}, Row{true, false, true},
                         Row{false, true, true}}) {
    hbci->setLogHBCIErrors(row.hbci);
    ofx->setLogOFXErrors(row.ofx);
    // Reading has a side effect: it brings both communicators to the common answer. The checks of
    // the single switches therefore have to come after this call.
    EXPECT_EQ(online->logOnlineCommunicationErrors(), row.answer);
    EXPECT_EQ(hbci->logHBCIErrors(), row.answer);
    EXPECT_EQ(ofx->logOFXErrors(), row.answer);
    hbci->setLogHBCICompleteCommunication(row.hbci);
    ofx->setLogOFXCompleteCommunication(row.ofx);
    EXPECT_EQ(online->logCompleteOnlineCommunication(), row.answer);
    EXPECT_EQ(ofx->logOFXCompleteCommunication(), row.answer);
  }

  // "KvOFX…" files go to the OFX communicator, every other to the HBCI communicator.
  const auto write = [](const QString& path) {
    // The log folder may not exist yet, and opening a file for writing does not create it. The
    // file is closed when the lambda returns, before anything is listed or deleted.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
  };
  const QString ofxLog =
      ofx->ofxCommunicationLogsFolderPath() + "/KvOFXCommunicationLog_20240101_10_00_00_0000.log";
  const QString hbciLog =
      hbci->hbciErrorLogsFolderPath() + "/KvHBCIErrorLog_20240101_10_00_00_0000.log";
  // Carries an OFX name in the HBCI folder, to separate the two rules: listing goes by folder,
  // deleting by file name.
  const QString misplaced = hbci->hbciCommunicationLogsFolderPath() + "/KvOFXstray.log";
  ASSERT_TRUE(write(ofxLog) && write(hbciLog) && write(misplaced));
  // The HBCI folder counts its own log and the misplaced one, which makes two, although the name
  // of the latter belongs to OFX.
  EXPECT_EQ(online->hbciLogFiles()->size(), 2);
  EXPECT_EQ(online->ofxLogFiles()->size(), 1);
  KvErrorPtr error;
  online->deleteLogFileAtPathError(ofxLog, &error);
  online->deleteLogFileAtPathError(hbciLog, &error);
  // The name sends this file to the OFX communicator, whose folders do not hold it. It stays where
  // it is and no error is reported.
  online->deleteLogFileAtPathError(misplaced, &error);
  EXPECT_FALSE(error);
  EXPECT_FALSE(QFileInfo::exists(ofxLog));
  EXPECT_FALSE(QFileInfo::exists(hbciLog));
  EXPECT_TRUE(QFileInfo::exists(misplaced));

  online->setMaxCountOfHBCILogs(4);
  online->setMaxCountOfOFXLogs(6);
  EXPECT_EQ(online->maxCountOfHBCILogs(), 4u);
  EXPECT_EQ(online->maxCountOfOFXLogs(), 6u);
  EXPECT_EQ(hbci->maxCountOfHBCILogs(), 4u);

  // Closing releases both; the next use makes them anew with the stored settings.
  online->databaseWillBeClosed();
  EXPECT_EQ(online->hbciCommunicator()->maxCountOfHBCILogs(), 4u);
  EXPECT_TRUE(online->hbciCommunicator()->registeredJobIDs().isEmpty());
}

TEST_F(OnlineManagerTest, SettingsObjectsFollowTheProvider) {
  KvCDHBCIProvider* hbci = online->addNewHBCIProvider();
  KvErrorPtr error;
  // Neither bank code nor user ID: two information objects, no settings.
  EXPECT_FALSE(online->onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      hbci, std::nullopt, kvp::SecureBuffer(u"1234"), 0, std::nullopt, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->type(), KvError::Information);
  EXPECT_EQ(error->subErrors().size(), 1);

  online->changeBankIdFor("10020030", hbci);
  online->changeUserIdFor("user1", hbci);
  online->changeServerURLFor("https://bank.example/fints", hbci);
  online->changeHBCIVersionFor(300, hbci);
  hbci->setCountry_id(280);
  struct Row {
    qint64 medium;
    quint64 tanMethod;
    std::optional<QString> tanMedium;
    qint64 expectedMedium;
    QString defaultTan;
    bool hasTanMedium;
  };
  // The TAN method and medium count only with access medium 0: 942 becomes the default method
  // there. With access medium 1 the same input is dropped, and method 0 gives no default method.
  const Row rows[] = {{0, 0, std::nullopt, 0, "", false},
                      {0, 942, QString("Phone"), 0, "942", true},
                      {1, 942, QString("Phone"), 1, "", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tanMethod);
    // The settings read the access medium from the provider, so it has to be changed before they
    // are built.
    online->changeAccessMediumFor(row.medium, hbci);
    const auto settings =
        online->onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
            hbci, QString("0001234"), kvp::SecureBuffer(u"1234"), row.tanMethod, row.tanMedium,
            nullptr);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->country.value_or(QString()), "280");
    EXPECT_EQ(settings->hbci_version, 300u);
    EXPECT_EQ(settings->account_id.value_or(QString()), "0001234");
    EXPECT_EQ(settings->securityProfile()->hbciMedium(), row.expectedMedium);
    EXPECT_EQ(settings->securityProfile()->defaultTANmethod(), row.defaultTan);
    EXPECT_EQ(settings->securityProfile()->tanMedium() != nullptr, row.hasTanMedium);
  }
  // The account number in the form of the cached bank accounts.
  auto cachedAccount = std::make_shared<BankAccount>();
  cachedAccount->bank_id = "10020030";
  cachedAccount->accountID = "1234";
  // Until now the list was empty and the number came through unchanged as 0001234. With this
  // account known, the settings use the spelling of the bank, 1234.
  online->cached = {cachedAccount};
  EXPECT_EQ(online
                ->onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
                    hbci, QString("0001234"), std::nullopt, 0, std::nullopt, nullptr)
                ->account_id.value_or(QString()),
            "1234");

  // OFX: the application identity only from exactly two parts.
  KvCDOFXProvider* ofx = online->addNewOFXProvider();
  online->changeUserIdForOFXProvider("jdoe", ofx);
  online->changeFIDForOFXProvider("10898", ofx);
  online->changeOrgForOFXProvider("KAV", ofx);
  // The text is split at the semicolon: "QWIN;2700" has two parts and gives the name QWIN. One
  // part or three fall back to the default name instead of using a half-filled identity.
  for (const auto& [appID, name] : {std::pair<QString, QString>{"QWIN", "BreloraOFX"},
                                    {"QWIN;2700", "QWIN"},
                                    {"QWIN;2700;x", "BreloraOFX"}}) {
    online->changeAppIDForOFXProvider(appID, ofx);
    const auto settings = online->ofxUserSettingsFromOFXProviderAccountIDPINError(
        ofx, "", kvp::SecureBuffer(u"pw"), nullptr);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->authenticateAsAppName(), name) << appID.toStdString();
    EXPECT_TRUE(settings->userPassword().equals(u"pw"));
  }

  // The information object that names the access.
  const QString hbciInfo = KvCOnlineManager::onlineProviderInfoAsErrorFor(hbci)->title();
  EXPECT_TRUE(hbciInfo.endsWith(": 10020030, user1")) << hbciInfo.toStdString();
  EXPECT_TRUE(KvCOnlineManager::onlineProviderInfoAsErrorFor(ofx)->title().endsWith(
      ": jdoe, (10898, KAV)"));
  // A title takes the place of the identifiers altogether, so this change has to come after the
  // check of the untitled form.
  online->changeTitleForOnlineProvider("Giro", hbci);
  EXPECT_TRUE(KvCOnlineManager::onlineProviderInfoAsErrorFor(hbci)->title().endsWith(": Giro"));
  EXPECT_FALSE(KvCOnlineManager::onlineProviderInfoAsErrorFor(nullptr));
}

}  // namespace
