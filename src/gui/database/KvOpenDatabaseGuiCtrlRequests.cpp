// The answers of the open-database window to the core's requests.
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include "KvAccountsSectionGuiCtrlInterface.h"
#include "KvAlert.h"
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSettingsSectionGuiCtrlInterface.h"
#include "KvInfoView.h"
#include "KvImportSheetServices.h"
#include "KvInfoViewCtrl.h"
#include "KvMigrationProgressView.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxDBWindow.h"
#include "KvPasswordController.h"
#include "KvPendingEditProtocol.h"
#include "Localization.h"
#include "UserDefaults.h"

namespace {

// The lambdas hold their own copies of the callbacks, so the answer stays usable after the
// question that built it has returned. Both the database password and the PIN questions hand their
// callbacks to KvPasswordController in this form.
KvPasswordController::Answer secretAnswer(QObject* target,
                                          const KvCOpenDatabaseGuiCtrlProtocol::TextResult& result,
                                          const KvCOpenDatabaseGuiCtrlProtocol::Cancel& cancel,
                                          const QVariant& userInfo) {
  KvPasswordController::Answer answer;
  answer.target = target;
  // Either callback may be empty; the check turns the answer into a no-op instead of a call
  // through an empty function.
  answer.result = [result](const QString& secret, const QVariant& info) {
    if (result) result(secret, info);
  };
  answer.cancel = [cancel](const QVariant& info) {
    if (cancel) cancel(info);
  };
  answer.userInfo = userInfo;
  return answer;
}

}  // namespace

// The manager is set before the window is shown, so the window comes up with its database already
// in place.
void KvOpenDatabaseGuiCtrl::showOpenDatabaseMainGUI(KvCOpenDatabaseManager* manager) {
  setOpenDatabaseManager(manager);
  showMainWindow();
}

// The section is unloaded with a null controller first, while the main window is still there for
// it to leave.
void KvOpenDatabaseGuiCtrl::closeOpenDatabaseMainGUI() {
  loadSectionGuiControllerAnimated(nullptr);
  closeMainWindow();
}

void KvOpenDatabaseGuiCtrl::openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) {
  // Only the manager held here is dropped. A notice from a different manager, arriving after
  // another database was set, leaves the current one alone.
  if (manager && manager == manager_) setOpenDatabaseManager(nullptr);
}

// A null error shows nothing, so callers can pass on whatever they got. With a main window the
// alert becomes its sheet. If the dialog manager refuses the alert, the description goes to the
// log so the error leaves a trace.
void KvOpenDatabaseGuiCtrl::presentErrorInDatabaseGUI(const KvErrorPtr& error) {
  if (!error) return;
  auto alert = std::make_shared<KvAlert>(error);
  if (mainWindow_) alert->setSheetHolderWindow(mainWindow_);
  if (!alert->runWithDialogManager(manager_ ? manager_->dialogManager() : nullptr))
    qWarning().noquote() << "Error not shown:" << error->description();
}

// True means that the question was scheduled, not that its window is up. The error parameter is
// therefore left untouched: a failure to start the dialog happens after the return and is
// presented by presentErrorInDatabaseGUI instead.
bool KvOpenDatabaseGuiCtrl::askGUIForDatabasePasswordWithAuthentication(const QString& question,
                                                                        KvErrorPtr*,
                                                                        const TextResult& result,
                                                                        const Cancel& cancel,
                                                                        const QVariant& userInfo) {
  if (!manager_) return false;
  // The password window of the open, on a turn of its own so the question returns to its caller
  // first: after too many wrong passwords of the database it shows the wait, and OK waits as
  // long, while the window goes on being drawn.
  const QPointer<KvCOpenDatabaseManager> database(manager_);
  // Everything is captured by value because the reference parameters are gone when the timer
  // fires. Passing this as the context drops the call if the controller is destroyed first, and
  // the guarded pointer covers a manager that goes away in between.
  QTimer::singleShot(0, this, [this, database, question, result, cancel, userInfo] {
    if (!database) return;
    KvErrorPtr shown;
    // The last argument is asked for the remaining wait while the window is up, so it holds the
    // guarded pointer too and reports 0 seconds once the manager is gone.
    KvPasswordController::startPasswordDialogForDatabaseInWindow(
        mainWindow_, kvp::tr("_DB_PASSWORD"), question, KvPasswordController::keysPicture(),
        QString(), QString(), &shown, secretAnswer(this, result, cancel, userInfo),
        [database] { return database ? database->secondsBeforeNextPasswordTry() : 0; });
    if (shown) presentErrorInDatabaseGUI(shown);
  });
  return true;
}

// Unlike the variant with authentication, this runs a plain alert at once and the return value
// tells whether the dialog manager took it. The error parameter is not filled.
bool KvOpenDatabaseGuiCtrl::askGUIForDatabasePassword(const QString& question, KvErrorPtr*,
                                                      const TextResult& result,
                                                      const Cancel& cancel,
                                                      const QVariant& userInfo) {
  // OK only: the question ends by confirming or by the dialog queue aborting.
  auto alert = std::make_shared<KvAlert>(kvp::tr("_DB_PASSWORD"), question, false, nullptr,
                                         QVariant(), 1, QList<bool>{true});
  if (mainWindow_) alert->setSheetHolderWindow(mainWindow_);
  alert->setDialogResultMode(1);
  alert->setDialogResultTarget(this);
  // The alert delivers its answer as a variant; the caller expects text, so it is converted here
  // before being passed on with the user info.
  alert->setDialogResultAction([result](const QVariant& answer, const QVariant& info) {
    if (result) result(answer.toString(), info);
  });
  alert->setDialogCancelAction([cancel](const QVariant& info) {
    if (cancel) cancel(info);
  });
  alert->setDialogUserInfo(userInfo);
  alert->setImage(KvPasswordController::keysPicture());
  // Without a manager there is no dialog queue: the alert is not run and the question counts as
  // not asked.
  return manager_ && alert->runWithDialogManager(manager_->dialogManager());
}

// False with the error untouched means that the provider was null or of another class, since the
// cast yields null for both. Otherwise the result and the error come straight from
// KvPasswordController, which is called directly rather than on a later turn.
bool KvOpenDatabaseGuiCtrl::askGUIForHBCIPIN(kvp::ManagedObject* provider, KvErrorPtr* error,
                                             const TextResult& result, const Cancel& cancel,
                                             const QVariant& userInfo) {
  auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider);
  if (!hbci) return false;
  return KvPasswordController::startHbciPinForHBCIProvider(
      hbci, manager_ ? manager_->onlineManager() : nullptr, mainWindow_, QImage(), error,
      secretAnswer(this, result, cancel, userInfo));
}

// The same path as askGUIForHBCIPIN, with the cast guarding against a provider of the other kind.
bool KvOpenDatabaseGuiCtrl::askGUIForOFXPIN(kvp::ManagedObject* provider, KvErrorPtr* error,
                                            const TextResult& result, const Cancel& cancel,
                                            const QVariant& userInfo) {
  auto* ofx = dynamic_cast<KvCDOFXProvider*>(provider);
  if (!ofx) return false;
  return KvPasswordController::startOfxPinForOFXProvider(
      ofx, manager_ ? manager_->onlineManager() : nullptr, mainWindow_, QImage(), error,
      secretAnswer(this, result, cancel, userInfo));
}

// Returns whether the text has to scroll and for how many seconds it is shown. Up to 24 characters
// stand still for 4 seconds and 25 to 100 scroll for 4 seconds. Beyond that the time grows with
// the text: 240 characters give 240 / 24 + 4 = 14 seconds.
std::pair<bool, double> KvOpenDatabaseGuiCtrl::tickerModeForLength(qsizetype length) {
  if (length <= 24) return {false, 4.0};
  if (length <= 100) return {true, 4.0};
  return {true, double(length) / 24.0 + 4.0};
}

void KvOpenDatabaseGuiCtrl::displayLowImportantMessageForUser(const QString& message) {
  // Such messages are dropped, not queued, when there is no information view to show them.
  if (message.isEmpty() || !infoViewCtrl_) return;
  const auto [ticker, seconds] = tickerModeForLength(message.size());
  infoViewCtrl_->showMessageAsTickerWithDuration(message, ticker, seconds);
}

void KvOpenDatabaseGuiCtrl::showDatabaseMigrationGUI() {
  // One migration window at a time: a repeated request leaves the open one as it is.
  if (migrationWindow_) return;
  auto* window = new KvMigrationProgressView(QRectF(0, 0, 300, 300));
  window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  window->setAttribute(Qt::WA_TranslucentBackground);
  // closeDatabaseMigrationGui deletes the window itself after closing it. If closing deleted it as
  // well, the window would be destroyed twice.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->resize(300, 300);
  // The offset of 150 is half the window's 300 points, so a visible centre at (960, 540) puts the
  // corner at (810, 390). With no screen reported, the position is left to the platform.
  if (const auto screen = mainScreenFrames()) {
    const QPointF center = screen->visible.center();
    window->move(int(center.x() - 150), int(center.y() - 150));
  }
  migrationWindow_ = window;
  window->show();
  window->raise();
}

void KvOpenDatabaseGuiCtrl::closeDatabaseMigrationGui() {
  if (!migrationWindow_) return;
  QWidget* window = migrationWindow_;
  // The member is cleared before the window closes, so code that runs during the close already
  // finds no migration window and a nested call returns at once.
  migrationWindow_ = nullptr;
  window->close();
  delete window;
}

// The import sheets and questions come from the import GUI's services.
QObject* KvOpenDatabaseGuiCtrl::importCSVGuiCtrlForCSVManager(QObject* importer) {
  // The four import methods differ only in the queue kind they pass. The services get this
  // controller as their host, and their result is used directly, so they have to be installed
  // before an import starts.
  return KvImportSheetServices::installed()->newImportSheetCtrl(*this, KvCImportQueue::CSV,
                                                                importer);
}
QObject* KvOpenDatabaseGuiCtrl::importOFXGuiCtrlForOFXManager(QObject* importer) {
  return KvImportSheetServices::installed()->newImportSheetCtrl(*this, KvCImportQueue::OFX,
                                                                importer);
}
QObject* KvOpenDatabaseGuiCtrl::importQIFGuiCtrlForQIFManager(QObject* importer) {
  return KvImportSheetServices::installed()->newImportSheetCtrl(*this, KvCImportQueue::QIF,
                                                                importer);
}
QObject* KvOpenDatabaseGuiCtrl::importMT940GuiCtrlForMT940Manager(QObject* importer) {
  return KvImportSheetServices::installed()->newImportSheetCtrl(*this, KvCImportQueue::MT940,
                                                                importer);
}

// Starts with no file chosen, unlike showAccountSelectionForFile, which is given one.
void KvOpenDatabaseGuiCtrl::showCSVFileSelection() {
  KvImportSheetServices::installed()->showCSVFileSelection(*this);
}

void KvOpenDatabaseGuiCtrl::showCSVFileFromUserDefaults() {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString key = QStringLiteral("DatabaseFileImportURL");
  const QVariant stored = defaults.objectForKey(key);
  // The entry is removed before it is looked at, so a stored file is offered once and does not
  // come back at the next call, even if it turns out to be unusable.
  defaults.removeObjectForKey(key);
  // The setting may hold a URL or its text. A missing entry becomes an empty string and so an
  // empty URL, which ends the method below.
  const QUrl url = stored.typeId() == QMetaType::QUrl ? stored.toUrl() : QUrl(stored.toString());
  if (url.isEmpty()) return;
  // The selection opens half a second later rather than inside this call, and not at all if the
  // controller is destroyed before then.
  QTimer::singleShot(500, this, [this, url] { showAccountSelectionForFile(url); });
}

void KvOpenDatabaseGuiCtrl::showAccountSelectionForFile(const QUrl& file) {
  selectAccountForFile(file, false);
}

void KvOpenDatabaseGuiCtrl::showAccountSelectionForMT940File(const QUrl& file) {
  selectAccountForFile(file, true);
}

// Both public variants end here; the flag only chooses the queue the file is imported through.
void KvOpenDatabaseGuiCtrl::selectAccountForFile(const QUrl& file, bool mt940) {
  KvImportSheetServices::installed()->showAccountSelectionForFile(
      *this, file, mt940 ? KvCImportQueue::MT940 : KvCImportQueue::CSV);
}

// ---- Navigation.

void KvOpenDatabaseGuiCtrl::showAccountsInGui(const QList<kvp::ManagedObject*>& accounts) {
  loadAccountsGuiAndShowAccounts(accounts);
}

void KvOpenDatabaseGuiCtrl::showContactInContactGui(kvp::ManagedObject* contact) {
  loadContactsGuiAndShowContact(contact);
}

// The section is loaded first, with no particular account, because its controller is asked for
// only afterwards. The same order holds in the budget and stock methods below; if there is no
// finances controller, the selection is skipped.
void KvOpenDatabaseGuiCtrl::showAccountListAndSelect(kvp::ManagedObject* folder, bool select) {
  loadAccountsGuiAndShowAccounts({});
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->showAccountListAndSelect(folder, select);
}

void KvOpenDatabaseGuiCtrl::showEntryInTransactionGui(kvp::ManagedObject* entry) {
  auto* basis = dynamic_cast<KvCDBasisEntry*>(entry);
  KvCDAccount* account = basis ? basis->account() : nullptr;
  // An object that is not an entry, or an entry without an account, leaves the current section on
  // screen.
  if (!account) return;
  loadAccountsGuiAndShowAccounts({account});
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->selectEntriesFromArray({entry});
}

void KvOpenDatabaseGuiCtrl::showEntriesInTransactionGui(const QList<kvp::ManagedObject*>& entries) {
  QList<kvp::ManagedObject*> accounts;  // each once, in the order of the entries
  for (kvp::ManagedObject* entry : entries) {
    auto* basis = dynamic_cast<KvCDBasisEntry*>(entry);
    KvCDAccount* account = basis ? basis->account() : nullptr;
    if (account && !accounts.contains(account)) accounts.append(account);
  }
  // Entries without an account add nothing to the list; if none has one, there is nowhere to go
  // and the section stays.
  if (accounts.isEmpty()) return;
  bool shown = false;
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl()) {
    const QList<kvp::ManagedObject*> selected = finances->selectedElements();
    // The selection is good enough if it covers all needed accounts. For entries of A and B, a
    // selection of A, B and C is kept (3 >= 2 and both are in it), while A alone fails the count
    // and is replaced.
    shown = selected.size() >= accounts.size();
    for (kvp::ManagedObject* account : accounts) shown = shown && selected.contains(account);
  }
  if (!shown) loadAccountsGuiAndShowAccounts(accounts);
  // The controller is fetched again because loading the accounts above may have brought in the
  // section that was absent before.
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->selectEntriesFromArray(entries);
}

void KvOpenDatabaseGuiCtrl::showCategoryInCategoryGui(kvp::ManagedObject* category) {
  loadCategoriesGuiAndShowCategory(category);
}

void KvOpenDatabaseGuiCtrl::showOnlineProviderInSettingsGui(kvp::ManagedObject* provider) {
  // Here the load call itself returns the section's controller; null means that it could not be
  // loaded and nothing is shown.
  if (KvDBSettingsSectionGuiCtrlInterface* settings = loadDatabaseSettingsGui())
    settings->showOnlineProviderPaneForProvider(provider);
}

void KvOpenDatabaseGuiCtrl::showWizardInSettingsGui() {
  if (KvDBSettingsSectionGuiCtrlInterface* settings = loadDatabaseSettingsGui())
    settings->showWizard();
}

void KvOpenDatabaseGuiCtrl::showBudgetAndSelect(kvp::ManagedObject* budget, bool select) {
  loadAccountsGuiAndShowAccounts({});
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->showBudgetAndSelect(budget, select);
}

void KvOpenDatabaseGuiCtrl::showBudgetListAndSelect(kvp::ManagedObject* folder, bool select) {
  loadAccountsGuiAndShowAccounts({});
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->showBudgetListAndSelect(folder, select);
}

void KvOpenDatabaseGuiCtrl::showStockAndSelect(kvp::ManagedObject* stock, bool select) {
  loadAccountsGuiAndShowAccounts({});
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->showStockAndSelect(stock, select);
}

void KvOpenDatabaseGuiCtrl::showStockListAndSelect(kvp::ManagedObject* folder, bool select) {
  loadAccountsGuiAndShowAccounts({});
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->showStockListAndSelect(folder, select);
}

// Finds the field whose edit matters to the database window: first the application's focus if it
// lies inside the main window, then the field the window itself remembers. Null means that there
// is no window or no such field outside a dialog.
QWidget* KvOpenDatabaseGuiCtrl::focusedFieldOfWindow() const {
  if (!mainWindow_) return nullptr;
  // Text typed into a dialog (a prompt, an import sheet, a file panel) is taken by its buttons.
  const auto inDialog = [](const QWidget* widget) {
    return qobject_cast<const QDialog*>(widget->window()) != nullptr;
  };
  QWidget* focus = QApplication::focusWidget();
  // The climb through the parents also leaves a dialog that has the main window as its parent, so
  // reaching the main window does not prove that the field is in it. The dialog test settles that,
  // and the break falls through to the window's own focus.
  for (const QWidget* at = focus; at; at = at->parentWidget())
    if (at == mainWindow_) {
      if (!inDialog(focus)) return focus;
      break;
    }
  // Under a dialog, or while another window has the keys, the window's own focus keeps its edit
  // running.
  QWidget* own = mainWindow_->focusWidget();
  return own && !inDialog(own) ? own : nullptr;
}

bool KvOpenDatabaseGuiCtrl::isUserEditingInDatabaseGUI() const {
  // Only text typed since the field's edit began is not yet data: a field that merely holds the
  // focus (the cursor resting in the next field after Tab, a new account's name field) holds
  // nothing back.
  const KvPendingEditProtocol* edit = KvPendingEditProtocol::editHolding(focusedFieldOfWindow());
  // Takes the same field as commitPendingEditInDatabaseGUI, so the edit reported here is the one a
  // commit would take.
  return edit && edit->hasPendingEdit();
}

bool KvOpenDatabaseGuiCtrl::commitPendingEditInDatabaseGUI() {
  return KvPendingEditProtocol::commitPendingEditHolding(focusedFieldOfWindow());
}
