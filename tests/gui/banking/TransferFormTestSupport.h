#pragma once

// The payment-order window against the loopback FinTS test bank: a database with a PIN/TAN
// access connected to the bank's account, the window opened for it, typing helpers, and a bank
// that offers the domestic, scheduled and standing-order jobs beside the SEPA transfer.
#include "BankTestOnlineFactory.h"
#include "BankingTestSupport.h"
#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "LedgerTestSupport.h"
#include "KavaroHBCIController.h"
#include "KvAmountEditorView.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvDTAUSConverter.h"
#include "KvDateTextView.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "KvHBCI_HKCDE_JobValues.h"
#include "KvHBCI_HKCSE_JobValues.h"
#include "KvHBCI_HKUEB_JobValues.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTransferGuiCtrl.h"
#include "KvHbciTransferJobs.h"
#include "KvHbciTransferView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxFieldEditor.h"
#include "KvKeychainController.h"
#include "KvMultiPartTextField.h"
#include "KvPasswordController.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"
#include "UserDefaults.h"
#include <gtest/gtest.h>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtTest/QTest>

using namespace ledgertest;
using namespace std::chrono_literals;

namespace {

const QString kTransferPin = QStringLiteral("Pa:5?");
const QString kTransferTan = QStringLiteral("T+4'1");

class TransferFormTest : public LedgerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(
        url(), std::make_shared<BankTestOnlineFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
    // No PIN saved from an earlier case.
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
  }
  void TearDown() override {
    if (ctrl) ctrl->close();
    ctrl.reset();
    QApplication::processEvents();
    if (online) online->databaseWillBeClosed();
    KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
    hbci.cancelAllJobs();
    if (db) {
      hbci.unregisterContextKey(db->contextKey());
      db->waitForCryptAndSyncThread();
      db->closeDatabase();
    }
    db.reset();
    hbci.installBackend(nullptr);
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
  }
  // A PIN/TAN access of the test bank with its account; its parameters fetched once.
  void connect(JobsTestBank& bank) {
    account = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
    provider = connectToTestBank(bank, *db, *online, account, dir.filePath("hbci-cache"));
    const auto target = std::make_shared<commtest::HBCITarget>();
    KvErrorPtr error;
    const auto id = online->startGettingAccountInformationsForTargetPINError(
        provider, target, kvp::SecureBuffer(kTransferPin), &error);
    ASSERT_TRUE(id);
    ASSERT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
  }
  static QString pinAccount() {
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  }
  static void savePin(const QString& pin) {
    ASSERT_FALSE(KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
        pin, KvKeychainController::hbciPinServiceName(), pinAccount()));
  }
  void openWindow() {
    ctrl = std::make_shared<KvHbciTransferGuiCtrl>(db.get(), account);
    ctrl->showGUI();
    ASSERT_TRUE(ctrl->transferView());
  }
  KvHbciTransferView* form() const { return ctrl->transferView(); }
  // The texts of the controller's current alert once it shows.
  QString alertTexts() const {
    KvAlert* alert = ctrl->currentAlert();
    if (!alert || !kvtest::waitUntil([&] { return alert->isShown(); })) return QString();
    return shownTexts(alert->window());
  }
  // The texts of the current alert, which then closes (the next one in the queue may show).
  QString alertTextsAndClose() {
    const QString texts = alertTexts();
    if (KvAlert* alert = ctrl->currentAlert(); alert && alert->isShown()) alert->okButtonAction();
    QApplication::processEvents();
    return texts;
  }
  // Types into a field as the user does: focus, keys.
  static void typeInto(KvTextField* field, const QString& text) {
    field->focusWithCaret(int(field->text().size()));
    ASSERT_TRUE(field->currentEditor());
    // Key by key with its text, so letters beyond ASCII arrive as typed too.
    for (const QChar c : text)
      QTest::sendKeyEvent(QTest::Click, field->currentEditor(), Qt::Key_unknown, QString(c),
                          Qt::NoModifier);
  }
  void fillSepaOrder() {
    KvHbciTransferView* view = form();
    typeInto(view->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
    typeInto(view->ibanTextField(), QStringLiteral("DE88100900001234567892"));
    view->bicTextField()->setText(QStringLiteral("BEVODEBBXXX"));
    view->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
    typeInto(view->verwendungszweckTextFields().first(), QStringLiteral("Rechnung 42"));
  }

  KvCOnlineManager* online = nullptr;
  KvCDHBCIProvider* provider = nullptr;
  KvCDAccount* account = nullptr;
  std::shared_ptr<KvHbciTransferGuiCtrl> ctrl;
};

}  // namespace

namespace {

// A bank that offers, beside the SEPA transfer, the domestic transfer (14 purpose lines, text
// keys 51 and 53), the scheduled SEPA transfer (1 to 360 days ahead) and the SEPA standing order
// (monthly intervals 1, 3, 6 and 12, every month day, weekly with Fridays only).
QJsonObject moreJobsBank() {
  return QJsonObject{
      {QStringLiteral("pin_tan_jobs"),
       QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKUEB:J:HKCSE:J:"
                      "HKCDE:J")},
      {QStringLiteral("extra_parameters"),
       QJsonArray{QStringLiteral("HIUEBS:#:4:4+1+1+14:51:53"),
                  QStringLiteral("HICSES:#:1:4+1+1+0+1:360"),
                  QStringLiteral("HICDES:#:1:4+1+1+1+4:1:360:01030612:00:01:5")}},
      {QStringLiteral("accounts"),
       QJsonArray{QJsonObject{
           {QStringLiteral("number"), QStringLiteral("1234567")},
           {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
           {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
           {QStringLiteral("jobs"),
            QJsonArray{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA"),
                       QStringLiteral("HKCCS"), QStringLiteral("HKCSB"), QStringLiteral("HKCDB"),
                       QStringLiteral("HKUEB"), QStringLiteral("HKCSE"),
                       QStringLiteral("HKCDE")}}}}}};
}

// Monday, 2 February 2026, noon: the program's today in these cases.
QDateTime fixedToday() { return QDateTime(QDate(2026, 2, 2), QTime(12, 0), Qt::UTC); }
inline QDateTime noonOf(int year, int month, int dayOfMonth) {
  return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC);
}

}  // namespace

class TransferFormJobsTest : public TransferFormTest {
 protected:
  void SetUp() override {
    TransferFormTest::SetUp();
    bank = std::make_unique<JobsTestBank>(moreJobsBank());
    ASSERT_GT(bank->port, 0);
    ASSERT_NO_FATAL_FAILURE(connect(*bank));
    ctrl = std::make_shared<KvHbciTransferGuiCtrl>(
        db.get(), account, KvHbciTransferView::HeldOrder(), [] { return fixedToday(); });
    ctrl->showGUI();
    ASSERT_TRUE(form());
  }
  QStringList menuCodes() const {
    QStringList codes;
    for (KvMenuItem* item : form()->transferTypePopUpButton()->menu()->items())
      codes << *std::static_pointer_cast<const QString>(item->representedObject());
    return codes;
  }
  std::unique_ptr<JobsTestBank> bank;
};
