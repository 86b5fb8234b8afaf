#pragma once

#include "BRAdsDelegateProtocol.h"
#include "BRXPCAutoUpdateClientDelegate.h"
#include "BreloraStatsDelegateProtocol.h"
#include "CommandResponder.h"
#include "KvAlert.h"
#include "KvCMainGuiCtrlProtocol.h"
#include "KvHBCIChipcardProtocol.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class BRPreferenceWindowController;
class BRXPCAutoUpdate;
class KvFileVersionConflictSheet;
class BreloraStats;
class KvAppFolderLinkNotice;
class KvAppMakerServices;
class KvAlert;
class KvDatabaseGuiCtrl;
class KvOsxSmartCardPinAlertWindow;
class KvDatabaseMergeGuiCtrl;
class KvWLANSyncAlert;
class KvCEntityManagerFactory;
class KvCMainAppManager;
class KvCDatabaseManager;
class KvPrintController;
class KvScreenKeeper;
class KvModalFocusKeeper;
class KvForeignDoubleClickGuard;
class KvWindowCloseKeys;
class QMenu;
class QMenuBar;
class QTimer;
class QWidget;

// The application delegate: the life of the process (start-up, launch defaults, documents and
// "kavaroWidgetCall:" URLs handed over from outside, quitting and its refusal) and the main GUI
// controller through which the core reaches the user (errors, password questions, the
// database windows). It builds the menu bar of every window and, while it lives, is the last
// stop of every menu command's walk. Main thread only.
//
// Password questions never leave their caller waiting: every question gets exactly one answer,
// the password or the cancel action, and questions still open when the program ends are
// cancelled. Their windows open on a turn of their own, so no caller's frame (a tile's click, a
// database being opened) lies under a password window's event loop.
//
// It is the chip cards' delegate: while a card reader's keypad waits for the PIN it shows the PIN
// window, and it closes that window when the entry ends, the request fails, the link to the
// chip-card service breaks or the card or its reader is gone, so the window never outlives the
// PIN entry.
class KvOsxAppDelegate : public QObject,
                         public KvCMainGuiCtrlProtocol,
                         public kvp::CommandResponder,
                         public KvAlertProtocol,
                         public KvHBCIChipcardProtocol,
                         public BreloraStatsDelegateProtocol,
                         public BRAdsDelegateProtocol,
                         public BRXPCAutoUpdateClientDelegate {
  Q_OBJECT

 public:
  explicit KvOsxAppDelegate(QObject* parent = nullptr);
  ~KvOsxAppDelegate() override;

  // ---- Life of the process.
  // The start-up sequence; the last database opens 0.01 s later, a remembered previous-version
  // database or document is taken 0.5 s later, a remembered widget call is served 1.0 s later.
  void applicationDidFinishLaunching();
  // A document opened from outside; always true.
  bool applicationOpenFile(const QString& path);
  // The arguments of a start (this one or a later one handed over): "kavaroWidgetCall:" URLs
  // and document paths. `reopen` without arguments stands for a click on the program's icon.
  void handleArguments(const QStringList& arguments, bool reopen);
  // A get-URL request; anything but "kavaroWidgetCall…" (any letter case) is ignored.
  void handleGetURL(const QString& url);
  // The program was started again without a document: shows the database-manager window when
  // no window is in front. The answer follows the platform's reopen question.
  bool applicationShouldHandleReopen();
  // Raises and activates the program's database window (else another of its windows).
  void bringWindowsForward();
  // True: quit now. Asks every open database; false when one refuses or a decision runs.
  bool applicationShouldTerminate();
  void applicationWillTerminate();
  // Quit, SIGTERM and logout: decides, tears down and ends the event loop when allowed. While a
  // dialog runs its own event loop (a password question, an alert) the program cannot end under
  // it: the dialog is closed as the window manager closes it (its Cancel, where it has one), and
  // so is every dialog opened beneath it. A prompt of an open database (a TAN prompt) ends as its
  // Cancel would. What must not be cut off (a synchronisation with the bank or its import, a
  // file import, the conversion of a previous version's database, the encryption after a save,
  // a dialog with the bank, a window that does not agree yet) is waited for, and an alert says
  // what; the other databases are closed once per request. The request is kept and carried out,
  // with the save of every quit, as soon as nothing holds it. A save that fails keeps the
  // program open with its one alert, and ends the request.
  //
  // A quit the user asks for (the Quit command, Ctrl+Q) over an amount a field could not read
  // asks first: the user corrects it (the field takes the keys again) or discards it and quits.
  // An order whose outcome is unknown (its alert that the bank may have carried it out is up, or
  // its job still runs and ends so) holds the quit until the user answered the alert's OK; the
  // quit then goes on by itself.
  void terminate();
  // A quit the system asks for (SIGTERM, SIGINT): asks nothing; an amount a field could not read
  // is not stored, the stored value stays. It still waits for a running job's end; an order whose
  // outcome is unknown is kept in its database (KvCOrdersInDoubt), whose next opening shows it
  // until the user confirms, and its alert goes without an answer.
  void terminateForSystem();
  bool isTerminating() const { return m_isTerminating; }
  // True while a termination request waits for a dialog or an open database.
  bool isTerminationPending() const;
  // A granted quit ends the application's event loop (the program's start wires this). The
  // loop ends whatever window would refuse a close: the quit has closed what it had to.
  void endEventLoopOnGrantedQuit();

  void setStandardPrefValues();
  // The preference window (Ctrl+,): made with its panes on the first call, opened on each.
  void openPreferences();
  // Opens the preferences at the general pane with the cloud folder's chooser focused.
  void openCloudFolderPreferences();
  // The one preference window controller; null before the first opening.
  BRPreferenceWindowController* preferenceWindowController() const {
    return m_preferenceWindowController.get();
  }
  void tryToOpenDatabaseFromWidgetCall();
  static bool fileAtFilePathIsKavaro3Database(const QString& path);
  void importKavaro3DatabaseFromFilePath(const QString& path);
  bool shouldOpenDatabaseManager() const;

  KvCMainAppManager* mainAppManager() const { return m_mainAppManager.get(); }
  // Tells of links found where the program's folders belong; null before the launch.
  KvAppFolderLinkNotice* folderLinkNotice() const { return m_folderLinkNotice.get(); }
  QString databaseIdentifierToOpenOnce() const { return m_databaseIdentifierToOpenOnce; }
  QString accountToSelectOnce() const { return m_accountToSelectOnce; }
  QString filePathToOpen() const { return m_filePathToOpen; }
  // A menu bar with the application's menus for `window` (its owner).
  QMenuBar* mainMenu(QWidget* window);

  // ---- Last stop of the command walk: "showAbout:", "terminate:", "openPreferences:" and the
  // cloud pane's way to the cloud folder's choice.
  bool respondsToCommand(const QString& command) const override;
  void performCommand(const QString& command, QObject* sender) override;

  // ---- Main GUI controller.
  // Errors are window-modal to windowForAlerts() when their turn comes.
  void presentError(const KvErrorPtr& error) override;
  void presentModalError(const KvErrorPtr& error) override;
  std::shared_ptr<KvCDatabaseGuiCtrlProtocol> databaseGuiCtrl() override;
  std::shared_ptr<KvCOpenDatabaseGuiCtrlProtocol> createNewOpenDatabaseGuiCtrl() override;
  QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                   const QVariantMap& contextInfo) override;
  void closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) override;
  void removeWLANSyncAlertWithAlertIdentifier(const QString& identifier) override;
  int askUserIfEntriesAreEqualEntryB(const QString& htmlA, const QString& htmlB) override;
  bool askGUIForDatabasePassword(const QString& question, KvErrorPtr* error,
                                 const PasswordResult& result, const PasswordCancel& cancel,
                                 const QVariant& userInfo) override;
  bool askGUIForPasswordOfDatabase(const QString& question, const QUrl& databaseURL,
                                   KvErrorPtr* error, const PasswordResult& result,
                                   const PasswordCancel& cancel, const QVariant& userInfo) override;
  bool askGUIForDatabasePasswordWithKeychainSaving(const QString& question, KvErrorPtr* error,
                                                   const QString& keychainAccount,
                                                   const QString& keychainService,
                                                   const PasswordResult& result,
                                                   const PasswordCancel& cancel,
                                                   const QVariant& userInfo) override;
  void runShowingDatabaseOpening(const std::function<void()>& work) override;
  void askUserAsyncForPasswordSender(const QString& question,
                                     KvCMainGuiPasswordCallerProtocol* sender) override;
  // The conflict sheet of the cloud folder: file versions of one package, or several packages
  // with one database ID. One sheet at a time (the main app manager sees to that).
  void showFileVersionConflictGUIForURL(const QUrl& url) override;
  bool showMultiDatabaseIDsConflictGUIWithDatabaseManager(KvCDatabaseManager* manager) override;
  KvFileVersionConflictSheet* fileVersionConflictSheet() const { return m_conflictSheet.get(); }
  // A new merge window controller; its caller keeps it.
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> createNewMergeDatabaseGuiCtrl() override;
  // Answers every merge question still on screen with cancel and waits (running the event
  // loop, at most `timeoutMs`) until no merge runs any more: a merge thread waiting for an
  // answer would otherwise wait for ever. True when no merge runs afterwards.
  bool cancelWaitingMergeQuestionsAndWait(int timeoutMs = 30000);
  // The answer of the asynchronous password alert: OK → the sender's userEnteredPassword, Cancel
  // → userCanceledPasswordDialog.
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;
  // Password questions asked and not answered yet.
  int pendingPasswordQuestions() const { return int(m_passwordQuestions.size()); }
  // Gives every open password question its cancel answer (the program ends).
  void cancelPendingPasswordQuestions();

  // The window alerts stay above: the one the user works in; else the front-most window of the
  // program; else the database list, shown for it.
  QWidget* windowForAlerts();
  // The window questions belong to: the one the user works in, else a visible window of the
  // program; null when none is shown.
  QWidget* frontWindow() const;

  // ---- Chip cards.
  // Opens a fresh PIN window for the card, centred on the screen and in front.
  void chipCardWillStartRequestingPIN(KvSmartCard* card) override;
  // Closes the card's PIN window.
  void chipCardDidStopRequestingPIN(KvSmartCard* card) override;
  // The PIN window shown, or null.
  KvOsxSmartCardPinAlertWindow* pinAlertWindow() const;
  // The clock of the PIN window's animation (seconds; null: real time), for tests.
  void setPinWindowClock(std::function<double()> clock) { m_pinWindowClock = std::move(clock); }

  // The factory the main app manager gets (tests replace it before launch).
  void setEntityManagerFactory(std::shared_ptr<KvCEntityManagerFactory> factory) {
    m_factory = std::move(factory);
  }

  // ---- The maker's services (KvOsxAppDelegateMakerServices.cpp).
  // Asks for a campaign (once per launch, 10 s after the start).
  void checkForAds();
  QString applicationIdentifierForAds(BRAds* ads) override;
  QString applicationVersionForAds(BRAds* ads) override;
  QString applicationLanguageIdentifierForAds(BRAds* ads) override;
  // Adds the feature switches to a run that ends normally.
  void updateStatisticValuesBeforeFinishedForStats(BreloraStats* stats) override;
  bool isUserQuestAllowedNow() override { return true; }
  QString customStatsUserQuestDescription() override;
  BreloraStats* stats() const { return m_stats.get(); }
  KvAppMakerServices* makerServices() const { return m_makerServices.get(); }
  // The updater, made at launch (null before).
  BRXPCAutoUpdate* updater() const { return m_updater.get(); }
  // The installation hooks: closing every database and releasing the main app manager before
  // the update helper starts, and a new main app manager after a failed installation.
  bool answersPrepareForUpdateInstall() const override { return true; }
  bool answersPrepareForUpdateInstallAsync() const override { return true; }
  void prepareForUpdateInstall() override;
  void prepareForUpdateInstallAsync() override;
  void updateInstallFailed() override;

 signals:
  // The event loop should end (after a granted quit).
  void quitGranted();

 protected:
  // Ctrl+Q quits from every window of the program, also one without the menu bar.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct PasswordQuestion;
  std::shared_ptr<PasswordQuestion> newPasswordQuestion(const PasswordResult& result,
                                                        const PasswordCancel& cancel,
                                                        const QVariant& userInfo);
  // The database password window for `asked`, on the next turn of the event loop; a password
  // stored under the keychain service and account (when given) answers without the window.
  void askInPasswordWindowLater(
      const std::shared_ptr<PasswordQuestion>& asked, const QString& question,
      const QString& keychainService, const QString& keychainAccount,
      const std::function<int(KvCDatabaseManager&)>& secondsBeforeNextTry);
  bool hasActiveDatabaseManager() const;
  void closePinAlertWindow();
  // Closes the PIN window when its card left the chip-card controller or the link is down.
  void checkPinAlertWindowCard();
  void openSubmittedFile(const QString& path);
  // Keeps a termination request that cannot be carried out now and tries it again shortly.
  void keepTerminationRequest();
  // One try of the request terminate() made (again on every turn of a kept request).
  void tryToTerminate();
  // Asks whether an amount or a date a field could not read is to be corrected or discarded
  // before the quit (no window) or the close of `window`; `goOn` runs once the user chose to
  // discard it. False when no such field holds such text (the quit or the close goes on now).
  bool askAboutRefusedInput(QWidget* window, std::function<void()> goOn);
  // What holds a quit now: the open databases' refusals and the running conversions.
  KvErrorPtr quitRefusal() const;
  // Tells the user, once per distinct reason, what a kept request waits for.
  void tellWhatTheQuitAwaits(const KvErrorPtr& refusal);

  void startMakerServices();
  // The "check for updates" item: enabled only with an update address.
  void addCheckForUpdatesItem(QMenu* menu, const QString& title);

  std::unique_ptr<BreloraStats> m_stats;
  std::unique_ptr<BRXPCAutoUpdate> m_updater;
  bool m_updateInstallFailed = false;  // started again by the update helper after a failure
  std::shared_ptr<KvAppMakerServices> m_makerServices;
  std::unique_ptr<KvCMainAppManager> m_mainAppManager;
  // The application's one print controller, shared by every printing object.
  std::unique_ptr<KvPrintController> m_printController;
  std::unique_ptr<BRPreferenceWindowController> m_preferenceWindowController;
  std::unique_ptr<KvScreenKeeper> m_screenKeeper;          // every window inside the screen
  std::unique_ptr<KvModalFocusKeeper> m_modalFocusKeeper;  // the keys go to the modal prompt
  // A double click acts only in the window of its first click.
  std::unique_ptr<KvForeignDoubleClickGuard> m_doubleClickGuard;
  std::unique_ptr<KvWindowCloseKeys> m_windowCloseKeys;       // Ctrl+W and Escape close windows
  std::unique_ptr<KvAppFolderLinkNotice> m_folderLinkNotice;  // links among our folders, told
  std::shared_ptr<KvDatabaseGuiCtrl> m_databaseManagerGuiCtrl;
  std::unique_ptr<KvFileVersionConflictSheet> m_conflictSheet;
  std::shared_ptr<KvCEntityManagerFactory> m_factory;
  QString m_databaseIdentifierToOpenOnce;
  QString m_accountToSelectOnce;
  QString m_filePathToOpen;
  QList<std::shared_ptr<PasswordQuestion>> m_passwordQuestions;   // asked, not yet answered
  QHash<QString, std::shared_ptr<KvWLANSyncAlert>> m_wlanAlerts;  // by alert identifier
  // The PIN window while a PIN entry runs (a top-level window, deleted on closing).
  QPointer<KvOsxSmartCardPinAlertWindow> m_pinAlertWindow;
  const KvSmartCard* m_pinCard = nullptr;  // the PIN window's card, compared only
  std::function<double()> m_pinWindowClock;
  QList<std::weak_ptr<KvDatabaseMergeGuiCtrl>> m_mergeGuiCtrls;  // made here, kept by callers
  bool m_isTerminating = false;
  bool m_terminated = false;
  // Runs while a termination request waits for a dialog or an open database (child; made on
  // first use).
  QTimer* m_pendingTermination = nullptr;
  QString m_quitAwaits;  // what the user was told the waiting request awaits
  // The databases that do not hold the request were asked to close (once per request).
  bool m_othersClosedForQuit = false;
  std::weak_ptr<KvAlert> m_refusedInputQuestion;  // the question of that while it shows
};
