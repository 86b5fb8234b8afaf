/*
 * Builds the form for one account folder once, in the constructor, and from then on only refills
 * it. A control's action runs a change method, which hands the new value to the accounts manager
 * and does not touch the other controls. The way back is updateGui, reached from the manager's key
 * path callbacks, from the undo notification and when another folder is set. Those callbacks
 * arrive only between loadGuiElements and unloadGuiElements, since the constructor registers
 * nowhere. Positions come from layoutGuiWithFrame, which runs again on each frame change of the
 * content view.
 */
#include "KvAccountFolderSettings.h"

#include <cmath>

#include "FontTable.h"
#include "KvAccountPaneBase.h"
#include "KvAccountSettingsMainView.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvCDAccountList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvNameTypeAhead.h"
#include "KvOrganizerEditBarInterface.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvScrollView.h"
#include "KvSettingsContentHeaderBarView.h"
#include "KvTextField.h"
#include "KvCMocUndoManager.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "ViewInterface.h"

// Manager and folder may both be null: the view is built all the same, updateGui then leaves the
// controls empty and the change methods do nothing.
KvAccountFolderSettings::KvAccountFolderSettings(KvCOpenDatabaseManager* manager,
                                                 KvCDAccountList* list,
                                                 KvAccountsSectionGuiCtrl* section)
    : openDBManager_(manager), currentAccountList_(list), section_(section) {
  // The cast gives null for a manager of another type, which every later use of accountsManager_
  // checks for.
  accountsManager_ =
      manager ? dynamic_cast<KvCAccountsManager*>(manager->accountsManager()) : nullptr;
  auto* main = new KvAccountSettingsMainView(QRectF(0, 0, 300, 300));
  main->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  main->setShowsSectionControl(false);
  mainView_ = main;
  auto* content = new KvView(QRectF(0, 0, 10, 10));
  // From here on frame changes reach layoutGuiWithFrame, even before the controls exist, so that
  // method returns until the scroll view and the name field are there.
  content->setViewDelegate(this);
  contentView_ = content;
  auto* scroll = new KvScrollView(QRectF(0, 0, 300, 300));
  content->addSubview(scroll);
  scrollView_ = scroll;
  // Makes a label and puts it into the scrollable content, so that it moves with the controls it
  // belongs to.
  const auto label = [scroll](const QString& text) {
    KvLabel* l = KvPreferencePane::createSettingsLabelWithText(text);
    scroll->addSubviewScrollable(l);
    return l;
  };
  // The action is passed as a member function pointer so that both checkboxes share one wiring.
  // The 10 × 10 frame is only a start value that the layout replaces.
  const auto checkbox = [this, scroll](const char* key, void (KvAccountFolderSettings::*action)()) {
    auto* box = new KvCheckbox(QRectF(0, 0, 10, 10));
    box->setTitle(kvp::tr(key));
    box->setTargetAction(this, [this, action](KvCheckbox&) { (this->*action)(); });
    scroll->addSubviewScrollable(box);
    return box;
  };
  nameLabel_ = label(kvp::tr("_ACC_FOLDER_SETTINGS_FOLDER_TITLE"));
  nameField_ = KvPreferencePane::createSettingsTextField();
  nameField_->setPlaceholder(kvp::tr("_NO_TITLE"));
  nameField_->setTargetAction(this, [this](KvTextField&) { changeTitle(); });
  scroll->addSubviewScrollable(nameField_);
  includeInFundsCheckbox_ =
      checkbox("_ACC_SETTINGS_INCLUDE_IN_FUNDS", &KvAccountFolderSettings::changeIncludedInFunds);
  includeInFundsInfoLabel_ = label(kvp::tr("_ACC_FOLDER_SETTINGS_INCLUDE_IN_FUNDS_INFO"));
  includeInFundsInfoLabel_->setFont(kvp::FontTable::systemFont(11));
  includeInFundsInfoLabel_->setLineBreakMode(0);
  currencyLabel_ = label(kvp::tr("_ACC_FOLDER_SETTINGS_FOLDER_CURRENCY"));
  currencyPopUp_ = KvPreferencePane::createSettingsPopUpButton();
  currencyPopUp_->setMenu(
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()));
  // The command is bound item by item, as the action sits on the menu items and not on the pop-up
  // button.
  if (KvMenu* menu = currencyPopUp_->menu())
    for (KvMenuItem* item : menu->items())
      item->setActionForTarget(QLatin1String(KvCCurrencyManagerGUISupport::kChangeCurrencyCommand),
                               this, [this](KvMenuItem& chosen) {
                                 // The selection has to move first: changeCurrency reads the
                                 // currency from the selected item, not from the chosen one, and
                                 // would otherwise store the previous currency.
                                 if (currencyPopUp_) currencyPopUp_->selectItem(&chosen);
                                 changeCurrency();
                               });
  scroll->addSubviewScrollable(currencyPopUp_);
  colorLabel_ = label(kvp::tr("_ACC_SETTINGS_COLOR"));
  colorChooser_ = new KvColorChooserButton(QRectF(0, 0, 100, 22));
  colorChooser_->setActionForTarget(QLatin1String(KvAccountPaneBase::kChangeColorCommand), this,
                                    [this](const QVariant&) { changeColor(); });
  scroll->addSubviewScrollable(colorChooser_);
  colorMarkedCheckbox_ =
      checkbox("_ACC_FOLDER_SETTINGS_COLOR_MARKED", &KvAccountFolderSettings::changeColorMarked);
  main->setContentView(content);
  // The layout is run by hand once, so the controls have their places even if setting the content
  // view changed no frame.
  layoutGuiWithFrame(content->bounds());
  updateGui();
}

// The order matters: callbacks are ended first, then the delegate link is cut so that no frame
// change during teardown calls into this half-destroyed object. The content view is detached from
// the main view before it is deleted. The QPointers give null for a view that is already gone, and
// deleting null does nothing.
KvAccountFolderSettings::~KvAccountFolderSettings() {
  unloadGuiElements();
  if (contentView_) contentView_->setViewDelegate(nullptr);
  if (mainView_) mainView_->setContentView(nullptr);
  delete contentView_.data();
  // Unlike the two views, the header bar is deleted by the event loop, after the current call has
  // returned.
  if (headerView_) headerView_->deleteLater();
  delete mainView_.data();
}

// An object of another type counts as null. With null the controls keep the values last shown, but
// the change methods no longer store anything. Setting the same folder again does not refresh the
// form.
void KvAccountFolderSettings::setCurrentAccountList(kvp::ManagedObject* object) {
  auto* list = dynamic_cast<KvCDAccountList*>(object);
  if (list == currentAccountList_) return;
  currentAccountList_ = list;
  updateGui();
}

// Reads every value from the folder anew and overwrites what the controls show, including a title
// that has been typed but not yet stored.
void KvAccountFolderSettings::updateGui() {
  KvCDAccountList* list = currentAccountList_;
  if (!list || !nameField_) return;
  nameField_->setText(list->title());
  // Only the heading gets the substitute title. The name field stays empty and shows its
  // placeholder, so the substitute cannot be stored as a real title.
  if (mainView_)
    mainView_->setAccountTitle(list->title().isEmpty() ? kvp::tr("_FOLDER_WITHOUT_TITLE")
                                                       : list->title());
  // The folder stores the ISO letters, while the menu items are found by the ISO number in their
  // tag: "EUR" leads to 978 and selects the item with tag 978. For a code the currency manager
  // does not know, the previous selection stays.
  if (auto currency = KvCCurrencyManager::sharedManager().currencyForIsoCode(list->currency()))
    currencyPopUp_->selectItemWithTag(qint64(currency->iso_num()));
  // Red is only what a folder without a colour shows; nothing is written to the folder here.
  colorChooser_->setColor(list->colorObject().value_or(KvColor::redColor()));
  includeInFundsCheckbox_->setIsON(list->enabled());
  colorMarkedCheckbox_->setIsON(list->color_marked());
}

// The text is passed on as typed, an empty one too.
void KvAccountFolderSettings::changeTitle() {
  if (accountsManager_ && currentAccountList_ && nameField_)
    accountsManager_->changeTitleForAccountList(nameField_->text(), currentAccountList_);
}

void KvAccountFolderSettings::changeIncludedInFunds() {
  if (accountsManager_ && currentAccountList_ && includeInFundsCheckbox_)
    accountsManager_->changeEnabledStateForAccountList(includeInFundsCheckbox_->isON(),
                                                       currentAccountList_);
}

// The reverse of the lookup in updateGui: the tag 978 of the selected item gives the currency
// whose code "EUR" is stored. Without a selected item, or with a number that has no currency, the
// folder keeps its currency.
void KvAccountFolderSettings::changeCurrency() {
  if (!accountsManager_ || !currentAccountList_ || !currencyPopUp_) return;
  KvMenuItem* item = currencyPopUp_->selectedItem();
  if (auto currency =
          item ? KvCCurrencyManager::sharedManager().currencyForIsoNum(quint64(item->tag()))
               : nullptr)
    accountsManager_->changeCurrencyForAccountList(currency->iso_code(), currentAccountList_);
}

void KvAccountFolderSettings::changeColor() {
  if (accountsManager_ && currentAccountList_ && colorChooser_)
    accountsManager_->changeColorForAccountList(colorChooser_->color(), currentAccountList_);
}

void KvAccountFolderSettings::changeColorMarked() {
  if (accountsManager_ && currentAccountList_ && colorMarkedCheckbox_)
    accountsManager_->changeColorMarkedForAccountList(colorMarkedCheckbox_->isON(),
                                                      currentAccountList_);
}

// The bounds are used instead of the frame passed in, because the scroll view is placed in the
// view's own coordinates.
void KvAccountFolderSettings::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  layoutGuiWithFrame(view.bounds());
}

// Stacks the controls from top to bottom; everything below the info text moves with its height h.
// With h = 28 the currency label starts at 114, its pop-up at 138, the colour label at 168, the
// chooser at 192 and the last checkbox at 216. That one ends at 238, and the content height of 246
// leaves 8 below it. A new row has to shift all later offsets and the content height.
void KvAccountFolderSettings::layoutGuiWithFrame(const QRectF& frame) {
  if (!scrollView_ || !nameField_) return;
  const double W = frame.width();
  // A margin of 20 on the left and on the right.
  const double w = W - 40;
  const double inset = KvCheckbox::textInset();
  scrollView_->setFrame(frame);
  // Measured at the same width the label gets below, since another width could wrap into a
  // different number of lines. Rounding up keeps a fraction of a point from cutting off the last
  // line.
  const double h =
      std::ceil(includeInFundsInfoLabel_->currentNeededSizeForWidth(w - inset).height());
  nameLabel_->setFrame(QRectF(20, 0, w, 22));
  nameField_->setFrame(QRectF(20, 24, w, 22));
  includeInFundsCheckbox_->setFrame(QRectF(20, 54, w, 22));
  includeInFundsInfoLabel_->setFrame(QRectF(20 + inset, 78, w - inset, h));
  currencyLabel_->setFrame(QRectF(20, h + 86, w, 22));
  currencyPopUp_->setFrame(QRectF(20, h + 110, w, 22));
  colorLabel_->setFrame(QRectF(20, h + 140, w, 22));
  colorChooser_->setFrame(QRectF(20, h + 164, w, 22));
  colorMarkedCheckbox_->setFrame(QRectF(20, h + 188, w, 22));
  scrollView_->setScrollableContentSize(QSizeF(W, h + 218));
}

// ---- Content controller ------------------------------------------------------------------------

QWidget* KvAccountFolderSettings::contentView() { return mainView_; }

// May be called repeatedly: the flag and the token keep it from registering twice. The closing
// updateGui catches up on changes made while nothing was registered.
void KvAccountFolderSettings::loadGuiElements() {
  if (accountsManager_ && !registered_)
    registered_ = accountsManager_->addAccountsGuiController(this);
  // Undo and redo change values behind the controls: they show the stored ones again.
  if (!undoToken_)
    undoToken_ = kvp::NotificationCenter::defaultCenter().addObserver(
        KvCMocUndoManager::DidUpdateGuiNotification, nullptr,
        [this](const kvp::Notification&) { updateGui(); }, this);
  updateGui();
}

// Undoes loadGuiElements and may be called without it or twice, as the destructor calls it again.
// Resetting token and flag lets a later loadGuiElements register anew.
void KvAccountFolderSettings::unloadGuiElements() {
  if (undoToken_) kvp::NotificationCenter::defaultCenter().removeObserver(undoToken_);
  undoToken_ = 0;
  if (accountsManager_ && registered_) accountsManager_->removeAccountsGuiController(this);
  registered_ = false;
}

void KvAccountFolderSettings::addAsSubViewToContainerView(QWidget* container) {
  if (mainView_) mainView_->placeInContainer(container);
}

void KvAccountFolderSettings::addAsSubViewToScrollView(KvScrollView* scrollView) {
  if (mainView_) mainView_->placeInScrollView(scrollView);
}

void KvAccountFolderSettings::removeFromSuperView() {
  if (mainView_) mainView_->takeOut();
}

// Made on the first request and then reused. If the bar has been destroyed elsewhere, the QPointer
// is null and the next request makes a new one.
QWidget* KvAccountFolderSettings::contentHeaderBarView() {
  if (!headerView_)
    headerView_ = KvSettingsContentHeaderBarView::newClosingSettingsIn(
        section_, "_ACC_FOLDER_SETTINGS_CLOSE");
  return headerView_;
}

// The key path is ignored: whichever value changed, the whole form is read again. Changes to other
// folders are skipped.
void KvAccountFolderSettings::updateAccountListKeyPath(KvCDAccountList* list,
                                                       const QString& /*keyPath*/) {
  if (list && list == currentAccountList_) updateGui();
}

// A change to several folders at once refreshes the form a single time, and only if the shown
// folder is among them.
void KvAccountFolderSettings::updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                                        const QString& /*keyPath*/) {
  if (currentAccountList_ && lists.contains(currentAccountList_)) updateGui();
}

// The manager is going away, so it is forgotten without removing this controller from it. With the
// flag cleared, unloadGuiElements will not call it any more.
void KvAccountFolderSettings::accountsManagerWillDeallocate(KvCAccountsManager* /*manager*/) {
  accountsManager_ = nullptr;
  registered_ = false;
}

// ---- Accessors ---------------------------------------------------------------------------------

KvAccountSettingsMainView* KvAccountFolderSettings::mainView() const { return mainView_; }
KvTextField* KvAccountFolderSettings::accountListNameField() const { return nameField_; }

void KvAccountFolderSettings::focusNameField() { KvNameTypeAhead::editName(nameField_); }
KvPopUpButton* KvAccountFolderSettings::currencyPopUp() const { return currencyPopUp_; }
KvColorChooserButton* KvAccountFolderSettings::colorChooser() const { return colorChooser_; }
KvCheckbox* KvAccountFolderSettings::includeInFundsCheckbox() const {
  return includeInFundsCheckbox_;
}
KvCheckbox* KvAccountFolderSettings::colorMarkedCheckbox() const { return colorMarkedCheckbox_; }
