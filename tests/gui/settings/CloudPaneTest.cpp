// The cloud-folder pane against a database manager whose cloud answers the test sets: the
// table of states (lamp, text, main button), the transfer row and the two questions.
#include "SettingsTestSupport.h"

#include "KvButton.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCloudServicePrefPane.h"
#include "KvCloudServicePrefPaneView.h"
#include "KvErrorButtonDefinition.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "QtPrinting.h"

#include <QtCore/QDeadlineTimer>
#include <QtWidgets/QProgressBar>

using namespace settingstest;
using Lamp = KvCloudServicePrefPaneView::Lamp;
using MainAction = KvCloudServicePrefPaneView::MainAction;

namespace {

// Answers the pane's questions from plain fields. A test sets the fields and calls updateGUI(),
// which makes the pane read them again.
class CloudDatabases : public KvCDatabaseManagerInterface {
 public:
  // The defaults describe a reachable cloud that has answered and a database that is neither
  // marked nor connected, the state in which adding is offered.
  bool available = true, answered = true, marked = false, connected = false, wlan = false;
  bool downloading = false;
  int moves = 0, removals = 0;
  void closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(const QUrl&, bool, bool) override {}
  bool iCloudAvailable() override { return available; }
  bool firstiCloudQuerySucceeded() override { return answered; }
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl&) override { return marked; }
  bool isDatabaseSyncedWithiCloud(const QUrl&) override { return connected; }
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl&) override { return wlan; }
  QUrl urlToUbiquityDatabaseFor(const QUrl&) override {
    return QUrl::fromLocalFile(QStringLiteral("/cloud/db"));
  }
  bool isiCloudDatabaseDownloading(const QUrl&) override { return downloading; }
  // A percentage: the transfer test expects 40 to appear as 400 on the bar, ten steps for each
  // percent.
  double iCloudDownloadProgressFor(const QUrl&) override { return 40; }
  KvErrorPtr moveDatabaseAtURLToiCloud(const QUrl&) override {
    ++moves;
    return nullptr;
  }
  // Refuses every removal, so that the way an error takes back to the user can be tested. The
  // counter still shows that the call arrived.
  KvErrorPtr removeDatabaseAtLocalURLFromiCloud(const QUrl&) override {
    ++removals;
    return KvError::errorWithTitleDescription("cloud", "refused");
  }
};

class CloudMain : public KvCMainAppManagerInterface {
 public:
  CloudDatabases databases;
  KvCDatabaseManagerInterface* databaseManager() override { return &databases; }
};

class CloudPaneTest : public SettingsFixture {
 protected:
  void SetUp() override {
    // Registered before the base fixture and the pane are set up, so that a request for the
    // default manager made there already gets this one.
    KvCMainAppManagerInterface::setDefaultManager(&main);
    // A fatal assertion only leaves the function it stands in. Without this wrapper, a failed base
    // setup would go on to build the pane on missing parts.
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
    pane = std::make_unique<KvCloudServicePrefPane>();
    pane->setOpenDatabaseManager(db.get());
    pane->loadGuiElements();
    view = pane->paneView();
    ASSERT_TRUE(view);
    view->setParent(&window);
    view->setFrame(QRectF(0, 0, 600, 500));
    // Errors and questions are collected instead of shown, so no dialog blocks the test; press()
    // answers them.
    view->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
  }
  void TearDown() override {
    // The pane goes first, while the database from the base fixture still exists. The default
    // manager is unregistered last, before the member behind it is destroyed.
    pane.reset();
    SettingsFixture::TearDown();
    KvCMainAppManagerInterface::setDefaultManager(nullptr);
  }
  // Presses the button with this translated name and returns the result of its action. A name that
  // isn't among the buttons gives false, so a missing button fails the caller's check.
  bool press(const KvErrorPtr& error, const QString& name) {
    for (const auto& definition : error->buttonDefinitions())
      if (definition->name() == name) return definition->perform();
    return false;
  }
  // Declared before the pane and therefore destroyed after it, because members go in reverse
  // order.
  CloudMain main;
  std::unique_ptr<KvCloudServicePrefPane> pane;
  // Taken from the pane in SetUp and not owned here; don't use it after the pane is reset.
  KvCloudServicePrefPaneView* view = nullptr;
};

}  // namespace

TEST_F(CloudPaneTest, StatesAsTheTableSays) {
  const QString add = kvp::tr("_ADD_DB_TO_ICLOUD"), remove = kvp::tr("_DELETE_DB_FROM_ICLOUD");
  const QString avail = kvp::tr("_ICLOUD_AVAILABLE") + '\n';
  // The rows also fix which answer wins. WLAN sync beats everything, even with all other answers
  // true, and a missing cloud beats the marks. For a reachable cloud, `connected` without `marked`
  // still offers Delete but shows the text for a database that isn't synced, while `marked`
  // without `connected` keeps the remove title with no action behind it.
  const struct {
    const char* name;
    bool wlan, available, answered, marked, connected;
    Lamp lamp;
    QString text;
    bool mainShown;
    QString title;
    // None stands for a button that can't be pressed: the loop expects it to be enabled exactly
    // when there is an action.
    MainAction action;
  } rows[] = {
      {"over WLAN", true, true, true, true, true, Lamp::Red,
       kvp::tr("_ICLOUD_AND_WLAN_SYNC_CONFICT_STATUS") + '\n' +
           kvp::tr("_ICLOUD_AND_WLAN_SYNC_CONFICT_STATUS_SOLUTION_ICLOUD")
               .arg(kvp::tr("_WLAN_SYNC_TITLE")),
       false, QString(), MainAction::None},
      {"not available", false, false, true, true, false, Lamp::Red,
       kvp::tr("_ICLOUD_NOT_AVAILABLE") + '\n' + kvp::tr("_ICLOUD_NOT_AVAILABLE_DESC"), true,
       remove, MainAction::None},
      {"synced", false, true, true, true, true, Lamp::Green,
       avail + kvp::tr("_ICLOUD_FOUND_AND_SYNCED_WITH_ICLOUD"), true, remove, MainAction::Delete},
      {"copy missing", false, true, true, true, false, Lamp::Green,
       avail + kvp::tr("_ICLOUD_FOUND_BUT_DB_MISSING_ON_ICLOUD"), true, remove, MainAction::None},
      {"connected, not marked", false, true, true, false, true, Lamp::Green,
       avail + kvp::tr("_ICLOUD_NOT_SYNCED_WITH_ICLOUD"), true, remove, MainAction::Delete},
      {"neither", false, true, true, false, false, Lamp::Green,
       avail + kvp::tr("_ICLOUD_NOT_SYNCED_WITH_ICLOUD"), true, add, MainAction::Add},
      {"no answer yet", false, true, false, false, false, Lamp::Yellow,
       kvp::tr("_DETECT_ICLOUD_STATUS"), true, add, MainAction::None},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CloudDatabases& d = main.databases;
    // All five answers are set for every row, so no row depends on the one before it.
    d.wlan = row.wlan, d.available = row.available, d.answered = row.answered;
    d.marked = row.marked, d.connected = row.connected;
    view->updateGUI();
    EXPECT_EQ(view->lamp(), row.lamp);
    EXPECT_EQ(view->iCloudDescriptionLabel()->text(), row.text);
    EXPECT_EQ(view->addOrDeleteiCloudDBButton()->isHidden(), !row.mainShown);
    // The title counts only while the button is shown; the WLAN row hides it and leaves its title
    // empty.
    if (row.mainShown) EXPECT_EQ(view->addOrDeleteiCloudDBButton()->text(), row.title);
    EXPECT_EQ(view->mainAction(), row.action);
    EXPECT_EQ(view->addOrDeleteiCloudDBButton()->isEnabled(), row.action != MainAction::None);
    // Follows the mark alone: the button is expected even where the cloud is unavailable or its
    // copy is missing.
    EXPECT_EQ(view->removeConnectionButton()->isHidden(), !row.marked);
    // Without a cloud service the way to the preferences' cloud folder is offered.
    EXPECT_EQ(view->showSystemiCloudPrefButton() != nullptr, !row.available);
    if (view->showSystemiCloudPrefButton())
      EXPECT_EQ(view->showSystemiCloudPrefButton()->text(),
                kvp::tr("_OPEN_ICLOUD_SYSTEM_PREFERENCES"));
  }
  // Without a password: the lamp is off and the button explains.
  main.databases.wlan = false, main.databases.available = true;
  KvErrorPtr error;
  // The new password comes first and the old one second, so this empties the password. The work
  // runs on another thread, and the view may be updated only after that thread is done.
  ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(QString(), password(), &error));
  db->waitForCryptAndSyncThread();
  view->updateGUI();
  // The last row left the cloud without an answer, which alone would give the yellow lamp. The
  // missing password takes precedence over that.
  EXPECT_EQ(view->lamp(), Lamp::Off);
  EXPECT_EQ(view->mainAction(), MainAction::ShowPasswordHint);
  // The click carries out nothing in the cloud; it only presents the explanation.
  view->addOrDeleteiCloudDBButton()->click();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->title(), kvp::tr("_DB_PASSWORD_MISSING"));
  // No manager: add titles, disabled.
  view->setOpenDatabaseManager(nullptr);
  EXPECT_EQ(view->addOrDeleteiCloudDBButton()->text(), add);
  EXPECT_FALSE(view->addOrDeleteiCloudDBButton()->isEnabled());
}

TEST_F(CloudPaneTest, TransferRowQuestionsAndAShortView) {
  main.databases.downloading = true;
  view->updateGUI();
  EXPECT_FALSE(view->progressbar()->isHidden());
  // The stand of 40 percent reported by the manager, on the bar's finer scale: 40 * 10 = 400.
  EXPECT_EQ(view->progressbar()->value(), 400);
  EXPECT_EQ(view->progressDescriptionLabel()->text(), kvp::tr("_ICLOUD_HINT_DATABASE_DOWNLOADING"));
  main.databases.downloading = false;
  // A finished download shows up only after another updateGUI(); changing the field alone doesn't
  // reach the view.
  view->updateGUI();
  EXPECT_TRUE(view->progressbar()->isHidden());

  // Taking the database out asks first; a refusal is shown after the question.
  main.databases.marked = main.databases.connected = true;
  view->updateGUI();
  view->addOrDeleteiCloudDBButton()->click();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->title(), kvp::tr("_ICLOUD_REMOVE_DB_QUESTION"));
  // The click has only asked so far; the manager must not be called before the question is
  // answered with Delete.
  EXPECT_EQ(main.databases.removals, 0);
  ASSERT_TRUE(press(errors[0], kvp::tr("_DELETE")));
  EXPECT_EQ(main.databases.removals, 1);
  // The refusal comes later through the event loop, so events are processed in slices of up to 20
  // ms until it arrives. After two seconds the loop gives up and the next check reports the
  // failure.
  QDeadlineTimer deadline(2000);
  while (errors.size() < 2 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors[1]->error_description(), "refused");
  // Dropping only the connection asks too.
  view->removeConnectionButton()->click();
  ASSERT_EQ(errors.size(), 3);
  EXPECT_EQ(errors[2]->title(), kvp::tr("_ICLOUD_DELETE_ICLOUD_DB_CONNECTION_QUESTION"));
  // Cancel must be among the buttons and its action must return true, otherwise press() gives
  // false.
  EXPECT_TRUE(press(errors[2], kvp::tr("_CANCEL")));

  // A short view drops the decoration.
  view->setFrame(QRectF(0, 0, 600, 500));
  EXPECT_FALSE(view->decorationImageView()->isHidden());
  view->setFrame(QRectF(0, 0, 600, 150));
  EXPECT_TRUE(view->decorationImageView()->isHidden());
}
