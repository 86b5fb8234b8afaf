// Managing databases as a new user would: what the windows show when something is refused.
#include "KvAppAlert.h"
#include "KvAppDatabaseWindow.h"
#include "KvAppNameDialog.h"
#include "KvAppPasswordDialog.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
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
    delegate = std::make_unique<KvOsxAppDelegate>();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppDatabaseWindow>() != nullptr; }));
    window = visibleWindow<KvAppDatabaseWindow>();
    databases = delegate->mainAppManager()->theDatabaseManager();
  }
  void TearDown() override {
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
  // A closed database named `name`, protected by `password` when given.
  QUrl makeClosedDatabase(const QString& name, const QString& password = QString()) {
    const QUrl url = window->createDatabase(name, password);
    EXPECT_FALSE(url.isEmpty());
    databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(url);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    return url;
  }
  void select(const QUrl& url) {
    for (int row = 0; row < window->list()->count(); ++row)
      if (window->list()->item(row)->data(Qt::UserRole).toUrl() == url)
        window->list()->setCurrentRow(row);
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvAppDatabaseWindow* window = nullptr;
  KvCDatabaseManager* databases = nullptr;
};

TEST_F(DatabaseManagementTest, TheWrongPasswordAlertStaysAboveTheDatabaseList) {
  const QUrl url = makeClosedDatabase("Locked", "secret");
  window->show();
  window->activateWindow();
  select(url);
  window->openSelectedDatabase();
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppPasswordDialog>() != nullptr; }));
  KvAppPasswordDialog* prompt = visibleWindow<KvAppPasswordDialog>();
  EXPECT_EQ(prompt->parentWidget(), window);
  QTest::keyClicks(prompt->passwordField(), "wrong");
  clickOk(prompt);
  // The list comes to the front again 0.1 s later; the alert is window-modal to it.
  ASSERT_TRUE(kvtest::waitUntil([] { return !KvAppAlert::visibleAlerts().isEmpty(); }));
  QMessageBox* alert = KvAppAlert::visibleAlerts().constFirst();
  // Before, the alert had no window (the prompt had gone) and was left behind the list.
  ASSERT_EQ(KvAppAlert::visibleAlerts().size(), 1);
  EXPECT_EQ(alert->parentWidget(), window);
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->text(), "Error");
  screenshot(alert, "wrong-password-alert");
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
}

TEST_F(DatabaseManagementTest, NewSaysWhyItRefusesAndKeepsWhatWasTyped) {
  const QString tooLong(databases->maximumDatabaseNameBytes() + 1, 'n');
  const struct {
    QString name, password, repeat;
    const char* message;
  } cases[] = {
      {"   ", "", "", "Please enter a name for the database."},
      {"Budget", "one", "two", "The two passwords do not match"},
      {tooLong, "", "", "The name is too long"},
  };
  window->newDatabase();
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppNameDialog>() != nullptr; }));
  KvAppNameDialog* dialog = visibleWindow<KvAppNameDialog>();
  EXPECT_EQ(dialog->parentWidget(), window);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  for (const auto& row : cases) {
    dialog->nameField()->setText(row.name);
    dialog->passwordField()->setText(row.password);
    dialog->repeatField()->setText(row.repeat);
    clickOk(dialog);
    ASSERT_TRUE(dialog->isVisible()) << row.message;
    EXPECT_TRUE(dialog->messageLabel()->isVisible());
    EXPECT_TRUE(dialog->messageLabel()->text().startsWith(row.message))
        << dialog->messageLabel()->text().toStdString();
    EXPECT_EQ(dialog->nameField()->text(), row.name);
    EXPECT_EQ(dialog->passwordField()->text(), row.password);
    EXPECT_TRUE(databases->availableDatabases().isEmpty());
    if (row.name == tooLong) screenshot(dialog, "new-database-name-too-long");
  }
  dialog->nameField()->setText("Budget");
  dialog->passwordField()->setText("same");
  dialog->repeatField()->setText("same");
  clickOk(dialog);
  EXPECT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppNameDialog>() == nullptr; }));
  ASSERT_EQ(databases->availableDatabases().size(), 1);
}

TEST_F(DatabaseManagementTest, RenameSaysWhyItRefusesAndKeepsTheDialog) {
  const QUrl url = makeClosedDatabase("Household");
  select(url);
  window->renameSelectedDatabase();
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppNameDialog>() != nullptr; }));
  KvAppNameDialog* dialog = visibleWindow<KvAppNameDialog>();
  EXPECT_EQ(dialog->nameField()->text(), "Household");
  EXPECT_FALSE(dialog->passwordField());
  const QString tooLong(databases->maximumDatabaseNameBytes() + 10,
                        QChar(0x20AC));  // three bytes each
  dialog->nameField()->setText(tooLong);
  clickOk(dialog);
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->messageLabel()->text().startsWith("The name is too long"));
  EXPECT_FALSE(dialog->messageLabel()->text().contains("File name too long"));
  EXPECT_EQ(dialog->nameField()->text(), tooLong);
  screenshot(dialog, "rename-database-name-too-long");
  dialog->nameField()->setText("Home");
  clickOk(dialog);
  EXPECT_TRUE(kvtest::waitUntil([] { return visibleWindow<KvAppNameDialog>() == nullptr; }));
  EXPECT_EQ(window->list()->currentItem()->text(), "Home");
}

TEST_F(DatabaseManagementTest, DatabasesOfTheSameNameAreToldApartAndTheChosenOneIsTheTarget) {
  const QUrl first = makeClosedDatabase("Home budget");
  const QUrl second = makeClosedDatabase("Home budget");
  ASSERT_EQ(window->list()->count(), 2);
  const QString a = window->list()->item(0)->text(), b = window->list()->item(1)->text();
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.startsWith("Home budget  (changed ")) << a.toStdString();
  screenshot(window, "database-list-same-names");

  const QString source = QDir(kvtest::temporaryHome()).filePath("statement.ofx");
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("OFXHEADER:100\n");
  }
  delegate->applicationOpenFile(source);
  ASSERT_TRUE(kvtest::waitUntil([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "importChooser" && w->isVisible()) return true;
    return false;
  }));
  QDialog* chooser = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "importChooser" && w->isVisible()) chooser = qobject_cast<QDialog*>(w);
  ASSERT_TRUE(chooser);
  auto* choices = chooser->findChild<QListWidget*>("databases");
  ASSERT_EQ(choices->count(), 2);
  EXPECT_NE(choices->item(0)->text(), choices->item(1)->text());
  screenshot(chooser, "import-chooser-same-names");
  // The user picks the second of the two.
  int row = -1;
  for (int i = 0; i < choices->count(); ++i)
    if (choices->item(i)->data(Qt::UserRole).toUrl() == second) row = i;
  ASSERT_GE(row, 0);
  choices->setCurrentRow(row);
  clickOk(chooser);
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
