/*
 * Test doubles that stand in for the GUI around the database manager and keep what they are told
 * in public fields for a test to read. The main GUI owns one database window and hands out that
 * same one on each request, while it makes a new recording window for each open database and keeps
 * a shared reference. Calls therefore stay readable after the code under test has dropped its own
 * reference. Nothing is locked, so calls and checks belong on one thread.
 */
#pragma once

#include "DatabaseTestSupport.h"
#include "KvCDatabaseGuiCtrlProtocol.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCMainGuiCtrlProtocol.h"
#include "KvKeychainController.h"

namespace dbtest {

// The database-manager window: records what it was asked.
class RecordingDatabaseWindow : public KvCDatabaseGuiCtrlProtocol {
 public:
  // Not owned; it is cleared through databaseManagerWillDeallocate, so a manager must report its
  // end or this pointer dangles.
  KvCDatabaseManager* active = nullptr;
  int shown = 0;
  int closed = 0;
  int changes = 0;
  QList<QUrl> selections;
  void setActiveDatabaseManager(KvCDatabaseManager* manager) override { active = manager; }
  KvCDatabaseManager* activeDatabaseManager() const override { return active; }
  void showDatabaseManagerGui(KvCDatabaseManager* manager) override {
    active = manager;
    ++shown;
  }
  void closeDatabaseManagerGui() override { ++closed; }
  void databaseManagerWillDeallocate(KvCDatabaseManager* manager) override {
    // Another manager may have become active in the meantime, and the end of an older one must not
    // clear it.
    if (active == manager) active = nullptr;
  }
  void showDatabaseSelectionGuiForFile(const QUrl& file) override { selections << file; }
  bool respondsToAvailableDatabasesDidChange() const override { return true; }
  void availableDatabasesDidChange() override { ++changes; }
};

// The main GUI controller: errors are recorded; the keychain password question behaves like
// the password controller (a stored password answers at once, otherwise the question waits
// for the test to answer it).
class RecordingMainGui : public KvCMainGuiCtrlProtocol {
 public:
  std::shared_ptr<RecordingDatabaseWindow> databaseWindow =
      std::make_shared<RecordingDatabaseWindow>();
  QList<KvErrorPtr> errors;
  QList<std::shared_ptr<RecordingWindow>> windows;
  int questions = 0;
  // The last question without a stored password. A second such question overwrites the first, and
  // answering does not reset these fields.
  PasswordResult pendingResult;
  PasswordCancel pendingCancel;
  QVariant pendingUserInfo;

  void presentError(const KvErrorPtr& error) override { errors << error; }
  // Shares the list with presentError, so a test sees the order of errors but not which were
  // modal.
  void presentModalError(const KvErrorPtr& error) override { errors << error; }
  std::shared_ptr<KvCDatabaseGuiCtrlProtocol> databaseGuiCtrl() override { return databaseWindow; }
  std::shared_ptr<KvCOpenDatabaseGuiCtrlProtocol> createNewOpenDatabaseGuiCtrl() override {
    windows << std::make_shared<RecordingWindow>();
    return windows.last();
  }
  QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr&, const QVariantMap&) override {
    return {};
  }
  void closeWLANSyncAlertWithAlertIdentifier(const QString&) override {}
  void removeWLANSyncAlertWithAlertIdentifier(const QString&) override {}
  int askUserIfEntriesAreEqualEntryB(const QString&, const QString&) override { return 0; }
  bool askGUIForDatabasePassword(const QString&, KvErrorPtr*, const PasswordResult&,
                                 const PasswordCancel&, const QVariant&) override {
    return false;
  }
  bool askGUIForDatabasePasswordWithKeychainSaving(const QString&, KvErrorPtr*,
                                                   const QString& account, const QString& service,
                                                   const PasswordResult& result,
                                                   const PasswordCancel& cancel,
                                                   const QVariant& userInfo) override {
    ++questions;
    const QString stored = KvKeychainController::getPasswordForServiceAccount(service, account);
    if (!stored.isEmpty()) {
      // Runs before this method returns, so the caller must cope with its callback being called
      // from inside its own request. The pending fields stay as they were.
      result(stored, userInfo);
      return true;
    }
    pendingResult = result;
    pendingCancel = cancel;
    pendingUserInfo = userInfo;
    return true;
  }
  void askUserAsyncForPasswordSender(const QString&, KvCMainGuiPasswordCallerProtocol*) override {}
  void showFileVersionConflictGUIForURL(const QUrl&) override {}

  int shownCount() const {
    int count = 0;
    // Counts exact matches only, so "showAccounts:2" adds nothing. Windows with show, close, show
    // and with a single show give 3.
    for (const auto& window : windows) count += int(window->calls.count("show"));
    return count;
  }
};

}  // namespace dbtest
