#include "KvOsxAppDelegate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include "BRXPCAutoUpdate.h"
#include "KvAppDatabasesViewServices.h"
#include "KvAppFolderLinkNotice.h"
#include "KvBusySheet.h"
#include "CloudFolderWatch.h"
#include "KvCCloudFileVersions.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvFileVersionConflictSheet.h"
#include "KvDatabaseMergeGuiCtrl.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvImportDatabaseSelectionGuiCtrl.h"

#include "BRAutoUpdatePrefPane.h"
#include "BRPreferencePane.h"
#include "BRPreferenceWindowController.h"
#include "BreloraStats.h"
#include "KvAppColorsPreferencePane.h"
#include "KvAppDisplayPreferencePane.h"
#include "KvAppGeneralPreferencePane.h"
#include "KvAppPreferences.h"
#include "KvAppStocksPreferencePane.h"
#include "KvCloudServicePrefPaneView.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppMakerServices.h"
#include "KvAppUserNotificationCenter.h"
#include "KvCDatabaseManager.h"
#include "KvCQuitRequest.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCMainAppManager.h"
#include "KvCMainGuiPasswordCallerProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvCUserDialogManager.h"
#include "KvCWidgetAccountFiles.h"
#include "KvDateTextView.h"
// The inspector's header needs these before it.
#include "Decimal.h"
#include "KvVisualEffectView.h"

#include "KvEntryPaneGuiCtrl.h"
#include "KvTransactionListCtrl.h"
#include "KvXMLThemeParser.h"
#include "KvColor.h"
#include "KvImage.h"
#include "KvKeychainController.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerTreeSectionCtrl.h"
#include "KvChipcardDelegateHolder.h"
#include "KvOsxAboutWindowCtrl.h"
#include "KvOsxSmartCardPinAlertWindow.h"
#include "KvSmartCard.h"
#include "KvSmartCardController.h"
#include "NotificationCenter.h"
#include "KvOsxDBWindow.h"
#include "KvPasswordController.h"
#include "KvPrintController.h"
#include "KvModalFocusKeeper.h"
#include "KvRefusedInputHold.h"
#include "KvTextField.h"
#include "KvForeignDoubleClickGuard.h"
#include "KvScreenKeeper.h"
#include "KvWindowCloseKeys.h"
#include "KvStockOrganizerLayer.h"
#include "KvTransactionComparisonWindow.h"
#include "KvWLANSyncAlert.h"
#include "KvWorkWindow.h"

#include "CommandChain.h"

#include "Localization.h"
#include "UserDefaults.h"
#include "SecureBuffer.h"

#include <functional>
#include <utility>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace {

const QString& kWidgetScheme = KvCWidgetAccountFiles::kWidgetCallScheme;
const QString& kWidgetPrefix = KvCWidgetAccountFiles::kWidgetCallPrefix;

QString menuText(const char* key) { return kvp::tr(key, "KvMenuLocalizable"); }
QString menuTextWithName(const char* key) {
  return menuText(key).arg(KvCMainAppManager::applicationNameString());
}

// Sends a menu command along the command walk when something on it responds; otherwise to the
// window in front by its method name, when it has one.
// The menu's Close: every window in front closes with it, as with its close button.
const char* const kCloseMethod = "performClose";

void toFrontWindow(const char* method) {
  const QString command = QLatin1String(method) + QLatin1Char(':');
  if (kvp::CommandChain::targetForCommand(command)) {
    kvp::CommandChain::sendCommand(command, nullptr);
    return;
  }
  if (QWidget* window = QApplication::activeWindow()) {
    if (window->metaObject()->indexOfMethod(
            QMetaObject::normalizedSignature((QByteArray(method) + "()").constData())) >= 0)
      QMetaObject::invokeMethod(window, method, Qt::DirectConnection);
    else if (qstrcmp(method, kCloseMethod) == 0)
      window->close();  // any window without its own closes as its close button closes it
  }
}

// The menu commands' name on their actions, for the validation before a menu shows.
const char* const kMenuCommandProperty = "kvMenuCommand";

// Whether a menu command does something now: its target on the command walk says so; without
// one, the window in front must have the method.
bool menuCommandIsAvailable(const QString& command) {
  if (kvp::CommandChain::targetForCommand(command))
    return kvp::CommandChain::validateCommand(command);
  const QWidget* window = QApplication::activeWindow();
  const QByteArray method = command.chopped(1).toLatin1() + "()";
  if (window && command.chopped(1) == QLatin1String(kCloseMethod)) return true;
  return window && window->metaObject()->indexOfMethod(
                       QMetaObject::normalizedSignature(method.constData())) >= 0;
}

// Validates the menu's command items each time it is about to show and enables them again when
// it hides, so a key equivalent is judged when it is pressed, not by a stale menu.
void validateMenuCommandsOnShow(QMenu* menu) {
  const auto each = [menu](const std::function<void(QAction*, const QString&)>& apply) {
    for (QAction* action : menu->actions()) {
      const QString command = action->property(kMenuCommandProperty).toString();
      if (!command.isEmpty()) apply(action, command);
    }
  };
  QObject::connect(menu, &QMenu::aboutToShow, menu, [each] {
    each([](QAction* action, const QString& command) {
      action->setEnabled(menuCommandIsAvailable(command));
    });
  });
  QObject::connect(menu, &QMenu::aboutToHide, menu, [each] {
    each([](QAction* action, const QString&) { action->setEnabled(true); });
  });
}

// The simple password alert: the question, one secure field, OK and Cancel, the keys picture.
std::shared_ptr<KvAlert> passwordAlert(const QString& question) {
  auto alert = std::make_shared<KvAlert>(kvp::tr("_DB_PASSWORD"), question, true, nullptr,
                                         QVariant(), 1, QList<bool>{true});
  alert->setImage(KvPasswordController::keysPicture());
  return alert;
}

}  // namespace

// One password question: answered exactly once, with the password or the cancel action.
struct KvOsxAppDelegate::PasswordQuestion {
  PasswordResult result;
  PasswordCancel cancel;
  QVariant userInfo;
  KvOsxAppDelegate* owner = nullptr;  // not owned; it holds the question while it is open
  bool answered = false;

  // Takes the question off the open list. The list may hold the last reference: nothing of the
  // question is touched afterwards.
  void close() {
    if (answered) return;
    answered = true;
    if (KvOsxAppDelegate* delegate = std::exchange(owner, nullptr))
      delegate->m_passwordQuestions.removeIf(
          [this](const std::shared_ptr<PasswordQuestion>& q) { return q.get() == this; });
  }
  void answer(const QString& password) {
    if (answered) return;
    const PasswordResult action = result;
    const QVariant info = userInfo;
    close();
    if (action) action(password, info);
  }
  void answerCancel() {
    if (answered) return;
    const PasswordCancel action = cancel;
    const QVariant info = userInfo;
    close();
    if (action) action(info);
  }
};

KvOsxAppDelegate::KvOsxAppDelegate(QObject* parent)
    : QObject(parent),
      m_makerServices(std::make_shared<KvAppMakerServices>()),
      m_factory(std::make_shared<KvAppEntityManagerFactory>()) {
  kvp::CommandChain::setApplicationDelegate(this);
  KvChipcardDelegateHolder::setChipcardDelegate(this);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvSmartCardController::kStatusChangedNotification, nullptr,
      [this](const kvp::Notification&) { checkPinAlertWindowCard(); }, this);
  // A window closed over an amount or a date a field could not read asks as a quit does.
  KvRefusedInputHold::setCloseQuestion([this](QWidget* window, std::function<void()> close) {
    return askAboutRefusedInput(window, std::move(close));
  });
}

KvOsxAppDelegate::~KvOsxAppDelegate() {
  KvRefusedInputHold::setCloseQuestion(nullptr);
  m_folderLinkNotice.reset();
  cancelPendingPasswordQuestions();
  for (const std::shared_ptr<KvWLANSyncAlert>& alert : std::exchange(m_wlanAlerts, {}))
    alert->closeDialogWithoutResult();
  if (kvp::CommandChain::applicationDelegate() == this)
    kvp::CommandChain::setApplicationDelegate(nullptr);
  if (KvChipcardDelegateHolder::chipcardDelegate() == this)
    KvChipcardDelegateHolder::setChipcardDelegate(nullptr);
  closePinAlertWindow();
  m_preferenceWindowController.reset();
  m_mainAppManager.reset();
  m_stats.reset();  // after the databases' last averages
  m_databaseManagerGuiCtrl.reset();
  m_printController.reset();
  KvCUserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
}

// ---- Chip cards.

void KvOsxAppDelegate::chipCardWillStartRequestingPIN(KvSmartCard* card) {
  // A new verification gets a fresh window.
  closePinAlertWindow();
  if (!card) return;
  auto* window = new KvOsxSmartCardPinAlertWindow(card, m_pinWindowClock);
  window->setAttribute(Qt::WA_DeleteOnClose);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  m_pinAlertWindow = window;
  m_pinCard = card;
  // A window just shown stands in front of the others; activating it makes it the key window.
  window->show();
  window->activateWindow();
}

void KvOsxAppDelegate::chipCardDidStopRequestingPIN(KvSmartCard* card) {
  if (card && card != m_pinCard) return;
  closePinAlertWindow();
}

KvOsxSmartCardPinAlertWindow* KvOsxAppDelegate::pinAlertWindow() const { return m_pinAlertWindow; }

void KvOsxAppDelegate::closePinAlertWindow() {
  m_pinCard = nullptr;
  if (KvOsxSmartCardPinAlertWindow* window = std::exchange(m_pinAlertWindow, nullptr))
    window->closeWindow();
}

void KvOsxAppDelegate::checkPinAlertWindowCard() {
  if (!m_pinAlertWindow) return;
  if (!KvSmartCardController::hasSharedSmartCardController()) return closePinAlertWindow();
  const KvSmartCardController& controller = KvSmartCardController::sharedSmartCardController();
  if (!controller.isConnected()) return closePinAlertWindow();
  for (const auto& card : controller.chipcards())
    if (card.get() == m_pinCard) return;
  closePinAlertWindow();
}

// ---- Life of the process.

void KvOsxAppDelegate::applicationDidFinishLaunching() {
  setStandardPrefValues();
  startMakerServices();
  m_isTerminating = false;
  if (!m_screenKeeper) m_screenKeeper = std::make_unique<KvScreenKeeper>();
  if (!m_modalFocusKeeper) m_modalFocusKeeper = std::make_unique<KvModalFocusKeeper>();
  if (!m_doubleClickGuard) m_doubleClickGuard = std::make_unique<KvForeignDoubleClickGuard>();
  if (!m_windowCloseKeys) m_windowCloseKeys = std::make_unique<KvWindowCloseKeys>();
  if (!m_printController) m_printController = std::make_unique<KvPrintController>();
  if (QCoreApplication* application = QCoreApplication::instance())
    application->installEventFilter(this);
  // Before the first folder is made: a link found among them is told once the list is up.
  if (!m_folderLinkNotice)
    m_folderLinkNotice = std::make_unique<KvAppFolderLinkNotice>([this] {
      KvCDatabaseManager* databases =
          m_mainAppManager ? m_mainAppManager->theDatabaseManager() : nullptr;
      return databases ? databases->databasesFolderURL().toLocalFile() : QString();
    });
  m_mainAppManager = KvCMainAppManager::initWithMainGuiCtrl(this, m_factory);
  // Online imports tell of new transactions through the desktop's notifications.
  KvCUserNotificationCenter::setDefaultUserNotificationCenter(
      std::make_shared<KvAppUserNotificationCenter>());
  if (m_mainAppManager && m_mainAppManager->theDatabaseManager())
    m_mainAppManager->theDatabaseManager()->cleanFilesForImportFolder();
  KvCDatabaseMergeManager::removeAbandonedWorkingCopies();
  QTimer::singleShot(1000, this, [this] { tryToOpenDatabaseFromWidgetCall(); });
  if (!m_filePathToOpen.isEmpty()) {
    const QString path = m_filePathToOpen;
    QTimer::singleShot(500, this, [this, path] {
      if (fileAtFilePathIsKavaro3Database(path)) {
        importKavaro3DatabaseFromFilePath(path);
      } else if (m_filePathToOpen == path) {
        // A document that arrived before launch goes to the import like any other.
        m_filePathToOpen.clear();
        openSubmittedFile(path);
      }
    });
  }
}

bool KvOsxAppDelegate::hasActiveDatabaseManager() const {
  return m_databaseManagerGuiCtrl && m_databaseManagerGuiCtrl->activeDatabaseManager();
}

void KvOsxAppDelegate::openSubmittedFile(const QString& path) {
  if (!m_mainAppManager || !m_mainAppManager->theDatabaseManager()) return;
  KvCDatabaseManager* databases = m_mainAppManager->theDatabaseManager();
  KvErrorPtr error;
  const QUrl copy = databases->saveFileForImportTemporary(QUrl::fromLocalFile(path), &error);
  if (!copy.isEmpty())
    databases->openDatabaseOrShowSelectionForFileURL(copy);
  else if (error)
    presentError(error);
}

bool KvOsxAppDelegate::applicationOpenFile(const QString& path) {
  if (!hasActiveDatabaseManager()) {
    m_filePathToOpen = path;
    return true;
  }
  if (fileAtFilePathIsKavaro3Database(path))
    importKavaro3DatabaseFromFilePath(path);
  else
    openSubmittedFile(path);
  return true;
}

void KvOsxAppDelegate::handleArguments(const QStringList& arguments, bool reopen) {
  for (const QString& argument : arguments) {
    if (argument == BRXPCAutoUpdate::installFailedOption())
      m_updateInstallFailed = true;  // an option, never a document
    else if (argument.startsWith(kWidgetScheme, Qt::CaseInsensitive))
      handleGetURL(argument);
    else if (!argument.isEmpty())
      applicationOpenFile(QFileInfo(argument).absoluteFilePath());
  }
  if (arguments.isEmpty() && reopen && applicationShouldHandleReopen()) bringWindowsForward();
}

// Started again while its windows are open: the user is looking for them. A database window
// comes forward (restored when minimised), else whatever window of the program shows.
void KvOsxAppDelegate::bringWindowsForward() {
  QWidget* front = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (dynamic_cast<KvOsxDBWindow*>(widget) && widget->isVisible()) {
      front = widget;
      if (!widget->isMinimized()) break;
    }
  if (!front) front = QApplication::activeWindow();
  if (!front)
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && widget->windowType() == Qt::Window) {
        front = widget;
        break;
      }
  if (!front) return;
  if (front->isMinimized()) front->showNormal();
  front->raise();
  front->activateWindow();
}

void KvOsxAppDelegate::handleGetURL(const QString& url) {
  if (url.isEmpty() || !url.startsWith(kWidgetScheme, Qt::CaseInsensitive)) return;
  QString rest = url;
  rest.replace(kWidgetPrefix, QString(), Qt::CaseInsensitive);
  while (rest.size() > 1 && rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
  // The widget escapes both identifiers as URL path components.
  const QString account =
      QUrl::fromPercentEncoding((slash < 0 ? rest : rest.mid(slash + 1)).toUtf8());
  const QString database =
      slash < 0 ? QString() : QUrl::fromPercentEncoding(rest.left(slash).toUtf8());
  m_databaseIdentifierToOpenOnce = database;
  m_accountToSelectOnce = account;
  if (hasActiveDatabaseManager()) tryToOpenDatabaseFromWidgetCall();
}

void KvOsxAppDelegate::tryToOpenDatabaseFromWidgetCall() {
  if (m_databaseIdentifierToOpenOnce.isEmpty()) return;
  if (!hasActiveDatabaseManager()) return;
  KvCDatabaseManager* databases = m_databaseManagerGuiCtrl->activeDatabaseManager();
  const QString databaseID = m_databaseIdentifierToOpenOnce;
  const QString account = m_accountToSelectOnce;
  m_databaseIdentifierToOpenOnce.clear();
  m_accountToSelectOnce.clear();
  // Copies of a package share its identifier: the account's widget file names the package it
  // was shown from. Only a listed package with that identifier is taken from it.
  QString path;
  const QString password = KvCWidgetAccountFiles::existingWidgetFilePassword();
  if (!account.isEmpty() && !password.isEmpty())
    if (const auto record = KvCWidgetAccountFiles::loadAccountInformation(account, password);
        record && record->value(KvCWidgetAccountFiles::kDatabase).toString() == databaseID)
      path = record->value(KvCWidgetAccountFiles::kDatabasePath).toString();
  KvErrorPtr error;
  const QUrl url = databases->databaseURLForDatabaseIDAtPath(databaseID, path, &error);
  if (error) presentError(error);
  if (!url.isEmpty() && databases->openDatabaseAtURL(url) && !account.isEmpty())
    if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url))
      database->showAccountsWithSyncIDs({account});
}

bool KvOsxAppDelegate::fileAtFilePathIsKavaro3Database(const QString& path) {
  if (path.isEmpty()) return false;
  const QString suffix = QFileInfo(path).suffix();
  return suffix.compare(QLatin1String("Kavaro3"), Qt::CaseInsensitive) == 0 ||
         suffix.compare(QLatin1String("kvo3a"), Qt::CaseInsensitive) == 0;
}

void KvOsxAppDelegate::importKavaro3DatabaseFromFilePath(const QString& path) {
  if (hasActiveDatabaseManager() && !path.isEmpty())
    m_databaseManagerGuiCtrl->activeDatabaseManager()->importKavaro3DatabaseAtURL(
        QUrl::fromLocalFile(path));
  m_filePathToOpen.clear();
}

bool KvOsxAppDelegate::shouldOpenDatabaseManager() const {
  if (QApplication::activeWindow()) return false;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (dynamic_cast<KvOsxDBWindow*>(widget) && widget->isVisible()) return false;
  return true;
}

bool KvOsxAppDelegate::applicationShouldHandleReopen() {
  if (shouldOpenDatabaseManager()) {
    if (m_mainAppManager && m_mainAppManager->theDatabaseManager())
      m_mainAppManager->theDatabaseManager()->showDatabaseManagerGui();
    return false;
  }
  return true;
}

bool KvOsxAppDelegate::applicationShouldTerminate() {
  if (m_isTerminating) return false;
  m_isTerminating = true;
  bool answer = true;
  if (m_mainAppManager && m_mainAppManager->theDatabaseManager())
    answer = m_mainAppManager->theDatabaseManager()->tryToCloseAllOpenDatabases();
  m_isTerminating = false;
  return answer;
}

void KvOsxAppDelegate::applicationWillTerminate() {
  // A caller still waiting for a password (an import worker, the merge engine) hears no more.
  cancelPendingPasswordQuestions();
  cancelWaitingMergeQuestionsAndWait();
  if (m_mainAppManager && m_mainAppManager->theDatabaseManager()) {
    m_mainAppManager->theDatabaseManager()->closeAllOpenDatabases();
    // Copies of documents whose import did not happen do not outlive the program.
    m_mainAppManager->theDatabaseManager()->cleanFilesForImportFolder();
  }
  // The databases closed: their last averages are in the run.
  if (m_stats) m_stats->appWillTerminate();
}

namespace {

// A dialog runs an event loop of its own inside the application's: closing the databases and
// ending the event loop under it would leave it answering into what is gone, and a quit granted
// inside its loop would end only that loop. (A modal window without a loop of its own, such as a
// sheet, does not keep the quit from happening.)
bool isDialogRunning() { return QThread::currentThread()->loopLevel() > 1; }

}  // namespace

void KvOsxAppDelegate::endEventLoopOnGrantedQuit() {
  // QCoreApplication::quit would first ask every window to close, and one that refuses (a
  // password window turns a close into its Cancel) would keep the program running for good.
  connect(
      this, &KvOsxAppDelegate::quitGranted, this, [] { QCoreApplication::exit(0); },
      Qt::QueuedConnection);
}

bool KvOsxAppDelegate::eventFilter(QObject* watched, QEvent* event) {
  // The quit key reaches a widget only where no menu bar took it: in an alert or a sheet in
  // front (the result of an import handed over by a second start), in a dialog. The program
  // quits from there as from its menu.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
      terminate();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool KvOsxAppDelegate::isTerminationPending() const {
  return m_pendingTermination && m_pendingTermination->isActive();
}

void KvOsxAppDelegate::keepTerminationRequest() {
  if (!m_pendingTermination) {
    m_pendingTermination = new QTimer(this);  // child of the delegate
    m_pendingTermination->setInterval(50);
    connect(m_pendingTermination, &QTimer::timeout, this, [this] {
      // Dialogs inside dialogs: each turn closes the one on top, until none runs.
      if (isDialogRunning()) {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
      }
      tryToTerminate();
    });
  }
  if (!m_pendingTermination->isActive()) m_pendingTermination->start();
}

void KvOsxAppDelegate::tellWhatTheQuitAwaits(const KvErrorPtr& refusal) {
  QStringList awaited;
  const std::function<void(const KvErrorPtr&)> collect = [&](const KvErrorPtr& reason) {
    if (!reason) return;
    const QString text =
        reason->error_description().isEmpty() ? reason->title() : reason->error_description();
    if (!text.isEmpty() && !awaited.contains(text)) awaited << text;
    for (const KvErrorPtr& sub : reason->subErrors()) collect(sub);
  };
  collect(refusal);
  const QString description = awaited.join(QLatin1Char('\n'));
  // Told once for what it is; a change in what is awaited is told again.
  if (description == m_quitAwaits) return;
  m_quitAwaits = description;
  presentError(
      KvError::informationWithTitleDescription(kvp::tr("_QUIT_AWAITS_TITLE"), description));
}

KvErrorPtr KvOsxAppDelegate::quitRefusal() const {
  KvCDatabaseManager* databases =
      m_mainAppManager ? m_mainAppManager->theDatabaseManager() : nullptr;
  if (!databases) return nullptr;
  KvErrorPtr refusal = databases->closeRefusalOfOpenDatabases();
  // A conversion's worker waits for the main thread at its steps: it cannot be cut off, and it
  // leaves its package only when finished.
  if (!databases->databaseInfosOfCurrentlyImportingDatabases().isEmpty())
    KvError::chainError(
        &refusal, KvError::errorWithTitleDescription(kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE"),
                                                     kvp::tr("_QUIT_AWAITS_DATABASE_CONVERSION")));
  return refusal;
}

namespace {

// Runs an action once when `window` becomes active; goes with the window at the latest.
class RunOnceActive : public QObject {
 public:
  RunOnceActive(QWidget* window, std::function<void()> action)
      : QObject(window), action_(std::move(action)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && watched == parent() && action_) {
      // After the activation's own focus changes.
      QTimer::singleShot(0, parent(), std::exchange(action_, nullptr));
      deleteLater();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

// The fields showing text their reader refused, left refused at the end of an edit or typed into a
// running edit: of `window`, or of every window of the program without one.
QList<QPointer<KvTextField>> fieldsHoldingRefusedText(const QWidget* window = nullptr) {
  QList<QPointer<KvTextField>> fields;
  const QList<QWidget*> tops =
      window ? QList<QWidget*>{const_cast<QWidget*>(window)} : QApplication::topLevelWidgets();
  for (QWidget* top : tops) {
    if (!top->isVisible()) continue;
    // (No meta-object of its own: qobject_cast cannot tell a text field from another widget.)
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* field = dynamic_cast<KvTextField*>(child); field && field->holdsRefusedText())
        fields << field;
  }
  return fields;
}

}  // namespace

void KvOsxAppDelegate::terminate() {
  // An amount the user typed and a field could not read is not dropped without a word.
  // A new request: the databases that do not hold it are asked again.
  const auto quit = [this] {
    KvCQuitRequest::setAskedByUser(true);
    m_othersClosedForQuit = false;
    tryToTerminate();
  };
  if (!m_terminated && askAboutRefusedInput(nullptr, quit)) return;
  quit();
}

void KvOsxAppDelegate::terminateForSystem() {
  KvCQuitRequest::setAskedByUser(false);
  m_othersClosedForQuit = false;
  tryToTerminate();
}

bool KvOsxAppDelegate::askAboutRefusedInput(QWidget* window, std::function<void()> goOn) {
  if (const std::shared_ptr<KvAlert> shown = m_refusedInputQuestion.lock();
      shown && shown->isShown())
    return true;  // asked already: the answer decides
  const QList<QPointer<KvTextField>> fields = fieldsHoldingRefusedText(window);
  if (fields.isEmpty() || !m_mainAppManager) return false;
  const QPointer<KvTextField> first = fields.constFirst();
  const bool date = first->textKind() == KvTextField::TextKind::Date;
  // A quit (no window) or the close of one window.
  const char* info = window ? (date ? "_CLOSE_REFUSED_DATE_INFO" : "_CLOSE_REFUSED_INPUT_INFO")
                            : (date ? "_QUIT_REFUSED_DATE_INFO" : "_QUIT_REFUSED_INPUT_INFO");
  KvErrorPtr question = KvError::questionWithInfoText(
      kvp::tr(date ? "_QUIT_REFUSED_DATE_TITLE" : "_QUIT_REFUSED_INPUT_TITLE"),
      kvp::tr(info).replace(QLatin1String("%@"), first->text()));
  // First, and so the answer of Return: back to the field, nothing lost.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_QUIT_REFUSED_INPUT_CORRECT"), this,
      [this, first](QObject*, const QVariant&) {
        // Once the question has gone, in the window the field belongs to; again when that
        // window has the keys back (its activation hides the reason shown before).
        QTimer::singleShot(0, this, [first] {
          if (!first) return;
          QWidget* holder = first->window();
          KvRefusedInputHold::holdsUserIn(holder);
          if (holder->isActiveWindow()) return;
          new RunOnceActive(holder, [holder] { KvRefusedInputHold::holdsUserIn(holder); });
          holder->activateWindow();
        });
      },
      QVariant(), KvErrorButtonDefinition::Keeps);
  const QPointer<QWidget> asked(window);
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr(window ? "_CLOSE_REFUSED_INPUT_DISCARD" : "_QUIT_REFUSED_INPUT_DISCARD"), this,
      [this, asked, all = window == nullptr, goOn = std::move(goOn)](QObject*, const QVariant&) {
        // Each field shows its stored value again, as Escape in it does; the quit or the close
        // goes on once the question has gone.
        if (!all && !asked) return;
        for (const QPointer<KvTextField>& field : fieldsHoldingRefusedText(asked))
          if (field) field->discardTextNotTaken();
        kvp::NotificationCenter::defaultCenter().post(KvRefusedInputHold::discardedNotification(),
                                                      asked.data());
        QTimer::singleShot(0, this, goOn);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  // Escape, as on every question: nothing quits or closes, and nothing changes.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_CANCEL"), this, [](QObject*, const QVariant&) {}, QVariant());
  auto alert = std::make_shared<KvAlert>(question);
  alert->setSheetHolderWindow(first->window());
  if (!alert->runWithDialogManager(m_mainAppManager->dialogManagerOfMainAppManager())) return false;
  m_refusedInputQuestion = alert;
  return true;
}

void KvOsxAppDelegate::tryToTerminate() {
  if (m_terminated) return;
  if (isDialogRunning()) {
    keepTerminationRequest();
    // As the window manager closes it: Cancel where the dialog has one.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    return;
  }
  if (KvCDatabaseManager* databases =
          m_mainAppManager ? m_mainAppManager->theDatabaseManager() : nullptr) {
    // A prompt waiting for an answer ends as its Cancel would: a TAN prompt sends no TAN and the
    // dialog with the bank is ended.
    databases->cancelPromptsOfOpenDatabasesForQuit();
    // What must not be cut off (an import from the bank, the encryption after a save, a dialog
    // with the bank, a window that does not agree yet) is waited for, and the quit happens as
    // soon as it has ended; the user learns what it waits for.
    if (KvErrorPtr refusal = quitRefusal()) {
      // The others close now, as a quit closes them, once per request: each try of one that
      // cannot be saved would show its alert again. Such a failure ends the request.
      if (!m_othersClosedForQuit) {
        m_othersClosedForQuit = true;
        bool othersClosed = true;
        for (const QUrl& url : databases->openDatabaseURLs())
          if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url);
              database && !database->closeRefusal() && !database->closeDatabase())
            othersClosed = false;
        if (!othersClosed) {
          if (m_pendingTermination) m_pendingTermination->stop();
          m_quitAwaits.clear();
          return;
        }
      }
      keepTerminationRequest();
      tellWhatTheQuitAwaits(refusal);
      return;
    }
  }
  if (m_pendingTermination) m_pendingTermination->stop();
  m_quitAwaits.clear();
  // The mark is set only for a quit that happens: a refused one (a save that failed, shown with
  // its alert) keeps the program open and leaves later requests their say.
  if (!applicationShouldTerminate()) return;
  m_terminated = true;
  applicationWillTerminate();
  emit quitGranted();
}

void KvOsxAppDelegate::setStandardPrefValues() {
  // The one theme this program has, at every launch.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("VerdaniTheme"),
                                                            KvXMLThemeParser::themeDefaultsKey());
  KvAppPreferences::setStandardPrefValues();
}

namespace {

// The application's panes in toolbar order: identifier, name key and class name.
struct ApplicationPane {
  QString identifier;
  const char* nameKey;
  QString className;
  BRPreferenceWindowController::PaneFactory make;
};

std::vector<ApplicationPane> applicationPanes() {
  return {
      {KvAppGeneralPreferencePane::identifier(), "_GENERAL",
       QStringLiteral("KvAppGeneralPreferencePane"),
       [] { return std::make_unique<KvAppGeneralPreferencePane>(); }},
      {KvAppDisplayPreferencePane::identifier(), "_DISPLAY",
       QStringLiteral("KvAppDisplayPreferencePane"),
       [] { return std::make_unique<KvAppDisplayPreferencePane>(); }},
      {KvAppColorsPreferencePane::identifier(), "_COLORS",
       QStringLiteral("KvAppColorsPreferencePane"),
       [] { return std::make_unique<KvAppColorsPreferencePane>(); }},
      {KvAppStocksPreferencePane::identifier(), "_STOCKS",
       QStringLiteral("KvAppStocksPreferencePane"),
       [] { return std::make_unique<KvAppStocksPreferencePane>(); }},
  };
}

}  // namespace

void KvOsxAppDelegate::openPreferences() {
  if (!m_preferenceWindowController) {
    m_preferenceWindowController = std::make_unique<BRPreferenceWindowController>();
    for (const ApplicationPane& pane : applicationPanes()) {
      BRPreferenceWindowController::registerPaneClass(pane.className, pane.make);
      m_preferenceWindowController
          ->addPreferencePaneFromNibFileNamedAndPaneNameAndIconAndCustomPaneClassName(
              pane.identifier, kvp::tr(pane.nameKey), QImage(), pane.className);
    }
    // Fifth, the update pane; this application sends no system profile.
    auto update = std::make_unique<BRAutoUpdatePrefPane>();
    BRAutoUpdatePrefPane* added = update.get();
    if (m_preferenceWindowController->addPreferencePane(std::move(update)))
      added->removeSendProfileGuiElements();
  }
  m_preferenceWindowController->open();
}

void KvOsxAppDelegate::openCloudFolderPreferences() {
  openPreferences();
  m_preferenceWindowController->selectBRPrefPaneWithIdentifier(
      KvAppGeneralPreferencePane::identifier());
  if (auto* general = dynamic_cast<KvAppGeneralPreferencePane*>(
          m_preferenceWindowController->paneForNibName(KvAppGeneralPreferencePane::identifier())))
    general->focusCloudFolderChooser();
}

// ---- Main GUI controller.

void KvOsxAppDelegate::presentError(const KvErrorPtr& error) {
  if (!error) return;
  // A sheet of the window the user works in: it waits its turn without blocking the caller.
  auto alert = std::make_shared<KvAlert>(error);
  alert->setSheetHolderWindow(windowForAlerts());
  if (!m_mainAppManager ||
      !alert->runWithDialogManager(m_mainAppManager->dialogManagerOfMainAppManager()))
    qWarning().noquote() << "Error:" << error->description();
}

QWidget* KvOsxAppDelegate::frontWindow() const {
  if (QWidget* window = KvWorkWindow::active()) return window;
  // Nothing active: a visible window of the program, the database list last.
  QWidget* list = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    if (dynamic_cast<KvOsxDBWindow*>(widget)) return widget;
    if (m_databaseManagerGuiCtrl && widget == m_databaseManagerGuiCtrl->window()) list = widget;
  }
  return list;
}

QWidget* KvOsxAppDelegate::windowForAlerts() {
  if (QWidget* window = frontWindow()) return window;
  // No window at all: the database list (which the core shows after a failed opening anyway),
  // so the alert has a window to stay above.
  if (m_mainAppManager && m_mainAppManager->theDatabaseManager()) {
    m_mainAppManager->theDatabaseManager()->showDatabaseManagerGui();
    if (m_databaseManagerGuiCtrl && m_databaseManagerGuiCtrl->isVisible())
      return m_databaseManagerGuiCtrl->window();
  }
  return nullptr;
}

void KvOsxAppDelegate::presentModalError(const KvErrorPtr& error) {
  if (error) KvAlert::showModalWithError(error);
}

std::shared_ptr<KvCDatabaseGuiCtrlProtocol> KvOsxAppDelegate::databaseGuiCtrl() {
  if (!m_databaseManagerGuiCtrl) {
    m_databaseManagerGuiCtrl = std::make_shared<KvDatabaseGuiCtrl>();
    m_databaseManagerGuiCtrl->setMenuBarFactory(
        [this](QWidget* window) { return mainMenu(window); });
    m_databaseManagerGuiCtrl->setMakerServices(m_makerServices);
    // The grid shows the running conversions of previous-version databases.
    m_databaseManagerGuiCtrl->setDatabasesViewServicesFactory([](KvCDatabaseManager* manager) {
      return std::make_unique<KvAppDatabasesViewServices>(manager);
    });
    // A document opened from outside asks for its database in the import GUI's sheet.
    m_databaseManagerGuiCtrl->setDatabaseSelectionFactory(
        [](QWidget* window, KvCDatabaseManager* manager, const QUrl& file,
           std::function<void(const QVariant&)> done) {
          auto* ctrl = new KvImportDatabaseSelectionGuiCtrl(
              manager, file, window,
              [done](const QUrl& database, const QVariant& contextInfo) {
                done(QVariantMap{{QStringLiteral("ContextInfo"), contextInfo},
                                 {QStringLiteral("SelectedDatabase"), database}});
              },
              QVariant(file), window);
          ctrl->setWindowToShowIn(window);
          ctrl->show();
        });
  }
  return m_databaseManagerGuiCtrl;
}

std::shared_ptr<KvCOpenDatabaseGuiCtrlProtocol> KvOsxAppDelegate::createNewOpenDatabaseGuiCtrl() {
  auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
  controller->setMenuBarFactory([this](QWidget* window) { return mainMenu(window); });
  return controller;
}

QString KvOsxAppDelegate::presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                                   const QVariantMap& contextInfo) {
  if (!error) return QString();
  auto alert = std::make_shared<KvWLANSyncAlert>(error, contextInfo);
  alert->show();  // free-standing, the windows stay usable
  m_wlanAlerts.insert(alert->alertIdentifier(), alert);
  return alert->alertIdentifier();
}

void KvOsxAppDelegate::closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) {
  if (identifier.isEmpty()) return;
  if (const std::shared_ptr<KvWLANSyncAlert> alert = m_wlanAlerts.take(identifier))
    alert->closeDialogWithoutResult();
}

void KvOsxAppDelegate::removeWLANSyncAlertWithAlertIdentifier(const QString& identifier) {
  if (!identifier.isEmpty()) m_wlanAlerts.remove(identifier);
}

int KvOsxAppDelegate::askUserIfEntriesAreEqualEntryB(const QString& htmlA, const QString& htmlB) {
  if (htmlA.isNull() || htmlB.isNull()) return 0;
  auto window = std::make_shared<KvTransactionComparisonWindow>();
  window->setHTMLDescriptionA(htmlA);
  window->setHTMLDescriptionB(htmlB);
  return int(window->showComparisonWindow());
}

std::shared_ptr<KvOsxAppDelegate::PasswordQuestion> KvOsxAppDelegate::newPasswordQuestion(
    const PasswordResult& result, const PasswordCancel& cancel, const QVariant& userInfo) {
  auto question = std::make_shared<PasswordQuestion>();
  question->result = result;
  question->cancel = cancel;
  question->userInfo = userInfo;
  question->owner = this;
  m_passwordQuestions.append(question);
  return question;
}

void KvOsxAppDelegate::cancelPendingPasswordQuestions() {
  // Answering may ask anew: take the list first.
  const QList<std::shared_ptr<PasswordQuestion>> open = std::exchange(m_passwordQuestions, {});
  for (const std::shared_ptr<PasswordQuestion>& question : open) {
    question->owner = nullptr;
    question->answerCancel();
  }
}

bool KvOsxAppDelegate::askGUIForDatabasePassword(const QString& question, KvErrorPtr*,
                                                 const PasswordResult& result,
                                                 const PasswordCancel& cancel,
                                                 const QVariant& userInfo) {
  if (!m_mainAppManager) return false;
  const std::shared_ptr<PasswordQuestion> asked = newPasswordQuestion(result, cancel, userInfo);
  std::shared_ptr<KvAlert> alert = passwordAlert(question);
  // A sheet when a window is shown, so the question does not block its caller.
  alert->setSheetHolderWindow(frontWindow());
  alert->setDialogResultMode(1);
  alert->setDialogResultTarget(this);
  alert->setDialogResultAction([asked](const QVariant& answer, const QVariant&) {
    QString password = answer.toString();
    asked->answer(password);
    kvp::SecureBuffer::wipe(password);
  });
  alert->setDialogCancelAction([asked](const QVariant&) { asked->answerCancel(); });
  alert->setDialogUserInfo(userInfo);
  if (alert->runWithDialogManager(m_mainAppManager->dialogManagerOfMainAppManager())) return true;
  asked->close();  // not asked: the caller learns it from the answer
  return false;
}

bool KvOsxAppDelegate::askGUIForPasswordOfDatabase(const QString& question, const QUrl& databaseURL,
                                                   KvErrorPtr*, const PasswordResult& result,
                                                   const PasswordCancel& cancel,
                                                   const QVariant& userInfo) {
  if (!m_mainAppManager) return false;
  const std::shared_ptr<PasswordQuestion> asked = newPasswordQuestion(result, cancel, userInfo);
  // The open's password window, without the keychain: after too many wrong passwords for the
  // database it waits as long as the open would.
  askInPasswordWindowLater(asked, question, QString(), QString(),
                           [databaseURL](KvCDatabaseManager& databases) {
                             return databases.secondsBeforeNextPasswordTry(databaseURL);
                           });
  return true;
}

bool KvOsxAppDelegate::askGUIForDatabasePasswordWithKeychainSaving(
    const QString& question, KvErrorPtr*, const QString& keychainAccount,
    const QString& keychainService, const PasswordResult& result, const PasswordCancel& cancel,
    const QVariant& userInfo) {
  // A remembered password is handed over before the question returns, as the database manager
  // expects; only the window waits for a turn of its own.
  if (!keychainService.isEmpty() && !keychainAccount.isEmpty()) {
    QString stored =
        KvKeychainController::getPasswordForServiceAccount(keychainService, keychainAccount);
    if (!stored.isEmpty()) {
      if (result) result(stored, userInfo);
      kvp::SecureBuffer::wipe(stored);
      return true;
    }
  }
  const std::shared_ptr<PasswordQuestion> asked = newPasswordQuestion(result, cancel, userInfo);
  // After too many wrong passwords the prompt itself waits (the account is the database's ID).
  askInPasswordWindowLater(
      asked, question, keychainService, keychainAccount,
      [keychainAccount](KvCDatabaseManager& databases) {
        return databases.secondsBeforeNextPasswordTryForDatabaseID(keychainAccount);
      });
  return true;
}

void KvOsxAppDelegate::askInPasswordWindowLater(
    const std::shared_ptr<PasswordQuestion>& asked, const QString& question,
    const QString& keychainService, const QString& keychainAccount,
    const std::function<int(KvCDatabaseManager&)>& secondsBeforeNextTry) {
  // The window waits for a turn of its own, so the question returns to its caller first.
  QTimer::singleShot(
      0, this, [this, asked, question, keychainService, keychainAccount, secondsBeforeNextTry] {
        if (asked->answered) return;
        KvPasswordController::Answer answer;
        answer.target = this;
        answer.result = [asked](const QString& password, const QVariant&) {
          asked->answer(password);
        };
        answer.cancel = [asked](const QVariant&) { asked->answerCancel(); };
        const QPointer<KvCDatabaseManager> databases =
            m_mainAppManager ? m_mainAppManager->theDatabaseManager() : nullptr;
        const auto secondsToWait = [databases, secondsBeforeNextTry] {
          return databases ? secondsBeforeNextTry(*databases) : 0;
        };
        KvErrorPtr error;
        // Without a keychain service and account nothing stored is handed over and nothing is
        // offered for remembering.
        KvPasswordController::startPasswordDialogForDatabaseInWindow(
            frontWindow(), kvp::tr("_DB_PASSWORD"), question, KvPasswordController::keysPicture(),
            keychainService, keychainAccount, &error, answer, secondsToWait);
        // Every end of the window answers; should none have come, the caller still hears Cancel.
        asked->answerCancel();
        if (error) presentError(error);
      });
}

void KvOsxAppDelegate::runShowingDatabaseOpening(const std::function<void()>& work) {
  KvBusySheet::runShowing(frontWindow(), kvp::tr("_OPEN_DATABASE", "KvCDatabaseMerge"), work);
}

void KvOsxAppDelegate::askUserAsyncForPasswordSender(const QString& question,
                                                     KvCMainGuiPasswordCallerProtocol* sender) {
  if (!sender) return;
  const std::shared_ptr<PasswordQuestion> asked = newPasswordQuestion(
      [sender](const QString& password, const QVariant&) { sender->userEnteredPassword(password); },
      [sender](const QVariant&) { sender->userCanceledPasswordDialog(); }, QVariant());
  std::shared_ptr<KvAlert> alert = passwordAlert(question);
  alert->setDelegate(this);
  alert->setContextInfo(QVariant::fromValue(static_cast<void*>(asked.get())));
  // Shown on a turn of its own: the caller goes on, the answer comes later.
  QTimer::singleShot(0, this, [this, alert, asked] {
    if (!asked->answered) alert->showInWindow(frontWindow());
  });
}

void KvOsxAppDelegate::alertDidCloseWithResult(KvAlert&, int32_t result, const QVariant& userInput,
                                               const QVariant& contextInfo) {
  const void* key = contextInfo.value<void*>();
  if (!key) return;
  for (const std::shared_ptr<PasswordQuestion>& question : m_passwordQuestions) {
    if (question.get() != key) continue;
    const std::shared_ptr<PasswordQuestion> keep = question;
    if (result == 1) {
      keep->answerCancel();
    } else if (result == 0 && userInput.typeId() == QMetaType::QString) {
      QString password = userInput.toString();
      keep->answer(password);
      kvp::SecureBuffer::wipe(password);
    } else {
      keep->answerCancel();  // no end leaves the sender waiting
    }
    return;
  }
}

void KvOsxAppDelegate::showFileVersionConflictGUIForURL(const QUrl& url) {
  KvCDatabaseManager* manager = m_mainAppManager ? m_mainAppManager->theDatabaseManager() : nullptr;
  m_conflictSheet = std::make_unique<KvFileVersionConflictSheet>(
      url, std::make_shared<KvCCloudFileVersions>(), manager);
  m_conflictSheet->setAction([this] {
    // The sheet is inside its own call: it goes on the next turn.
    if (m_conflictSheet) {
      m_conflictSheet->close();
      m_conflictSheet.release()->deleteLater();
    }
    if (m_mainAppManager) m_mainAppManager->fileVersionConflictSolved();
  });
  m_conflictSheet->show();
}

bool KvOsxAppDelegate::showMultiDatabaseIDsConflictGUIWithDatabaseManager(
    KvCDatabaseManager* manager) {
  auto* cloud = manager ? dynamic_cast<KvCDatabaseManagerICloud*>(manager->cloud()) : nullptr;
  if (!cloud) return false;
  QList<QVariantMap> items;
  if (const auto snapshot = cloud->metaDataItemsForiCloudPaths())
    for (const kvp::CloudItem& item : snapshot->items)
      items.append(KvCDatabaseManagerICloud::metadataOfItem(item));
  m_conflictSheet = std::make_unique<KvFileVersionConflictSheet>(
      manager, items, std::make_shared<KvCCloudFileVersions>());
  m_conflictSheet->setAction([this] {
    if (m_conflictSheet) {
      m_conflictSheet->close();
      m_conflictSheet.release()->deleteLater();
    }
    if (m_mainAppManager) m_mainAppManager->multiDBIDsConflictSolved();
  });
  m_conflictSheet->show();
  return true;
}

// ---- Last stop of the command walk.

bool KvOsxAppDelegate::respondsToCommand(const QString& command) const {
  return command == QLatin1String("showAbout:") || command == QLatin1String("terminate:") ||
         command == QLatin1String("openPreferences:") ||
         command == KvCloudServicePrefPaneView::showiCloudPrefsCommand();
}

void KvOsxAppDelegate::performCommand(const QString& command, QObject*) {
  if (command == QLatin1String("showAbout:")) {
    KvOsxAboutWindowCtrl::showAbout();
  } else if (command == QLatin1String("terminate:")) {
    terminate();
  } else if (command == QLatin1String("openPreferences:")) {
    openPreferences();
  } else if (command == KvCloudServicePrefPaneView::showiCloudPrefsCommand()) {
    openCloudFolderPreferences();
  }
}

// ---- The menu bar.

QMenuBar* KvOsxAppDelegate::mainMenu(QWidget* window) {
  auto* bar = new QMenuBar(window);  // owned by the window
  bar->setObjectName(QStringLiteral("MainMenu"));
  const auto add = [](QMenu* menu, const QString& title, const QKeySequence& key, auto&& slot) {
    QAction* action = menu->addAction(title);
    if (!key.isEmpty()) action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, menu, slot);
    return action;
  };
  // A menu command: sent along the command walk, validated before its menu shows. The database
  // window registers the key equivalents of its own commands once; the menu only names them.
  const auto front = [&add](QMenu* menu, QString title, const QKeySequence& key,
                            const char* method) {
    const QString command = QLatin1String(method) + QLatin1Char(':');
    QKeySequence shortcut = key;
    if (KvOsxDBWindow::windowCommands().contains(command) && !key.isEmpty()) {
      title += QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
      shortcut = QKeySequence();
    }
    QAction* action = add(menu, title, shortcut, [method] { toFrontWindow(method); });
    action->setProperty(kMenuCommandProperty, command);
    return action;
  };
  const auto nothing = [] {};

  QMenu* app = bar->addMenu(KvCMainAppManager::applicationNameString());
  front(app, menuTextWithName("_ABOUT"), {}, "showAbout");
  app->addSeparator();
  add(app, menuText("_PREFERENCES"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
      [this] { openPreferences(); });
  app->addSeparator();
  addCheckForUpdatesItem(app, menuText("_CHECK_FOR_UPDATES"));
  app->addSeparator();
  add(app, menuTextWithName("_HIDE"), QKeySequence(Qt::CTRL | Qt::Key_H), [] {
    if (QWidget* w = QApplication::activeWindow()) w->showMinimized();
  });
  add(app, menuText("_HIDE_OTHERS"), QKeySequence(Qt::ALT | Qt::Key_H), nothing);
  add(app, menuText("_SHOW_ALL"), {}, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isMinimized()) w->showNormal();
  });
  app->addSeparator();
  front(app, menuTextWithName("_QUIT"), QKeySequence(Qt::CTRL | Qt::Key_Q), "terminate");

  QMenu* file = bar->addMenu(menuText("_FILE"));
  front(file, menuText("_CLOSE"), QKeySequence(Qt::CTRL | Qt::Key_W), "performClose");
  file->addSeparator();
  front(file, menuText("_SAVE"), QKeySequence(Qt::CTRL | Qt::Key_S), "saveDocument");
  file->addSeparator();
  QMenu* import = file->addMenu(menuText("_IMPORT"));
  front(import, menuText("_IMPORT_CSV_FILE"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
        "importCSVFile");
  front(import, menuText("_IMPORT_OFX_FILE"), {}, "importOFXFile");
  front(import, menuText("_IMPORT_QIF_FILE"), {}, "importQIFFile");
  front(import, menuText("_IMPORT_MT940_FILE"), {}, "importMT940File");
  import->addSeparator();
  front(import, menuText("_IMPORT_KAVARO3_CATEGORY_FILE"), {}, "importCategoryFile");
  QMenu* exportMenu = file->addMenu(menuText("_EXPORT"));
  front(exportMenu, menuText("_EXPORT_CSV_FILE"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        "exportCSVFile");
  file->addSeparator();
  front(file, menuText("_PRINT"), QKeySequence(Qt::CTRL | Qt::Key_P), "kavaroPrint");
  front(file, menuText("_PAGE_SETUP"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        "runPageLayout");

  QMenu* edit = bar->addMenu(menuText("_EDIT"));
  front(edit, menuText("_UNDO"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
  front(edit, menuText("_REDO"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
  edit->addSeparator();
  front(edit, menuText("_CUT"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
  front(edit, menuText("_COPY"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
  front(edit, menuText("_PASTE"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
  front(edit, menuText("_DELETE"), {}, "deleteSelection");
  front(edit, menuText("_DUPLICATE"), QKeySequence(Qt::CTRL | Qt::Key_D), "kavaroDuplicate");
  front(edit, menuText("_SELECT_ALL"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");
  edit->addSeparator();
  front(edit, menuText("_FIND"), QKeySequence(Qt::CTRL | Qt::Key_F), "find");

  QMenu* windowMenu = bar->addMenu(menuText("_WINDOW"));
  add(windowMenu, menuText("_MINIMIZE"), QKeySequence(Qt::CTRL | Qt::Key_M), [] {
    if (QWidget* w = QApplication::activeWindow()) w->showMinimized();
  });
  add(windowMenu, menuText("_ZOOM"), {}, [] {
    if (QWidget* w = QApplication::activeWindow())
      w->isMaximized() ? w->showNormal() : w->showMaximized();
  });
  windowMenu->addSeparator();
  add(windowMenu, menuText("_DB_MANAGER_WINDOW"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
    if (m_mainAppManager && m_mainAppManager->theDatabaseManager())
      m_mainAppManager->theDatabaseManager()->showDatabaseManagerGui();
  });
  front(windowMenu, menuText("_OVERVIEW_VIEW"), QKeySequence(Qt::CTRL | Qt::Key_1),
        "openOverviewGui");
  front(windowMenu, menuText("_ACCOUNT_VIEW"), QKeySequence(Qt::CTRL | Qt::Key_2),
        "openAccountGui");
  front(windowMenu, menuText("_ANALYSES_VIEW"), QKeySequence(Qt::CTRL | Qt::Key_3),
        "openAnalysesGui");
  front(windowMenu, menuText("_CONTACT_VIEW"), QKeySequence(Qt::CTRL | Qt::Key_4),
        "openContactsGui");
  front(windowMenu, menuText("_CATEGORY_VIEW"), QKeySequence(Qt::CTRL | Qt::Key_5),
        "openCategoriesGui");
  front(windowMenu, menuText("_PREFS_VIEW_KAVARO"), QKeySequence(Qt::CTRL | Qt::Key_9),
        "openDatabaseSettingsGui");
  windowMenu->addSeparator();
  add(windowMenu, menuText("_BRING_ALL_TO_FRONT"), {}, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->raise();
  });

  QMenu* help = bar->addMenu(menuText("_HELP"));
  const std::shared_ptr<KvAppMakerServices> maker = m_makerServices;
  add(help, menuTextWithName("_APP_HELP"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question),
      [maker] { maker->showHelp(nullptr); })
      ->setEnabled(maker->canShowHelp());
  help->addSeparator();
  add(help, kvp::tr("_DB_MANAGER_GUI_SUBSCRIBE_NEWSLETTER"), {}, [maker] {
    maker->subscribeNewsletterFromMenu();
  })->setEnabled(maker->canSubscribeNewsletter());
  for (QMenu* menu : {app, file, import, exportMenu, edit, windowMenu, help})
    validateMenuCommandsOnShow(menu);
  return bar;
}

// ---- Merge windows.

std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> KvOsxAppDelegate::createNewMergeDatabaseGuiCtrl() {
  auto ctrl = std::make_shared<KvDatabaseMergeGuiCtrl>();
  m_mergeGuiCtrls.removeIf(
      [](const std::weak_ptr<KvDatabaseMergeGuiCtrl>& weak) { return weak.expired(); });
  m_mergeGuiCtrls << ctrl;
  return ctrl;
}

bool KvOsxAppDelegate::cancelWaitingMergeQuestionsAndWait(int timeoutMs) {
  KvCDatabaseManager* databases =
      m_mainAppManager ? m_mainAppManager->theDatabaseManager() : nullptr;
  QElapsedTimer timer;
  timer.start();
  while (true) {
    for (const std::weak_ptr<KvDatabaseMergeGuiCtrl>& weak : std::as_const(m_mergeGuiCtrls))
      if (const auto ctrl = weak.lock()) ctrl->answerWaitingQuestionWithCancel();
    if (!databases || databases->countOfRunningMerges() == 0) return true;
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}
