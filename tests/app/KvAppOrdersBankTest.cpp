// The orders held at the bank end to end against the loopback FinTS test bank: the real database
// window on a database opened with a password, an account connected to the bank (PIN in the
// keychain), the orders pane opened from the transaction list's services for the account. The
// pane loads the bank's four lists once, deletes one order of each kind (SEPA and domestic
// standing orders and scheduled transfers) with the TAN typed into the job progress sheet, and
// after each sheet closes the reloaded lists lack the deleted order. The bank's record shows
// each delete with the order's identification and data, every document passes the pain.001
// schema, and hbci4java's deletes of the same orders equal ours.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "BankingTestSupport.h"
#include "AppBankTestSupport.h"
#include "JobsTestBank.h"
#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppServices.h"
#include "KvCDAccount.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOrdersInDoubt.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciProgressView.h"
#include "HttpsPostTesting.h"
#include "KvHbciTANChallengeView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPopUpAlert.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxFieldEditor.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "KvTransactionListOnlineServices.h"
#include "KvWorkWindow.h"
#include "Localization.h"
#include "UserDefaults.h"

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Ord3rs-held!");
const QString kPin = QStringLiteral("Pa:5?");
const QString kTan = QStringLiteral("T+4'1");

QJsonObject heldOrdersBank() {
  const QJsonArray jobs{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA"),
                        QStringLiteral("HKCCS"), QStringLiteral("HKCSB"), QStringLiteral("HKCDB"),
                        QStringLiteral("HKCSL"), QStringLiteral("HKCDL"), QStringLiteral("HKDAB"),
                        QStringLiteral("HKTUB"), QStringLiteral("HKDAL"), QStringLiteral("HKTUL")};
  const auto domestic = [](const char* id, const char* name, const char* account,
                           const char* amount, const char* purpose) {
    return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                       {QStringLiteral("name"), QString::fromLatin1(name)},
                       {QStringLiteral("account"), QString::fromLatin1(account)},
                       {QStringLiteral("blz"), QStringLiteral("10090000")},
                       {QStringLiteral("amount"), QString::fromLatin1(amount)},
                       {QStringLiteral("purpose"), QString::fromLatin1(purpose)}};
  };
  // Domestic orders carry DTAUS text, which has capitals only.
  QJsonObject standing = domestic("DA-1", "SPORTVEREIN", "7654321", "12,5", "BEITRAG");
  standing.insert(QStringLiteral("first"), QStringLiteral("20260115"));
  standing.insert(QStringLiteral("day"), 15);
  QJsonObject keptStanding = domestic("DA-2", "ZEITUNG", "2222222", "30", "ABO");
  keptStanding.insert(QStringLiteral("first"), QStringLiteral("20260101"));
  keptStanding.insert(QStringLiteral("day"), 1);
  QJsonObject scheduled = domestic("TU-1", "AUTOHAUS", "1111111", "1234,56", "RECHNUNG 117");
  scheduled.insert(QStringLiteral("date"), QStringLiteral("20271231"));
  return QJsonObject{
      {QStringLiteral("pin_tan_jobs"),
       QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKCSL:J:HKCDL:J:"
                      "HKDAB:N:HKTUB:N:HKDAL:J:HKTUL:J")},
      {QStringLiteral("extra_parameters"),
       QJsonArray{
           QStringLiteral("HICSLS:#:1:4+1+1+1+J"), QStringLiteral("HICDLS:#:1:4+1+1+1+0:90:N:J"),
           QStringLiteral("HIDABS:#:5:4+1+1+0"), QStringLiteral("HITUBS:#:3:4+1+1+0+J"),
           QStringLiteral("HIDALS:#:4:4+1+1+0+0:90:N"), QStringLiteral("HITULS:#:3:4+1+1+0")}},
      // The SEPA standing order's document carries the placeholder execution date banks give
      // standing orders (their dates are in the segment's details).
      {QStringLiteral("standing_orders"),
       QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("D-7")},
                              {QStringLiteral("name"), QStringLiteral("Hausverwaltung Beispiel")},
                              {QStringLiteral("iban"), QStringLiteral("DE12500105170648489890")},
                              {QStringLiteral("bic"), QStringLiteral("INGDDEFFXXX")},
                              {QStringLiteral("amount"), QStringLiteral("820.00")},
                              {QStringLiteral("purpose"), QStringLiteral("Kaltmiete")},
                              {QStringLiteral("date"), QStringLiteral("1999-01-01")},
                              {QStringLiteral("first"), QStringLiteral("20240101")},
                              {QStringLiteral("unit"), QStringLiteral("M")},
                              {QStringLiteral("turn"), 1},
                              {QStringLiteral("day"), 1},
                              {QStringLiteral("last"), QStringLiteral("20251201")}}}},
      {QStringLiteral("domestic_standing_orders"), QJsonArray{standing, keptStanding}},
      {QStringLiteral("domestic_scheduled_transfers"), QJsonArray{scheduled}},
      {QStringLiteral("accounts"),
       QJsonArray{QJsonObject{{QStringLiteral("number"), QStringLiteral("1234567")},
                              {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
                              {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                              {QStringLiteral("jobs"), jobs}}}}};
}

int rowOf(const KvAccountOrdersStockGuiCtrl& pane, const QString& id) {
  for (int i = 0; i < pane.rows().size(); ++i)
    if (!pane.rows()[i].isHeader() && KvHeldOrder::identification(pane.rows()[i].order) == id)
      return i;
  return -1;
}

// Deletes the order through the pane as the user would: the first TAN method of the chooser,
// the TAN typed into the sheet's prompt, the sheet closed on success.
void deleteThroughThePane(KvAccountOrdersStockGuiCtrl& pane, const QString& id) {
  const int row = rowOf(pane, id);
  ASSERT_GE(row, 0) << id.toStdString();
  pane.deleteOrderElement(pane.rows()[row].order);
  KvMultiPopUpAlert* chooser = pane.selectTanMethodAlert();
  ASSERT_TRUE(chooser);
  KvMenuItem* method = chooser->popUpButtonAtIndex(0)->selectedItem();
  ASSERT_TRUE(method);
  pane.alertDidCloseWithResult(*chooser, 0, QVariantList{method->data()}, QVariant());
  KvHbciJobProgressSheet* sheet = pane.jobProgressSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(jobsRunUntil(
      [&] { return sheet->progressView() && sheet->progressView()->waitingForTanInput(); }));
  KvTextField* field = sheet->progressView()->tanChallengeView()->tanTextField();
  field->focusWithCaret(0);
  ASSERT_TRUE(field->currentEditor());
  QTest::keyClicks(field->currentEditor(), kTan);
  sheet->progressView()->tanChallengeView()->submitBtnClicked();
  ASSERT_TRUE(jobsRunUntil([&] {
    return !visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL")).isEmpty() ||
           !pane.jobProgressSheet();
  }));
  if (pane.jobProgressSheet()) pane.jobProgressSheet()->close();
}

// Runs hbci4java's list and delete jobs against a fresh bank of the same scenario and
// compares its delete segments with the ones in `ours` (the record of our run). Skipped
// without java 17 or the hbci4java jars.
void compareWithHbci4java(const QString& ours) {
  const QString jdk = QStringLiteral("/usr/lib/jvm/java-17-openjdk-amd64/bin/");
  const QStringList jars{QStringLiteral("/usr/share/java/hbci4j-core.jar"),
                         QStringLiteral("/usr/share/java/jaxb-api.jar"),
                         QStringLiteral("/usr/share/java/jaxb-core.jar"),
                         QStringLiteral("/usr/share/java/jaxb-impl.jar"),
                         QStringLiteral("/usr/share/java/javax.activation.jar")};
  if (!QFile::exists(jdk + QStringLiteral("java")))
    GTEST_SKIP() << "java 17 is missing (openjdk-17-jre-headless)";
  for (const QString& jar : jars)
    if (!QFile::exists(jar)) GTEST_SKIP() << jar.toStdString() << " is missing";
  JobsTestBank bank(heldOrdersBank());
  ASSERT_GT(bank.port, 0);
  const QString trust = bank.dir.filePath(QStringLiteral("trust.p12"));
  QProcess keytool;
  keytool.start(
      jdk + QStringLiteral("keytool"),
      {QStringLiteral("-importcert"), QStringLiteral("-noprompt"), QStringLiteral("-storetype"),
       QStringLiteral("PKCS12"), QStringLiteral("-storepass"), QStringLiteral("changeit"),
       QStringLiteral("-alias"), QStringLiteral("testca"), QStringLiteral("-file"),
       bank.dir.filePath(QStringLiteral("certs/ca.pem")), QStringLiteral("-keystore"), trust});
  ASSERT_TRUE(keytool.waitForFinished(60000));
  ASSERT_EQ(keytool.exitCode(), 0);
  QProcess java;
  java.start(
      jdk + QStringLiteral("java"),
      {QStringLiteral("-Djavax.net.ssl.trustStorePassword=changeit"), QStringLiteral("-cp"),
       jars.join(QLatin1Char(':')), QStringLiteral("tests/hbci/testbank/oracle/OrdersClient.java"),
       QString::number(bank.port), trust, bank.dir.filePath(QStringLiteral("scenario.json")),
       QStringLiteral("DA-1"), QStringLiteral("TU-1"), QStringLiteral("D-7"),
       QStringLiteral("T-1")});
  ASSERT_TRUE(java.waitForFinished(240000));
  const QString out = QString::fromUtf8(java.readAllStandardOutput());
  ASSERT_EQ(java.exitCode(), 0) << java.readAllStandardError().right(3000).toStdString();
  // The same lists as the pane showed before the deletes.
  for (const char* listed :
       {"list.standing=DA-1", "list.standing=DA-2", "list.scheduled=TU-1", "list.sepastanding=D-7",
        "list.sepascheduled=T-1", "list.sepascheduled=T-2", "delete.standing=true",
        "delete.scheduled=true", "delete.sepastanding=true", "delete.sepascheduled=true"})
    EXPECT_TRUE(out.contains(QLatin1String(listed) + QLatin1Char('\n'))) << out.toStdString();
  QProcess compare;
  compare.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("tests/hbci/testbank/compare_deletes.py"), ours, bank.record()});
  ASSERT_TRUE(compare.waitForFinished(60000));
  const QString verdict = QString::fromUtf8(compare.readAllStandardOutput());
  EXPECT_EQ(compare.exitCode(), 0)
      << verdict.toStdString() << compare.readAllStandardError().toStdString();
  EXPECT_EQ(verdict, QStringLiteral("same HKDAL\nsame HKTUL\nsame HKCDL\nsame HKCSL\n"));
}

TEST(OrdersBankEndToEnd, DeletedOrdersLeaveTheReloadedLists) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank(heldOrdersBank());
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Held orders"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvCOpenDatabaseManager* db = banked.db;
  KvCDAccount* account = banked.account;
  ASSERT_TRUE(banked.online->isHBCIJobSupportedForAccount(QStringLiteral("HKCSL"), account));

  KvAccountsSectionGuiCtrl* finances = kvtest::showAccountInFinances(banked);
  ASSERT_TRUE(finances);
  ASSERT_TRUE(KvTransactionListOnlineServices::installed()->offersStockOrdersForAccount(account));
  KvTransactionListOnlineServices::installed()->showStockOrders(db);
  auto* pane = dynamic_cast<KvAccountOrdersStockGuiCtrl*>(finances->currentContentCtrl());
  ASSERT_TRUE(pane);
  // The automatic load: the four lists of the account, one PIN (from the keychain).
  ASSERT_TRUE(jobsRunUntil([&] {
    return rowOf(*pane, "D-7") >= 0 && rowOf(*pane, "T-2") >= 0 && rowOf(*pane, "DA-2") >= 0 &&
           rowOf(*pane, "TU-1") >= 0;
  })) << bank.requestLines().join(QStringLiteral(" | ")).toStdString();
  EXPECT_GE(rowOf(*pane, "T-1"), 0);
  EXPECT_GE(rowOf(*pane, "DA-1"), 0);
  EXPECT_TRUE(account->cached_HBCI_SepaDateBasedTransactions.has_value());
  EXPECT_TRUE(account->cached_HBCI_RecurringTransactions.has_value());
  EXPECT_TRUE(account->cached_HBCI_DateBasedTransactions.has_value());

  // One order of each kind; after each delete the reloaded lists lack it and keep the rest.
  const QStringList all{QStringLiteral("T-1"),  QStringLiteral("T-2"),  QStringLiteral("D-7"),
                        QStringLiteral("DA-1"), QStringLiteral("DA-2"), QStringLiteral("TU-1")};
  QStringList gone;
  for (const QString& id : {QStringLiteral("T-1"), QStringLiteral("D-7"), QStringLiteral("DA-1"),
                            QStringLiteral("TU-1")}) {
    SCOPED_TRACE(id.toStdString());
    ASSERT_NO_FATAL_FAILURE(deleteThroughThePane(*pane, id));
    gone << id;
    ASSERT_TRUE(jobsRunUntil([&] {
      for (const QString& other : all)
        if ((rowOf(*pane, other) >= 0) == gone.contains(other)) return false;
      return true;
    })) << bank.requestLines().join(QStringLiteral(" | ")).toStdString();
  }

  // The bank's record: each delete names its order and repeats the order's data, and was
  // confirmed by a TAN in a second step.
  QStringList deletes;
  for (const QJsonValue& entry : bank.records()) {
    const QString request = entry.toObject().value(QStringLiteral("request")).toString();
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"))
        << request.toStdString();
    for (const char* code : {"HKCSL", "HKCDL", "HKDAL", "HKTUL"})
      if (request.contains(QLatin1String("'") + QLatin1String(code) + QLatin1String(":")))
        deletes << QString::fromLatin1(code) +
                       (request.contains(QStringLiteral("T-1")) ? " T-1" : "") +
                       (request.contains(QStringLiteral("D-7")) ? " D-7" : "") +
                       (request.contains(QStringLiteral("+DA-1+")) ? " DA-1" : "") +
                       (request.contains(QStringLiteral("+TU-1")) ? " TU-1" : "");
    if (request.contains(QStringLiteral("'HKDAL:")))
      EXPECT_TRUE(request.contains(QStringLiteral(
          "+7654321::280:10090000+SPORTVEREIN++12,5:EUR+52++BEITRAG++DA-1+20260115:M:1:15'")))
          << request.toStdString();
    if (request.contains(QStringLiteral("'HKTUL:")))
      EXPECT_TRUE(request.contains(QStringLiteral(
          "+1111111::280:10090000+AUTOHAUS++1234,56:EUR+52++RECHNUNG 117+20271231+TU-1'")))
          << request.toStdString();
  }
  EXPECT_EQ(deletes, (QStringList{QStringLiteral("HKCSL T-1"), QStringLiteral("HKCDL D-7"),
                                  QStringLiteral("HKDAL DA-1"), QStringLiteral("HKTUL TU-1")}));
  for (int n = 1; QFile::exists(bank.record() + QStringLiteral(".pain%1.xml").arg(n)); ++n) {
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"),
                   QStringLiteral("resources/SEPA_XML_Schemata/pain.001.003.03.xsd"),
                   bank.record() + QStringLiteral(".pain%1.xml").arg(n)});
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
  }

  // The independent client: hbci4java lists the same orders from a bank in the same state and
  // deletes the same four; its delete segments equal ours but for message bookkeeping.
  ASSERT_NO_FATAL_FAILURE(compareWithHbci4java(bank.record()));

  kvtest::closeBankedDatabase(*delegate, banked);
}

// The bank deletes the standing order, and its answer to the TAN is cut on the way back: the
// alert says that the bank may have carried the order out, and the delete is not sent again.
TEST(OrdersBankEndToEnd, ADeleteWhoseAnswerIsLostMayHaveBeenCarriedOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QJsonObject scenario = heldOrdersBank();
  scenario.insert(QStringLiteral("cut_answer_to"),
                  QJsonObject{{QStringLiteral("HKTAN2"), QStringLiteral("reset")}});
  JobsTestBank bank(scenario);
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Held orders"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvAccountsSectionGuiCtrl* finances = kvtest::showAccountInFinances(banked);
  ASSERT_TRUE(finances);
  KvTransactionListOnlineServices::installed()->showStockOrders(banked.db);
  auto* pane = dynamic_cast<KvAccountOrdersStockGuiCtrl*>(finances->currentContentCtrl());
  ASSERT_TRUE(pane);
  ASSERT_TRUE(jobsRunUntil([&] { return rowOf(*pane, "D-7") >= 0; }))
      << bank.requestLines().join(QStringLiteral(" | ")).toStdString();
  ASSERT_NO_FATAL_FAILURE(deleteThroughThePane(*pane, QStringLiteral("D-7")));

  const QString title = kvp::Localization::localizedString(
      QStringLiteral("_ORDER_MAY_BE_CARRIED_OUT"), QStringLiteral("KvHBCI"));
  ASSERT_FALSE(title.isEmpty());
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts = visibleWindowsShowing(title);
    return !alerts.isEmpty();
  }));
  EXPECT_TRUE(shownTexts(alerts.first())
                  .contains(kvp::Localization::localizedString(QStringLiteral("_ORDER_ANSWER_LOST"),
                                                               QStringLiteral("KvHBCI"))));
  // The bank carried the delete out once; nothing of it went again.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const QStringList sent = bank.requestLines();
  EXPECT_EQ(sent.filter(QStringLiteral(" HKCDL")).size(), 1)
      << sent.join(QStringLiteral(" | ")).toStdString();

  kvtest::closeBankedDatabase(*delegate, banked);
}

// The shown questions (windows of their own) whose texts contain `part`; a sheet's texts show
// in its holder's as well.
QList<QWidget*> promptsShowing(const QString& part) {
  QList<QWidget*> found;
  for (QWidget* window : visibleWindowsShowing(part))
    if (KvWorkWindow::isPrompt(window)) found << window;
  return found;
}

// The held orders the pane shows, one of each kind the pane can delete (every kind of the system).
QList<KvTransactionListHeldOrder> oneOrderOfEachKind(const KvAccountOrdersStockGuiCtrl& pane) {
  QList<KvTransactionListHeldOrder> orders;
  for (int kind = 0; kind < KvHeldOrder::kKindCount; ++kind)
    for (const auto& row : pane.rows())
      if (!row.isHeader() && int(KvHeldOrder::kindOf(row.order)) == kind) {
        orders << row.order;
        break;
      }
  return orders;
}

// The bank that carries out every delete and loses its answer to the TAN (`kind`: how; a
// withheld one until `release` exists), with the pane loaded.
struct LostDeletes {
  explicit LostDeletes(const char* kind = "reset")
      : bank([&] {
          QJsonObject scenario = heldOrdersBank();
          scenario.insert(QStringLiteral("cut_answer_to"),
                          QJsonObject{{QStringLiteral("HKTAN2"), QString::fromLatin1(kind)}});
          scenario.insert(QStringLiteral("release_file"), release);
          return scenario;
        }()) {}
  QTemporaryDir dir;
  QString release = dir.filePath(QStringLiteral("release"));
  JobsTestBank bank;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  kvtest::BankedDatabase banked;
  KvAccountOrdersStockGuiCtrl* pane = nullptr;
  QString mayBeCarriedOut = kvp::Localization::localizedString(
      QStringLiteral("_ORDER_MAY_BE_CARRIED_OUT"), QStringLiteral("KvHBCI"));

  void open() {
    ASSERT_TRUE(dir.isValid());
    ASSERT_GT(bank.port, 0);
    ASSERT_FALSE(mayBeCarriedOut.isEmpty());
    kvtest::forgetEarlierRuns();
    delegate = kvtest::launchApplication();
    kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                               QStringLiteral("Held orders"), kPassword, kPin, banked);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    KvAccountsSectionGuiCtrl* finances = kvtest::showAccountInFinances(banked);
    ASSERT_TRUE(finances);
    KvTransactionListOnlineServices::installed()->showStockOrders(banked.db);
    pane = dynamic_cast<KvAccountOrdersStockGuiCtrl*>(finances->currentContentCtrl());
    ASSERT_TRUE(pane);
    ASSERT_TRUE(jobsRunUntil([&] {
      return oneOrderOfEachKind(*pane).size() == KvHeldOrder::kKindCount;
    })) << bank.requestLines().join(QStringLiteral(" | ")).toStdString();
  }
  // Deletes `order` through the pane until the alert that it may have been carried out shows.
  QWidget* deleteUntilInDoubt(const KvTransactionListHeldOrder& order) {
    // The lists reload after each delete: the next waits for them.
    if (!jobsRunUntil(
            [&] { return !pane->jobProgressSheet() && !QApplication::activeModalWidget(); }))
      return nullptr;
    deleteThroughThePane(*pane, KvHeldOrder::identification(order));
    if (testing::Test::HasFatalFailure()) {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) ADD_FAILURE() << "showing: " << shownTexts(window).toStdString();
      return nullptr;
    }
    QList<QWidget*> alerts;
    // The alert itself (a prompt of its own), not the window beside it that names the error.
    if (!jobsRunUntil([&] {
          alerts = promptsShowing(mayBeCarriedOut);
          return !alerts.isEmpty();
        }))
      return nullptr;
    return alerts.first();
  }
  int deletesSent(const KvTransactionListHeldOrder& order) const {
    return bank.requestLines()
        .filter(QLatin1Char(' ') + KvHeldOrder::deleteJobOfKind(KvHeldOrder::kindOf(order)))
        .size();
  }
};

// A delete of every kind whose answer is lost: deleting the same order again first asks whether
// to send it again, and Space, Return and Escape all send nothing; "Send Again" sends it.
TEST(OrdersBankEndToEnd, ADeleteWhoseOutcomeIsUnknownAsksBeforeItGoesAgain) {
  for (int kind = 0; kind < KvHeldOrder::kKindCount; ++kind) {
    // A fresh bank for each kind: it loses the answer to the first delete's TAN.
    LostDeletes lost;
    ASSERT_NO_FATAL_FAILURE(lost.open());
    const KvTransactionListHeldOrder order = oneOrderOfEachKind(*lost.pane).value(kind);
    SCOPED_TRACE(KvHeldOrder::identification(order).toStdString());
    QWidget* alert = lost.deleteUntilInDoubt(order);
    ASSERT_TRUE(alert);
    KvButton* ok = buttonTitled(alert, kvp::tr("_OK"));
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    const QPointer<QWidget> shown(alert);
    ASSERT_TRUE(jobsRunUntil([&] { return !shown || !shown->isVisible(); }));
    ASSERT_EQ(lost.deletesSent(order), 1);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}) {
      SCOPED_TRACE(QKeySequence(key).toString().toStdString());
      lost.pane->deleteOrderElement(order);
      QList<QWidget*> questions;
      ASSERT_TRUE(jobsRunUntil([&] {
        questions = promptsShowing(kvp::tr("_HBCI_RESEND_TITLE"));
        return !questions.isEmpty();
      })) << "the delete went on without a question";
      EXPECT_FALSE(lost.pane->selectTanMethodAlert() &&
                   lost.pane->selectTanMethodAlert()->isShown());
      QTest::keyClick(questions.first()->windowHandle(), key);
      ASSERT_TRUE(
          jobsRunUntil([&] { return promptsShowing(kvp::tr("_HBCI_RESEND_TITLE")).isEmpty(); }));
      for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
      EXPECT_FALSE(lost.pane->jobProgressSheet()) << "the delete went to the bank again";
      EXPECT_FALSE(lost.pane->selectTanMethodAlert() &&
                   lost.pane->selectTanMethodAlert()->isShown());
    }
    // "Send Again" goes on with the delete: its TAN method is asked.
    lost.pane->deleteOrderElement(order);
    QList<QWidget*> questions;
    ASSERT_TRUE(jobsRunUntil([&] {
      questions = promptsShowing(kvp::tr("_HBCI_RESEND_TITLE"));
      return !questions.isEmpty();
    }));
    KvButton* again = buttonTitled(questions.first(), kvp::tr("_HBCI_RESEND_SEND_AGAIN"));
    ASSERT_TRUE(again);
    QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
    ASSERT_TRUE(jobsRunUntil([&] { return lost.pane->selectTanMethodAlert() != nullptr; }));
    lost.pane->selectTanMethodAlert()->closeDialogWithoutResult();
    kvtest::closeBankedDatabase(*lost.delegate, lost.banked);
  }
}

// Ctrl+Q (the user's quit) while a lost delete's alert is up: the quit waits for its OK. A quit
// by the system ends the alert and keeps the delete in the database for its next opening.
TEST(OrdersBankEndToEnd, AQuitNeverEndsTheAlertOfALostDeleteSilently) {
  LostDeletes lost;
  ASSERT_NO_FATAL_FAILURE(lost.open());
  const QUrl url = lost.banked.db->databaseURL();
  const QList<KvTransactionListHeldOrder> orders = oneOrderOfEachKind(*lost.pane);
  bool quit = false;
  QObject::connect(lost.delegate.get(), &KvOsxAppDelegate::quitGranted, [&] { quit = true; });

  QWidget* alert = lost.deleteUntilInDoubt(orders.first());
  ASSERT_TRUE(alert);
  lost.delegate->terminate();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(quit) << "the program quit without a word about the delete";
  ASSERT_TRUE(alert->isVisible());
  // The system's quit does not wait for anybody: the order is kept for the next opening.
  lost.delegate->terminateForSystem();
  const QPointer<QWidget> shown(alert);
  ASSERT_TRUE(jobsRunUntil([&] { return quit; }));
  EXPECT_TRUE(!shown || !shown->isVisible());
  lost.banked.db = nullptr;
  {
    auto after = std::make_unique<KvCOpenDatabaseManager>(url);
    ASSERT_TRUE(after->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, nullptr));
    const QList<KvCOrdersInDoubt::Order> kept = KvCOrdersInDoubt::kept(*after);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().from, QStringLiteral("Giro"));
    EXPECT_EQ(kept.first().to, KvHeldOrder::recipientLine(orders.first()));
    EXPECT_TRUE(kept.first().sentAt.isValid());
  }
  kvtest::closeBankedDatabase(*lost.delegate, lost.banked);
}

// A delete whose answer does not come, with the PIN not kept: the time-out (fired here) first
// says that the bank may have carried the delete out; the lists' reload, which asks for the PIN,
// waits until that alert is answered, and then asks.
TEST(OrdersBankEndToEnd, ALostDeleteIsToldBeforeTheReloadAsksForThePin) {
  LostDeletes lost("withhold");
  ASSERT_NO_FATAL_FAILURE(lost.open());
  KvAccountOrdersStockGuiCtrl* pane = lost.pane;
  const JobsTestBank& bank = lost.bank;
  const QString& release = lost.release;
  kvtest::BankedDatabase& banked = lost.banked;
  // From now on the PIN is asked for each time.
  KvKeychainController::deletePasswordForServiceAccount(KvKeychainController::hbciPinServiceName(),
                                                        banked.pinAccount);
  const QString enterPin = kvp::tr("_HBCI_ENTER_PIN_TITLE");
  // The PIN prompt runs its own event loop: it is answered from within that loop (the PIN typed
  // where the keyboard is, then Return), by a call queued before what shows it.
  bool pinAnswered = false;
  const auto answerPinOnceShown = [&] {
    pinAnswered = false;
    QTimer::singleShot(0, [&] {
      QList<QWidget*> prompts;
      const bool shown = jobsRunUntil([&] {
        prompts = promptsShowing(enterPin);
        QWidget* focus = QApplication::focusWidget();
        return !prompts.isEmpty() && focus && prompts.first()->isAncestorOf(focus);
      });
      if (!shown) return;
      QTest::keyClicks(QApplication::focusWidget(), kPin);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      pinAnswered = true;
    });
  };

  pane->deleteOrderElement(pane->rows()[rowOf(*pane, "D-7")].order);
  KvMultiPopUpAlert* chooser = pane->selectTanMethodAlert();
  ASSERT_TRUE(chooser);
  KvMenuItem* method = chooser->popUpButtonAtIndex(0)->selectedItem();
  ASSERT_TRUE(method);
  answerPinOnceShown();
  pane->alertDidCloseWithResult(*chooser, 0, QVariantList{method->data()}, QVariant());
  ASSERT_TRUE(jobsRunUntil([&] { return pinAnswered; })) << "no PIN prompt with the keyboard";
  KvHbciJobProgressSheet* sheet = nullptr;
  ASSERT_TRUE(jobsRunUntil([&] {
    sheet = pane->jobProgressSheet();
    return sheet && sheet->progressView() && sheet->progressView()->waitingForTanInput();
  }));
  KvTextField* field = sheet->progressView()->tanChallengeView()->tanTextField();
  field->focusWithCaret(0);
  ASSERT_TRUE(field->currentEditor());
  QTest::keyClicks(field->currentEditor(), kTan);
  sheet->progressView()->tanChallengeView()->submitBtnClicked();
  // The bank carried out the delete and holds its answer back; the wait ends by its time-out.
  ASSERT_TRUE(jobsRunUntil([&] {
    for (const QJsonValue& entry : bank.records())
      if (entry.toObject().value(QStringLiteral("note")).toString().startsWith(u"withhold"))
        return true;
    return false;
  }));
  const QString mayBeCarriedOut = kvp::Localization::localizedString(
      QStringLiteral("_ORDER_MAY_BE_CARRIED_OUT"), QStringLiteral("KvHBCI"));
  ASSERT_FALSE(mayBeCarriedOut.isEmpty());
  // What shows first, watched also inside a prompt's own event loop: a PIN prompt before the
  // alert is noted and sent away with Escape.
  bool pinBeforeAlert = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!promptsShowing(mayBeCarriedOut).isEmpty()) return;
    const QList<QWidget*> pins = promptsShowing(enterPin);
    QWidget* focus = QApplication::focusWidget();
    if (pins.isEmpty() || !focus || !pins.first()->isAncestorOf(focus)) return;
    pinBeforeAlert = true;
    QTest::keyClick(focus, Qt::Key_Escape);
  });
  watch.start();
  ASSERT_TRUE(jobsRunUntil([] { return kvp::timeOutRunningHttpsPosts() > 0; }));
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts = promptsShowing(mayBeCarriedOut);
    return !alerts.isEmpty();
  }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  watch.stop();
  EXPECT_FALSE(pinBeforeAlert) << "the PIN was asked before the outcome was told";
  EXPECT_TRUE(promptsShowing(enterPin).isEmpty()) << "a PIN prompt stands over the alert";
  ASSERT_TRUE(alerts.first()->isVisible());
  const qsizetype sentBefore = bank.requestLines().size();

  // Read: the lists load again, with the PIN asked now.
  KvButton* ok = buttonTitled(alerts.first(), kvp::tr("_OK"));
  ASSERT_TRUE(ok);
  answerPinOnceShown();
  QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  ASSERT_TRUE(jobsRunUntil([&] { return pinAnswered; })) << "the reload asked for no PIN";
  ASSERT_TRUE(jobsRunUntil([&] {
    return bank.requestLines().mid(sentBefore).join(u'\n').contains(QStringLiteral("HKCDB"));
  })) << bank.requestLines().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(bank.requestLines().filter(QStringLiteral(" HKCDL")).size(), 1);

  QFile(release).open(QIODevice::WriteOnly);
  kvtest::closeBankedDatabase(*lost.delegate, banked);
}

}  // namespace
