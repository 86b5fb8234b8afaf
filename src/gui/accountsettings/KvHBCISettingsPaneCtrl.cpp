/*
 * Drives the online part of an account's settings: it lists the providers in a pop-up, connects or
 * disconnects the account through the online manager and shows the options that fit the stored
 * connection. Choosing or removing a provider, the manager's message about added or deleted
 * providers and the undo notification lead to the same two steps: updateOnlineProvider rebuilds
 * list and menu, then updateGuiForOnlineProviderRelation shows or hides the rest and lays out.
 * Both read the account's relation afresh, so the controls follow what is stored, not what was
 * clicked. The menu tags are indexes into providers_, so list and menu must be renewed together.
 */
#include "KvHBCISettingsPaneCtrl.h"

#include <cmath>

#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCMocUndoManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvHBCIAvailableTransactionTypesView.h"
#include "KvImportSettingsView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOFXAccount.h"
#include "KvOFXAccountConnections.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvSettingsProviderCheck.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

KvHBCISettingsPaneCtrl::KvHBCISettingsPaneCtrl() = default;

// The undo observer, the manager's registry and the popover hold pointers back to this object, so
// they are released before it goes. After the unload, leaveRegistry finds registered_ false and
// does nothing.
KvHBCISettingsPaneCtrl::~KvHBCISettingsPaneCtrl() {
  unloadGuiElements();
  leaveRegistry();
}

// registered_ keeps the manager's answer: a second call after a successful join does nothing,
// while a refused join can be tried again.
void KvHBCISettingsPaneCtrl::joinRegistry() {
  if (onlineManager_ && !registered_)
    registered_ = onlineManager_->addOnlineSettingsGuiController(this);
}

void KvHBCISettingsPaneCtrl::leaveRegistry() {
  if (onlineManager_ && registered_) onlineManager_->removeOnlineSettingsGuiController(this);
  registered_ = false;
}

// Only the transactions view and the layout follow at once; the pop-up and the checkbox take the
// new account's state at the next updateGui.
void KvHBCISettingsPaneCtrl::setCurrentAcc(KvCDAccount* account) {
  currentAcc_ = account;
  if (availableTransactionsView_) availableTransactionsView_->setAccount(account);
  layout();
}

void KvHBCISettingsPaneCtrl::setOnlineManager(KvCOnlineManager* manager) {
  if (manager == onlineManager_) return;
  // Must run before the pointer changes, because leaveRegistry signs off from whatever manager
  // onlineManager_ holds.
  leaveRegistry();
  onlineManager_ = manager;
  // Only a pane with views hears the manager: nothing calls a pane that has none.
  if (paneContentView()) joinRegistry();
  updateGuiForOnlineProviderRelation();
  if (availableTransactionsView_) availableTransactionsView_->setOnlineManager(manager);
}

// A presenter that was set gets the error alone; otherwise the manager's open database shows it.
// With neither of them the error is dropped.
void KvHBCISettingsPaneCtrl::presentError(const KvErrorPtr& error) {
  if (!error) return;
  if (errorPresenter_) {
    errorPresenter_(error);
    return;
  }
  if (KvCOpenDatabaseManager* database =
          onlineManager_ ? onlineManager_->openDatabaseManager() : nullptr)
    database->presentError(error);
}

// Null stands for no account, no relation or a relation without a provider; callers treat the
// three alike, as not connected.
KvCDOnlineProvider* KvHBCISettingsPaneCtrl::providerOfAccount() const {
  KvCDOnlineProviderRelation* relation = currentAcc_ ? currentAcc_->online_relation() : nullptr;
  return relation ? relation->online_provider() : nullptr;
}

void KvHBCISettingsPaneCtrl::loadGuiElements() {
  if (!makeContentView()) return;
  providerLabel_ =
      addScrollable(createSettingsLabelWithText(kvp::tr("_ACC_SETTINGS_ONLINE_PROVIDER_LABEL")));
  providerPopUp_ = addScrollable(createSettingsPopUpButton());
  updateOnlineProvider();
  showOnlineBalanceCheckbox_ = addScrollable(new KvCheckbox(QRectF(0, 0, 10, 10)));
  showOnlineBalanceCheckbox_->setTitle(kvp::tr("_ACC_SETTINGS_ALWAYS_SHOW_ONLINE_BALANCE"));
  showOnlineBalanceCheckbox_->setTargetAction(this,
                                              [this](KvCheckbox&) { changeShowOnlineBalance(); });
  importSettingsButton_ = addScrollable(createSettingsButton());
  importSettingsButton_->setText(kvp::tr("_OFX_WIZARD_OPEN_IMPORT_SETTINGS"));
  importSettingsButton_->setActionForTarget(KvPreferencePane::showImportSettingsCommand(), this,
                                            [this](const QVariant&) { showImportSettings(); });
  // Starts hidden; updateGuiForOnlineProviderRelation shows it once the account has a connection
  // that is not OFX.
  availableTransactionsView_ =
      addScrollable(new KvHBCIAvailableTransactionTypesView(onlineManager_, currentAcc_));
  availableTransactionsView_->hide();
  QWidget::setTabOrder(providerPopUp_, showOnlineBalanceCheckbox_);
  // Joins only now that the views exist, since the manager's callbacks go straight to them.
  joinRegistry();
  updateGui();
  // Undo and redo can change the connection without passing through this pane, so it refreshes
  // afterwards. The token is kept because the observer captures this object and has to be removed
  // on unload.
  undoToken_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCMocUndoManager::DidUpdateGuiNotification, nullptr,
      [this](const kvp::Notification&) { updateGui(); }, this);
}

// Can run more than once: the token is zeroed, the registry flag cleared and the popover moved
// out, so a repeated call finds nothing left to release.
void KvHBCISettingsPaneCtrl::unloadGuiElements() {
  if (undoToken_) kvp::NotificationCenter::defaultCenter().removeObserver(undoToken_);
  undoToken_ = 0;
  leaveRegistry();
  if (importSettingsPopover_) {
    // Emptying the member first means that code run by the close finds no popover here, while the
    // local pointer keeps it alive until close has returned.
    std::shared_ptr<KvPopover> popover = std::move(importSettingsPopover_);
    popover->setDelegate(nullptr);
    popover->close();
  }
  if (!paneContentView()) return;
  dropContentView();
}

void KvHBCISettingsPaneCtrl::updateGui() {
  updateOnlineProvider();
  updateGuiForOnlineProviderRelation();
}

// Makes a new menu on each call. Provider items carry their index in providers_ as tag and the
// first item carries -1, so a menu fits only the list it was built from.
KvMenu* KvHBCISettingsPaneCtrl::providerMenu() {
  auto* menu = new KvMenu();
  auto* none = new KvMenuItem(kvp::tr("_ACC_SETTINGS_ONLINE_PROVIDER_NONE"), QImage(),
                              QStringLiteral("removeOnlineProvider:"), this,
                              [this](KvMenuItem&) { removeOnlineProvider(); });
  none->setTag(-1);
  menu->addItem(none);
  const auto symbol = [](const char* name) {
    std::shared_ptr<SVGData> svg;
    // The colours are set on a copy, because changing the shared picture would recolour it
    // wherever else it is used. The result is null when no picture is found.
    if (auto shared = SVGData::svgNamed(QStringLiteral("svg/") + QLatin1String(name)))
      svg = shared->copyWithZone();
    if (svg) {
      svg->setMainColor(KvColor::clearColor().systemColor());
      svg->setBorderColor(KvColor::kavaroOrganizerFontColor().systemColor());
    }
    return svg;
  };
  for (qsizetype i = 0; i < providers_.size(); ++i) {
    KvCDOnlineProvider* provider = providers_[i];
    QString user;
    QString title;
    QImage image;
    std::shared_ptr<SVGData> svg;
    if (auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider)) {
      user = hbci->user_id();
      if (user.isEmpty()) user = kvp::tr("_ACC_SETTINGS_MISSING_USER_ID");
      QString bank = onlineManager_ ? onlineManager_->bankNameForBankIDAndCountry(
                                          hbci->bank_id(), int(hbci->country_id()))
                                    : QString();
      // The bank part falls back from the name to the bank id and then to a placeholder text. User
      // 4711 at bank 12345678 without a known name reads "4711 (12345678)".
      if (bank.isEmpty()) bank = hbci->bank_id();
      if (bank.isEmpty()) bank = kvp::tr("_ACC_SETTINGS_MISSING_BANK_ID");
      title = QStringLiteral("%1 (%2)").arg(user, bank);
      if (onlineManager_)
        image = onlineManager_->imageForBankIDAndCountry(hbci->bank_id(), hbci->country_id());
      // The drawn symbol stands in only when the manager gave no bank image.
      if (image.isNull()) svg = symbol("logo_hbci.svg");
    } else if (auto* ofx = dynamic_cast<KvCDOFXProvider*>(provider)) {
      user = ofx->user_id();
      if (user.isEmpty()) user = kvp::tr("_ACC_SETTINGS_MISSING_USER_ID");
      QString bank = onlineManager_
                         ? onlineManager_->ofxBankNameWithFIDORGServerURLCountry(
                               ofx->fid(), ofx->org(), ofx->server_url(), int(ofx->country_id()))
                         : QString();
      // Without a bank name, fid and org are used, but only if both are set: user jo with fid 12
      // and org AB reads "jo (12 - AB)". Otherwise the title is the user alone, without brackets.
      if (bank.isEmpty() && !ofx->fid().isEmpty() && !ofx->org().isEmpty())
        bank = QStringLiteral("%1 - %2").arg(ofx->fid(), ofx->org());
      title = bank.isEmpty() ? user : QStringLiteral("%1 (%2)").arg(user, bank);
      svg = symbol("logo_ofx.svg");
    } else {
      // A provider of another kind gets no item but still uses up its index. With HBCI, unknown
      // and OFX in the list, the tags are 0 and 2.
      continue;
    }
    auto* item = new KvMenuItem(title, image, QStringLiteral("selectOnlineProvider:"), this,
                                [this](KvMenuItem& chosen) { selectOnlineProvider(chosen.tag()); });
    item->setTag(i);
    if (svg) item->setImageFromSVGData(svg);
    menu->addItem(item);
  }
  return menu;
}

// The order matters: the menu takes its tags from the new list, and the selection needs the new
// menu. Without views only the list is renewed.
void KvHBCISettingsPaneCtrl::updateOnlineProvider() {
  providers_.clear();
  if (onlineManager_)
    providers_ = onlineManager_->allOnlineProviders().value_or(QList<KvCDOnlineProvider*>());
  if (!providerPopUp_) return;
  providerPopUp_->setMenu(providerMenu());
  const qsizetype index = providers_.indexOf(providerOfAccount());
  // Tag -1 selects the item for no provider, also when the account's provider is not in the list.
  // The test for a provider keeps a null from being looked up as a real entry.
  providerPopUp_->selectItemWithTag(providerOfAccount() && index >= 0 ? index : -1);
}

void KvHBCISettingsPaneCtrl::updateGuiForOnlineProviderRelation() {
  if (!showOnlineBalanceCheckbox_) return;
  KvCDOnlineProviderRelation* relation = currentAcc_ ? currentAcc_->online_relation() : nullptr;
  if (relation) {
    bool show = true;
    // An option that was never stored counts as on and is handed to the manager to be stored, so a
    // mere refresh can write data. Without a manager the box just shows on.
    if (relation->valueForKey(QStringLiteral("show_online_amount")).isValid())
      show = relation->show_online_amount();
    else if (onlineManager_)
      onlineManager_->changeShowOnlineBalanceFor(true, relation);
    showOnlineBalanceCheckbox_->setIsON(show);
    showOnlineBalanceCheckbox_->show();
    importSettingsButton_->show();
    // A relation without a provider fails this cast too and is therefore treated like a FinTS
    // connection.
    if (dynamic_cast<KvCDOFXProvider*>(relation->online_provider())) {
      availableTransactionsView_->hide();
    } else {
      availableTransactionsView_->show();
      if (availableTransactionsView_->account() != currentAcc_)
        availableTransactionsView_->setAccount(currentAcc_);
      // Runs even when the account stayed the same, so the rows are renewed at each refresh.
      availableTransactionsView_->update();
    }
  } else {
    showOnlineBalanceCheckbox_->setIsON(false);
    showOnlineBalanceCheckbox_->hide();
    importSettingsButton_->hide();
    availableTransactionsView_->hide();
  }
  // Needed last, because the height of the transactions view depends on the rows just updated.
  layout();
}

// An index outside the list connects nothing and only refreshes. Choosing the provider already
// connected returns at once. After any other choice the refresh at the end sets the pop-up to the
// stored provider, so a refused connection does not stay selected.
void KvHBCISettingsPaneCtrl::selectOnlineProvider(qint64 index) {
  if (index >= 0 && index < providers_.size() && providers_[index] && currentAcc_) {
    KvCDOnlineProvider* provider = providers_[index];
    if (provider == providerOfAccount()) return;
    // A provider deleted while its item was shown stores nothing; the list is rebuilt below.
    if (onlineManager_ && KvSettingsProviderCheck::belongsToDatabase(onlineManager_, provider)) {
      KvErrorPtr error;
      if (auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider)) {
        onlineManager_->createConnectionWithToDBAccountStartAutoSync(hbci, currentAcc_, false,
                                                                     &error);
      } else if (auto* ofx = dynamic_cast<KvCDOFXProvider*>(provider)) {
        // The account joins the bank account of its own number in the provider's list.
        const KvOFXAccount* match = nullptr;
        // match below is a bare pointer to an account held by this list, so the list has to live
        // until connect has returned.
        const auto cached = KvOFXAccountConnections::cachedAccounts(*onlineManager_, ofx);
        for (const auto& account : cached)
          if (account &&
              KvOFXAccountConnections::possibleAccounts(ofx, *account).contains(currentAcc_))
            match = account.get();
        // Without a match nothing is connected, and the pane makes an error of its own that takes
        // the same way to the user as a refusal by the manager.
        if (match)
          KvOFXAccountConnections::connect(*onlineManager_, ofx, *match, currentAcc_, &error);
        else
          error = KvError::errorWithTitleDescription(
              kvp::tr("_ACC_SETTINGS_OFX_ACCOUNT_NOT_FOUND_TITLE"),
              kvp::tr("_ACC_SETTINGS_OFX_ACCOUNT_NOT_FOUND_DESC"));
      }
      if (error) presentError(error);
    }
  }
  updateOnlineProvider();
  updateGuiForOnlineProviderRelation();
}

// The manager is asked only when there is a connection to remove; the refresh runs in either case
// and brings the pop-up back in step.
void KvHBCISettingsPaneCtrl::removeOnlineProvider() {
  if (onlineManager_ && currentAcc_ && providerOfAccount())
    onlineManager_->removeOnlineProviderConnectionForAccount(currentAcc_);
  updateOnlineProvider();
  updateGuiForOnlineProviderRelation();
}

void KvHBCISettingsPaneCtrl::changeShowOnlineBalance() {
  KvCDOnlineProviderRelation* relation = currentAcc_ ? currentAcc_->online_relation() : nullptr;
  // Passes on the state the box shows now instead of flipping the stored value, so the two cannot
  // drift apart.
  if (onlineManager_ && relation && showOnlineBalanceCheckbox_)
    onlineManager_->changeShowOnlineBalanceFor(showOnlineBalanceCheckbox_->isON(), relation);
}

// Works as a switch: a call while the popover is open closes it and returns. The delegate is
// cleared before closing, so popoverDidClose is not called for a close started here.
void KvHBCISettingsPaneCtrl::showImportSettings() {
  if (importSettingsPopover_) {
    std::shared_ptr<KvPopover> popover = std::move(importSettingsPopover_);
    popover->setDelegate(nullptr);
    popover->close();
    return;
  }
  if (!importSettingsButton_ || !currentAcc_) return;
  // The popover owns its content: a fresh editor each time it opens.
  auto* view = new KvImportSettingsView(QRectF(0, 0, 320, 475), currentAcc_);
  if (onlineManager_) view->setOpenDBManager(onlineManager_->openDatabaseManager());
  view->setTitleText(kvp::tr("_ACC_SETTINGS_IMPORT_SETTINGS_LABEL"));
  // The height is what the editor needs at its own width; its frame height is used when it names
  // none.
  const QSizeF size(
      view->frame().width(),
      view->neededHeightForWidth(view->frame().width()).value_or(view->frame().height()));
  auto popover = std::make_shared<KvPopover>(view);
  popover->setDelegate(this);
  popover->setContentSizeAnimated(size, false);
  // Stored before it is shown, so that popoverDidClose recognises it however early the close is
  // reported.
  importSettingsPopover_ = popover;
  popover->showAtPositionOfViewWithArrowDirectionAnimated(importSettingsButton_->bounds(),
                                                          importSettingsButton_, 0, true);
}

void KvHBCISettingsPaneCtrl::popoverDidClose(KvPopover& popover) {
  // A late message from an earlier popover must not drop the one open now.
  if (importSettingsPopover_.get() != &popover) return;
  popover.setDelegate(nullptr);
  // This may release the last reference, so the popover must not be used after it.
  importSettingsPopover_.reset();
}

void KvHBCISettingsPaneCtrl::onlineProviderAddedOrDeleted() {
  // A provider deleted while its item is shown leaves the list at once.
  updateOnlineProvider();
  updateGuiForOnlineProviderRelation();
}

void KvHBCISettingsPaneCtrl::updateHBCIProviderKeyPath(KvCDHBCIProvider* provider,
                                                       const QString& /*keyPath*/) {
  // Compares addresses as the common base type; changes to providers of other accounts leave the
  // pane alone.
  if (provider && static_cast<KvCDOnlineProvider*>(provider) == providerOfAccount())
    updateGuiForOnlineProviderRelation();
}

void KvHBCISettingsPaneCtrl::updateOFXProviderKeyPath(KvCDOFXProvider* provider,
                                                      const QString& /*keyPath*/) {
  if (provider && static_cast<KvCDOnlineProvider*>(provider) == providerOfAccount())
    updateGuiForOnlineProviderRelation();
}

void KvHBCISettingsPaneCtrl::updateOnlineProviderRelationKeyPath(
    KvCDOnlineProviderRelation* relation, const QString& /*keyPath*/) {
  // Only the relation of the account shown matters; the null tests keep two missing relations from
  // counting as equal.
  if (relation && currentAcc_ && relation == currentAcc_->online_relation())
    updateGuiForOnlineProviderRelation();
}

// The manager is going away, so the pane does not sign off. With flag and pointer cleared, a later
// leaveRegistry makes no call into it.
void KvHBCISettingsPaneCtrl::onlineManagerWillDeallocate(KvCOnlineManager* /*manager*/) {
  registered_ = false;
  onlineManager_ = nullptr;
  if (availableTransactionsView_) availableTransactionsView_->setOnlineManager(nullptr);
}

// Stacks the rows at fixed distances from the top margin; the transactions view comes last because
// its height varies. With a margin of 20, a width of 400 and a needed height of 200, rows are 360
// wide, the view starts at 150 and the total is 40 + 130 + 200 = 370.
void KvHBCISettingsPaneCtrl::layout() {
  // setCurrentAcc can call this before the views are loaded.
  if (!providerPopUp_) return;
  const QSizeF size = contentSize();
  const double m = paneViewBorderMargin;
  const double n = size.width();
  const double w = n - 2 * m;
  providerLabel_->setFrame(QRectF(m, m, w, 22));
  providerPopUp_->setFrame(QRectF(m, m + 24, w, 22));
  showOnlineBalanceCheckbox_->setFrame(QRectF(m, m + 62, w, 22));
  // As wide as its text needs, limited to the row before rounding up.
  importSettingsButton_->setFrame(
      QRectF(m, m + 92, std::ceil(std::min(importSettingsButton_->neededWidth(), w)), 22));
  const double h = availableTransactionsView_->neededHeightForWidth(w).value_or(0);
  availableTransactionsView_->setFrame(QRectF(m, m + 130, w, h));
  finishLayout(2 * m + 130 + h);
}

// ---- Accessors ---------------------------------------------------------------------------------

KvPopUpButton* KvHBCISettingsPaneCtrl::providerPopUp() const { return providerPopUp_; }
KvCheckbox* KvHBCISettingsPaneCtrl::showOnlineBalanceCheckbox() const {
  return showOnlineBalanceCheckbox_;
}
KvButton* KvHBCISettingsPaneCtrl::importSettingsButton() const { return importSettingsButton_; }
KvHBCIAvailableTransactionTypesView* KvHBCISettingsPaneCtrl::availableTransactionsView() const {
  return availableTransactionsView_;
}
