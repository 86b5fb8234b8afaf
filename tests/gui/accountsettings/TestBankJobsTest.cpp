// The business transactions of an account against the loopback test bank: after the bank's
// account information has been fetched once, the online pane groups the jobs the bank allows
// and the program supports, and marks a basic job the bank does not offer.
#include "SettingsTestSupport.h"

#include "JobsTestBank.h"
#include "KvAccountSettings.h"
#include "KvAccountSettingsPaneCtrl.h"
#include "KvTextField.h"
#include "KvCDAccount.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvHBCIAvailableTransactionTypeView.h"
#include "KvHBCIAvailableTransactionTypesView.h"
#include "KvHBCIProviderPrefPane.h"
#include "KvHBCISettingsPaneCtrl.h"
#include "KvKeychainController.h"
#include "Localization.h"
#include "WizardTestSupport.h"

namespace {

const QString kPin = QStringLiteral("Pa:5?");

// The bank offers statements but no balance, SEPA transfers and standing orders, and the PIN
// change.
QJsonObject scenario() {
  QJsonObject changes = wizardtest::threeAccounts();
  changes.insert(QStringLiteral("pin_tan_jobs"),
                 QStringLiteral("HKTAN:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKCDE:J:HKSPA:N:HKPAE:J"));
  return changes;
}

class TestBankJobsTest : public settingstest::SettingsFixture {
 protected:
  void SetUp() override {
    ASSERT_GT(bank.port, 0) << "the test bank did not start";
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
    settingstest::installBanking(bank.trusting());
    KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
        db->contextKey(), dir.filePath(QStringLiteral("hbci-cache")));
    provider = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"));
    online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port),
                               provider);
    online->changeHBCIVersionFor(300, provider);
    ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::hbciPinServiceName(), pinAccount(), kPin));
  }
  void TearDown() override {
    settings.reset();
    settingstest::nextTurn();
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
    SettingsFixture::TearDown();
  }
  static QString pinAccount() {
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  }
  static QStringList codesOf(const QList<KvHBCIAvailableTransactionTypeView*>& rows) {
    QStringList codes;
    for (auto* row : rows)
      codes << row->segmentIdentifier() + (row->transactionTypeAvailable() ? "" : "!");
    return codes;
  }

  JobsTestBank bank{scenario()};
  KvCDHBCIProvider* provider = nullptr;
  std::unique_ptr<KvAccountSettings> settings;
};

}  // namespace

TEST_F(TestBankJobsTest, JobsOfTheBankAreGroupedAfterOneAccountInformationJob) {
  // The account information job of the provider's pane, then the first account connected.
  KvHBCIProviderPrefPane* pane = showHBCI(provider);
  ASSERT_TRUE(pane);
  pane->testHBCIConnection();
  ASSERT_TRUE(jobsRunUntil([&] {
    return !pane->jobID() && pane->testHBCIConnectionButton()->text() != kvp::tr("_CANCEL");
  }));
  ASSERT_TRUE(jobsRunUntil([&] { return pane->accountButtons().size() == 3; }))
      << bank.requestLines().join('\n').toStdString();
  pane->accountButtonAction(*pane->accountButtons().first());
  ASSERT_EQ(provider->account_relations().size(), 1);
  KvCDAccount* account = provider->account_relations().first()->account();
  ASSERT_TRUE(account);

  settings = std::make_unique<KvAccountSettings>(db.get(), account);
  settings->loadGuiElements();
  settings->loadHBCISettings();
  auto* online = dynamic_cast<KvHBCISettingsPaneCtrl*>(settings->currentPane());
  ASSERT_TRUE(online);
  KvHBCIAvailableTransactionTypesView* jobs = online->availableTransactionsView();
  ASSERT_TRUE(jobs);
  using View = KvHBCIAvailableTransactionTypesView;
  EXPECT_EQ(codesOf(jobs->rowsOfGroup(View::General)), QStringList({"HKKAZ", "HKSAL!"}));
  const QStringList sepa = codesOf(jobs->rowsOfGroup(View::Sepa));
  EXPECT_TRUE(sepa.contains(QStringLiteral("HKCCS"))) << sepa.join(",").toStdString();
  // Jobs of one prefix stay together, in ascending order.
  const qsizetype cdb = sepa.indexOf(QStringLiteral("HKCDB"));
  const qsizetype cde = sepa.indexOf(QStringLiteral("HKCDE"));
  if (cdb >= 0 && cde >= 0) EXPECT_EQ(cde, cdb + 1);
  EXPECT_TRUE(jobs->rowsOfGroup(View::Legacy).isEmpty());
  EXPECT_FALSE(jobs->headingOfGroup(View::Legacy)->isVisible());
  // Each row is named in the interface's language, never by the bank's German name.
  for (const View::JobType group : {View::General, View::Sepa, View::Other})
    for (const auto* row : jobs->rowsOfGroup(group)) {
      SCOPED_TRACE(row->segmentIdentifier().toStdString());
      const QString key = QStringLiteral("_HBCI_JOB_NAME_") + row->segmentIdentifier();
      EXPECT_EQ(row->transactionTypeTitle(),
                kvp::Localization::localizedString(key, QStringLiteral("KvCoreLocalizable")));
      EXPECT_NE(row->transactionTypeTitle(), key);
    }
  const auto general = jobs->rowsOfGroup(View::General);
  ASSERT_FALSE(general.isEmpty());
  EXPECT_EQ(general.first()->transactionTypeTitle(), QStringLiteral("Account statement"));

  // The data segment shows the bank directory's values as placeholders, storing nothing.
  settings->loadAccountSettings();
  auto* data = dynamic_cast<KvAccountSettingsPaneCtrl*>(settings->currentPane());
  ASSERT_TRUE(data);
  EXPECT_EQ(account->bank_id(), QStringLiteral("12030000"));
  EXPECT_EQ(data->bankNameTextField()->placeholder(), QStringLiteral("Kavaro Test Bank"));
  EXPECT_EQ(data->cityTextField()->placeholder(), QStringLiteral("Berlin"));
}
