// The keyboard of prompts end to end: the application's services, the real database window on a
// database opened with a password, an account connected to the loopback FinTS test bank and a
// transfer sent twice in one session, each time after the PIN prompt. Every prompt must come up
// with the keyboard in its first field: the PIN typed at once lands in the PIN prompt, the TAN
// typed at once in the TAN prompt, the second time as the first. Run on a real X display with a
// window manager as well (QT_QPA_PLATFORM=xcb), where a window is only active once the window
// manager says so.
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include "AppBankTestSupport.h"
#include "AppWindowTestSupport.h"
#include "BankingTestSupport.h"
#include "JobsTestBank.h"
#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvCDAccount.h"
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

TEST(KvAppPromptFocusTest, EachTanPromptOfASessionTakesTheTanTypedAtOnce) {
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
  const auto forgetPin = [&] {
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), banked.pinAccount);
  };

  list->hbciActionTransferal(banked.account, nullptr);
  KvHbciTransferView* form = nullptr;
  ASSERT_TRUE(
      jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }));
  kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
  kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
  form->bicTextField()->setText(QString());
  kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
  form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
  kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Rechnung 42"));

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

}  // namespace
