/*
 * Shows the settings of one account as three segments, of which only the chosen one exists as a
 * pane. Both the segmented control and calls from code end in loadPane, which takes the old pane
 * down, builds the new one, gives it its account and managers and puts its view into the main
 * view. Changes reported by the accounts manager or by undo go through updateGui to the current
 * pane and the title. These reports arrive only between loadGuiElements and unloadGuiElements.
 */
#include "KvAccountSettings.h"

#include "KvAccountSettingsMainView.h"
#include "KvAccountSettingsPaneCtrl.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvNameTypeAhead.h"
#include "KvRefusedInputHold.h"
#include "KvOrganizerEditBarInterface.h"
#include "KvHBCISettingsPaneCtrl.h"
#include "KvScrollView.h"
#include "KvSegmentedControl.h"
#include "KvSettingsContentHeaderBarView.h"
#include "KvTextField.h"
#include "KvCMocUndoManager.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "ViewInterface.h"

KvAccountSettings::KvAccountSettings(KvCOpenDatabaseManager* manager, KvCDAccount* account,
                                     KvAccountsSectionGuiCtrl* section)
    : openDBManager_(manager), currentAcc_(account), section_(section) {
  buildView();
}

// The pane is taken out and unloaded while the main view still exists, and the main view is
// deleted last.
KvAccountSettings::~KvAccountSettings() {
  unloadGuiElements();
  if (currentPane_) {
    currentPane_->removeFromSuperView();
    currentPane_->unloadGuiElements();
    currentPane_.reset();
  }
  if (headerView_) headerView_->deleteLater();
  delete accountSettingsView_.data();
}

// Without a manager or an account no main view is made, and the methods working on it do nothing.
// The account therefore has to be given to the constructor; setCurrentAccount only exchanges it
// and builds no view.
void KvAccountSettings::buildView() {
  if (!openDBManager_) return;
  accountsManager_ = dynamic_cast<KvCAccountsManager*>(openDBManager_->accountsManager());
  if (!currentAcc_) return;
  onlineManager_ = dynamic_cast<KvCOnlineManager*>(openDBManager_->onlineManager());
  auto* view = new KvAccountSettingsMainView(QRectF(0, 0, 300, 300));
  view->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  view->setAccountTitle(currentAcc_->title_for_gui());
  accountSettingsView_ = view;
  KvSegmentedControl* control = view->settingsSectionControl();
  if (!control) return;
  struct Row {
    const char* title;
    const char* shortTitle;
    Segment segment;
  };
  static const Row rows[] = {
      {"_ACC_SETTINGS_GENERAL", nullptr, Segment::General},
      {"_ACC_SETTINGS_DATA", "_ACC_SETTINGS_DATA_SHORT", Segment::Data},
      {"_ACC_SETTINGS_ONLINE", "_ACC_SETTINGS_ONLINE_SHORT", Segment::Online}};
  for (const Row& row : rows) {
    // Indexed by the segment's value, so this order must match the values of Segment. The same
    // values serve as button indexes in the control, which ties the order of the rows to them as
    // well.
    static const char* const actions[] = {"loadGeneralSettings", "loadAccountSettings",
                                          "loadHBCISettings"};
    const Segment segment = row.segment;
    KvButton* button = control->addButtonWithTitleImage(
        kvp::tr(row.title), QImage(), QLatin1String(actions[int(segment)]), this,
        [this, segment](const QVariant&) { loadPane(segment); });
    if (button && row.shortTitle) button->setTitle_short(kvp::tr(row.shortTitle));
  }
  control->setSegmentedStyle(0);
  control->setSelectedIndex(0);
  // If selecting index 0 has already run the button's action, the General pane is there and this
  // call returns at once; otherwise it loads the pane.
  loadGeneralSettings();
}

void KvAccountSettings::loadGeneralSettings() { loadPane(Segment::General); }

// The change to General can be refused while an input holds the user. The current pane is then of
// another type, the cast gives null and no field is passed on.
void KvAccountSettings::focusNameField() {
  loadPane(Segment::General);
  auto* pane = dynamic_cast<KvGeneralSettingsPaneCtrl*>(currentPane_.get());
  KvNameTypeAhead::editName(pane ? pane->accountNameField() : nullptr);
}
void KvAccountSettings::loadAccountSettings() { loadPane(Segment::Data); }
void KvAccountSettings::loadHBCISettings() { loadPane(Segment::Online); }

// Replaces the current pane by the one for the segment. Nothing happens when that segment is
// already shown, so typed text and scroll position survive a second click on it.
void KvAccountSettings::loadPane(Segment segment) {
  if (!accountSettingsView_) return;
  if (currentPane_ && segment_ == segment) return;
  KvSegmentedControl* control = accountSettingsView_->settingsSectionControl();
  // Another segment over a start balance that could not be read would drop it unread: the
  // control goes back to the segment shown (its action then finds it shown).
  if (currentPane_ && KvRefusedInputHold::holdsUserIn(accountSettingsView_->window())) {
    if (control) control->setSelectedIndex(qint64(segment_));
    return;
  }
  if (control && control->selectedIndex() != qint64(segment)) {
    // A segment chosen in code moves the control, whose action comes back here.
    control->setSelectedIndex(qint64(segment));
    // The control's action may have run this method to its end in the nested call. Example:
    // General is shown and code asks for Online; moving the control loads the Online pane, and the
    // outer call finds segment_ at Online and stops instead of building the pane a second time.
    if (currentPane_ && segment_ == segment) return;
  }
  // The main view has to let go of the old content view before reset destroys the pane behind it.
  if (currentPane_) {
    currentPane_->removeFromSuperView();
    currentPane_->unloadGuiElements();
    accountSettingsView_->setContentView(nullptr);
    currentPane_.reset();
  }
  // Set before the pane is built, so that a nested call for the same segment finds the right value
  // once currentPane_ is filled.
  segment_ = segment;
  switch (segment) {
    case Segment::General: {
      auto pane = std::make_unique<KvGeneralSettingsPaneCtrl>();
      pane->setAccountsManager(accountsManager_);
      pane->setCurrentAcc(currentAcc_);
      currentPane_ = std::move(pane);
      break;
    }
    case Segment::Data: {
      auto pane = std::make_unique<KvAccountSettingsPaneCtrl>();
      pane->setCurrentAcc(currentAcc_);
      // printAction later asks the pane for this target and starts printing through it.
      pane->setPrintTarget(this);
      pane->setOpenDBManager(openDBManager_);
      currentPane_ = std::move(pane);
      break;
    }
    case Segment::Online: {
      auto pane = std::make_unique<KvHBCISettingsPaneCtrl>();
      pane->setCurrentAcc(currentAcc_);
      pane->setOnlineManager(onlineManager_);
      currentPane_ = std::move(pane);
      break;
    }
  }
  // Loading comes after the setters above, so the pane has its account and managers when it builds
  // its controls, and its content view is fetched only after loading.
  currentPane_->loadGuiElements();
  accountSettingsView_->setContentView(currentPane_->paneContentView());
}

void KvAccountSettings::updateGui() {
  if (currentPane_) currentPane_->updateGui();
  if (accountSettingsView_ && currentAcc_)
    accountSettingsView_->setAccountTitle(currentAcc_->title_for_gui());
}

// The pane and the chosen segment stay; only the account behind them changes. An object of another
// type counts as null, in which case the heading keeps the last title.
void KvAccountSettings::setCurrentAccount(kvp::ManagedObject* object) {
  auto* account = dynamic_cast<KvCDAccount*>(object);
  if (account == currentAcc_) return;
  currentAcc_ = account;
  // The pane is asked for its concrete type because each of the three gets the account through its
  // own class. Another kind of pane needs a branch here too, or it would go on showing the old
  // account.
  if (auto* general = dynamic_cast<KvGeneralSettingsPaneCtrl*>(currentPane_.get()))
    general->setCurrentAcc(account);
  else if (auto* data = dynamic_cast<KvAccountSettingsPaneCtrl*>(currentPane_.get()))
    data->setCurrentAcc(account);
  else if (auto* online = dynamic_cast<KvHBCISettingsPaneCtrl*>(currentPane_.get()))
    online->setCurrentAcc(account);
  updateGui();
}

// Any changed value of the shown account refreshes pane and title, as the title may depend on it;
// other accounts are ignored.
void KvAccountSettings::updateAccountKeyPath(KvCDAccount* account, const QString& /*keyPath*/) {
  if (account && account == currentAcc_) updateGui();
}

void KvAccountSettings::accountsManagerWillDeallocate(KvCAccountsManager* /*manager*/) {
  accountsManager_ = nullptr;
  registered_ = false;
  // Of the three panes, loadPane hands the accounts manager only to the General one, so only that
  // pane has to forget it.
  if (auto* general = dynamic_cast<KvGeneralSettingsPaneCtrl*>(currentPane_.get()))
    general->setAccountsManager(nullptr);
}

// ---- Content controller ------------------------------------------------------------------------

QWidget* KvAccountSettings::contentView() { return accountSettingsView_; }

// Safe to repeat, since the flag and the token prevent a second registration. If the manager did
// not accept the controller, the flag stays false and the next call tries again.
void KvAccountSettings::loadGuiElements() {
  if (accountsManager_ && !registered_)
    registered_ = accountsManager_->addAccountsGuiController(this);
  // Undo and redo change values behind the controls: they show the stored ones again.
  if (!undoToken_)
    undoToken_ = kvp::NotificationCenter::defaultCenter().addObserver(
        KvCMocUndoManager::DidUpdateGuiNotification, nullptr,
        [this](const kvp::Notification&) { updateGui(); }, this);
  updateGui();
}

// Ends the reports but leaves the current pane loaded; the pane is unloaded only when it is
// replaced or in the destructor.
void KvAccountSettings::unloadGuiElements() {
  if (undoToken_) kvp::NotificationCenter::defaultCenter().removeObserver(undoToken_);
  undoToken_ = 0;
  if (accountsManager_ && registered_) accountsManager_->removeAccountsGuiController(this);
  registered_ = false;
}

void KvAccountSettings::addAsSubViewToContainerView(QWidget* container) {
  if (accountSettingsView_) accountSettingsView_->placeInContainer(container);
}

void KvAccountSettings::addAsSubViewToScrollView(KvScrollView* scrollView) {
  if (accountSettingsView_) accountSettingsView_->placeInScrollView(scrollView);
}

void KvAccountSettings::removeFromSuperView() {
  if (accountSettingsView_) accountSettingsView_->takeOut();
}

// The bar is made on first request and kept; it is made anew if it has been destroyed in the
// meantime.
QWidget* KvAccountSettings::contentHeaderBarView() {
  if (!headerView_)
    headerView_ =
        KvSettingsContentHeaderBarView::newClosingSettingsIn(section_, "_ACC_SETTINGS_CLOSE");
  return headerView_;
}

// ---- Print command -----------------------------------------------------------------------------

bool KvAccountSettings::isPrintAvailable() const {
  // Printing exists only in the Data segment, so the type of the current pane decides.
  return dynamic_cast<KvAccountSettingsPaneCtrl*>(currentPane_.get()) != nullptr;
}

// Does nothing in the other segments or when the pane has no print target, so it can be called
// without asking isPrintAvailable first.
void KvAccountSettings::printAction(QObject* sender) {
  auto* data = dynamic_cast<KvAccountSettingsPaneCtrl*>(currentPane_.get());
  if (data && data->printTarget()) data->printTarget()->kavaroPrint(sender);
}

// ---- Accessors ---------------------------------------------------------------------------------

KvAccountSettingsMainView* KvAccountSettings::mainView() const { return accountSettingsView_; }
