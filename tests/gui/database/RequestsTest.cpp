// The window's answers to the core: the ticker, the password question, PINs and navigation.
#include <QtWidgets/QLineEdit>

#include "DatabaseWindowTestSupport.h"
#include "KvCAccountsManager.h"
#include "KvButton.h"
#include "KvColorableBar.h"
#include "KvCContactManager.h"
#include "KvCDAccount.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvCUserDialogManager.h"
#include "KvInfoView.h"
#include "KvInfoViewCtrl.h"
#include "KvLabel.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOsxDBWindow.h"

namespace {

using dbwintest::DatabaseWindowFixture;
using Section = KvOpenDatabaseGuiCtrl::Section;

// The visible sheets of a window.
QList<QWidget*> sheetsOf(QWidget* window) {
  QList<QWidget*> sheets;
  // Sheets are direct children of the window that are windows themselves. Hidden ones are skipped,
  // so a closed sheet still waiting for deletion doesn't count.
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow() && child->isVisible()) sheets << child;
  return sheets;
}

// Hidden buttons are left out, so the result is what a user could press.
QStringList buttonTitles(QWidget* sheet) {
  QStringList titles;
  for (KvButton* button : dbwintest::childrenOfClass<KvButton>(sheet))
    if (button->isVisible()) titles << button->text();
  return titles;
}

// A substring is enough, so a caller can pass just part of a longer label.
bool showsText(QWidget* sheet, const QString& text) {
  for (KvLabel* label : dbwintest::childrenOfClass<KvLabel>(sheet))
    if (label->text().contains(text)) return true;
  return false;
}

// Presses the first visible button with exactly this title. If there is none, the failure is
// recorded but not fatal, and the calling test goes on.
void clickButton(QWidget* sheet, const QString& title) {
  for (KvButton* button : dbwintest::childrenOfClass<KvButton>(sheet))
    if (button->isVisible() && button->text() == title) {
      button->click();
      // Returns straight after the click, because the click may close the sheet and destroy the
      // buttons being iterated.
      return;
    }
  ADD_FAILURE() << "no button " << title.toStdString();
}

// Up to 24 characters the text stands still for 4 seconds, and from 25 to 100 it scrolls but keeps
// the 4 seconds. From 101 on the time is length / 24 + 4, so 240 characters take 10 + 4 = 14
// seconds. The rows sit on both sides of each limit; 101.0 avoids an integer division, which would
// give 8 instead of about 8.2.
TEST(DatabaseWindowTicker, DurationFollowsTheLength) {
  const struct {
    qsizetype length;
    bool ticker;
    double seconds;
  } rows[] = {
      {1, false, 4},  {24, false, 4}, {25, true, 4}, {100, true, 4}, {101, true, 101.0 / 24 + 4},
      {240, true, 14}};
  for (const auto& row : rows) {
    const auto [ticker, seconds] = KvOpenDatabaseGuiCtrl::tickerModeForLength(row.length);
    EXPECT_EQ(ticker, row.ticker) << row.length;
    EXPECT_DOUBLE_EQ(seconds, row.seconds) << row.length;
  }
}

TEST_F(DatabaseWindowFixture, MessagesGoToTheTickerOfTheWindow) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  KvInfoViewCtrl* ticker = controller->infoViewCtrl();
  ASSERT_TRUE(ticker);
  EXPECT_TRUE(ticker->permanentObjectToShow().toString().startsWith("Kavaro"));
  // An empty message must neither be queued nor shown, which also leaves the queue empty for the
  // size check below.
  controller->displayLowImportantMessageForUser(QString());
  EXPECT_TRUE(ticker->messagesQueue().empty() && !ticker->isShowingMessage());
  // Sent through the database and not the controller, so the path from the core to the window's
  // ticker is covered too. 240 characters give the 14 seconds expected below.
  db->presentLowImportantMessageToUser(QString(240, QLatin1Char('x')));
  // The queue is read before any event runs, while the message is still waiting in it; the
  // assertion also guards the back() calls.
  ASSERT_EQ(ticker->messagesQueue().size(), 1u);
  EXPECT_TRUE(ticker->messagesQueue().back().ticker);
  EXPECT_FLOAT_EQ(ticker->messagesQueue().back().duration.value_or(0), 14);
  // Shown on the next turn, for the message's time.
  ASSERT_TRUE(kvtest::waitUntil([&] { return ticker->isShowingMessage(); }));
  // The timer counts in milliseconds, so 14 seconds become 14000.
  EXPECT_EQ(ticker->timerInterval(), 14000);
}

// The error is shown first, so the question has to queue behind it. Its sheet appears once the
// error is confirmed, and pressing OK there passes the text and the user info to the result
// action. The second half asks again and ends the question by aborting the queue.
TEST_F(DatabaseWindowFixture, PasswordQuestionWaitsBehindAnErrorAndOffersNoCancel) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  QWidget* window = controller->mainWindow();
  QStringList answers;
  controller->presentErrorInDatabaseGUI(
      KvError::errorWithTitleDescription(QStringLiteral("Saving failed"), QStringLiteral("full")));
  // True means the question was accepted, not that it is visible: the error sheet is still the
  // only one on screen.
  EXPECT_TRUE(controller->askGUIForDatabasePassword(
      QStringLiteral("Confirm the password"), nullptr,
      [&](const QString& text, const QVariant& info) { answers << text << info.toString(); },
      [&](const QVariant& info) { answers << "cancel " + info.toString(); },
      QStringLiteral("info")));
  QList<QWidget*> sheets = sheetsOf(window);
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_TRUE(showsText(sheets[0], "Saving failed"));
  // The sheet hangs from the lower edge of the section title bar.
  const QPoint titleBarBottom = controller->mainContentView()->mapToGlobal(QPoint(0, 54));
  EXPECT_EQ(sheets[0]->y(), titleBarBottom.y());
  clickButton(sheets[0], "OK");

  // Fetched again without running events, so the next sheet must already be up when the click on
  // the first one returns.
  sheets = sheetsOf(window);
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_TRUE(showsText(sheets[0], "Database password"));
  EXPECT_TRUE(showsText(sheets[0], "Confirm the password"));
  EXPECT_EQ(buttonTitles(sheets[0]), QStringList{"OK"});
  // Guarded, because answering may destroy the sheet together with its field.
  QPointer<QLineEdit> field = sheets[0]->findChild<QLineEdit*>();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  field->setText(QStringLiteral("s3cret"));
  clickButton(sheets[0], "OK");
  EXPECT_EQ(answers, QStringList({"s3cret", "info"}));
  // Both outcomes are fine: the field is gone, or it is still there but no longer holds the
  // password.
  EXPECT_TRUE(field.isNull() || field->text().isEmpty());
  EXPECT_FALSE(db->dialogManager()->areThereDisplayedDialogs());

  // Aborting the queue is the only other end: the cancel action gets the user info.
  answers.clear();
  ASSERT_TRUE(controller->askGUIForDatabasePassword(
      QStringLiteral("Again"), nullptr,
      [&](const QString& text, const QVariant&) { answers << text; },
      [&](const QVariant& info) { answers << "cancel " + info.toString(); },
      QStringLiteral("info")));
  db->dialogManager()->abortAllDialogsAndClearingQueue();
  // Exactly one call: the result action would add an entry of its own here.
  EXPECT_EQ(answers.size(), 1);
  EXPECT_TRUE(answers.value(0).startsWith("cancel")) << answers.value(0).toStdString();
}

// A refusal shows only in the false return value: the error stays null and neither action is
// called. Both actions raise the same counter, so a single zero covers them for both kinds of PIN.
TEST_F(DatabaseWindowFixture, PinQuestionsWithoutProviderAreRefused) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  KvErrorPtr error;
  int calls = 0;
  const auto result = [&](const QString&, const QVariant&) { ++calls; };
  const auto cancel = [&](const QVariant&) { ++calls; };
  EXPECT_FALSE(controller->askGUIForHBCIPIN(nullptr, &error, result, cancel, QVariant()));
  EXPECT_FALSE(controller->askGUIForOFXPIN(nullptr, &error, result, cancel, QVariant()));
  EXPECT_FALSE(error);
  EXPECT_EQ(calls, 0);
}

// The controller is created on its own and never shows a window, so these answers can't depend on
// an open database or section. The status bar frame is then the empty rectangle.
TEST_F(DatabaseWindowFixture, NavigationRequestsAreAnsweredAndShowAccountsIsLeftToTheCore) {
  auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
  EXPECT_TRUE(controller->respondsToShowAccountsInGui());
  EXPECT_TRUE(controller->respondsToShowEntriesInTransactionGui());
  EXPECT_TRUE(controller->respondsToShowWizardInSettingsGui());
  EXPECT_TRUE(controller->respondsToShowStockListAndSelect());
  EXPECT_FALSE(controller->respondsToShowAccounts());
  EXPECT_TRUE(controller->isCloudUpdateAllowedFromGUI());
  EXPECT_EQ(controller->statusBarFrame(), QRectF());
}

// Two accounts with one entry each, so that the account selected for an entry shows clearly which
// entry it was derived from.
class NavigationTest : public DatabaseWindowFixture {
 protected:
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    a = accounts->addNewAccountToAccountList(nullptr);
    b = accounts->addNewAccountToAccountList(nullptr);
    // Both entries share one moment and differ only in amount and account.
    const QDateTime day = QDateTime::currentDateTime();
    entryA = tm->addNewTransactionWithDateAmountToAccount(day, kvp::Decimal(5), a);
    entryB = tm->addNewTransactionWithDateAmountToAccount(day, kvp::Decimal(7), b);
    ASSERT_TRUE(entryA && entryB);
  }
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* a = nullptr;
  KvCDAccount* b = nullptr;
  KvCDEntry* entryA = nullptr;
  KvCDEntry* entryB = nullptr;
};

TEST_F(NavigationTest, EntriesOfTwoAccountsSelectBothAccountsFirst) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  // Starts with just the first account selected, so the second entry's account is missing and the
  // selection has to change before the entries can be selected.
  services->lastFinances->selection = {a};
  // Showing the window writes to the log too; clearing it leaves only the calls of the request
  // under test.
  services->log.clear();
  controller->showEntriesInTransactionGui({entryA, entryB});
  EXPECT_EQ(services->log,
            QStringList({"finances.selectElements", "finances.selectEntriesFromArray"}));
  // The accounts come in the order of the entries that were passed, without replacing the first by
  // the second.
  EXPECT_EQ(services->lastFinances->selection, QList<kvp::ManagedObject*>({a, b}));
  // Both shown already: only the entries are selected.
  services->log.clear();
  // The entries come in reverse this time: their order alone must not cause a new account
  // selection.
  controller->showEntriesInTransactionGui({entryB, entryA});
  EXPECT_EQ(services->log, QStringList({"finances.selectEntriesFromArray"}));
  // One entry: its account, then the entry.
  services->log.clear();
  // The account is already among the selected ones, yet the selection is set again, because a
  // single entry narrows it from two accounts to its own.
  controller->showEntryInTransactionGui(entryB);
  EXPECT_EQ(services->log,
            QStringList({"finances.selectElements", "finances.selectEntriesFromArray"}));
  EXPECT_EQ(services->lastFinances->selection, QList<kvp::ManagedObject*>({b}));
  // Entries without account change nothing.
  services->log.clear();
  // An empty list and a null entry have to return before anything reaches the section, so the log
  // stays empty.
  controller->showEntriesInTransactionGui({});
  controller->showEntryInTransactionGui(nullptr);
  EXPECT_TRUE(services->log.isEmpty());
}

TEST_F(NavigationTest, AccountFolderFromTheContactsSectionSwitchesToFinancesFirst) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  // Leaves finances first, so that the request has to switch sections and can't find the right one
  // already open.
  controller->openContactsGui(nullptr);
  ASSERT_EQ(controller->currentSection(), Section::Contacts);
  services->log.clear();
  // The folder is null here; what is tested is the order of the switch, not which folder ends up
  // selected.
  controller->showAccountListAndSelect(nullptr, true);
  EXPECT_EQ(controller->currentSection(), Section::Finances);
  ASSERT_FALSE(services->log.isEmpty());
  // The contacts section gets to finish pending edits before it is unloaded, and the folder is
  // requested only after the finances section is in place. Calls in between are left open, except
  // that the organizer is reported visible exactly once.
  EXPECT_EQ(services->log.first(), "contacts.fireFirstResponderActionsBeforeUnload");
  EXPECT_EQ(services->log.last(), "finances.showAccountListAndSelect");
  EXPECT_EQ(services->log.filter("finances.organizerViewIsVisibleNow").size(), 1);
}

TEST_F(NavigationTest, AContactIsSelectedInTheContactsSectionOtherObjectsAreNot) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  auto* contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
  ASSERT_TRUE(contacts);
  KvCDContact* contact = contacts->addNewContact();
  // Cleared after the contact is created, so nothing logged by its creation is mistaken for a
  // selection.
  services->log.clear();
  controller->showContactInContactGui(a);  // not a contact: the section only
  EXPECT_EQ(controller->currentSection(), Section::Contacts);
  // The filter matches part of an entry, so a selectContact call logged by any section would be
  // found.
  EXPECT_TRUE(services->log.filter("selectContact").isEmpty());
  controller->showContactInContactGui(contact);
  // The section is already open from the call before, so this one only has to select the contact.
  EXPECT_EQ(services->log.last(), "contacts.selectContact");
}

}  // namespace
