// A SEPA transfer end to end: the application's services, the real database window on a database
// opened with a password, an account connected to the loopback FinTS test bank, the transaction
// list's transfer item, the payment-order window typed into, the TAN typed into its prompt, the
// success alert without the TAN (its Close closes it and the sent form at once), and the bank's
// recorded pain.001 checked by xmllint and read by hbci4java.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "AppWindowTestSupport.h"
#include "BankingTestSupport.h"
#include "AppBankTestSupport.h"
#include "JobsTestBank.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvAppServices.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvOsxAppDelegate.h"
#include "UserDefaults.h"
#include "KvCDAccount.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCUserDialogManager.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTransferView.h"
#include "KvMultiPartTextField.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvWorkWindow.h"
#include "Localization.h"

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Tr0ub4dor&3");
const QString kPin = QStringLiteral("Pa:5?");
const QString kTan = QStringLiteral("T+4'1");

// The payment-order window opened from the account's transaction list, with a SEPA transfer
// typed (not sent); null on a failure.
KvHbciTransferView* typedTransfer(kvtest::BankedDatabase& banked) {
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  if (!list) return nullptr;
  list->hbciActionTransferal(banked.account, nullptr);
  KvHbciTransferView* form = nullptr;
  if (!jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }))
    return nullptr;
  kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
  kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
  form->bicTextField()->setText(QString());
  kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
  form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
  kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Rechnung 42"));
  return form;
}

// The TAN typed into the prompt once it shows, and sent; false when no prompt came.
bool answerTanPrompt() {
  KvHbciProgressView* progress = nullptr;
  if (!jobsRunUntil([&] {
        progress = kvtest::shownChild<KvHbciProgressView>();
        return progress && progress->waitingForTanInput();
      }))
    return false;
  kvtest::typeInto(progress->tanChallengeView()->tanTextField(), kTan);
  progress->tanChallengeView()->submitBtnClicked();
  return true;
}

TEST(KvAppTransferTest, TypedSepaTransferFromTheTransactionListReachesTheBank) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  // The application's FinTS front end, trusting the test bank's certificate authority.
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Household"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvCDAccount* account = banked.account;

  // Past the first-run set-up, to the finances and the account's transaction list.
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);
  // The bank offers a transfer for the account: the list offers its transfer item.
  EXPECT_TRUE(list->accountSupportsTransfer(account));
  list->hbciActionTransferal(account, nullptr);
  KvHbciTransferView* form = nullptr;
  ASSERT_TRUE(
      jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }));
  EXPECT_EQ(form->window()->windowTitle(), kvp::tr("_HBCI_SEPA_TRANSFER"));

  kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
  kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
  form->bicTextField()->setText(QString());
  kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
  form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
  kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Rechnung 42"));
  form->submitButtonPressed();

  ASSERT_TRUE(answerTanPrompt());
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts = visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL"));
    return !alerts.isEmpty();
  }));
  EXPECT_TRUE(shownTexts(alerts.first()).contains(kvp::tr("_HBCI_USED_TAN")));
  EXPECT_FALSE(shownTexts(alerts.first()).contains(kTan));

  const QString pain = bank.record() + QStringLiteral(".pain1.xml");
  ASSERT_TRUE(QFile::exists(pain));
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--schema"),
                 QStringLiteral("resources/SEPA_XML_Schemata/pain.001.003.03.xsd"), pain});
  ASSERT_TRUE(xmllint.waitForFinished(60000));
  EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
  QFile file(pain);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString xml = QString::fromUtf8(file.readAll());
  for (const char* part :
       {"<Nm>Erika Mustermann</Nm>", "<IBAN>DE88100900001234567892</IBAN>",
        "<BIC>BEVODEBBXXX</BIC>", ">12.34</InstdAmt>", "<Ustrd>Rechnung 42</Ustrd>"})
    EXPECT_TRUE(xml.contains(QString::fromLatin1(part))) << part;

  // hbci4java's SEPA parser reads the same values (where it is installed).
  const QMap<QString, QString> read = hbci4javaReadsPain(pain);
  if (!read.isEmpty()) {
    EXPECT_EQ(read.value(QStringLiteral("dst.name")), QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(read.value(QStringLiteral("dst.iban")), QStringLiteral("DE88100900001234567892"));
    EXPECT_EQ(read.value(QStringLiteral("dst.bic")), QStringLiteral("BEVODEBBXXX"));
    EXPECT_EQ(read.value(QStringLiteral("value")), QStringLiteral("12.34"));
    EXPECT_EQ(read.value(QStringLiteral("usage")), QStringLiteral("Rechnung 42"));
  }

  // The alert's Close closes the sent form at once, with no question, and the alert with it.
  if (KvButton* close = buttonTitled(alerts.first(), kvp::tr("_CLOSE"))) close->click();
  EXPECT_TRUE(jobsRunUntil([&] { return !kvtest::shownChild<KvHbciTransferView>(); }));
  EXPECT_TRUE(jobsRunUntil(
      [&] { return visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL")).isEmpty(); }));

  kvtest::closeBankedDatabase(*delegate, banked);
  EXPECT_EQ(delegate->mainAppManager()->theDatabaseManager()->countOfOpenDatabases(), 0u);
}

// The bank carries the transfer out, and its answer to the TAN is cut on the way back: the alert
// says that the bank may have carried the order out and to check the account before sending it
// again; closing it leaves the form as it was typed, and nothing goes to the bank again.
TEST(KvAppTransferTest, ATransferWhoseAnswerIsLostMayHaveBeenCarriedOutAndKeepsItsForm) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank({{QStringLiteral("cut_answer_to"),
                      QJsonObject{{QStringLiteral("HKTAN2"), QStringLiteral("reset")}}}});
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Household"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvHbciTransferView* form = typedTransfer(banked);
  ASSERT_TRUE(form);
  form->submitButtonPressed();

  ASSERT_TRUE(answerTanPrompt());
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
  EXPECT_TRUE(visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL")).isEmpty());
  // The bank received and carried out the order once.
  const QStringList sent = bank.requestLines();
  EXPECT_EQ(sent.filter(QStringLiteral(" HKCCS")).size(), 1) << sent.join(u'\n').toStdString();

  KvButton* ok = buttonTitled(alerts.first(), kvp::tr("_OK"));
  ASSERT_TRUE(ok);
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(jobsRunUntil([&] { return visibleWindowsShowing(title).isEmpty(); }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  // The form stays as typed, ready to be checked against the account before anything else.
  ASSERT_EQ(kvtest::shownChild<KvHbciTransferView>(), form);
  EXPECT_EQ(form->empfaengerTextField()->text(), QStringLiteral("Erika Mustermann"));
  EXPECT_EQ(form->ibanTextField()->text(), QStringLiteral("DE88100900001234567892"));
  EXPECT_EQ(form->bicTextField()->text(), QStringLiteral("BEVODEBBXXX"));
  EXPECT_EQ(form->amountEditor()->decimalValue(), kvp::Decimal::fromString(u"12.34"));
  EXPECT_EQ(form->verwendungszweckTextFields().first()->text(), QStringLiteral("Rechnung 42"));
  // Nothing went to the bank again.
  EXPECT_EQ(bank.requestLines(), sent);

  kvtest::closeBankedDatabase(*delegate, banked);
}

// The bank carries the transfer out (0020 to the TAN) and then closes the kept connection behind
// the dialog's end: the order is done. The success alert tells the fault beside it, no alert says
// that it may have been carried out, the end is not sent again (a second one would be answered
// with an error), and the form closes as a sent one does, without a question.
TEST(KvAppTransferTest, ATransferCarriedOutIsDoneWhateverBecomesOfItsDialogEnd) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString faults = dir.filePath(QStringLiteral("faults.json"));
  JobsTestBank bank({{QStringLiteral("fault_file"), faults}});
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Household"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  {
    QFile file(faults);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"HKEND": "closed"})");
  }
  KvHbciTransferView* form = typedTransfer(banked);
  ASSERT_TRUE(form);
  const qsizetype before = bank.requestLines().size();
  form->submitButtonPressed();
  ASSERT_TRUE(answerTanPrompt());

  const QString mayBeCarriedOut = kvp::Localization::localizedString(
      QStringLiteral("_ORDER_MAY_BE_CARRIED_OUT"), QStringLiteral("KvHBCI"));
  ASSERT_FALSE(mayBeCarriedOut.isEmpty());
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts = visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL"));
    return !alerts.isEmpty() || !visibleWindowsShowing(mayBeCarriedOut).isEmpty();
  }));
  ASSERT_FALSE(alerts.isEmpty()) << "the executed order was not reported as done";
  const QString note = kvp::tr("_HBCI_JOB_LATER_FAULT").section(QStringLiteral("%@"), 0, 0);
  ASSERT_FALSE(note.isEmpty());
  EXPECT_TRUE(shownTexts(alerts.first()).contains(note))
      << shownTexts(alerts.first()).toStdString();
  EXPECT_TRUE(visibleWindowsShowing(mayBeCarriedOut).isEmpty());
  const QStringList sent = bank.requestLines().mid(before);
  EXPECT_EQ(sent.filter(QStringLiteral(" HKCCS")).size(), 1) << sent.join(u'\n').toStdString();
  EXPECT_EQ(sent.filter(QStringLiteral(" HKEND")).size(), 1) << sent.join(u'\n').toStdString();

  // Done: Close closes the form at once, nothing asks whether to send it again.
  KvButton* close = buttonTitled(alerts.first(), kvp::tr("_CLOSE"));
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_TRUE(jobsRunUntil([&] { return !kvtest::shownChild<KvHbciTransferView>(); }));
  EXPECT_TRUE(visibleWindowsShowing(kvp::tr("_HBCI_RESEND_TITLE")).isEmpty());
  EXPECT_EQ(bank.requestLines().mid(before), sent);

  kvtest::closeBankedDatabase(*delegate, banked);
}

}  // namespace

namespace {

// The question before typed work goes, shown over the form; null while none shows.
QWidget* discardQuestionShown() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && KvWorkWindow::isPrompt(window) &&
        shownTexts(window).contains(kvp::tr("_UNSENT_FORM_TITLE")))
      return window;
  return nullptr;
}

}  // namespace

// A form whose only change is an amount still being typed (its editor open, nothing committed)
// asks before Ctrl+W or Escape closes it; the question's Return keeps the form with the amount as
// typed, and its Discard lets it go.
TEST(KvAppTransferTest, AFormWithOnlyItsAmountTypedAsksBeforeItCloses) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Household"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)},
        std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    list->hbciActionTransferal(banked.account, nullptr);
    KvHbciTransferView* form = nullptr;
    ASSERT_TRUE(
        jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }));
    QWidget* window = form->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    KvTextField* amount = form->amountEditor()->amountTextField();
    QTest::mouseClick(amount, Qt::LeftButton, {}, amount->rect().center());
    ASSERT_TRUE(amount->currentEditor());
    QTest::keyClicks(amount->currentEditor(), QStringLiteral("25"));
    ASSERT_TRUE(amount->isEditing());
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QWidget* question = nullptr;
    ASSERT_TRUE(jobsRunUntil([&] { return (question = discardQuestionShown()) != nullptr; }))
        << "the form with a typed amount closed without a question";
    // Space (on the button the focus ring starts on), Return and Escape all keep the work.
    for (const Qt::Key answer : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}) {
      SCOPED_TRACE(QKeySequence(answer).toString().toStdString());
      ASSERT_TRUE(jobsRunUntil([&] { return QApplication::activeWindow() == question; }));
      QTest::keyClick(question->windowHandle(), answer);
      ASSERT_TRUE(jobsRunUntil([&] { return !discardQuestionShown(); }));
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      ASSERT_TRUE(window->isVisible()) << "the key in the question discarded the form";
      EXPECT_TRUE(amount->text().contains(QStringLiteral("25"))) << amount->text().toStdString();
      window->activateWindow();
      ASSERT_TRUE(jobsRunUntil([&] { return QApplication::activeWindow() == window; }));
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_W,
                      Qt::ControlModifier);
      ASSERT_TRUE(jobsRunUntil([&] { return (question = discardQuestionShown()) != nullptr; }));
    }
    KvButton* discard = buttonTitled(question, kvp::tr("_UNSENT_FORM_DISCARD"));
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton, {}, discard->rect().center());
    ASSERT_TRUE(jobsRunUntil([&] { return !kvtest::shownChild<KvHbciTransferView>(); }));
  }
  kvtest::closeBankedDatabase(*delegate, banked);
}
