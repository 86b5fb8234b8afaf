// The keyboard of prompts end to end: the application's services, the real database window on a
// database opened with a password, an account connected to the loopback FinTS test bank and a
// transfer sent twice in one session, each time after the PIN prompt. Every prompt must come up
// with the keyboard in its first field: the PIN typed at once lands in the PIN prompt, the TAN
// typed at once in the TAN prompt, the second time as the first. Run on a real X display with a
// window manager as well (QT_QPA_PLATFORM=xcb), where a window is only active once the window
// manager says so. The questions before an order goes (characters SEPA cannot carry) and after
// an opening (orders in doubt) come up with the focus ring on the choice that keeps, and Return,
// Space and Escape all choose it.
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <memory>

#include "AppBankTestSupport.h"
#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "BankingTestSupport.h"
#include "JobsTestBank.h"
#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDatabaseManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCOrdersInDoubt.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTransferView.h"
#include "KvKeychainController.h"
#include "KvMultiPartTextField.h"
#include "KvOsxAppDelegate.h"
#include "KvTextField.h"
#include "KvTransactionListGuiCtrl.h"
#include "Localization.h"

namespace {

const QString kPassword = QStringLiteral("Tr0ub4dor&3");
const QString kPin = QStringLiteral("Pa:5?");
const QString kTan = QStringLiteral("T+4'1");

// What holds the keyboard now, for a failure's message.
std::string focusName() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) {
    QWidget* active = QApplication::activeWindow();
    return active ? "nothing in the active window " + active->windowTitle().toStdString()
                  : "nothing, no window active";
  }
  return std::string(focus->metaObject()->className()) + " in " +
         focus->window()->windowTitle().toStdString();
}

// Types `text` and Return where the keyboard is, as a user does the moment a prompt shows.
void typeAtFocus(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus) << focusName();
  QTest::keyClicks(focus, text);
}

// The PIN prompt shows (the PIN is not kept): the PIN typed at once goes in, Return sends it.
void answerPinPrompt() {
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts = visibleWindowsShowing(kvp::tr("_HBCI_ENTER_PIN_TITLE"));
    if (alerts.isEmpty()) return false;
    QWidget* focus = QApplication::focusWidget();
    return focus && alerts.first()->isAncestorOf(focus);
  })) << "the PIN prompt did not take the keyboard; it is on "
      << focusName();
  auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(field) << focusName();
  typeAtFocus(kPin);
  EXPECT_EQ(field->text(), kPin);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// The TAN prompt shows: the keyboard is in its field and the TAN typed at once lands there.
KvHbciTANChallengeView* tanPromptTakingTheTan() {
  KvHbciProgressView* progress = nullptr;
  const bool shown = jobsRunUntil([&] {
    progress = kvtest::shownChild<KvHbciProgressView>();
    return progress && progress->waitingForTanInput();
  });
  if (!shown) {
    ADD_FAILURE() << "no TAN prompt";
    return nullptr;
  }
  KvHbciTANChallengeView* prompt = progress->tanChallengeView();
  KvTextField* field = prompt->tanTextField();
  // The window manager's activation arrives after the prompt: the field must hold the keyboard
  // once it has.
  const bool focused = jobsRunUntil([&] {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == field || field->isAncestorOf(focus));
  });
  if (!focused) {
    ADD_FAILURE() << "the TAN prompt did not take the keyboard; it is on " << focusName();
    return prompt;
  }
  typeAtFocus(kTan);
  EXPECT_EQ(field->text(), kTan);
  return prompt;
}

class KvAppPromptFocusTest : public testing::Test {
 protected:
  // Starts the application with a loopback test bank, opens the database with its password, its
  // account banking with the bank, and fills in the account's transfer form for Erika
  // Mustermann; the form, or null after a reported failure.
  KvHbciTransferView* openFilledTransferForm() {
    if (!dir.isValid()) {
      ADD_FAILURE() << "no temporary folder";
      return nullptr;
    }
    bank = std::make_unique<JobsTestBank>();
    if (bank->port <= 0) {
      ADD_FAILURE() << "the test bank did not start";
      return nullptr;
    }
    kvtest::forgetEarlierRuns();
    delegate = kvtest::launchApplication();
    kvtest::openBankedDatabase(*delegate, *bank, dir.filePath(QStringLiteral("hbci")),
                               QStringLiteral("Household"), kPassword, kPin, banked);
    if (HasFatalFailure()) return nullptr;
    KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
    if (!list) {
      ADD_FAILURE() << "no transaction list";
      return nullptr;
    }
    list->hbciActionTransferal(banked.account, nullptr);
    KvHbciTransferView* form = nullptr;
    if (!jobsRunUntil(
            [&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; })) {
      ADD_FAILURE() << "no transfer form";
      return nullptr;
    }
    kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
    kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
    form->bicTextField()->setText(QString());
    kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
    form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
    kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Rechnung 42"));
    return form;
  }

  QTemporaryDir dir;
  std::unique_ptr<JobsTestBank> bank;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  kvtest::BankedDatabase banked;
};

TEST_F(KvAppPromptFocusTest, EachTanPromptOfASessionTakesTheTanTypedAtOnce) {
  KvHbciTransferView* form = openFilledTransferForm();
  ASSERT_TRUE(form);
  const auto forgetPin = [&] {
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), banked.pinAccount);
  };

  // A prompt runs its own event loop: its answer is typed from within that loop.
  const auto sendWithPin = [&](KvHbciTransferView* order) {
    forgetPin();
    bool answered = false;
    QTimer::singleShot(0, [&] {
      answerPinPrompt();
      answered = true;
    });
    order->submitButtonPressed();
    EXPECT_TRUE(jobsRunUntil([&] { return answered; }));
  };

  // The first order: PIN, TAN prompt, cancelled; the warning closed by Return.
  sendWithPin(form);
  ASSERT_FALSE(HasFailure());
  KvHbciTANChallengeView* first = tanPromptTakingTheTan();
  ASSERT_TRUE(first);
  bool warned = false;
  QTimer::singleShot(0, [&] {
    QList<QWidget*> warnings;
    const bool focused = jobsRunUntil([&] {
      warnings = visibleWindowsShowing(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED"));
      QWidget* focus = QApplication::focusWidget();
      return !warnings.isEmpty() && focus &&
             shownTexts(focus->window()).contains(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED"));
    });
    EXPECT_TRUE(focused) << "the warning did not take the keyboard; it is on " << focusName();
    if (focused) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    warned = true;
  });
  QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(jobsRunUntil([&] { return warned; }));
  ASSERT_TRUE(jobsRunUntil([&] {
    return visibleWindowsShowing(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED")).isEmpty() &&
           kvtest::shownChild<KvHbciTransferView>();
  }));

  // The same order again in the same session: PIN prompt, then the second TAN prompt.
  form = kvtest::shownChild<KvHbciTransferView>();
  ASSERT_TRUE(form);
  sendWithPin(form);
  ASSERT_FALSE(HasFailure());
  KvHbciTANChallengeView* second = tanPromptTakingTheTan();
  ASSERT_TRUE(second);
  second->submitBtnClicked();
  EXPECT_TRUE(jobsRunUntil(
      [&] { return !visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL")).isEmpty(); }));

  kvtest::closeBankedDatabase(*delegate, banked);
}

// A question's keys as the user presses them where the keyboard is: the question comes up with
// the focus ring on `ring`, and `key` answers it. False when it did not come or kept standing.
bool answerWhereTheRingIs(const QString& title, const QString& ring, Qt::Key key) {
  // A sheet's window is a child of the window it stands on: the question is the window with the
  // keyboard that shows the title.
  QPointer<QWidget> question;
  const bool focused = jobsRunUntil([&] {
    QWidget* focus = QApplication::focusWidget();
    question = focus ? focus->window() : nullptr;
    return question && visibleWindowsShowing(title).contains(question.data());
  });
  if (!focused) {
    ADD_FAILURE() << "the question did not take the keyboard; it is on " << focusName();
    return false;
  }
  auto* button = dynamic_cast<KvButton*>(QApplication::focusWidget());
  EXPECT_TRUE(button && button->text() == ring) << "the ring is on " << focusName();
  QTest::keyClick(QApplication::focusWidget(), key);
  return jobsRunUntil([&] { return !question || !question->isVisible(); });
}

const char* keyName(Qt::Key key) {
  return key == Qt::Key_Return ? "return" : key == Qt::Key_Space ? "space" : "escape";
}

// The warning about characters SEPA cannot carry opens on Edit: Return, Space and Escape go back
// to the form with the payee as typed, and nothing goes to the bank.
TEST_F(KvAppPromptFocusTest, TheSepaCharactersWarningGoesBackToTheFormOnEveryKey) {
  KvHbciTransferView* form = openFilledTransferForm();
  ASSERT_TRUE(form);
  // A snowman: no SEPA order carries it.
  const QString payee = QStringLiteral("Erika Mustermann \u2603");
  form->empfaengerTextField()->setText(payee);
  ASSERT_FALSE(form->isValidSepaString(form->empfaengerTextField()->text()));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
    SCOPED_TRACE(keyName(key));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(answerWhereTheRingIs(kvp::tr("_HBCI_INVALID_SEPA_CHARACTERS_FOUND_ERROR_TITLE"),
                                     kvp::tr("_EDIT"), key));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(kvtest::shownChild<KvHbciProgressView>()) << "the order went out";
    EXPECT_TRUE(bank->requestLines().filter(QStringLiteral("HKCCS")).isEmpty());
    ASSERT_EQ(kvtest::shownChild<KvHbciTransferView>(), form);
    EXPECT_EQ(form->empfaengerTextField()->text(), payee);
  }
  // The form still asks before anything goes: no key above started the order.
  QTest::mouseClick(form->submitButton(), Qt::LeftButton);
  EXPECT_TRUE(answerWhereTheRingIs(kvp::tr("_HBCI_INVALID_SEPA_CHARACTERS_FOUND_ERROR_TITLE"),
                                   kvp::tr("_EDIT"), Qt::Key_Escape));
  EXPECT_TRUE(bank->requestLines().filter(QStringLiteral("HKCCS")).isEmpty());
  kvtest::closeBankedDatabase(*delegate, banked);
}

// The start-up reminder of orders in doubt opens on "Remind Me Next Time": Return, Space and
// Escape keep the record, and the next opening reminds again.
TEST_F(KvAppPromptFocusTest, TheOrdersInDoubtReminderKeepsTheRecordOnEveryKey) {
  kvtest::forgetEarlierRuns();
  delegate = kvtest::launchApplication();
  KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager();
  QUrl url;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Household"), kPassword, url);
  ASSERT_TRUE(db);
  ASSERT_FALSE(
      KvCOrdersInDoubt::record(*db, {QString(), QStringLiteral("Transfer"), QStringLiteral("Giro"),
                                     QStringLiteral("Erika Mustermann DE88100900001234567892"),
                                     QStringLiteral("12.34 EUR"), QDateTime::currentDateTime()})
          .isEmpty());
  db->waitForCryptAndSyncThread();
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(jobsRunUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
    SCOPED_TRACE(keyName(key));
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
    ASSERT_TRUE(answerWhereTheRingIs(kvp::tr("_ORDERS_IN_DOUBT_TITLE"),
                                     kvp::tr("_ORDERS_IN_DOUBT_LATER"), key));
    KvCOpenDatabaseManager* open = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(open);
    EXPECT_EQ(KvCOrdersInDoubt::kept(*open).size(), 1);
    open->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(url);
    ASSERT_TRUE(jobsRunUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  }
  kvtest::quitApplication(delegate);
}

}  // namespace
