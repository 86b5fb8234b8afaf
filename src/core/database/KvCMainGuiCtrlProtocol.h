#pragma once

#include "KvError.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class KvCDatabaseGuiCtrlProtocol;
class KvCDatabaseManager;
class KvCMainGuiPasswordCallerProtocol;
class KvCOpenDatabaseGuiCtrlProtocol;
class KvDatabaseMergeGuiCtrlProtocol;

// The main GUI controller: everything the core shows or asks goes through the main app manager
// to this object (the application delegate). The core never refers to windows otherwise.
//
// Password answers are callbacks: `result` gets the password and the caller's user info, or
// `cancel` the user info. An implementation may call `result` before it returns (a password
// stored in the keychain needs no dialog).
// Main thread only.
class KvCMainGuiCtrlProtocol {
 public:
  using PasswordResult = std::function<void(const QString& password, const QVariant& userInfo)>;
  using PasswordCancel = std::function<void(const QVariant& userInfo)>;

  virtual ~KvCMainGuiCtrlProtocol() = default;

  // Errors: queued one at a time / application-modal.
  virtual void presentError(const KvErrorPtr& error) = 0;
  virtual void presentModalError(const KvErrorPtr& error) = 0;
  // The database-manager window controller, made on first request and kept.
  virtual std::shared_ptr<KvCDatabaseGuiCtrlProtocol> databaseGuiCtrl() = 0;
  // A new window controller for one database that is being opened.
  virtual std::shared_ptr<KvCOpenDatabaseGuiCtrlProtocol> createNewOpenDatabaseGuiCtrl() = 0;
  // WLAN-synchronisation alerts: the identifier of the alert shown (empty for a null error).
  virtual QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                           const QVariantMap& contextInfo) = 0;
  virtual void closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) = 0;
  virtual void removeWLANSyncAlertWithAlertIdentifier(const QString& identifier) = 0;
  // 0 do not combine, 1 combine, 3 combine automatically; 0 when a text is missing.
  virtual int askUserIfEntriesAreEqualEntryB(const QString& htmlA, const QString& htmlB) = 0;
  // A simple password question; true when it was asked.
  virtual bool askGUIForDatabasePassword(const QString& question, KvErrorPtr* error,
                                         const PasswordResult& result, const PasswordCancel& cancel,
                                         const QVariant& userInfo) = 0;
  // The same question about the database at `databaseURL`: after too many wrong passwords for
  // it, the question waits as the open's does. Without a wait of its own, the simple question.
  virtual bool askGUIForPasswordOfDatabase(const QString& question, const QUrl& databaseURL,
                                           KvErrorPtr* error, const PasswordResult& result,
                                           const PasswordCancel& cancel, const QVariant& userInfo) {
    (void)databaseURL;
    return askGUIForDatabasePassword(question, error, result, cancel, userInfo);
  }
  // The password of a database with the option to remember it in the keychain under service
  // and account; a non-empty password already stored there is handed to `result` at once
  // without a dialog. True when a dialog was shown or the stored password was handed over.
  virtual bool askGUIForDatabasePasswordWithKeychainSaving(
      const QString& question, KvErrorPtr* error, const QString& keychainAccount,
      const QString& keychainService, const PasswordResult& result, const PasswordCancel& cancel,
      const QVariant& userInfo) = 0;
  // Runs `work`, the opening of a database with its password, which takes seconds while the
  // database's keys are derived: the window in front says meanwhile that the database is being
  // opened. Without a window the work just runs.
  virtual void runShowingDatabaseOpening(const std::function<void()>& work) {
    if (work) work();
  }
  // Asks without a window; `sender` (not owned, must outlive the dialog) gets one answer.
  virtual void askUserAsyncForPasswordSender(const QString& question,
                                             KvCMainGuiPasswordCallerProtocol* sender) = 0;
  // iCloud conflicts (their sheets come with the synchronisation).
  virtual void showFileVersionConflictGUIForURL(const QUrl& url) = 0;
  // The sheet for several cloud packages with one database ID; false when none was shown.
  virtual bool showMultiDatabaseIDsConflictGUIWithDatabaseManager(KvCDatabaseManager* /*manager*/) {
    return false;
  }
  // A new merge window controller; null while the application has none.
  virtual std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> createNewMergeDatabaseGuiCtrl() {
    return nullptr;
  }
};
