// Managing databases as a new user would: what the windows show when something is refused.
#include "KvAppAlert.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvAppPasswordDialog.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDatabaseView.h"
#include "KvDatabasesView.h"
#include "KvOsxDBWindow.h"
#include "KvPopUpButton.h"
#include "KvKeychainController.h"
#include "KvOsxAppDelegate.h"
#include "TestEnvironment.h"

#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Presses an alert's button by its title, as the user would.
inline void pressAlertButton(KvAlert* alert, const QString& title) {
  ASSERT_TRUE(alert);
  for (const auto& button : alert->buttons())
    if (button && button->text() == title) {
      button->click();
      return;
    }
  FAIL() << "no button " << title.toStdString();
}

template <typename T>
T* visibleWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) return window;
  return nullptr;
}

// Saves the widget's picture when KV_SCREENSHOT_DIR names a folder (to look at the dialogs).
void screenshot(QWidget* widget, const QString& name) {
  if (const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !out.isEmpty() && widget)
    widget->grab().save(QDir(out).filePath(name + ".png"));
}

void clickOk(QDialog* dialog) {
  QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  ASSERT_TRUE(ok);
  QTest::mouseClick(ok, Qt::LeftButton);
}

class DatabaseManagementTest : public testing::Test {
 protected:
  void SetUp() override {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kOpenLastDatabaseKey);
    start();
  }
  void start() {
    delegate = std::make_unique<KvOsxAppDelegate>();
    delegate->applicationDidFinishLaunching();
    ctrl = dynamic_cast<KvDatabaseGuiCtrl*>(delegate->databaseGuiCtrl().get());
    ASSERT_TRUE(ctrl);
    ASSERT_TRUE(kvtest::waitUntil([this] { return ctrl->isVisible(); }));
    window = ctrl->window();
    grid = ctrl->databasesView();
    databases = delegate->mainAppManager()->theDatabaseManager();
  }
  void quit() {
    for (QMessageBox* box : KvAppAlert::visibleAlerts()) box->close();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
    if (delegate) {
      for (const QUrl& url : databases->openDatabaseURLs())
        if (KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url))
          db->waitForCryptAndSyncThread();
      delegate->terminate();
    }
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void TearDown() override { quit(); }
  // A closed database named `name`, protected by `password` when given.
  QUrl makeClosedDatabase(const QString& name, const QString& password = QString()) {
    const QUrl url = databases->createNewDatabaseWithName(name);
    EXPECT_FALSE(url.isEmpty());
    if (!password.isEmpty()) {
      EXPECT_TRUE(databases->openDatabaseAtURL(url));
      KvErrorPtr error;
      EXPECT_TRUE(databases->openDatabaseManagerForURL(url)->setNewPasswordWithOldPasswordError(
          password, QString(), &error));
      databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(url);
      EXPECT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    }
    return url;
  }
  KvDatabaseView* tileFor(const QUrl& url) const {
    for (KvDatabaseView* tile : grid->localDatabaseViewsArray())
      if (tile->dataDict().value("url").toUrl() == url) return tile;
    return nullptr;
  }
  QStringList tileNames() const {
    QStringList names;
    for (KvDatabaseView* tile : grid->localDatabaseViewsArray())
      if (!tile->isAddNewDatabaseCell()) names << tile->dataDict().value("name").toString();
    return names;
  }
  static KvOsxDBWindow* visibleDatabaseWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<KvOsxDBWindow*>(w); window && w->isVisible()) return window;
    return nullptr;
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvDatabaseGuiCtrl* ctrl = nullptr;
  QWidget* window = nullptr;
  KvDatabasesView* grid = nullptr;
  KvCDatabaseManager* databases = nullptr;
};

TEST_F(DatabaseManagementTest, TheWrongPasswordAlertStaysAboveTheDatabaseManager) {
  const QUrl url = makeClosedDatabase("Locked", "secret");
  window->show();
  window->activateWindow();
  grid->openDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppPasswordDialog>() != nullptr; }));
  KvAppPasswordDialog* prompt = visibleWindow<KvAppPasswordDialog>();
  EXPECT_EQ(prompt->parentWidget(), window);
  QTest::keyClicks(prompt->passwordField(), "wrong");
  clickOk(prompt);
  // The manager comes to the front again 0.1 s later; the alert is window-modal to it.
  ASSERT_TRUE(kvtest::waitUntil([] { return !KvAppAlert::visibleAlerts().isEmpty(); }));
  QMessageBox* alert = KvAppAlert::visibleAlerts().constFirst();
  ASSERT_EQ(KvAppAlert::visibleAlerts().size(), 1);
  EXPECT_EQ(alert->parentWidget(), window);
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->text(), "Error");
  screenshot(alert, "wrong-password-alert");
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
}

// A new user's first steps: the add tile, a name, the set-up section; closing, reopening by a
// double click, quitting and starting again.
TEST_F(DatabaseManagementTest, FromTheAddTileToTheSetUpAndBackAfterARestart) {
  KvDatabaseView* add = grid->localDatabaseViewsArray().constLast();
  ASSERT_TRUE(add->isAddNewDatabaseCell());
  QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(80, 50));
  ASSERT_TRUE(kvtest::waitUntil([this] { return grid->alert() != nullptr; }));
  ASSERT_EQ(grid->alert()->textFields().size(), 1);
  QTest::keyClicks(grid->alert()->textFields()[0], "Household");
  screenshot(grid->alert()->window(), "new-database-name");
  pressAlertButton(grid->alert(), "OK");
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleDatabaseWindow() != nullptr; }));
  ASSERT_EQ(databases->availableDatabases().size(), 1);
  const QUrl url = databases->availableDatabases().constFirst();
  EXPECT_TRUE(databases->isDatabaseOpenAtURL(url));
  EXPECT_EQ(tileNames(), QStringList({"Household"}));
  // The set-up section is skipped by closing the database's window.
  KvOsxDBWindow* opened = visibleDatabaseWindow();
  databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
  dynamic_cast<QWidget*>(opened)->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return tileFor(url) && tileFor(url)->iconName() == "database.svg"; }));
  // A double click reopens it (the manager may have closed after the opening: back to it).
  ctrl->showDatabaseManagerGui(databases);
  KvDatabaseView* tile = tileFor(url);
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(80, 50));
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(80, 50));
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); }));
  quit();
  start();
  EXPECT_EQ(tileNames(), QStringList({"Household"}));
}

TEST_F(DatabaseManagementTest, RenamingFromTheQuickMenuKeepsThePackageAndShowsTheNewName) {
  const QUrl url = makeClosedDatabase("Household");
  grid->singleClickOnDBCell(*tileFor(url));
  grid->editSelectedDatabase();
  ASSERT_TRUE(grid->alert());
  EXPECT_EQ(grid->alert()->textForTextField(0), "Household");
  // Too long: the core says why; nothing changes.
  const QString tooLong(databases->maximumDatabaseNameBytes() + 10, QChar(0x20AC));
  grid->alert()->setTextForTextField(tooLong, 0);
  pressAlertButton(grid->alert(), "OK");
  ASSERT_TRUE(kvtest::waitUntil([] { return !KvAppAlert::visibleAlerts().isEmpty(); }));
  EXPECT_TRUE(KvAppAlert::visibleAlerts().constFirst()->text().startsWith("The name is too long"));
  screenshot(KvAppAlert::visibleAlerts().constFirst(), "rename-database-name-too-long");
  KvAppAlert::visibleAlerts().constFirst()->close();
  EXPECT_EQ(tileNames(), QStringList({"Household"}));
  if (grid->selectedDBURL().isEmpty()) grid->singleClickOnDBCell(*tileFor(url));
  grid->editSelectedDatabase();
  ASSERT_TRUE(grid->alert());
  grid->alert()->setTextForTextField("Home", 0);
  pressAlertButton(grid->alert(), "OK");
  ASSERT_TRUE(kvtest::waitUntil([&] { return tileNames() == QStringList({"Home"}); }));
}

TEST_F(DatabaseManagementTest, DatabasesOfTheSameNameAreToldApartAndTheChosenOneIsTheTarget) {
  const QUrl first = makeClosedDatabase("Home budget");
  const QUrl second = makeClosedDatabase("Home budget");
  ASSERT_EQ(tileNames().size(), 2);
  const QString source = QDir(kvtest::temporaryHome()).filePath("statement.ofx");
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("OFXHEADER:100\n");
  }
  delegate->applicationOpenFile(source);
  ASSERT_TRUE(kvtest::waitUntil([this] { return ctrl->selectionAlert() != nullptr; }));
  KvAlert* chooser = ctrl->selectionAlert();
  KvPopUpButton* choices = chooser->popUpButton();
  ASSERT_TRUE(choices);
  screenshot(chooser->window(), "import-chooser-same-names");
  // The user picks the second of the two (tags index the databases as listed).
  const qint64 tag = databases->availableDatabases().indexOf(second);
  ASSERT_GE(tag, 0);
  ASSERT_TRUE(choices->selectItemWithTag(tag));
  pressAlertButton(chooser, "OK");
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(second); }));
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(first));
  // Its import ended (the file is no readable OFX): the copy is gone.
  EXPECT_TRUE(kvtest::waitUntil([&] {
    return QDir(databases->tempFilesForImportFolderURL().toLocalFile()).isEmpty(QDir::Files);
  }));
}

TEST_F(DatabaseManagementTest, AFileArgumentThatDoesNotExistIsReported) {
  delegate->handleArguments({"/no/such/statement.csv"}, true);
  ASSERT_TRUE(kvtest::waitUntil([] { return !KvAppAlert::visibleAlerts().isEmpty(); }));
  QMessageBox* alert = KvAppAlert::visibleAlerts().constFirst();
  EXPECT_EQ(alert->text(), QString::fromUtf8("The file “statement.csv” cannot be imported"));
  EXPECT_TRUE(alert->informativeText().contains("/no/such/statement.csv"));
  EXPECT_EQ(alert->parentWidget(), window);
  screenshot(alert, "missing-file-alert");
}

TEST_F(DatabaseManagementTest, RememberingWithoutAKeychainServiceOffersThePasswordFile) {
  // No Secret Service on the test's bus, and the file store not chosen.
  const QByteArray saved = qgetenv("KAVARO_KEYCHAIN");
  qunsetenv("KAVARO_KEYCHAIN");
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey(KvKeychainController::kStoreSettingKey);
  const QString service = KvKeychainController::databasePasswordServiceName();
  QString answered;
  bool cancelled = false;
  KvAppPasswordDialog::startPasswordDialog(
      "Database password", "Please enter the password.", service, "ACCOUNT-1",
      [&](const QString& password, const QVariant&) { answered = password; },
      [&](const QVariant&) { cancelled = true; }, QVariant());
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppPasswordDialog>() != nullptr; }));
  KvAppPasswordDialog* prompt = visibleWindow<KvAppPasswordDialog>();
  QTest::keyClicks(prompt->passwordField(), "pw-1");
  prompt->rememberBox()->setChecked(true);
  clickOk(prompt);
  // Not stored: the prompt stays, says so and offers the file.
  ASSERT_TRUE(prompt->isVisible());
  EXPECT_TRUE(answered.isEmpty());
  EXPECT_TRUE(prompt->keychainNotice()->isVisible());
  EXPECT_TRUE(prompt->keychainNotice()->text().contains("Secret Service"));
  EXPECT_TRUE(prompt->keychainNotice()->text().contains("password file"));
  EXPECT_TRUE(prompt->useFileStoreButton()->isVisible());
  EXPECT_EQ(prompt->passwordField()->text(), "pw-1");
  screenshot(prompt, "password-prompt-no-keychain");
  QTest::mouseClick(prompt->useFileStoreButton(), Qt::LeftButton);
  EXPECT_EQ(answered, "pw-1");
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(defaults.stringForKey(KvKeychainController::kStoreSettingKey), "file");
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service, "ACCOUNT-1"), "pw-1");

  // Going on without remembering answers with the password and stores nothing.
  defaults.removeObjectForKey(KvKeychainController::kStoreSettingKey);
  answered.clear();
  KvAppPasswordDialog::startPasswordDialog(
      "Database password", "Please enter the password.", service, "ACCOUNT-2",
      [&](const QString& password, const QVariant&) { answered = password; }, nullptr, QVariant());
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppPasswordDialog>() != nullptr; }));
  prompt = visibleWindow<KvAppPasswordDialog>();
  prompt->passwordField()->setText("pw-2");
  prompt->rememberBox()->setChecked(true);
  clickOk(prompt);
  ASSERT_TRUE(prompt->withoutRememberingButton()->isVisible());
  QTest::mouseClick(prompt->withoutRememberingButton(), Qt::LeftButton);
  EXPECT_EQ(answered, "pw-2");
  qputenv("KAVARO_KEYCHAIN", saved);
  EXPECT_TRUE(KvKeychainController::getPasswordForServiceAccount(service, "ACCOUNT-2").isEmpty());
  KvKeychainController::deletePasswordForServiceAccount(service, "ACCOUNT-1");
}

}  // namespace
