/*
 * Runs GUI tests against a real database file in a temporary directory. SetUp installs the
 * process-wide services and locale, writes the file, reopens it and adds an account, but shows no
 * window. A test adds entries through the transactions manager, then calls showAccount, which
 * fills the pane, list and inspector pointers; selecting rows works only after that. TearDown
 * closes the database before it drops the controller, and puts the shared state back last.
 */
#pragma once

// The transaction list and its inspector in the database window as the application shows them:
// a database protected by a password, opened with it, its window with the application's menu
// bar, the finances section showing one account.

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "Decimal.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppFinancesContentServices.h"
#include "KvAppSectionServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvError.h"
#include "KvFinancesPaneServices.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxDBWindow.h"
#include "KvSectionServices.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvView.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace inspectorwindow {

inline kvp::Decimal money(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}

// What takes the keys typed into `view`: its key view when it has one.
inline QWidget* keyViewOf(QWidget* view) {
  // The cast gives null for a plain widget, which then takes the keys itself.
  auto* kv = dynamic_cast<KvView*>(view);
  return kv && kv->keyView() ? kv->keyView() : view;
}

class InspectorWindowFixture : public testing::Test {
 protected:
  static constexpr const char* kPassword = "Kontobuch 7";

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    // The defaults are one shared object, so values stored by an earlier test would otherwise
    // still apply here.
    for (const char* key : {"StartSectionKey", "KavaroMainWindow", "EntryIsNew",
                            "KvAppSettingsInspectorControlSizeKey"})
      defaults.removeObjectForKey(QString::fromLatin1(key));
    // The formatter is shared by the whole process; TearDown puts this locale back.
    savedLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
    KvCNumberFormatter::standardNumberFormatter()->setLocale(QStringLiteral("en_US"));
    KvSectionServices::install(std::make_shared<KvAppSectionServices>());
    KvFinancesPaneServices::install(std::make_shared<KvAppFinancesContentServices>());
    appDelegate = std::make_unique<KvOsxAppDelegate>();
    const QUrl url =
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0C3D - Entries.kvdb")));
    {
      // Made, protected and closed: the test opens it as a user does, with the password.
      KvCOpenDatabaseManager made(url, std::make_shared<KvAppEntityManagerFactory>());
      // The new file has no password yet, so it is opened with a null one, and the same null
      // string is the old password below.
      ASSERT_TRUE(made.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
      KvErrorPtr error;
      ASSERT_TRUE(made.setNewPasswordWithOldPasswordError(QString::fromLatin1(kPassword), QString(),
                                                          &error));
      // The wait comes before the close, and the end of the block destroys this manager before
      // `db` opens the same file.
      made.waitForCryptAndSyncThread();
      made.closeDatabaseWithSaveingWithCloudSync(false, false);
    }
    db = std::make_unique<KvCOpenDatabaseManager>(url,
                                                  std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = false;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(
        QString::fromLatin1(kPassword), &wrong));
    // Proves that the password set above reached the file; opening alone would not show it.
    ASSERT_TRUE(db->isPasswordProtected());
    db->setLastRunningSetupVersion(2);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    giro = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
  }

  // googletest also calls this after a failed SetUp, so `window` and `db` may still be null.
  void TearDown() override {
    if (window && window->mainWindow()) window->mainWindow()->hide();
    if (db) {
      db->waitForCryptAndSyncThread();
      db->closeDatabaseWithSaveingWithCloudSync(false, false);
      db.reset();
    }
    controller.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // processEvents does not deliver deferred deletions, so they are sent explicitly while the
    // delegate that made the menu bar still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    appDelegate.reset();
    KvFinancesPaneServices::install(nullptr);
    KvSectionServices::install(nullptr);
    KvCNumberFormatter::standardNumberFormatter()->setLocale(savedLocale);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("EntryIsNew"));
  }

  // Shows the window with the finances section on `account` and makes it the active window.
  void showAccount(KvCDAccount* account) {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    KvOsxAppDelegate* app = appDelegate.get();
    // The lambda keeps a bare pointer to the delegate, which holds because TearDown resets the
    // controller first.
    controller->setMenuBarFactory([app](QWidget* w) { return app->mainMenu(w); });
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    window = controller.get();
    window->openAccountGui(nullptr);
    window->showAccountsInGui({account});
    auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->accountsSectionGuiCtrl());
    ASSERT_TRUE(finances);
    pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
    ASSERT_TRUE(pane);
    list = pane->transactionListGuiCtrl();
    ASSERT_TRUE(list);
    inspector = list->inspector();
    ASSERT_TRUE(inspector);
    QWidget* main = window->mainWindow();
    ASSERT_TRUE(main);
    main->activateWindow();
    QApplication::setActiveWindow(main);
    // Qt reports a focus widget only for an active window, and tests send their keys to that
    // widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  }

  // An entry `daysAgo` days before today (the list shows the recent months).
  KvCDEntry* addEntry(int daysAgo, const char* amount, const QString& title = QString()) {
    // Noon keeps the entry away from the day's edges: addEntry(2, "-120.00") is dated 12:00 the
    // day before yesterday.
    KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
        QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(12, 0)), money(amount), giro);
    // The default title is null and leaves the entry's title alone, while an empty but non-null
    // string is still set.
    if (entry && !title.isNull()) tm->setTitleForTransaction(title, entry);
    return entry;
  }

  // Takes entries and splits alike, since both are basis entries, and selects their rows in the
  // list.
  void select(const QList<KvCDBasisEntry*>& objects) {
    list->osx_selectRowsInIndexSet(list->indexSetForEntries(objects));
  }

  // Runs the event loop until `done` holds (bounded).
  static bool until(const std::function<bool()>& done) { return kvtest::waitUntil(done); }

  // Declared first and so destroyed last, after the members that use the file in it.
  QTemporaryDir dir;
  QString savedLocale;
  std::unique_ptr<KvOsxAppDelegate> appDelegate;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  // The bare pointers from here on own nothing: they are null until SetUp or showAccount fills
  // them and must not be used once TearDown has reset `db` and `controller`.
  KvOpenDatabaseGuiCtrl* window = nullptr;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* giro = nullptr;
  KvTransactionListPaneCtrl* pane = nullptr;
  KvTransactionListGuiCtrl* list = nullptr;
  KvEntryInspectorGuiCtrl* inspector = nullptr;
};

}  // namespace inspectorwindow
