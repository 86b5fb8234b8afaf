// The FinTS pane's connection test against the loopback test bank: the PIN typed into the PIN
// window or taken from the keychain, a refused PIN, a cancelled PIN window, the bank's three
// accounts afterwards, connecting and disconnecting an account, a second press cancelling the
// running test, and a pane that goes while its test runs.
#include "SettingsTestSupport.h"

#include "FetchRequest.h"
#include "JobsTestBank.h"
#include "KvAccountRepresentationButton.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCheckbox.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvKeychainController.h"
#include "KvLabel.h"
#include "KvOsxSecureTextField.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "WizardTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QProgressBar>

using namespace settingstest;

namespace {

const QString kPin = QStringLiteral("Pa:5?");

// Every Qt message while a test runs.
QStringList& messages() {
  static QStringList list;
  return list;
}
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  messages() << text;
}

// The bank offers the PIN change besides the three accounts.
QJsonObject scenario() {
  QJsonObject changes = wizardtest::threeAccounts();
  changes.insert(QStringLiteral("pin_tan_jobs"),
                 QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKPAE:J"));
  return changes;
}

class HBCIConnectionTest : public SettingsFixture {
 protected:
  void SetUp() override {
    ASSERT_GT(bank.port, 0) << "the test bank did not start";
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
    installBanking(bank.trusting());
    KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
        db->contextKey(), dir.filePath(QStringLiteral("hbci-cache")));
    provider = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"));
    online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port),
                               provider);
    online->changeHBCIVersionFor(300, provider);
    pane = showHBCI(provider);
    ASSERT_TRUE(pane);
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
  }
  void TearDown() override {
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
    SettingsFixture::TearDown();
  }
  static QString pinAccount() {
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  }
  void savePin(const QString& pin) {
    ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::hbciPinServiceName(), pinAccount(), pin));
  }
  // The test has ended and the pane has refilled itself.
  bool testEnds() {
    return jobsRunUntil([&] {
      return !pane->jobID() && pane->testHBCIConnectionButton()->text() != kvp::tr("_CANCEL");
    });
  }
  bool accountsShown(int count) {
    return jobsRunUntil([&] { return pane->accountButtons().size() == count; });
  }
  qsizetype entriesOf(const KvCDAccount* account) const {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    qsizetype count = 0;
    for (kvp::ManagedObject* object :
         db->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (auto* entry = dynamic_cast<KvCDEntry*>(object);
          entry && !entry->isDeleted() && entry->account() == account)
        ++count;
    return count;
  }
  KvAccountRepresentationButton* buttonOf(const QString& number) const {
    for (const auto& button : pane->accountButtons())
      if (button && button->accountObj() &&
          button->accountObj()->accountID.value_or(QString()) == number)
        return button;
    return nullptr;
  }

  JobsTestBank bank{scenario()};
  KvCDHBCIProvider* provider = nullptr;
  KvHBCIProviderPrefPane* pane = nullptr;
  bool asked = false;
};

}  // namespace

TEST_F(HBCIConnectionTest, APinTypedIntoTheWindowListsTheBanksThreeAccounts) {
  messages().clear();
  const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
  EXPECT_EQ(pane->testHBCIConnectionButton()->text(), kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
  EXPECT_FALSE(pane->availableAccountsPlaceholderLabel()->isHidden());
  EXPECT_EQ(pane->changePinButton(), nullptr);
  wizardtest::answerPinWindow(&window, kPin, &asked);
  pane->testHBCIConnection();
  ASSERT_TRUE(jobsRunUntil([&] { return asked && pane->jobID(); }));
  EXPECT_EQ(pane->testHBCIConnectionButton()->text(), kvp::tr("_CANCEL"));
  EXPECT_TRUE(pane->progressBar()->isVisibleTo(pane->paneContentView()));
  ASSERT_TRUE(testEnds());
  ASSERT_TRUE(accountsShown(3)) << bank.requestLines().join('\n').toStdString();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(pane->progressBar()->value(), 1000);
  EXPECT_FALSE(pane->progressBar()->isVisibleTo(pane->paneContentView()));
  EXPECT_EQ(pane->testHBCIConnectionButton()->text(), kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION"));
  EXPECT_TRUE(pane->availableAccountsPlaceholderLabel()->isHidden());
  // Two accounts can be read, the third only takes transfers; none is connected yet.
  const struct {
    const char* number;
    bool enabled;
  } rows[] = {{"1234567", true}, {"7654321", true}, {"5555555", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.number);
    KvAccountRepresentationButton* button = buttonOf(QString::fromLatin1(row.number));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->isEnabled(), row.enabled);
    EXPECT_FALSE(button->active());
    EXPECT_EQ(button->frame().height(), 44);
  }
  // The bank offers the PIN change: its button stands right-aligned on the import row.
  ASSERT_TRUE(pane->changePinButton());
  EXPECT_EQ(pane->changePinButton()->frame().y(), pane->importSettingsButton()->frame().y());
  EXPECT_GT(pane->changePinButton()->frame().x(), pane->importSettingsButton()->frame().right());
  for (const double width : {500.0, 900.0}) {
    SCOPED_TRACE(width);
    pane->paneContentView()->setFrame(QRectF(0, 0, width, 700));
    const QRectF pin = pane->changePinButton()->frame();
    // Right-aligned at the border margin (the system look widens a button a little).
    EXPECT_NEAR(pin.center().x(), width - 20 - pane->changePinButton()->neededWidth() / 2, 1);
    EXPECT_EQ(pin.y(), pane->importSettingsButton()->frame().y());
    // The account cards span the full width.
    EXPECT_EQ(buttonOf(QStringLiteral("1234567"))->frame().width(), width - 40);
  }
  // The PIN is in no message and no value of the provider.
  qInstallMessageHandler(previous);
  for (const QString& message : messages())
    EXPECT_FALSE(message.contains(kPin)) << message.toStdString();
  EXPECT_FALSE(provider->server_url().contains(kPin));
}

TEST_F(HBCIConnectionTest, APinFromTheKeychainStartsWithoutTheWindow) {
  ASSERT_NO_FATAL_FAILURE(savePin(kPin));
  pane->testHBCIConnection();
  EXPECT_TRUE(pane->jobID());  // at once: no window was asked
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  ASSERT_TRUE(testEnds());
  ASSERT_TRUE(accountsShown(3));
  EXPECT_TRUE(errors.isEmpty());
}

// "Update connection" keeps the system ID the bank gave: only the first dialog synchronises.
// Each run shows its outcome in the pane, in place of the button's description.
TEST_F(HBCIConnectionTest, UpdatesKeepTheSystemIDAndShowTheirResultInThePane) {
  ASSERT_NO_FATAL_FAILURE(savePin(kPin));
  EXPECT_EQ(pane->testHBCIConnectionDescLabel()->text(),
            kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION_DESC"));
  QTest::mouseClick(pane->testHBCIConnectionButton(), Qt::LeftButton);
  ASSERT_TRUE(testEnds());
  ASSERT_TRUE(accountsShown(3));
  const QString done = kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION_DONE");
  const QString shown = pane->testHBCIConnectionDescLabel()->text();
  EXPECT_TRUE(shown.startsWith(done.left(done.indexOf(QStringLiteral("%1")))))
      << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral(": 3."))) << shown.toStdString();
  // The bank's name with its TAN methods in parentheses, without spaces inside them.
  const QString info = pane->bankInfoLabel()->text();
  EXPECT_TRUE(info.contains(QLatin1Char('('))) << info.toStdString();
  EXPECT_FALSE(info.contains(QStringLiteral("( ")) || info.contains(QStringLiteral(" )")))
      << info.toStdString();
  const QStringList first = bank.requestLines();
  EXPECT_TRUE(first.join('\n').contains(QStringLiteral("HKSYN"))) << first.join('\n').toStdString();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const qsizetype before = bank.requestLines().size();
    ASSERT_EQ(pane->testHBCIConnectionButton()->text(),
              kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION"));
    QTest::mouseClick(pane->testHBCIConnectionButton(), Qt::LeftButton);
    ASSERT_TRUE(jobsRunUntil([&] { return bank.requestLines().size() > before; }));
    ASSERT_TRUE(testEnds());
    const QStringList again = bank.requestLines().mid(before);
    EXPECT_FALSE(again.join('\n').contains(QStringLiteral("HKSYN")))
        << again.join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(pane->testHBCIConnectionDescLabel()->text().endsWith(QStringLiteral(": 3.")));
  }
}

TEST_F(HBCIConnectionTest, ARefusedPinIsReportedForTheProviderAndLeavesTheKeychain) {
  ASSERT_NO_FATAL_FAILURE(savePin(QStringLiteral("Zq7#xW")));
  pane->titleTextField()->setText(QStringLiteral("Test access"));
  pane->changeProviderTitle();
  pane->testHBCIConnection();
  ASSERT_TRUE(pane->jobID());
  ASSERT_TRUE(testEnds());
  ASSERT_EQ(errors.size(), 1);
  const KvErrorPtr& error = errors.first();
  ASSERT_FALSE(error->subErrors().isEmpty());
  // The provider's description comes first.
  EXPECT_TRUE(error->subErrors().first()->title().contains(QStringLiteral("Test access")))
      << error->subErrors().first()->title().toStdString();
  EXPECT_FALSE(error->logDescription().contains(QStringLiteral("Zq7#xW")));
  EXPECT_TRUE(KvKeychainController::getPasswordForServiceAccount(
                  KvKeychainController::hbciPinServiceName(), pinAccount())
                  .isEmpty());
  jobsRunUntil([] { return false; }, 400);
  EXPECT_TRUE(pane->accountButtons().isEmpty());
  EXPECT_EQ(pane->testHBCIConnectionButton()->text(), kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
  // The pane keeps the outcome beside the button.
  const QString failed = kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION_FAILED");
  EXPECT_TRUE(pane->testHBCIConnectionDescLabel()->text().startsWith(
      failed.left(failed.indexOf(QStringLiteral("%1")))))
      << pane->testHBCIConnectionDescLabel()->text().toStdString();
}

TEST_F(HBCIConnectionTest, CancelInThePinWindowStartsNothing) {
  auto* timer = new QTimer(&window);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != QLatin1String("KvPasswordWindow")) return;
    timer->stop();
    asked = true;
    modal->findChild<KvButton*>(QStringLiteral("cancelButton"))->click();
  });
  timer->start();
  pane->testHBCIConnection();
  ASSERT_TRUE(jobsRunUntil([&] { return asked; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane->jobID());
  EXPECT_EQ(pane->progressBar()->value(), 0);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(bank.requestLines().isEmpty());
  EXPECT_EQ(pane->testHBCIConnectionButton()->text(), kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
}

TEST_F(HBCIConnectionTest, ASecondPressCancelsTheRunningTest) {
  ASSERT_NO_FATAL_FAILURE(savePin(kPin));
  pane->testHBCIConnection();
  ASSERT_TRUE(pane->jobID());
  pane->testHBCIConnection();
  ASSERT_TRUE(testEnds());
  EXPECT_TRUE(errors.isEmpty());
  jobsRunUntil([] { return false; }, 400);
  EXPECT_EQ(pane->testHBCIConnectionButton()->text(), kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
}

TEST_F(HBCIConnectionTest, ConnectingAnAccountAndDisconnectingItKeepsOrDeletesTheAccount) {
  ASSERT_NO_FATAL_FAILURE(savePin(kPin));
  pane->testHBCIConnection();
  ASSERT_TRUE(testEnds());
  ASSERT_TRUE(accountsShown(3));
  // No database account matches: a new one is made and connected (its bookings arriving by the
  // automatic synchronisation is the application's end-to-end test: it asks the window for
  // the PIN).
  pane->accountButtonAction(*buttonOf(QStringLiteral("1234567")));
  ASSERT_EQ(provider->account_relations().size(), 1);
  KvCDAccount* account = provider->account_relations().first()->account();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->account_id(), QStringLiteral("1234567"));
  ASSERT_TRUE(accountsShown(3));
  ASSERT_TRUE(jobsRunUntil([&] {
    return buttonOf(QStringLiteral("1234567")) && buttonOf(QStringLiteral("1234567"))->active();
  }));

  // Disconnect only: the account and its bookings stay.
  const qsizetype bookings = entriesOf(account);
  pane->removeOnlineConnectionsForAccounts({account});
  EXPECT_TRUE(provider->account_relations().isEmpty());
  EXPECT_FALSE(account->isDeleted());
  EXPECT_EQ(entriesOf(account), bookings);
  ASSERT_TRUE(jobsRunUntil([&] {
    return buttonOf(QStringLiteral("1234567")) && !buttonOf(QStringLiteral("1234567"))->active();
  }));

  // The same account is found again and connected, then deleted with its connection.
  pane->accountButtonAction(*buttonOf(QStringLiteral("1234567")));
  ASSERT_EQ(provider->account_relations().size(), 1);
  EXPECT_EQ(provider->account_relations().first()->account(), account);
  pane->deleteAccounts({account});
  EXPECT_TRUE(account->isDeleted());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(HBCIConnectionTest, ThePaneMayGoWhileItsTestRuns) {
  ASSERT_NO_FATAL_FAILURE(savePin(kPin));
  pane->testHBCIConnection();
  ASSERT_TRUE(pane->jobID());
  // The user leaves the section: the list, its panes and their views go.
  section.reset();
  nextTurn();
  // The bank answers; nothing is called on the freed pane (the sanitizer would tell).
  ASSERT_TRUE(jobsRunUntil([&] { return !bank.requestLines().isEmpty(); }));
  jobsRunUntil([] { return false; }, 1500);
  EXPECT_TRUE(errors.isEmpty());
}
