// A SEPA standing order end to end: the real database window on a database opened with a
// password, an account connected to the loopback FinTS test bank (PIN in the keychain), the
// payment-order window from the transaction list, the job and the interval chosen with clicks in
// their menus. The day list follows the interval at once and the bank gets a day of the monthly
// range; a TAN prompt cancelled afterwards ends the dialog with the bank, and the alert says that
// the bank holds the order unreleased.
#include <typeinfo>

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include "AppWindowTestSupport.h"
#include "AppBankTestSupport.h"
#include "BankingTestSupport.h"
#include "JobsTestBank.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAmountEditorView.h"
#include "KvAppServices.h"
#include "KvCDAccount.h"
#include "KvCHBCICommunicator.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDateTextView.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTransferView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPartTextField.h"
#include "KvOsxAppDelegate.h"
#include "BRPreferenceWindowController.h"
#include "KvOsxStandardWindow.h"
#include "KvTableView.h"
#include "KvOsxFieldEditor.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvWorkWindow.h"
#include "KvSegmentedControl.h"
#include "LogCapture.h"
#include "Localization.h"
#include "UserDefaults.h"

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("St4nding-0rder!");
const QString kPin = QStringLiteral("Pa:5?");
const QString kTan = QStringLiteral("T+4'1");

// The question before typed text goes, shown over the form; null while none shows.
QWidget* discardQuestion() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && KvWorkWindow::isPrompt(window) &&
        shownTexts(window).contains(kvp::tr("_UNSENT_FORM_TITLE")))
      return window;
  return nullptr;
}

// The schedule of the latest standing order the bank got: "<first>:<unit>:<turn>:<day>".
QString scheduleSent(const JobsTestBank& bank) {
  QString found;
  for (const QJsonValue& entry : bank.records()) {
    const QString request = entry.toObject().value(QStringLiteral("request")).toString();
    const qsizetype at = request.indexOf(QStringLiteral("'HKCDE:"));
    if (at < 0) continue;
    const QString segment =
        request.mid(at + 1, request.indexOf(QLatin1Char('\''), at + 1) - at - 1);
    static const QRegularExpression schedule(QStringLiteral("\\+(\\d{8}:[MW]:\\d+:\\d+)"));
    found = schedule.match(segment).captured(1);
  }
  return found;
}

TEST(KvAppStandingOrderTest, TheMonthlyDayReachesTheBankAndACancelledTanEndsTheDialog) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank(kvtest::sepaOrdersBank());
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Standing orders"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvCDAccount* account = banked.account;
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);

  for (const bool cancelTheTan : {false, true}) {
    SCOPED_TRACE(cancelTheTan ? "cancelled TAN" : "sent");
    list->hbciActionTransferal(account, nullptr);
    KvHbciTransferView* form = nullptr;
    ASSERT_TRUE(
        jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(kvtest::chooseInPopUp(
        form->transferTypePopUpButton(),
        [](const KvMenuItem& i) { return kvtest::unitOf(i) == QLatin1String("HKCDE"); }));
    ASSERT_EQ(form->layoutMode(), QStringLiteral("HKCDE"));
    // Weekly on Friday first; then monthly with clicks: the days of a month at once.
    ASSERT_NO_FATAL_FAILURE(
        kvtest::chooseInPopUp(form->turnusPopUpButton(), [](const KvMenuItem& i) {
          return kvtest::unitOf(i) == QLatin1String("W") && i.tag() == 1;
        }));
    ASSERT_EQ(form->ausfuehrungstagPopUpButton()->menu()->items().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(
        kvtest::chooseInPopUp(form->turnusPopUpButton(), [](const KvMenuItem& i) {
          return kvtest::unitOf(i) == QLatin1String("M") && i.tag() == 1;
        }));
    EXPECT_EQ(form->ausfuehrungstagPopUpButton()->menu()->items().size(), 33u);

    kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Hausverwaltung Beispiel"));
    kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
    form->bicTextField()->setText(QString());
    kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
    form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"820"));
    kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Miete"));
    // The first execution moves into the bank's window; the day follows it.
    const QDate first = form->erstmaligDateView()->date().date();
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(form->ausfuehrungstagPopUpButton()->selectedItem());
    const qint64 day = form->ausfuehrungstagPopUpButton()->selectedItem()->tag();
    EXPECT_EQ(kvtest::unitOf(*form->ausfuehrungstagPopUpButton()->selectedItem()),
              QStringLiteral("M"));
    EXPECT_TRUE(day >= 1 && day <= 30) << day;
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);

    KvHbciProgressView* progress = nullptr;
    ASSERT_TRUE(jobsRunUntil([&] {
      progress = kvtest::shownChild<KvHbciProgressView>();
      return progress && progress->waitingForTanInput();
    })) << bank.requestLines().join('\n').toStdString();
    // The bank has the order with the month day chosen.
    EXPECT_EQ(scheduleSent(bank),
              first.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(":M:1:%1").arg(day));
    if (!cancelTheTan) {
      kvtest::typeInto(progress->tanChallengeView()->tanTextField(), kTan);
      progress->tanChallengeView()->submitBtnClicked();
      QList<QWidget*> alerts;
      ASSERT_TRUE(jobsRunUntil([&] {
        alerts = visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL"));
        return !alerts.isEmpty();
      }));
      if (KvButton* close = buttonTitled(alerts.first(), kvp::tr("_CLOSE"))) close->click();
      ASSERT_TRUE(jobsRunUntil([&] { return !kvtest::shownChild<KvHbciTransferView>(); }));
      continue;
    }
    QTest::mouseClick(progress->tanChallengeView()->cancelButton(), Qt::LeftButton);
    QList<QWidget*> alerts;
    ASSERT_TRUE(jobsRunUntil([&] {
      alerts = visibleWindowsShowing(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED_DESC"));
      return !alerts.isEmpty();
    }));
    EXPECT_FALSE(shownTexts(alerts.first()).contains(QStringLiteral("not sent")));
    // The dialog that carried the order ends with the bank.
    ASSERT_TRUE(jobsRunUntil([&] {
      const QStringList lines = bank.requestLines();
      return !lines.isEmpty() && lines.last().endsWith(QStringLiteral("HKEND"));
    })) << bank.requestLines().join('\n').toStdString();
    const QStringList lines = bank.requestLines();
    EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("HKCDE HKTAN")));
    EXPECT_EQ(lines.last().section(' ', 0, 0), lines[lines.size() - 2].section(' ', 0, 0));
    if (KvButton* ok = buttonTitled(alerts.first(), kvp::tr("_OK"))) ok->click();
  }

  // The dialog's end may still be on its way: its job ends, and the window hears of it, before
  // the database closes.
  banked.online->hbciCommunicator()->cancelAllJobs();
  kvtest::closeBankedDatabase(*delegate, banked);
}

// Choosing "on the 1st" moves the first execution to the next 1st, at once and without an alert:
// what the user types next lands in the form, and the bank gets the first date on that day.
TEST(KvAppStandingOrderTest, AChosenMonthDayMovesTheFirstExecutionToItsNextDateSilently) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank(kvtest::sepaOrdersBank());
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Standing orders"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);
  list->hbciActionTransferal(banked.account, nullptr);
  KvHbciTransferView* form = nullptr;
  ASSERT_TRUE(
      jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(kvtest::chooseInPopUp(
      form->transferTypePopUpButton(),
      [](const KvMenuItem& i) { return kvtest::unitOf(i) == QLatin1String("HKCDE"); }));
  ASSERT_NO_FATAL_FAILURE(kvtest::chooseInPopUp(form->turnusPopUpButton(), [](const KvMenuItem& i) {
    return kvtest::unitOf(i) == QLatin1String("M") && i.tag() == 1;
  }));
  const QDate before = form->erstmaligDateView()->date().date();
  ASSERT_TRUE(before.isValid());
  // The next 1st on or after the first possible date.
  const QDate expected =
      before.day() == 1 ? before : QDate(before.year(), before.month(), 1).addMonths(1);
  ASSERT_NO_FATAL_FAILURE(kvtest::chooseInPopUp(form->ausfuehrungstagPopUpButton(),
                                                [](const KvMenuItem& i) { return i.tag() == 1; }));
  kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Hausverwaltung Beispiel"));
  QCoreApplication::processEvents();
  EXPECT_EQ(form->empfaengerTextField()->text(), QStringLiteral("Hausverwaltung Beispiel"));
  EXPECT_TRUE(
      visibleWindowsShowing(kvp::tr("_HBCI_INVALID_DATE_AUTOCORRECTION").left(20)).isEmpty());
  EXPECT_EQ(form->erstmaligDateView()->date().date(), expected);
  ASSERT_TRUE(form->ausfuehrungstagPopUpButton()->selectedItem());
  EXPECT_EQ(form->ausfuehrungstagPopUpButton()->selectedItem()->tag(), 1);

  kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
  form->bicTextField()->setText(QString());
  kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
  form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"820"));
  kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Miete"));
  QTest::mouseClick(form->submitButton(), Qt::LeftButton);
  KvHbciProgressView* progress = nullptr;
  ASSERT_TRUE(jobsRunUntil([&] {
    progress = kvtest::shownChild<KvHbciProgressView>();
    return progress && progress->waitingForTanInput();
  })) << bank.requestLines().join('\n').toStdString();
  EXPECT_EQ(scheduleSent(bank), expected.toString(QStringLiteral("yyyyMMdd")) + ":M:1:1");
  QTest::mouseClick(progress->tanChallengeView()->cancelButton(), Qt::LeftButton);
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts = visibleWindowsShowing(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED_DESC"));
    return !alerts.isEmpty();
  }));
  ASSERT_TRUE(jobsRunUntil([&] {
    const QStringList lines = bank.requestLines();
    return !lines.isEmpty() && lines.last().endsWith(QStringLiteral("HKEND"));
  }));
  if (KvButton* ok = buttonTitled(alerts.first(), kvp::tr("_OK"))) ok->click();
  banked.online->hbciCommunicator()->cancelAllJobs();
  kvtest::closeBankedDatabase(*delegate, banked);
}

// The control of `controls` that holds the keyboard focus (a field's editor counts as its field).
QWidget* focusedControl(const QList<QWidget*>& controls) {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (controls.contains(w)) return w;
  return nullptr;
}

QString withoutBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

std::string describe(const QWidget* w) {
  if (!w) {
    const QWidget* active = QApplication::activeWindow();
    return std::string("nothing; active window ") + (active ? typeid(*active).name() : "none") +
           (QApplication::activePopupWidget() ? " with a pop-up" : "");
  }
  std::string text = typeid(*w).name();
  if (const auto* field = dynamic_cast<const KvTextField*>(w))
    text += " \"" + field->text().toStdString() + "\"";
  return text;
}

// Tab and Shift+Tab walk the payment-order form, and the standing-order form, as it reads: row by
// row, left to right, both purpose lines after the amount, the TAN method after the form. What is
// typed after each Tab lands in the field Tab went to. No tab chain is set across windows while the
// database window and the form open.
TEST(KvAppStandingOrderTest, TabAndShiftTabWalkTheTransferAndStandingOrderFormsAsTheyRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank(kvtest::sepaOrdersBank());
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  LogCapture log;
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Tab order"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);

  for (const bool standingOrder : {false, true}) {
    SCOPED_TRACE(standingOrder ? "standing order" : "transfer");
    list->hbciActionTransferal(banked.account, nullptr);
    KvHbciTransferView* form = nullptr;
    ASSERT_TRUE(
        jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }));
    if (standingOrder)
      ASSERT_NO_FATAL_FAILURE(kvtest::chooseInPopUp(
          form->transferTypePopUpButton(),
          [](const KvMenuItem& i) { return kvtest::unitOf(i) == QLatin1String("HKCDE"); }));
    QWidget* window = form->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The window grown to its form stays whole on the screen.
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << window->frameGeometry().y() << "+" << window->frameGeometry().height() << " on "
        << screen.height();

    // The form as it reads; controls not shown in this mode drop out.
    QList<QWidget*> reading{form->fromAccountPopUpButton(),
                            form->transferTypePopUpButton(),
                            form->transferSubTypePopUpButton(),
                            form->empfaengerTextField(),
                            form->ibanTextField(),
                            form->empfKontoTextField(),
                            form->bicTextField(),
                            form->blzTextField(),
                            form->bankNameTextField(),
                            form->amountEditor()->keyView()};
    for (KvMultiPartTextField* line : form->verwendungszweckTextFields()) reading << line;
    reading << form->qrButton();
    for (qint64 i = 0; i < form->plusMinusControl()->countOfButtons(); ++i)
      reading << form->plusMinusControl()->buttonAtIndex(quint64(i));
    if (standingOrder)
      reading << form->turnusPopUpButton() << form->ausfuehrungstagPopUpButton()
              << form->erstmaligDateView()->keyView() << form->letztmaligDateView()->keyView();
    reading << form->tanMethodPopUpButton() << form->tanMediumPopUpButton() << form->submitButton();
    QList<QWidget*> stops;
    for (QWidget* control : reading)
      if (control && control->isVisible() && control->isEnabled() &&
          (control->focusPolicy() & Qt::TabFocus))
        stops << control;
    ASSERT_GE(form->verwendungszweckTextFields().size(), 2);
    ASSERT_TRUE(stops.contains(form->verwendungszweckTextFields().at(1)));
    ASSERT_TRUE(stops.contains(form->tanMethodPopUpButton()));

    const QMap<QWidget*, QString> typed{
        {form->ibanTextField(), QStringLiteral("DE88100900001234567892")},
        {form->amountEditor()->keyView(), QStringLiteral("12")},
        {form->verwendungszweckTextFields().at(0), QStringLiteral("Rechnung 42")},
        {form->verwendungszweckTextFields().at(1), QStringLiteral("Kunde 7")}};
    // Clicked into the payee, then Shift+Tab up to the account menu.
    KvTextField* payee = form->empfaengerTextField();
    QTest::mouseClick(payee, Qt::LeftButton, {}, payee->rect().center());
    ASSERT_EQ(focusedControl(stops), payee);
    for (qsizetype i = stops.indexOf(payee) - 1; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      ASSERT_EQ(focusedControl(stops), stops.at(i))
          << "Shift+Tab from " << describe(stops.at(i + 1)) << " #" << i + 1 << " to "
          << describe(QApplication::focusWidget());
    }
    for (qsizetype i = 1; i < stops.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_EQ(focusedControl(stops), stops.at(i))
          << "Tab from " << describe(stops.at(i - 1)) << " #" << i - 1 << " to "
          << describe(QApplication::focusWidget()) << " in #"
          << stops.indexOf(focusedControl(stops));
      if (auto* field = dynamic_cast<KvTextField*>(stops.at(i)); field && typed.contains(field)) {
        QTest::keyClicks(QApplication::focusWidget(), typed.value(field));
        QCoreApplication::processEvents();
        EXPECT_TRUE(withoutBlanks(field->text()).contains(withoutBlanks(typed.value(field))))
            << field->text().toStdString();
      }
    }
    for (qsizetype i = stops.size() - 2; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      ASSERT_EQ(focusedControl(stops), stops.at(i))
          << "Shift+Tab from " << describe(stops.at(i + 1)) << " #" << i + 1 << " to "
          << describe(QApplication::focusWidget());
    }
    // What was typed stayed where it landed.
    EXPECT_EQ(form->verwendungszweckTextFields().at(0)->text(), QStringLiteral("Rechnung 42"));
    EXPECT_EQ(form->verwendungszweckTextFields().at(1)->text(), QStringLiteral("Kunde 7"));
    // Typed and not sent: closing asks first, and Discard lets the form go.
    window->close();
    QWidget* question = nullptr;
    ASSERT_TRUE(jobsRunUntil([&] { return (question = discardQuestion()) != nullptr; }));
    KvButton* discard = buttonTitled(question, kvp::tr("_UNSENT_FORM_DISCARD"));
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton, {}, discard->rect().center());
    ASSERT_TRUE(jobsRunUntil([&] { return !kvtest::shownChild<KvHbciTransferView>(); }));
  }
  for (const QString& line : log.lines())
    EXPECT_FALSE(line.contains(QStringLiteral("setTabOrder"))) << line.toStdString();
  kvtest::closeBankedDatabase(*delegate, banked);
}

// Escape, Ctrl+W and the window's own close close the payment-order and standing-order windows
// and the preferences; a form opens with the keys in its payee's field. A form with a typed
// payee asks first: Escape and Return in the question keep it as typed, its Discard lets it
// go, and the form opened next is empty and closes at once. An open menu
// takes Escape first and the window stays, and the database window stays on Escape.
TEST(KvAppStandingOrderTest, EscapeAndCtrlWCloseTheOrderWindowsAndThePreferences) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank(kvtest::sepaOrdersBank());
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  const auto delegate = kvtest::launchApplication();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Close keys"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);
  QWidget* databaseWindow = list->tableView() ? list->tableView()->window() : nullptr;
  ASSERT_TRUE(databaseWindow);

  enum class Way { Key, CloseButton };
  const struct {
    const char* name;
    bool standingOrder;
    Way way;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {
      {"transfer, Escape", false, Way::Key, Qt::Key_Escape, Qt::NoModifier},
      {"transfer, Ctrl+W", false, Way::Key, Qt::Key_W, Qt::ControlModifier},
      {"transfer, close button", false, Way::CloseButton, Qt::Key_unknown, Qt::NoModifier},
      {"standing order, Escape", true, Way::Key, Qt::Key_Escape, Qt::NoModifier},
      {"standing order, Ctrl+W", true, Way::Key, Qt::Key_W, Qt::ControlModifier},
      {"standing order, close button", true, Way::CloseButton, Qt::Key_unknown, Qt::NoModifier}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens the form and gives its window the keys; null when it does not show.
    const auto openForm = [&]() -> KvHbciTransferView* {
      list->hbciActionTransferal(banked.account, nullptr);
      KvHbciTransferView* form = nullptr;
      if (!jobsRunUntil(
              [&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }))
        return nullptr;
      if (c.standingOrder)
        kvtest::chooseInPopUp(form->transferTypePopUpButton(), [](const KvMenuItem& i) {
          return kvtest::unitOf(i) == QLatin1String("HKCDE");
        });
      form->window()->activateWindow();
      if (!QTest::qWaitForWindowActive(form->window())) return nullptr;
      return form;
    };
    const auto close = [&](QWidget* window) {
      if (c.way == Way::CloseButton)
        window->close();
      else
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, c.key,
                        c.modifiers);
    };
    KvHbciTransferView* form = openForm();
    ASSERT_TRUE(form);
    const QPointer<QWidget> window = form->window();
    KvTextField* payee = form->empfaengerTextField();
    // The keys are in the payee's field: what is typed at once lands there.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(QApplication::focusWidget() == payee ||
                payee->isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->metaObject()->className();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(payee->text(), QStringLiteral("Anna Berg"));
    if (c.key == Qt::Key_Escape) {
      // An open menu takes Escape for itself.
      QTest::mouseClick(form->transferTypePopUpButton(), Qt::LeftButton);
      ASSERT_TRUE(
          jobsRunUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      ASSERT_TRUE(jobsRunUntil([] { return !QApplication::activePopupWidget(); }));
      EXPECT_TRUE(window && window->isVisible()) << "Escape in the menu closed the window";
      ASSERT_TRUE(jobsRunUntil([&] { return QApplication::activeWindow() == window; }));
    }
    // Typed and not sent: the question comes, and Escape in it keeps the form as typed.
    close(window);
    QWidget* question = nullptr;
    ASSERT_TRUE(jobsRunUntil([&] { return (question = discardQuestion()) != nullptr; }))
        << "the typed form closed without a question";
    EXPECT_TRUE(window && window->isVisible());
    ASSERT_TRUE(jobsRunUntil([&] { return QApplication::activeWindow() == question; }));
    QTest::keyClick(question->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(jobsRunUntil([&] { return !discardQuestion(); }));
    ASSERT_TRUE(window && window->isVisible()) << "keeping on editing closed the form";
    EXPECT_EQ(payee->text(), QStringLiteral("Anna Berg"));
    // Closed again, the question's Return keeps the work too: its default button is Keep
    // Editing. (The window manager hands the keys back to the window under a closed sheet;
    // offscreen nothing does.)
    window->activateWindow();
    ASSERT_TRUE(jobsRunUntil([&] { return QApplication::activeWindow() == window; }));
    close(window);
    ASSERT_TRUE(jobsRunUntil([&] { return (question = discardQuestion()) != nullptr; }));
    ASSERT_TRUE(jobsRunUntil([&] { return QApplication::activeWindow() == question; }));
    QTest::keyClick(question->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(jobsRunUntil([&] { return !discardQuestion(); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(window && window->isVisible()) << "Return in the question discarded the form";
    EXPECT_EQ(payee->text(), QStringLiteral("Anna Berg"));
    // Closed once more, the question's Discard lets it go.
    window->activateWindow();
    ASSERT_TRUE(jobsRunUntil([&] { return QApplication::activeWindow() == window; }));
    close(window);
    ASSERT_TRUE(jobsRunUntil([&] { return (question = discardQuestion()) != nullptr; }));
    KvButton* discard = buttonTitled(question, kvp::tr("_UNSENT_FORM_DISCARD"));
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton, {}, discard->rect().center());
    EXPECT_TRUE(jobsRunUntil([&] { return !kvtest::shownChild<KvHbciTransferView>(); }))
        << "the window stays open";
    if (window && window->isVisible()) window->close();
    // The next form is empty, and closes at once.
    form = openForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->empfaengerTextField()->text().isEmpty());
    close(form->window());
    EXPECT_TRUE(jobsRunUntil([&] { return !kvtest::shownChild<KvHbciTransferView>(); }))
        << "the empty form stays open";
    EXPECT_FALSE(discardQuestion());
  }

  // The preferences, opened again after each key.
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)},
        std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    delegate->openPreferences();
    ASSERT_TRUE(delegate->preferenceWindowController());
    QWidget* preferences = delegate->preferenceWindowController()->window();
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(QTest::qWaitForWindowActive(preferences));
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : preferences;
    QTest::keyClick(focus, key, modifiers);
    EXPECT_TRUE(jobsRunUntil([&] { return !preferences->isVisible(); }))
        << "the preferences stay open";
  }

  // The database window is no panel: Escape leaves it open.
  databaseWindow->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(databaseWindow));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : databaseWindow,
                  Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(databaseWindow->isVisible());
  kvtest::closeBankedDatabase(*delegate, banked);
}

}  // namespace
