// The OFX way of the set-up wizard against the loopback OFX server, with the bank settings and
// the server address typed by hand or taken from a directory entry: the application identities
// tried in turn, a refused password ending the test at once, and Done connecting the chosen
// accounts and synchronising them.

// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
// The pushed value returns with pop_macro after the include, so the headers that follow see the
// target's own folder again.
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "JobsTestBank.h"
#include "OnlineTestDatabase.h"
#include "WizardTestSupport.h"

#include "KavaroOFXController.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDOFXProvider.h"
#include "KvCCountry.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvKeychainController.h"
#include "KvLabel.h"
#include "KvPasswordController.h"
#include "KvWizardAccountSelectionView.h"
#include "KvOFXBankInfoBank.h"
#include "KvOFXBankInfoManager.h"
#include "KvOFXCacheController.h"
#include "KvTextField.h"
#include "KvWizardCtrl.h"
#include "KvWizardInformations.h"
#include "KvWizardOFXBankSearchView.h"
#include "KvWizardOFXBankSettingsView.h"
#include "KvWizardProtocol.h"
#include "KvWizardSummary.h"
#include "KvWizardView.h"
#include "Localization.h"
#include "EntityDescription.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <QtCore/QDirIterator>
#include <QtCore/QScopeGuard>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <map>
#include <mutex>

using namespace std::chrono_literals;

namespace {

using Step = KvWizardCtrl::Step;

// Stands in for the window that owns the wizard: it takes the wizard's view into its own window,
// gives it a size and keeps the provider that Done reports. finishedWith stays null until then and
// does not own the object.
class Host : public KvWizardProtocol {
 public:
  void showWizardView(QWidget* view) override {
    view->setParent(&window);
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view)) v->setFrame(QRectF(0, 0, 1000, 650));
    view->show();
  }
  void wizardDidFinishWithObject(kvp::ManagedObject* provider) override { finishedWith = provider; }
  void wizardWasCanceled() override {}
  QWidget window;
  kvp::ManagedObject* finishedWith = nullptr;
};

// Runs the wizard on a database whose OFX facade trusts the test certificate authority and looks
// banks up in a directory file of the test. Most tests walk to the summary, arm an answer for the
// password window, wait with testEnds() and then go on to Done.
class WizardOFXTest : public onlinetest::OnlineTestDatabase {
 protected:
  void SetUp() override {
    // Skipping here leaves db, online and facade unset, and TearDown still runs; hence its null
    // checks.
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    // The shared cache, as the application's facade has: the account-selection step reads the
    // bank's accounts from it.
    facade = std::make_unique<KavaroOFXController>(
        KvOFXCacheController::defaultOFXCacheController(), ofxnet::trustingTestCA(),
        std::make_shared<KvOFXBankInfoManager>(directoryPath()));
    // Set before the base SetUp, so that the facade is in place while the database and its online
    // manager are built.
    ofxController = facade.get();
    ASSERT_NO_FATAL_FAILURE(OnlineTestDatabase::SetUp());
    facade->registerContextKeyWithSavePath(db->contextKey(), dir.filePath("ofx-cache"));
    host.window.resize(1000, 650);
    host.window.show();
  }
  // The controller goes first, as it works with online and host. The context key is unregistered
  // while db can still name it, and the facade is released last because ofxController points to it
  // without owning it.
  void TearDown() override {
    ctrl.reset();
    if (online) online->databaseWillBeClosed();
    if (db && facade) facade->unregisterContextKey(db->contextKey());
    OnlineTestDatabase::TearDown();
    facade.reset();
  }
  // Null when the current step's view is of another type, so a test can also use it to find out
  // whether a step has been reached.
  template <class T>
  T* step() const {
    return dynamic_cast<T*>(ctrl->currentView());
  }
  // The OFX bank directory of the test; written by a test before its first look-up.
  QString directoryPath() const { return dir.filePath(QStringLiteral("OFXBankInfo.data")); }
  // A directory that lists the test bank with one service: its FID, ORG, `url` and version 1.02.
  void writeDirectory(const QString& url) const {
    // The store is built with the manager's own model and coordinator, so the file has the form
    // the manager reads.
    const auto coordinator = KvOFXBankInfoManager::coordinatorForStoreAtPath(
        KvOFXBankInfoManager::managedObjectModel(), directoryPath());
    const auto context = KvOFXBankInfoManager::contextForCoordinator(coordinator);
    ASSERT_TRUE(context);
    kvp::ManagedObject* bank = context->insertNewObjectForEntityForName(QStringLiteral("Bank"));
    bank->setValueForKey(QStringLiteral("Kavaro Test Bank"), QStringLiteral("name"));
    bank->setValueForKey(840, QStringLiteral("country"));
    bank->setValueForKey(7, QStringLiteral("identifier"));
    kvp::ManagedObject* service =
        context->insertNewObjectForEntityForName(QStringLiteral("OnlineService"));
    service->setValueForKey(ofxnet::kFID, QStringLiteral("fid"));
    service->setValueForKey(ofxnet::kORG, QStringLiteral("org"));
    // The address contains the port of the running server, so a test has to start its server
    // before it writes the directory.
    service->setValueForKey(url, QStringLiteral("server_address"));
    service->setValueForKey(102, QStringLiteral("protocol_version"));
    // Links the service to its bank; the two are separate objects, and the bank's name is what a
    // search finds.
    service->addRelatedObject(QStringLiteral("banks"), bank);
    ASSERT_TRUE(context->save());
  }
  // Bank name, settings, address and user ID typed; on to the summary, whose test then runs
  // with the password.
  void walkToSummary(const QString& url) {
    // Mode 2 selects the OFX way. The wizard is driven by calls to nextView() instead of clicks,
    // so there is no waiting for the step animation.
    ctrl = std::make_unique<KvWizardCtrl>(online, 2, &host);
    // Errors are collected instead of shown, which lets a test count them and keeps error windows
    // from blocking the run.
    ctrl->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    auto* search = step<KvWizardOFXBankSearchView>();
    search->textField()->setText(QStringLiteral("Kavaro Test Bank"));
    // Reports the change as typing would, since the text was set from code.
    search->controlTextDidChange(*search->textField());
    ctrl->nextView();
    auto* settings = step<KvWizardOFXBankSettingsView>();
    ASSERT_TRUE(settings);
    settings->fidTextField()->setText(ofxnet::kFID);
    settings->orgTextField()->setText(ofxnet::kORG);
    // The tag is the version number itself: 102 stands for 1.02.
    settings->versionPopUpButton()->selectItemWithTag(102);
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::OFXServerURL);
    step<KvWizardTextFieldStep>()->textField()->setText(url);
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::OFXUserID);
    step<KvWizardTextFieldStep>()->textField()->setText(ofxnet::kUser);
    // Two calls lead from the user ID to the summary, as one more step lies between them.
    ctrl->nextView();
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::Summary);
    // Starting with an empty list means that errors counted later come from the connection test.
    ASSERT_TRUE(errors.isEmpty());
  }
  // Waits for the end of the test, whatever its result. A summary that is not testing is not
  // enough: asked makes sure that the password was given first, so a test not yet begun does not
  // count as ended.
  bool testEnds() {
    return jobsRunUntil([&] {
      KvWizardSummary* summary = step<KvWizardSummary>();
      return summary && !summary->isTesting() && asked;
    });
  }

  // The controller is declared after facade and host, so it is destroyed before them even without
  // the reset in TearDown; it was given a pointer to host.
  std::unique_ptr<KavaroOFXController> facade;
  Host host;
  std::unique_ptr<KvWizardCtrl> ctrl;
  QList<KvErrorPtr> errors;
  // Set once the password window has been answered, by the helper or by the test itself;
  // testEnds() depends on it.
  bool asked = false;
};

// The application identity a request names.
QByteArray appIDOf(const QByteArray& body) {
  // The value runs from behind the 7 characters of the tag to the next '<', since OFX 1 leaves out
  // the closing tag. In "<APPID>QWIN\n<APPVER>" at is 0 and end is 12, so 5 characters are taken
  // and trimming drops the line end. A body without the tag gives an empty array.
  const qsizetype at = body.indexOf("<APPID>");
  if (at < 0) return {};
  const qsizetype end = body.indexOf('<', at + 7);
  return body.mid(at + 7, end - at - 7).trimmed();
}

// What the OFX DTD check says of a request's message: empty when it passes; none when onsgmls or
// the DTD is missing.
std::optional<QString> dtdComplaint(const QByteArray& body) {
  const QString onsgmls = QStandardPaths::findExecutable(QStringLiteral("onsgmls"));
  const QString dtd = QStringLiteral("/usr/share/libofx7/libofx/dtd/ofx160.dtd");
  const QString dcl = QStringLiteral("/usr/share/libofx7/libofx/dtd/opensp.dcl");
  // No value means that the check could not be made, which the caller must keep apart from the
  // empty string of a valid request.
  if (onsgmls.isEmpty() || !QFile::exists(dtd) || !QFile::exists(dcl)) return std::nullopt;
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("request.sgml")));
  if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the request");
  // The header lines before <OFX> are not SGML and would be reported as errors, so just the
  // message itself is written.
  file.write(body.mid(body.indexOf("<OFX>")));
  file.close();
  QProcess check;
  // The files are read in this order as one document: the SGML declaration, then the DTD, then the
  // request. With -s the parsed output is suppressed and only the errors remain.
  check.start(onsgmls, {QStringLiteral("-s"), dcl, dtd, file.fileName()});
  if (!check.waitForFinished(30000)) return QStringLiteral("onsgmls did not finish");
  if (check.exitCode() == 0) return QString();
  return QString::fromLocal8Bit(check.readAllStandardError());
}

// Answers the next password window with `password`, "Remember in keychain" ticked, and keeps the
// window's texts.
void answerAndRemember(QObject* owner, const QString& password, QString* texts) {
  // Polls every 20 ms, because the window appears at some later moment and runs modally; a timer
  // still fires inside its event loop. The owner deletes the timer if no window ever comes.
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  // The password is copied into the handler, but texts is kept as a pointer, so the caller's
  // string must outlive the answer.
  QObject::connect(timer, &QTimer::timeout, timer, [password, timer, texts] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal->objectName() != QLatin1String("KvPasswordWindow"))
      return;
    // Stopped before anything is typed, so that a further tick during the key clicks cannot answer
    // the same window twice.
    timer->stop();
    timer->deleteLater();
    // The labels are read before OK is clicked, as the window closes with the click.
    for (const QWidget* child : modal->findChildren<QWidget*>())
      if (const auto* label = dynamic_cast<const KvLabel*>(child)) *texts += label->text() + '\n';
    QTest::keyClicks(modal->findChild<KvOsxSecureTextField*>(QStringLiteral("secureField")),
                     password);
    modal->findChild<KvCheckbox*>(QStringLiteral("saveToKeychain"))->setState(1);
    modal->findChild<KvButton*>(QStringLiteral("okButton"))->click();
  });
  timer->start();
}

}  // namespace

// The password remembered in the wizard's window is the one every later synchronisation takes:
// the access keeps the bank's name and country, under which the password is saved.
TEST_F(WizardOFXTest, ThePasswordRememberedInTheWizardServesLaterSynchronisations) {
  // The profile answer has to name the server's address, which is known only once the server runs.
  // The handler therefore refers to url and reads it when a request arrives.
  QString url;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request& request) {
                       if (request.body.contains("<PROFRQ>"))
                         return OfxTestServer::Answer{ofxnet::profileAnswer(url)};
                       return OfxTestServer::Answer{ofxnet::accountsAnswer()};
                     });
  url = bank.url();
  ASSERT_NO_FATAL_FAILURE(walkToSummary(url));
  // Checked before the country is dereferenced in the next statement.
  ASSERT_TRUE(ctrl->wizardInformations().country);
  const QString country = QString::number(ctrl->wizardInformations().country->hbci_code());
  // The entry is found by user ID, "FID-ORG" and country code together; if the wizard saved the
  // password under any other combination, the look-up below would miss it.
  const QString keychainAccount =
      KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
          ofxnet::kUser, ofxnet::kFID + QLatin1Char('-') + ofxnet::kORG, country);
  // Registered before the password is saved, so a failing ASSERT further down still removes the
  // entry from the keychain.
  const auto forget = qScopeGuard([&] {
    KvKeychainController::deletePasswordForServiceAccount(KvKeychainController::ofxPinServiceName(),
                                                          keychainAccount);
  });
  QString texts;
  answerAndRemember(&host.window, ofxnet::kPassword, &texts);
  // This helper does not set asked. Texts that are no longer empty show that the window was found,
  // so the test sets the flag itself for testEnds().
  ASSERT_TRUE(jobsRunUntil([&] { return !texts.isEmpty(); }));
  asked = true;
  ASSERT_TRUE(testEnds());
  // An OFX access has a password, not a PIN.
  EXPECT_TRUE(texts.contains(QStringLiteral("password"))) << texts.toStdString();
  EXPECT_FALSE(texts.contains(QStringLiteral("PIN"))) << texts.toStdString();
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(
                KvKeychainController::ofxPinServiceName(), keychainAccount),
            ofxnet::kPassword);
  // The first call leads to the account selection, the second is Done and reports the provider to
  // the host.
  ctrl->nextView();
  ctrl->nextView();
  auto* provider = dynamic_cast<KvCDOFXProvider*>(host.finishedWith);
  ASSERT_TRUE(provider);
  // The stored country is part of the keychain key, so a provider without it could not find the
  // remembered password again.
  EXPECT_EQ(QString::number(provider->valueForKey(QStringLiteral("country_id")).toLongLong()),
            country);
  EXPECT_EQ(provider->title(), QStringLiteral("Kavaro Test Bank"));
  // A later synchronisation's password request is answered from the keychain at once.
  std::optional<QString> delivered;
  KvPasswordController::Answer answer;
  answer.target = &host.window;
  // Filled by the callback; delivered stays without a value if no password comes.
  answer.result = [&](const QString& password, const QVariant&) { delivered = password; };
  answer.cancel = [](const QVariant&) {};
  KvErrorPtr error;
  KvPasswordController::startOfxPinForOFXProvider(provider, online, &host.window, QImage(), &error,
                                                  answer);
  // If a window opened after all, it is closed here so that it does not stay modal for the tests
  // that follow.
  const auto closeWindow = qScopeGuard([] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  // Checked without running the event loop in between, so the password must have come during the
  // call itself.
  EXPECT_EQ(delivered, ofxnet::kPassword);
  EXPECT_FALSE(error);
}

TEST_F(WizardOFXTest, TheFirstIdentityTheBankTakesIsStored) {
  QString url;
  QList<QByteArray> tried;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request& request) {
                       const QByteArray id = appIDOf(request.body);
                       // Successive requests under one identity count once: BreloraOFX, QWIN,
                       // Money, Money gives a list of three.
                       if (tried.isEmpty() || tried.last() != id) tried << id;
                       // The first two identities are turned away before any sign-on.
                       if (id == "BreloraOFX" || id == "QWIN")
                         return OfxTestServer::Answer{QByteArray("Forbidden"), 403};
                       if (request.body.contains("<PROFRQ>"))
                         return OfxTestServer::Answer{ofxnet::profileAnswer(url)};
                       return OfxTestServer::Answer{ofxnet::accountsAnswer()};
                     });
  url = bank.url();
  ASSERT_NO_FATAL_FAILURE(walkToSummary(url));
  wizardtest::answerPinWindow(&host.window, ofxnet::kPassword, &asked);
  ASSERT_TRUE(testEnds());
  KvWizardSummary* summary = step<KvWizardSummary>();
  EXPECT_TRUE(summary->testWasSuccess()) << summary->testSuccessLabel()->text().toStdString();
  // The order is part of the check, and the list ends with Money: after the first identity
  // accepted, no other is tried.
  EXPECT_EQ(tried, (QList<QByteArray>{"BreloraOFX", "QWIN", "Money"}));
  // What is kept is the identity with its version, separated by a semicolon, while the request's
  // APPID holds the name alone.
  EXPECT_EQ(ctrl->wizardInformations().ofxAppID, QStringLiteral("Money;1600"));
  EXPECT_TRUE(errors.isEmpty());  // the refused identities are not reported
  ctrl->nextView();
  ASSERT_EQ(ctrl->currentStep(), Step::AccountSelection);
  ctrl->nextView();
  auto* provider = dynamic_cast<KvCDOFXProvider*>(host.finishedWith);
  ASSERT_TRUE(provider);
  // The identity found by the test must reach the stored provider, so that later requests can use
  // it.
  EXPECT_EQ(provider->valueForKey(QStringLiteral("app_id")).toString(),
            QStringLiteral("Money;1600"));
}

// Unlike an identity turned away with 403, a refused password must not lead to a try with the next
// identity, as repeated wrong sign-ons can lock an account at a bank.
TEST_F(WizardOFXTest, ARefusedPasswordStopsAfterOneAttempt) {
  int signOns = 0;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request&) {
                       // Counts every request, whatever it asks for, so a second one of any kind
                       // would show.
                       ++signOns;
                       return OfxTestServer::Answer{ofxnet::errorAnswer(true, false)};
                     });
  ASSERT_NO_FATAL_FAILURE(walkToSummary(bank.url()));
  wizardtest::answerPinWindow(&host.window, QStringLiteral("wrong"), &asked);
  ASSERT_TRUE(testEnds());
  // The condition is never met, so the jobs run on for the whole limit and a further attempt would
  // have time to arrive.
  jobsRunUntil([] { return false; }, 300);
  EXPECT_FALSE(step<KvWizardSummary>()->testWasSuccess());
  EXPECT_EQ(signOns, 1);
  // A password the bank refused must not be kept for the next request.
  EXPECT_FALSE(ctrl->wizardInformations().cachedPIN);
  EXPECT_EQ(errors.size(), 1);
}

// Every Qt message while a test runs, from any thread.
class MessageRecorder {
 public:
  // The recorder is registered before the handler is installed, so record() finds it from the
  // first message on; the destructor goes the opposite way. One recorder at a time is assumed, as
  // current() holds a single pointer.
  MessageRecorder() {
    current() = this;
    previous_ = qInstallMessageHandler(&MessageRecorder::record);
  }
  ~MessageRecorder() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  // Returns a copy made under the lock, so the caller can go through it while other threads still
  // log.
  QStringList lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  static MessageRecorder*& current() {
    static MessageRecorder* recorder = nullptr;
    return recorder;
  }
  // A Qt message handler is a plain function without an object, so the recorder is reached through
  // current(). Messages are kept here and not passed on to the previous handler.
  static void record(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (MessageRecorder* recorder = current()) {
      std::lock_guard lock(recorder->mutex_);
      recorder->lines_ << text;
    }
  }
  QtMessageHandler previous_ = nullptr;
  // Mutable because lines() is const and still has to lock.
  mutable std::mutex mutex_;
  QStringList lines_;
};

TEST_F(WizardOFXTest, DoneConnectsTheChosenAccountsOnceAndSynchronisesThem) {
  // Created first and thus destroyed last, so it also records what the server and the wizard
  // report on their way out.
  MessageRecorder recorder;
  QString url;
  // Atomic because the server's handler counts while the test's wait reads the value.
  std::atomic<int> statements = 0;
  // Each account's statement is the fixture's, sent for the account the request names.
  const QByteArray checking = ofxnet::statementAnswer();
  QByteArray savings = checking;
  // The second statement differs in the account number alone, so both accounts must end with the
  // same transactions and the same balance.
  savings.replace("123456789", "555000111");
  OfxTestServer bank(
      OfxTestServer::certificateFolder(), "server", [&](const OfxTestServer::Request& request) {
        if (request.body.contains("<PROFRQ>"))
          return OfxTestServer::Answer{ofxnet::profileAnswer(url)};
        if (request.body.contains("<ACCTINFORQ>"))
          return OfxTestServer::Answer{ofxnet::accountsAnswer()};
        // What is neither a profile nor an account list request counts as a statement request.
        ++statements;
        return OfxTestServer::Answer{request.body.contains("555000111") ? savings : checking};
      });
  url = bank.url();
  ASSERT_NO_FATAL_FAILURE(walkToSummary(url));
  wizardtest::answerPinWindow(&host.window, ofxnet::kPassword, &asked);
  ASSERT_TRUE(testEnds());
  ASSERT_TRUE(step<KvWizardSummary>()->testWasSuccess());
  ctrl->nextView();
  auto* selection = step<KvWizardAccountSelectionView>();
  ASSERT_TRUE(selection);
  // Both active accounts of the list are chosen.
  const auto buttons = selection->findChildren<KvAccountRepresentationButton*>();
  // Checked before the loop, which would pass without testing anything on an empty list.
  ASSERT_EQ(buttons.size(), 2);
  for (const auto* button : buttons) EXPECT_TRUE(button->active());
  ctrl->nextView();

  auto* provider = dynamic_cast<KvCDOFXProvider*>(host.finishedWith);
  ASSERT_TRUE(provider);
  EXPECT_TRUE(errors.isEmpty()) << errors.first()->logDescription().toStdString();
  // Keyed by account number, so two relations to the same account would collapse into one entry
  // and fail the size check below.
  std::map<QString, KvCDAccount*> connected;
  for (KvCDOnlineProviderRelation* relation : provider->account_relations()) {
    ASSERT_TRUE(relation->account());
    EXPECT_TRUE(relation->last_import_try_date().isValid());
    connected[relation->account()->account_id()] = relation->account();
  }
  ASSERT_EQ(connected.size(), 2u);
  // Two new accounts must have been created, in addition to those the database had at the start.
  EXPECT_EQ(all<KvCDAccount>(QStringLiteral("Account")).size(), accountsAtStart + 2);
  for (const auto& [number, account] : connected) {
    EXPECT_EQ(account->bank_id(), QStringLiteral("121000248"));
    EXPECT_EQ(account->online_relation()->online_provider(), provider);
  }
  ASSERT_TRUE(connected.count(QStringLiteral("123456789")));
  ASSERT_TRUE(connected.count(QStringLiteral("555000111")));

  // The first synchronisation runs with the password of the test.
  ASSERT_TRUE(jobsRunUntil(
      [&] {
        // Both conditions are needed: before an import has begun no account is importing either,
        // and a statement that was sent may still be in processing.
        for (const auto& [number, account] : connected)
          if (online->isImportingForAccount(account)) return false;
        return statements.load() >= 2;
      },
      120000));
  // The wait accepts two or more; the exact count here shows that no account was synchronised
  // twice.
  EXPECT_EQ(statements.load(), 2);
  qsizetype inStatement = 0;
  // Counts the FITIDs that lie inside a transaction, where the last opening tag before the
  // position comes after the last closing one. With an opening tag at 100 and a closing one at
  // 200, a FITID at 150 counts and one at 250 does not. A tag not found gives -1, so the first
  // transaction counts too.
  for (qsizetype at = checking.indexOf("<FITID>"); at >= 0;
       at = checking.indexOf("<FITID>", at + 1))
    if (checking.lastIndexOf("<STMTTRN>", at) > checking.lastIndexOf("</STMTTRN>", at))
      ++inStatement;
  for (const auto& [number, account] : connected) {
    SCOPED_TRACE(number.toStdString());
    // Maps each transaction ID to the number of entries carrying it. The size shows that none is
    // missing, the counts that none was booked twice.
    std::map<QString, int> seen;
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
      if (entry->account() == account)
        if (const auto data = entry->importDataDictionaryForDataSource("ofx_transaction"))
          ++seen[data->value("fiTransactionID").toString()];
    EXPECT_EQ(qsizetype(seen.size()), inStatement);
    for (const auto& [fitid, count] : seen) EXPECT_EQ(count, 1) << fitid.toStdString();
    // The balance is the same for both accounts, since their statements differ only in the account
    // number.
    EXPECT_EQ(account->computedBalance(), ledgertest::dec("-2299.38"));
  }
  // The password was kept from the test for the first synchronisation and must be gone once that
  // has ended.
  EXPECT_FALSE(ctrl->wizardInformations().cachedPIN);

  // The password appears in no message, no stored value of the provider (its archived
  // settings included, in either text encoding) and no file of the database or the OFX cache.
  const QString& password = ofxnet::kPassword;
  const QByteArray utf8 = password.toUtf8();
  // The string's memory as it stands, two bytes per character in the machine's byte order, which
  // is how UTF-16 text would lie in an archive or a file.
  const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()),
                         password.size() * qsizetype(sizeof(char16_t)));
  for (const QString& message : recorder.lines())
    EXPECT_FALSE(message.contains(password)) << message.toStdString();
  // Goes through the attributes of the entity and not a fixed list, so an attribute added later is
  // checked as well.
  for (const auto* attribute : provider->entity()->attributes()) {
    const QString key = attribute->name();
    // Looked at twice: as text, and as bytes for values that hold an archive, which the text form
    // might not show.
    const QVariant value = provider->valueForKey(key);
    EXPECT_FALSE(value.toString().contains(password)) << key.toStdString();
    const QByteArray bytes = value.toByteArray();
    EXPECT_FALSE(bytes.contains(utf8) || bytes.contains(utf16)) << key.toStdString();
  }
  // Saved first, so the files searched below contain the final state of the database.
  ASSERT_TRUE(db->saveChanges(nullptr));
  // Hidden files and subfolders are included, which takes in the cache folder next to the
  // database.
  QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains(utf8) || content.contains(utf16))
        << file.fileName().toStdString();
  }

  // Every request of the test and the synchronisation is valid OFX.
  const QList<OfxTestServer::Request> requests = bank.requests();
  // A profile request, an account list and two statements make four.
  EXPECT_GE(requests.size(), 4);
  for (const OfxTestServer::Request& request : requests) {
    const std::optional<QString> complaint = dtdComplaint(request.body);
    // The skip stands at the end of the test, so the checks above have run even where the
    // validator is missing.
    if (!complaint) GTEST_SKIP() << "onsgmls or the OFX DTD is missing";
    EXPECT_TRUE(complaint->isEmpty()) << complaint->toStdString();
  }
}

// The server turns every request away with 403, so the wizard has to go through its whole list of
// identities and then give up.
TEST_F(WizardOFXTest, EveryIdentityRefusedFailsWithTheLastErrorOnly) {
  QList<QByteArray> tried;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request& request) {
                       const QByteArray id = appIDOf(request.body);
                       if (tried.isEmpty() || tried.last() != id) tried << id;
                       return OfxTestServer::Answer{QByteArray("Forbidden"), 403};
                     });
  ASSERT_NO_FATAL_FAILURE(walkToSummary(bank.url()));
  wizardtest::answerPinWindow(&host.window, ofxnet::kPassword, &asked);
  ASSERT_TRUE(testEnds());
  jobsRunUntil([] { return false; }, 300);  // no fifth attempt comes
  KvWizardSummary* summary = step<KvWizardSummary>();
  EXPECT_FALSE(summary->testWasSuccess());
  // The list shows the full order of the identities; the test above stops at the third of them.
  EXPECT_EQ(tried, (QList<QByteArray>{"BreloraOFX", "QWIN", "Money", "QMOFX"}));
  // The first three refusals are passed over in silence, and just the one that ends the test is
  // presented.
  EXPECT_EQ(errors.size(), 1);
  const KvWizardInformations& info = ctrl->wizardInformations();
  EXPECT_FALSE(info.cachedPIN);
  // No identity was accepted, so none may be left behind as if it had been found.
  EXPECT_FALSE(info.ofxAppID);
}

TEST_F(WizardOFXTest, ADirectoryBankNeedsOnlyTheUserIDAndIsStoredWithTheDirectoryValues) {
  QString url;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request& request) {
                       if (request.body.contains("<PROFRQ>"))
                         return OfxTestServer::Answer{ofxnet::profileAnswer(url)};
                       if (request.body.contains("<ACCTINFORQ>"))
                         return OfxTestServer::Answer{ofxnet::accountsAnswer()};
                       return OfxTestServer::Answer{ofxnet::statementAnswer()};
                     });
  url = bank.url();
  // Written once the server's port is known and before the wizard makes its first look-up.
  ASSERT_NO_FATAL_FAILURE(writeDirectory(url));
  ctrl = std::make_unique<KvWizardCtrl>(online, 2, &host);
  ctrl->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
  // Part of the name in lower case must find "Kavaro Test Bank".
  const auto found = online->findOFXBanksWithString(QStringLiteral("kavaro test"));
  ASSERT_EQ(found.size(), 1);
  auto* search = step<KvWizardOFXBankSearchView>();
  ASSERT_TRUE(search);
  // Choosing the directory's bank skips its settings and its server address.
  search->userDidSelectAutocompletionObject(QVariant::fromValue(found.first()));
  ASSERT_EQ(ctrl->currentStep(), Step::OFXUserID);
  step<KvWizardTextFieldStep>()->textField()->setText(ofxnet::kUser);
  // As with a bank typed by hand, two calls lead from the user ID to the summary.
  ctrl->nextView();
  ctrl->nextView();
  ASSERT_EQ(ctrl->currentStep(), Step::Summary);
  wizardtest::answerPinWindow(&host.window, ofxnet::kPassword, &asked);
  ASSERT_TRUE(testEnds());
  ASSERT_TRUE(step<KvWizardSummary>()->testWasSuccess());
  ctrl->nextView();
  ctrl->nextView();
  auto* provider = dynamic_cast<KvCDOFXProvider*>(host.finishedWith);
  ASSERT_TRUE(provider);
  EXPECT_TRUE(errors.isEmpty());
  // None of these values was typed in this test, so they can only come from the directory entry.
  EXPECT_EQ(provider->fid(), ofxnet::kFID);
  EXPECT_EQ(provider->org(), ofxnet::kORG);
  EXPECT_EQ(provider->server_url(), url);
  EXPECT_EQ(provider->version(), 102);
  EXPECT_EQ(provider->account_relations().size(), 2);
  // Lets the synchronisation started by Done come to its end before TearDown takes the database
  // away; the result is not checked.
  jobsRunUntil([&] {
    for (KvCDOnlineProviderRelation* relation : provider->account_relations())
      if (online->isImportingForAccount(relation->account())) return false;
    return true;
  });
}
