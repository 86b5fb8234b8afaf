// The new-database set-up on real databases: which step shows for each stored version, password
// and provider, the password entries, the standard accounts, the wizard and the pane layouts.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSemaphore>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include <functional>

#include "DatabaseWindowTestSupport.h"
#include "KvAlert.h"
#include "BusySheetLatch.h"
#include "KvBusySheet.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCUserDialogManager.h"
#include "KvDBSetupCtrl.h"
#include "KvDBSetupOnlineProviderCtrl.h"
#include "KvDBSetupPasswordCtrl.h"
#include "KvDatabaseSectionServices.h"
#include "KvImageView.h"
#include "KvInitialSetupSectionGuiCtrl.h"
#include "KvLabel.h"
#include "KvOsxDBWindow.h"
#include "KvScrollView.h"
#include "KvVisualEffectView.h"
#include "KvWizardServices.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "UndoManager.h"

namespace {

using dbwintest::DatabaseWindowFixture;
using Section = KvOpenDatabaseGuiCtrl::Section;

// Reads the user's value directly. A missing value converts to 0, so 0 here stands for both none
// stored and a stored zero.
qint64 storedSetupVersion(KvCOpenDatabaseManager& db) {
  return db.currentUser()->valueForKey(QStringLiteral("last_running_setup_version")).toLongLong();
}

// Null when another section is on show, which is how a finished set-up looks to the callers.
KvDBSetupCtrl* setupOf(KvOpenDatabaseGuiCtrl* window) {
  auto* section =
      dynamic_cast<KvInitialSetupSectionGuiCtrl*>(window->currentSectionGuiController());
  return section ? section->dbSetupCtrl() : nullptr;
}

// Tells "none" for no set-up as well as for a set-up without a pane. A pane that is not the
// password one counts as the online step.
QString paneName(KvDBSetupCtrl* setup) {
  if (!setup || !setup->currentSetupPane()) return QStringLiteral("none");
  if (dynamic_cast<KvDBSetupPasswordCtrl*>(setup->currentSetupPane()))
    return QStringLiteral("password");
  return QStringLiteral("online");
}

// The texts of the sheets the window shows now.
QStringList sheetTexts(QWidget* window) {
  // A sheet is a direct child of the window that is itself a window. Hidden ones are passed over,
  // so a sheet that was closed but not yet deleted does not count.
  QStringList texts;
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow() && child->isVisible())
      for (KvLabel* label : dbwintest::childrenOfClass<KvLabel>(child)) texts << label->text();
  return texts;
}

class SetupFixture : public DatabaseWindowFixture {
 protected:
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    // Installed after the base set-up, so that the windows of these tests get the real sections.
    KvSectionServices::install(std::make_shared<KvDatabaseSectionServices>());
  }
  void TearDown() override {
    // The wizard makers of some tests capture locals by reference, so they must not stay installed
    // after the test.
    KvWizardServices::install(nullptr);
    DatabaseWindowFixture::TearDown();
  }
  // Lets queued calls run (the switch to the finances section is one).
  static void settle() {
    // Several rounds, because a call run in one round may post another that only runs in the next.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
};

// The password pane shows as long as the database has no password, even if a provider exists. With
// a password the version becomes 1 and the online step is next; a provider completes that as well.
// For {0, true, true} both steps are passed at once: no pane, version 2, and the finances after
// the queued switch.
TEST_F(SetupFixture, StepShownForEachVersionPasswordAndProvider) {
  const struct {
    qint64 version;
    bool password, provider;
    const char* pane;
    qint64 stored;
    bool finances;
  } rows[] = {
      {0, false, false, "password", 0, false}, {0, false, true, "password", 0, false},
      {0, true, false, "online", 1, false},    {0, true, true, "none", 2, true},
      {1, false, false, "password", 1, false}, {1, false, true, "password", 1, false},
      {1, true, false, "online", 1, false},    {1, true, true, "none", 2, true},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.version << row.password << row.provider);
    std::unique_ptr<KvCOpenDatabaseManager> other;
    // Each row needs a database of its own, since passwords and providers stay in it. The number
    // is padded to four digits, so the first file is "0001 - Setup.kvdb".
    openDatabase(QStringLiteral("%1 - Setup.kvdb").arg(++n, 4, 10, QLatin1Char('0')), &other);
    ASSERT_TRUE(other);
    other->setLastRunningSetupVersion(row.version);
    if (row.provider)
      other->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("OFXProvider"));
    if (row.password) {
      KvErrorPtr error;
      // The old password is empty because a new database has none.
      ASSERT_TRUE(
          other->setNewPasswordWithOldPasswordError(QStringLiteral("pw"), QString(), &error));
    }
    KvOpenDatabaseGuiCtrl* window = showWindow(other.get());
    // Holds for the rows that end in the finances too: the version is written at once, but the
    // switch is queued and runs only in settle().
    ASSERT_EQ(window->currentSection(), Section::Setup);
    EXPECT_EQ(paneName(setupOf(window)), QString::fromLatin1(row.pane));
    EXPECT_EQ(storedSetupVersion(*other), row.stored);
    settle();
    EXPECT_EQ(window->currentSection() == Section::Finances, row.finances);
    closeDatabase(other);
  }
}

// Walks the shortest way through the set-up: no password, then file import. On the way it checks
// what the store on disk looks like and what the pane says about encryption, and at the end the
// accounts that were made.
TEST_F(SetupFixture, NoPasswordThenFileImportCreatesTheStandardAccountsAndEndsInFinances) {
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvDBSetupCtrl* setup = setupOf(window);
  ASSERT_EQ(paneName(setup), QStringLiteral("password"));
  auto* passwordPane = dynamic_cast<KvDBSetupPasswordCtrl*>(setup->currentSetupPane());
  // Taken before the click, because the click replaces the password pane.
  const QString said = passwordPane->descriptionLabel()->text();
  passwordPane->noPasswordButton()->click();
  EXPECT_EQ(storedSetupVersion(*db), 1);
  // Without a password the store is a plain SQLite file: the pane may not promise encryption.
  QFile store(
      QDir(db->databaseURL().toLocalFile()).filePath(KvCOpenDatabaseManager::kStoreFileName));
  ASSERT_TRUE(store.open(QIODevice::ReadOnly));
  // A plain SQLite file begins with this 16-byte header, 15 characters and a zero byte. The
  // explicit length keeps the zero byte in the comparison.
  EXPECT_EQ(store.read(16), QByteArray("SQLite format 3\0", 16));
  EXPECT_FALSE(said.contains("always stored encrypted")) << said.toStdString();
  EXPECT_TRUE(said.contains("Only a password encrypts")) << said.toStdString();
  ASSERT_EQ(paneName(setup), QStringLiteral("online"));
  auto* online = dynamic_cast<KvDBSetupOnlineProviderCtrl*>(setup->currentSetupPane());
  EXPECT_EQ(online->setupView()->parentWidget(), setup->paneContainerView());
  // Without a wizard only file import can be chosen.
  EXPECT_TRUE(online->fileImportTile().button->isEnabled());
  EXPECT_FALSE(online->hbciTile().button->isEnabled());
  EXPECT_FALSE(online->ofxTile().button->isEnabled());
  // Changes made so far are processed first, so they are not still waiting when the import step
  // runs.
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db->managedObjectContext()->undoManager());
  online->fileImportTile().button->click();
  EXPECT_EQ(storedSetupVersion(*db), 2);
  // The standard accounts must not be something the user can undo. Skipping the set-up is
  // different and keeps the undo steps.
  EXPECT_FALSE(db->managedObjectContext()->undoManager()->canUndo());
  settle();
  EXPECT_EQ(window->currentSection(), Section::Finances);

  auto* main = dynamic_cast<KvCDAccountList*>(
      db->currentUser()->relatedObject(QStringLiteral("mainAccountList")));
  ASSERT_TRUE(main);
  // One account is there from the start, as the next test shows by counting 2 after adding one.
  // With the two made here that gives 3; the folder itself is not counted.
  EXPECT_EQ(main->countOfIncludedAccounts(), 3);
  KvCDAccountList* folder = nullptr;
  // The accounts listed include those in subfolders, so one whose own list is not the main list
  // leads to the new folder.
  for (KvCDAccount* account : main->allIncludesAccounts())
    if (account->list() != main) folder = account->list();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->title(), kvp::tr("_ACCOUNTS"));
  QStringList titles;
  for (KvCDAccount* account : folder->allIncludesAccounts()) {
    titles << account->title();
    EXPECT_EQ(account->valueForKey(QStringLiteral("currency")).toString(), db->mainCurrency());
  }
  // Both lists are sorted, because the order of translated titles depends on the language and the
  // order of creation does not matter.
  titles.sort();
  QStringList expected{kvp::tr("_BANK_ACCOUNT"), kvp::tr("_CREDIT_CARD")};
  expected.sort();
  EXPECT_EQ(titles, expected);
}

// With a second account in the main list the standard accounts are not made, yet choosing file
// import still completes the set-up. The controller runs here without a window or a section.
TEST_F(SetupFixture, FileImportWithMoreThanOneAccountCreatesNothingButFinishes) {
  db->setLastRunningSetupVersion(1);
  auto* main = dynamic_cast<KvCDAccountList*>(
      db->currentUser()->relatedObject(QStringLiteral("mainAccountList")));
  ASSERT_TRUE(main);
  kvp::ManagedObject* extra =
      db->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Account"));
  // Linking the account to the main list is what makes it count there.
  extra->setRelatedObject(QStringLiteral("list"), main);
  KvDBSetupCtrl setup;
  setup.setOpenDatabaseManager(db.get());
  setup.finishCurrentSetupAndLoadNextSetupPane();  // the password pane chosen before the DB
  auto* online = dynamic_cast<KvDBSetupOnlineProviderCtrl*>(setup.currentSetupPane());
  ASSERT_TRUE(online);
  EXPECT_FALSE(online->createStandardBankAccounts());
  online->useFileImportAction();
  // The one account from the start and the extra one; neither call above added any.
  EXPECT_EQ(main->countOfIncludedAccounts(), 2);
  EXPECT_EQ(storedSetupVersion(*db), 2);
}

// The first part passes the entries straight to the pane, without a dialog. The second cancels a
// real dialog, and the third sets a password and follows it to the next step.
TEST_F(SetupFixture, PasswordEntries) {
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvDBSetupCtrl* setup = setupOf(window);
  auto* pane = dynamic_cast<KvDBSetupPasswordCtrl*>(setup->currentSetupPane());
  ASSERT_TRUE(pane);
  // A missing entry comes before a mismatch: "one" with an empty repetition also differs, but the
  // message is that an entry is missing. It makes no difference which of the two is empty.
  const struct {
    QStringList texts;
    const char* message;  // "" for none
  } rows[] = {
      {{"one", "two"}, "_DB_PASSWORD_NEW_REPEAT_FAIL"},
      {{"one", ""}, "_DB_PASSWORD_NEW_MISSING"},
      {{"", "one"}, "_DB_PASSWORD_NEW_MISSING"},
  };
  for (const auto& row : rows) {
    pane->enteredNewPasswordsForChangeUserInfo(row.texts, QVariant());
    EXPECT_TRUE(sheetTexts(window->mainWindow()).contains(kvp::tr(row.message))) << row.message;
    // Without this the message of one row would still be on show for the next, and the last two
    // rows expect the same text.
    db->dialogManager()->abortAllDialogsAndClearingQueue();
    EXPECT_EQ(setup->currentSetupPane(), pane);
  }
  // The dialog: two secure fields with their labels; cancelling changes nothing.
  std::shared_ptr<KvAlert> dialog = pane->askUserForNewPasswordAndCheckWithOldPassword(QString());
  ASSERT_TRUE(dialog);
  ASSERT_EQ(dialog->textFields().size(), 2);
  EXPECT_EQ(dialog->textFields()[1]->echoMode(), QLineEdit::Password);
  KvButton* cancel = nullptr;
  for (const QPointer<KvButton>& button : dialog->buttons())
    if (button && button->actionName().contains(QLatin1String("cancel"), Qt::CaseInsensitive))
      cancel = button;
  ASSERT_TRUE(cancel);
  cancel->click();
  settle();
  EXPECT_EQ(setup->currentSetupPane(), pane);
  EXPECT_FALSE(db->isPasswordProtected());
  // Success: the database has the password, the information is shown, the step is done.
  pane->enteredNewPasswordsForChangeUserInfo(QStringList{"s3cret", "s3cret"}, QVariant());
  // The keys are derived off the window's thread; the step ends once the password is set.
  ASSERT_TRUE(kvtest::waitUntil([&] { return paneName(setup) != QStringLiteral("password"); }));
  EXPECT_TRUE(db->isPasswordProtected());
  // Asks the database itself, so the check covers the password that was really set and not just
  // that some password exists.
  EXPECT_TRUE(db->isDatabasePasswordCorrect(QStringLiteral("s3cret")));
  EXPECT_TRUE(sheetTexts(window->mainWindow()).contains(kvp::tr("_DB_PASSWORD_SET")));
  EXPECT_EQ(storedSetupVersion(*db), 1);
  EXPECT_EQ(paneName(setup), QStringLiteral("online"));
  // The information is still open at this point and is cleared before the fixture closes the
  // window.
  db->dialogManager()->abortAllDialogsAndClearingQueue();
}

// Typing two different passwords in the dialog keeps it open with the error beside the fields
// and what was typed; a missing repetition likewise. Typing the repetition anew and OK then
// protects the database.
TEST_F(SetupFixture, ThePasswordDialogStaysOpenWithItsErrorBesideTheFields) {
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvDBSetupCtrl* setup = setupOf(window);
  auto* pane = dynamic_cast<KvDBSetupPasswordCtrl*>(setup->currentSetupPane());
  ASSERT_TRUE(pane);
  std::shared_ptr<KvAlert> dialog = pane->askUserForNewPasswordAndCheckWithOldPassword(QString());
  ASSERT_TRUE(dialog);
  // Keys are typed into the fields below, so the dialog has to be on screen first.
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->isShown(); }));
  ASSERT_EQ(dialog->textFields().size(), 2);
  QLineEdit* first = dialog->textFields()[0];
  QLineEdit* second = dialog->textFields()[1];
  KvButton* ok = nullptr;
  // The buttons are held by QPointer and may be null, hence the check before reading the text.
  for (const QPointer<KvButton>& button : dialog->buttons())
    if (button && button->text() == kvp::tr("_OK")) ok = button;
  ASSERT_TRUE(ok);
  const struct {
    const char* first;
    const char* second;
    const char* message;
  } rows[] = {{"s3cret", "s3cert", "_DB_PASSWORD_NEW_REPEAT_FAIL"},
              {"s3cret", "", "_DB_PASSWORD_NEW_MISSING"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    // The dialog keeps what was typed, so the entries of the previous row have to go before new
    // ones are typed.
    first->clear();
    second->clear();
    QTest::keyClicks(first, row.first);
    QTest::keyClicks(second, row.second);
    ok->click();
    settle();
    EXPECT_TRUE(dialog->isShown());
    KvLabel* error = dialog->inputErrorLabel();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), kvp::tr(row.message));
    // Beside the fields, below the second, whole, inside the dialog.
    const QRect errorInWindow(error->mapTo(dialog->window(), QPoint(0, 0)), error->size());
    // Both rectangles are mapped to the dialog's window, because the positions of widgets with
    // different parents can't be compared directly.
    const QRect secondInWindow(second->mapTo(dialog->window(), QPoint(0, 0)), second->size());
    EXPECT_GE(errorInWindow.top(), secondInWindow.bottom());
    EXPECT_TRUE(dialog->window()->rect().contains(errorInWindow));
    // The text must fit the label's height at its present width, or a wrapped line would be cut
    // off. Half a point is allowed for rounding.
    EXPECT_LE(error->currentNeededSizeForWidth(error->frame().width()).height(),
              error->frame().height() + 0.5);
    EXPECT_EQ(first->text(), QString::fromLatin1(row.first)) << "the typed text stays";
    int sheets = 0;
    // Each child adds 1 if it is a visible window. The dialog alone gives 1, and a separate
    // message would make it 2.
    for (QWidget* child : window->mainWindow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      sheets += child->isWindow() && child->isVisible();
    EXPECT_EQ(sheets, 1) << "no second window for the error";
    EXPECT_FALSE(db->isPasswordProtected());
    EXPECT_EQ(setup->currentSetupPane(), pane);
    // Writes a picture only when the variable names a folder; the checks don't depend on it. Both
    // rows use the same file name, so the last one remains.
    if (const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !out.isEmpty())
      dialog->window()->grab().save(QDir(out).filePath(QStringLiteral("setup-password-error.png")));
  }
  // The repetition typed anew (the second field's text is selected: typing replaces it).
  second->clear();
  // The first field still holds "s3cret" from the last row, so only the repetition is needed to
  // make the two equal.
  QTest::keyClicks(second, "s3cret");
  ok->click();
  ASSERT_TRUE(kvtest::waitUntil([&] { return db->isPasswordProtected(); }));
  EXPECT_TRUE(db->isDatabasePasswordCorrect(QStringLiteral("s3cret")));
  EXPECT_FALSE(dialog->isShown());
  db->dialogManager()->abortAllDialogsAndClearingQueue();
}

// The password's keys are derived off the window's thread: while the derivation waits on its
// latch a timer of the window's thread runs (and lets it go); the password is set after it.
TEST_F(SetupFixture, TheWindowGoesOnWhileThePasswordsKeysAreDerived) {
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvDBSetupCtrl* setup = setupOf(window);
  auto* pane = dynamic_cast<KvDBSetupPasswordCtrl*>(setup->currentSetupPane());
  ASSERT_TRUE(pane);
  // Must exist before OK is pressed. The derivation signals entered when it starts and then waits
  // for release, which lets the test look at the time in between.
  kvtest::BusySheetLatch latch;
  QSemaphore& entered = latch.entered;
  QSemaphore& release = latch.release;
  std::shared_ptr<KvAlert> dialog = pane->askUserForNewPasswordAndCheckWithOldPassword(QString());
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->isShown(); }));
  QTest::keyClicks(dialog->textFields()[0], "s3cret");
  QTest::keyClicks(dialog->textFields()[1], "s3cret");
  for (const QPointer<KvButton>& button : dialog->buttons())
    if (button && button->text() == kvp::tr("_OK")) QTest::mouseClick(button, Qt::LeftButton);
  // Waits up to 20 seconds without processing events. The signal can arrive only because the
  // derivation runs on another thread; on this one it would be stuck behind the wait.
  ASSERT_TRUE(entered.tryAcquire(1, 20000));
  EXPECT_TRUE(pane->isSettingPassword());
  // Starts as true, so the check below also fails if the timer never ran.
  bool protectedAtTimer = true;
  // Fires once waitUntil processes events, while the derivation is still held. It notes the state
  // first and releases after, as the password could be set at any moment once released.
  QTimer::singleShot(0, [&] {
    protectedAtTimer = db->isPasswordProtected();
    release.release();
  });
  ASSERT_TRUE(kvtest::waitUntil([&] { return paneName(setup) != QStringLiteral("password"); }));
  EXPECT_FALSE(protectedAtTimer) << "the timer ran only after the password was set";
  EXPECT_TRUE(db->isDatabasePasswordCorrect(QStringLiteral("s3cret")));
  db->dialogManager()->abortAllDialogsAndClearingQueue();
}

// Re-keying the database takes seconds on the window's thread: a message is on screen, drawn,
// while it runs, not an undrawn window.
TEST_F(SetupFixture, AMessageIsDrawnBeforeTheDatabaseIsReKeyed) {
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvDBSetupCtrl* setup = setupOf(window);
  auto* pane = dynamic_cast<KvDBSetupPasswordCtrl*>(setup->currentSetupPane());
  ASSERT_TRUE(pane);
  // Counts the paint events of the busy message.
  struct PaintCounter : QObject {
    int paints = 0;
    // Installed on the application, this sees the events of every widget and picks out the busy
    // message by its object name. It returns false so that drawing is not disturbed.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("KvBusySheet"))
        ++paints;
      return false;
    }
  } counter;
  // The filter sits on the application because the message's widget does not exist yet.
  qApp->installEventFilter(&counter);
  QStringList shownWhileReKeyed;
  // Stays at -1 if the notification never comes, which fails the check below just as a message
  // that was not drawn does.
  int paintsBefore = -1;
  QRect sheetFrame;
  // Runs while the password change is being announced, and so records what is on screen at that
  // moment: how often the message was painted, its text and its place.
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCOpenDatabaseManager::kDatabasePasswordChangedNotification, nullptr,
      [&](const kvp::Notification&) {
        paintsBefore = counter.paints;
        for (QWidget* child : window->mainWindow()->findChildren<QWidget*>(
                 QStringLiteral("KvBusySheet"), Qt::FindDirectChildrenOnly))
          if (child->isVisible()) {
            for (KvLabel* label : dbwintest::childrenOfClass<KvLabel>(child))
              shownWhileReKeyed << label->text();
            // Kept for the checks after the wait, when the message may be gone.
            sheetFrame = child->frameGeometry();
            if (const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !out.isEmpty())
              child->grab().save(QDir(out).filePath(QStringLiteral("setup-password-busy.png")));
          }
      });
  std::shared_ptr<KvAlert> dialog = pane->askUserForNewPasswordAndCheckWithOldPassword(QString());
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->isShown(); }));
  QTest::keyClicks(dialog->textFields()[0], "s3cret");
  QTest::keyClicks(dialog->textFields()[1], "s3cret");
  for (const QPointer<KvButton>& button : dialog->buttons())
    if (button && button->text() == kvp::tr("_OK")) button->click();
  ASSERT_TRUE(kvtest::waitUntil([&] { return db->isPasswordProtected(); }));
  // The observer and the filter refer to locals of this test, so both are removed before the
  // checks go on.
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  qApp->removeEventFilter(&counter);
  // The whole list is compared, so there has to be exactly one message on show, with one label.
  EXPECT_EQ(shownWhileReKeyed, QStringList{kvp::tr("_DB_PASSWORD_SETTING_PROGRESS")});
  EXPECT_GE(paintsBefore, 1) << "the message was drawn before the work";
  // Over its window, centred across it and inside it, not somewhere on the screen.
  const QRect windowFrame = window->mainWindow()->frameGeometry();
  // One pixel is allowed, since the centre of a rectangle in whole pixels is rounded when its
  // width is even.
  EXPECT_LE(std::abs(sheetFrame.center().x() - windowFrame.center().x()), 1)
      << sheetFrame.x() << " in " << windowFrame.x() << "+" << windowFrame.width();
  EXPECT_TRUE(windowFrame.contains(sheetFrame)) << sheetFrame.x() << "," << sheetFrame.y() << " in "
                                                << windowFrame.x() << "," << windowFrame.y();
  // Afterwards the message goes and the information follows.
  settle();
  // Searches all descendants: a message may still exist after its work as long as it is not
  // visible.
  for (QWidget* child : window->mainWindow()->findChildren<QWidget*>(QStringLiteral("KvBusySheet")))
    EXPECT_FALSE(child->isVisible());
  EXPECT_TRUE(sheetTexts(window->mainWindow()).contains(kvp::tr("_DB_PASSWORD_SET")));
  db->dialogManager()->abortAllDialogsAndClearingQueue();
}

// A wizard double that creates a provider linked to two accounts (or nothing).
class ProviderWizard : public QObject {
 public:
  // Only keeps the delegate. The test reports the wizard's end itself, by calling the online pane.
  ProviderWizard(KvWizardProtocol* delegate) : delegate_(delegate) {}
  KvWizardProtocol* delegate_;
};

// Installed wizard services that make their wizards with `make`.
class WizardMaker : public KvWizardServices {
 public:
  using Make =
      std::function<std::unique_ptr<QObject>(KvCOnlineManagerInterface*, int, KvWizardProtocol*)>;
  // The function is kept and called for each new wizard, so whatever it captures by reference must
  // live as long as these services are installed.
  explicit WizardMaker(Make make) : make_(std::move(make)) {}
  // Having a wizard is what enables the HBCI and OFX buttons in the online pane.
  bool hasWizard() const override { return true; }
  std::unique_ptr<QObject> newWizard(KvCOnlineManagerInterface* onlineManager, int bankingMode,
                                     KvWizardProtocol* delegate) const override {
    return make_(onlineManager, bankingMode, delegate);
  }

 private:
  Make make_;
};

// Opens the wizard twice. The OFX one is cancelled and must bring the tiles back. The HBCI one
// ends with a provider, which must finish the set-up and leave the provider's accounts selected in
// the finances.
TEST_F(SetupFixture, WizardFinishingWithAProviderSelectsItsAccounts) {
  QPointer<ProviderWizard> made;
  int mode = 0;
  // Each call notes the banking mode and keeps a weak pointer to the wizard, which the online pane
  // then owns.
  KvWizardServices::install(std::make_shared<WizardMaker>(
      [&](KvCOnlineManagerInterface*, int bankingMode, KvWizardProtocol* delegate) {
        mode = bankingMode;
        auto wizard = std::make_unique<ProviderWizard>(delegate);
        made = wizard.get();
        return wizard;
      }));
  db->setLastRunningSetupVersion(1);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvDBSetupCtrl* setup = setupOf(window);
  setup->finishCurrentSetupAndLoadNextSetupPane();  // past the password pane
  auto* online = dynamic_cast<KvDBSetupOnlineProviderCtrl*>(setup->currentSetupPane());
  ASSERT_TRUE(online);
  EXPECT_TRUE(online->ofxTile().button->isEnabled());
  online->ofxTile().button->click();
  ASSERT_TRUE(made);
  // The mode tells which tile was used: 2 from the OFX one here, 1 from the HBCI one further down.
  EXPECT_EQ(mode, 2);
  // A page replaces the tiles; cancelling brings them back.
  auto* page = new KvView(QRectF(0, 0, 10, 10));
  online->showWizardView(page);
  EXPECT_EQ(page->parentWidget(), online->setupView());
  // The tiles are only taken out of the view and not deleted, so cancelling can put the same
  // widget back.
  EXPECT_EQ(online->backgroundView()->parentWidget(), nullptr);
  online->wizardWasCanceled();
  EXPECT_EQ(online->backgroundView()->parentWidget(), online->setupView());
  // Cancelling also lets go of the wizard, so the next click makes a new one.
  EXPECT_FALSE(online->wizard());
  settle();

  online->hbciTile().button->click();
  EXPECT_EQ(mode, 1);
  kvp::ManagedObjectContext* context = db->managedObjectContext();
  kvp::ManagedObject* provider =
      context->insertNewObjectForEntityForName(QStringLiteral("HBCIProvider"));
  QList<kvp::ManagedObject*> accounts;
  for (int i = 0; i < 2; ++i) {
    kvp::ManagedObject* account =
        context->insertNewObjectForEntityForName(QStringLiteral("Account"));
    account->setValueForKey(QStringLiteral("Online %1").arg(i), QStringLiteral("title"));
    // A provider has no direct link to its accounts here; each relation object joins one account
    // to the provider, and the selection has to be found through these.
    kvp::ManagedObject* relation =
        context->insertNewObjectForEntityForName(QStringLiteral("OnlineProviderRelation"));
    relation->setRelatedObject(QStringLiteral("account"), account);
    relation->setRelatedObject(QStringLiteral("online_provider"), provider);
    accounts << account;
  }
  // Ends the wizard as a real one would, with the new provider as its result. The version is
  // written at once, while the section changes in settle().
  online->wizardDidFinishWithObject(provider);
  EXPECT_EQ(storedSetupVersion(*db), 2);
  settle();
  ASSERT_EQ(window->currentSection(), Section::Finances);
  QList<kvp::ManagedObject*> selected = window->accountsSectionGuiCtrl()->selectedElements();
  // Sorted by address on both sides, as only the set of accounts matters and not the order of the
  // selection.
  std::sort(selected.begin(), selected.end());
  std::sort(accounts.begin(), accounts.end());
  EXPECT_EQ(selected, accounts);
}

// On a small screen (1600 × 1000 at ratio 2 leaves 800 × 500 points) the choices are higher
// than their pane: the pane scrolls, the first title starts below the window's top bar and the
// page scrolls down to its last choice, each part whole in sight.
TEST_F(SetupFixture, ChoicesScrollInAPaneLowerThanThey) {
  // Set before the window is made, so that it gets its size from this small screen.
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 0, 800, 500), QRectF(0, 0, 800, 500)});
  // With a wizard every choice can take the focus.
  KvWizardServices::install(std::make_shared<WizardMaker>(
      [](KvCOnlineManagerInterface*, int, KvWizardProtocol*) { return nullptr; }));
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvDBSetupCtrl* setup = setupOf(window);
  ASSERT_EQ(paneName(setup), QStringLiteral("password"));
  QWidget* shown = setup->paneContainerView()->window();
  // The test moves the focus with the Tab key, and that needs an active window.
  shown->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
  auto* passwordPane = dynamic_cast<KvDBSetupPasswordCtrl*>(setup->currentSetupPane());
  QTest::mouseClick(passwordPane->noPasswordButton(), Qt::LeftButton);
  settle();
  ASSERT_EQ(paneName(setup), QStringLiteral("online"));
  auto* online = dynamic_cast<KvDBSetupOnlineProviderCtrl*>(setup->currentSetupPane());
  KvScrollView* scroll = online->scrollView();
  ASSERT_TRUE(scroll);
  QWidget* viewport = scroll->viewport();
  // The condition of the whole test: only a viewport lower than the tiles has anything to scroll.
  ASSERT_LT(viewport->height(), KvDBSetupOnlineProviderCtrl::kTilesHeight);
  ASSERT_TRUE(online->setupView()->isVisible());
  // Maps the part into the viewport and checks that its whole rectangle lies inside. A part
  // scrolled off the top gets a negative y there and fails.
  const auto shownWhole = [viewport](const QWidget* part) {
    return viewport->rect().contains(QRect(part->mapTo(viewport, QPoint(0, 0)), part->size()));
  };
  const KvDBSetupOnlineProviderCtrl::Tile* tiles[] = {&online->fileImportTile(),
                                                      &online->hbciTile(), &online->ofxTile()};
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(shownWhole(tiles[0]->label));
  EXPECT_TRUE(shownWhole(tiles[0]->image));
  // The first title must keep the margin above it as well, not merely be in sight.
  EXPECT_GE(tiles[0]->label->mapTo(viewport, QPoint(0, 0)).y(),
            KvDBSetupOnlineProviderCtrl::kTilesMargin);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  // Tab brings each choice whole into sight, back from the last to the first.
  EXPECT_EQ(QApplication::focusWidget(), tiles[0]->button.data());
  // Starting from the first button, Tab goes to the second, the third and round to the first
  // again. That last step has to scroll all the way back up.
  for (int i : {1, 2, 0}) {
    // Sent to whichever widget has the focus at that moment, which is another one in each round.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tiles[i]->button.data()) << i;
    EXPECT_TRUE(shownWhole(tiles[i]->button)) << i;
  }
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  // The parts are held by pointers of different types, so each is cast to QWidget to share one
  // list.
  for (QWidget* part : {static_cast<QWidget*>(tiles[2]->image.data()),
                        static_cast<QWidget*>(tiles[2]->label.data()),
                        static_cast<QWidget*>(tiles[2]->descLabel.data()),
                        static_cast<QWidget*>(tiles[2]->button.data())})
    EXPECT_TRUE(shownWhole(part)) << part->metaObject()->className();
  // The tiles and their parts never overlap one another.
  for (int i = 0; i < 2; ++i)
    EXPECT_LE(tiles[i]->button->geometry().bottom(), tiles[i + 1]->button->geometry().top());
  // Within a tile the title has to end above its description.
  for (const auto* tile : tiles)
    EXPECT_LE(tile->label->geometry().bottom(), tile->descLabel->geometry().top());
}

// Skipping goes straight from version 0 to 2, past both steps. Unlike the file import it must
// neither drop the undo steps nor save or discard what the user has changed.
TEST_F(SetupFixture, SkipKeepsUndoAndPendingChanges) {
  db->setLastRunningSetupVersion(0);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvDBSetupCtrl* setup = setupOf(window);
  // Earlier changes are processed first, so the account added next is the pending change that the
  // click has to leave alone.
  db->managedObjectContext()->processPendingChanges();
  db->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Account"));
  setup->skipButton()->click();
  EXPECT_EQ(storedSetupVersion(*db), 2);
  EXPECT_TRUE(db->managedObjectContext()->hasChanges());
  settle();
  EXPECT_EQ(window->currentSection(), Section::Finances);
  EXPECT_TRUE(db->managedObjectContext()->undoManager()->canUndo());
}

// Computes the expected layout from the label and button sizes at hand, since these depend on the
// font, and compares it with the pane's frames. The last part looks for a height at which the
// picture is smaller than 128 but still shown.
TEST(SetupPaneLayout, PasswordPaneBoxButtonsAndPicture) {
  KvDBSetupPasswordCtrl pane;
  KvView* view = pane.setupView();
  // Both buttons get the width of the wider one.
  const double buttonWidth = std::max(pane.setPasswordButton()->neededSize().width(),
                                      pane.noPasswordButton()->neededSize().width());
  const struct {
    QSizeF size;
    std::optional<double> picture;  // none: hidden
  } rows[] = {{QSizeF(1000, 800), 128},
              {QSizeF(640, 480), std::nullopt},
              {QSizeF(200, 480), std::nullopt},
              {QSizeF(500, 330), std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.size.width() << "x" << row.size.height());
    view->setFrame(QRectF(QPointF(0, 0), row.size));
    // The content sits in a box of at most 640 by 480, centred in a larger pane. For 1000 by 800
    // that gives W 640 and H 480, with X 180 and Y 160.
    const double W = std::min(640.0, row.size.width()), H = std::min(480.0, row.size.height());
    const double X = row.size.width() > 640 ? std::round((row.size.width() - 640) / 2) : 0;
    const double Y = row.size.height() > 480 ? std::round((row.size.height() - 480) / 2) : 0;
    // The texts keep 20 on either side of the box. In the first row T is 600 and L is 20 + 180 =
    // 200.
    const double T = std::min(640.0, W - 40), L = std::round((W - T) / 2 + X);
    // Two buttons, a gap of 20 and the two margins of 20 need 60 more than the buttons. If the box
    // is narrower, the buttons share the rest: at a width of 200 each gets 70.
    const double C = W < 2 * buttonWidth + 60 ? std::floor((W - 60) / 2) : buttonWidth;
    // A push button keeps its bezel around the frame it is given.
    KvButton probe;
    // The probe gets the same control type as the buttons, so its frame after setFrame shows what
    // the bezel makes of a given rectangle.
    probe.setControlType(0);
    const auto placed = [&](const QRectF& frame) {
      probe.setFrame(frame);
      return probe.frame();
    };
    EXPECT_EQ(pane.noPasswordButton()->frame(), placed(QRectF(L, Y + H - 42, C, 22)));
    // The right button ends where the texts end, at L + T, and the left one begins at L.
    EXPECT_EQ(pane.setPasswordButton()->frame(), placed(QRectF(L + T - C, Y + H - 42, C, 22)));
    // The picture by the room above the buttons: 128, M − K or hidden.
    const double tH = pane.titleLabel()->currentNeededSizeForWidth(T).height();
    const double dH = pane.descriptionLabel()->currentNeededSizeForWidth(T).height();
    // K is what the two texts need with their spacing, and M the room above the buttons: 378 for a
    // box height of 480, 228 for 330. The picture gets the difference.
    const double K = std::ceil(tH + dH + 18), M = H - 102;
    if (K >= M) {
      EXPECT_TRUE(pane.imageView()->isHidden());
    } else {
      EXPECT_FALSE(pane.imageView()->isHidden());
      // The picture is square and grows with the room, up to 128.
      const double size = M - K > 128 ? 128 : M - K;
      EXPECT_EQ(pane.imageView()->frame().size(), QSizeF(size, size));
      EXPECT_EQ(pane.imageView()->frame().x(), std::round((W - size) / 2) + X);
    }
    if (row.picture) {
      EXPECT_EQ(pane.imageView()->frame().width(), *row.picture);
    }
  }
  // A window narrower than 60 plus twice the wider button shares what is left.
  view->setFrame(QRectF(0, 0, 200, 480));
  KvButton probe;
  probe.setControlType(0);
  // For a width of 200 this is (200 - 60) / 2 = 70, passed through a probe because the button's
  // real frame includes its bezel.
  probe.setFrame(QRectF(0, 0, std::floor((200 - 60) / 2.0), 22));
  EXPECT_EQ(pane.noPasswordButton()->frame().width(), probe.frame().width());
  // Between 128 and hidden: a picture of M − K.
  for (double height = 200; height <= 480; height += 10) {
    // The height of the texts depends on the font, so no fixed height would do. The loop grows the
    // pane by 10 at a time until a little room is left for the picture.
    view->setFrame(QRectF(0, 0, 640, height));
    const double tH = pane.titleLabel()->currentNeededSizeForWidth(600).height();
    const double dH = pane.descriptionLabel()->currentNeededSizeForWidth(600).height();
    const double room = height - 102 - std::ceil(tH + dH + 18);
    if (room > 0 && room <= 128) {
      // The picture takes exactly the room left, 20 below the top and centred across the 640.
      EXPECT_EQ(pane.imageView()->frame(), QRectF(std::round((640 - room) / 2), 20, room, room));
      EXPECT_EQ(pane.titleLabel()->frame().y(), 136);
      // The first height that fits is enough. The failure below is reached only if none did, so
      // the test can't pass without having checked such a picture.
      return;
    }
  }
  ADD_FAILURE() << "no height gave a picture between hidden and 128";
}

// Checks the three tiles against frames worked out from the label heights, which vary with the
// font.
TEST(SetupPaneLayout, OnlineProviderTiles) {
  KvDBSetupOnlineProviderCtrl pane;
  pane.setupView()->setFrame(QRectF(0, 0, 800, 600));
  // The tiles form a block of 500 by 400, centred in the pane: for 800 by 600 it starts at 150,
  // 100.
  const double x = std::round((800 - 500) / 2.0), y = std::round((600 - 400) / 2.0);
  const KvDBSetupOnlineProviderCtrl::Tile* tiles[] = {&pane.fileImportTile(), &pane.hbciTile(),
                                                      &pane.ofxTile()};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The tiles are 120 high and 20 apart, which makes the step of 140 and the total of 400. Their
    // content is inset by 4, so the second one's starts at 154, 244.
    const QRectF r(x + 4, y + 140 * i + 4, 492, 112);
    // The text column is what remains beside the picture: 492 - 116 = 376.
    const double t = std::ceil(tiles[i]->label->currentNeededSizeForWidth(376).height());
    // A long description is cut to the space below the title and the gap of 20, so it can't run
    // out of its tile.
    const double d =
        std::min(r.height() - (t + 20),
                 std::ceil(tiles[i]->descLabel->currentNeededSizeForWidth(376).height()));
    // The button's height is that of the texts with a border of 4 above and below, but at least
    // 104, which is the picture's 96 with the same border.
    const double v = std::max(t + 28 + d, 104.0);
    // Centres a button lower than the content area: at 104 in 112 everything moves down by 4. A
    // higher one is not moved.
    const double a = r.height() > v ? std::floor((r.height() - v) / 2) : 0;
    EXPECT_EQ(tiles[i]->image->frame(), QRectF(r.x(), r.y() + a, 96, 96));
    EXPECT_EQ(tiles[i]->label->frame(), QRectF(r.x() + 116, r.y() + a, 376, t));
    EXPECT_EQ(tiles[i]->descLabel->frame(), QRectF(r.x() + 116, r.y() + a + t + 20, 376, d));
    // The button lies around the whole tile, 4 wider than the content on each side, so a click on
    // the picture or the texts falls within its frame.
    EXPECT_EQ(tiles[i]->button->frame(), QRectF(x, y + 140 * i + a, 500, v));
  }
  // File import comes first for the keyboard too.
  EXPECT_EQ(pane.firstResponderObject(), pane.fileImportTile().button.data());
}

}  // namespace
