// The FinTS provider pane: its controls, their layout, filling them from the provider and
// storing every edit through the online manager.
#include "KvHBCIProviderPrefPane.h"

#include <QtWidgets/QProgressBar>

#include <cmath>

#include "KvAccountRepresentationButton.h"
#include "KvBankleitzahlAutocompletionCtrl.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineImageManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCIAdministrationJobGuiCtrl.h"
#include "KvImportSettingsView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvProviderPaneJobTarget.h"
#include "KvScrollView.h"
#include "KvSettingsProviderCheck.h"
#include "KvTextField.h"
#include "KvWizardBankGroups.h"
#include "KvWizardServerAddress.h"
#include "Localization.h"
#include "SVGData.h"
#include "WarningInfoView.h"

namespace {

// The bank group whose data centre calls the two identifiers by its own names.
constexpr int kOwnCaptionsGroup = 3;

}  // namespace

// The tags are the version numbers as the provider stores them: updateFromHBCIProvider() selects
// the entry whose tag equals version(), and changeHBCIVersion() stores the tag of the chosen one.
// The titles are shown as they stand, without translation.
const QList<KvHBCIProviderPrefPane::MenuEntry>& KvHBCIProviderPrefPane::versionEntries() {
  static const QList<MenuEntry> entries = {{220, "2.2"}, {300, "3.0"}};
  return entries;
}

// Unlike the version titles, these are translation keys, turned into text when
// updateHBCIMediumPopUpForMedium() builds the menu. Tag 0 is a real choice here, so a tag of 0
// must not be read as "nothing selected".
const QList<KvHBCIProviderPrefPane::MenuEntry>& KvHBCIProviderPrefPane::mediumEntries() {
  static const QList<MenuEntry> entries = {{0, "_HBCI_SETTINGS_MEDIUM_PINTAN"},
                                           {1, "_HBCI_SETTINGS_MEDIUM_CHIPCARD"}};
  return entries;
}

// Creates no controls; loadGuiElements() does that later. The job target reports with the job id
// first, while the pane's progress and error methods take it last, so the lambdas swap the
// arguments. They hold a plain pointer to this pane.
KvHBCIProviderPrefPane::KvHBCIProviderPrefPane() {
  setPaneName(kvp::tr("_DB_SETTINGS_GENERAL_HBCI"));
  KvProviderPaneJobTarget::Callbacks callbacks;
  callbacks.progress = [this](quint64 id, float progress) { jobProgressUpdate(progress, id); };
  callbacks.finished = [this](quint64 id) { jobFinishedSuccessfully(id); };
  callbacks.failed = [this](quint64 id, const KvErrorPtr& error) { jobEndedWithError(error, id); };
  callbacks.canceled = [this](quint64 id) { jobCanceled(id); };
  target_ = std::make_shared<KvProviderPaneJobTarget>(this, std::move(callbacks));
}

// unloadGuiElements() leaves the manager's list only if the controls were loaded, so the pane
// takes itself off once more here, whatever state it was in.
KvHBCIProviderPrefPane::~KvHBCIProviderPrefPane() {
  unloadGuiElements();
  // No registry calls a destroyed pane.
  if (onlineManager_) onlineManager_->removeOnlineSettingsGuiController(this);
  onlineManager_ = nullptr;
}

kvp::ManagedObject* KvHBCIProviderPrefPane::provider() const { return hbciProvider_; }

void KvHBCIProviderPrefPane::setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
}

// A presenter that has been set takes the error alone. Otherwise it goes to the open database's
// manager, and without an online manager or database it is dropped silently. A null error means
// there is nothing to show.
void KvHBCIProviderPrefPane::showError(const KvErrorPtr& error) const {
  if (!error) return;
  if (errorPresenter_) {
    errorPresenter_(error);
    return;
  }
  if (KvCOpenDatabaseManager* database =
          onlineManager_ ? onlineManager_->openDatabaseManager() : nullptr)
    database->presentError(error);
}

// More than a query: when the provider no longer belongs to the database, the pane forgets it and
// has the provider list updated. Code that runs after a false result must not use hbciProvider_.
bool KvHBCIProviderPrefPane::providerIsLive() {
  if (!hbciProvider_) return false;
  if (KvSettingsProviderCheck::belongsToDatabase(onlineManager_,
                                                 static_cast<KvCDOnlineProvider*>(hbciProvider_)))
    return true;
  // Deleted behind the pane's back: it stores nothing and the list rebuilds.
  hbciProvider_ = nullptr;
  // The pointer is cleared before this report, so if the report leads back into the pane, the
  // check at the top of this method ends it at once instead of reporting again.
  if (onlineManager_) onlineManager_->guiUpdateOnlineProviderAddedOrDeleted();
  return false;
}

// The gate in front of the edit methods: after true, both onlineManager_ and hbciProvider_ can be
// used without a further check. The manager is tested first, so a missing manager does not make
// the pane forget its provider.
bool KvHBCIProviderPrefPane::canEdit() { return onlineManager_ && providerIsLive(); }

// A provider without a title falls back to the general pane name set in the constructor.
QString KvHBCIProviderPrefPane::paneName() const {
  if (hbciProvider_ && !hbciProvider_->title().isEmpty()) return hbciProvider_->title();
  return KvPreferencePane::paneName();
}

// Null as soon as the pane has a bank logo, so that the logo is used; until then a general symbol
// stands in, in the main font colour at a quarter of full opacity.
std::shared_ptr<SVGData> KvHBCIProviderPrefPane::svgIcon() {
  if (!icon().isNull()) return nullptr;
  return keptSymbol("logo_hbci.svg", KvColor::kavaroMainFontColor().colorWithNewAlpha(0.25));
}

// May return a null image: updateBankImage() merely starts the request, and the logo arrives later
// through its callback. The factor is kept so that a further call with the same one returns the
// present icon directly.
QImage KvHBCIProviderPrefPane::iconWithScaleFactor(double factor) {
  if (!icon().isNull() && factor == lastUsedScaleFactor_) return icon();
  lastUsedScaleFactor_ = factor;
  updateBankImage();
  return icon();
}

// Keeps "no country stored" apart from country 0. The callers choose their own substitute: 0 for
// looking up bank names, -1 in the logo key and 280 when looking up the bank group.
std::optional<qint64> KvHBCIProviderPrefPane::providerCountry() const {
  if (!hbciProvider_) return std::nullopt;
  const QVariant country = hbciProvider_->valueForKey(QStringLiteral("country_id"));
  if (!country.isValid()) return std::nullopt;
  return country.toLongLong();
}

// The early return keeps a loaded pane from registering twice with the same manager. On a change
// the pane leaves the old manager before the pointer is replaced, as the old one can't be reached
// afterwards. An unloaded pane just stores the pointer, and loadGuiElements() registers it.
void KvHBCIProviderPrefPane::setOnlineManager(KvCOnlineManager* manager) {
  if (manager == onlineManager_) return;
  // Registered only while the controls are loaded.
  const bool loaded = paneContentView() != nullptr;
  if (onlineManager_ && loaded) onlineManager_->removeOnlineSettingsGuiController(this);
  onlineManager_ = manager;
  if (manager && loaded) manager->addOnlineSettingsGuiController(this);
  if (bankIDAutoCompletion_) bankIDAutoCompletion_->setOnlineManager(manager);
}

// The administration controller was built for the former provider and one of its accounts, so it
// is dropped; changePinButtonAction() makes a new one on demand. A null provider is allowed and
// leads to emptied fields.
void KvHBCIProviderPrefPane::setHbciProvider(KvCDHBCIProvider* provider) {
  if (provider == hbciProvider_) return;
  hbciProvider_ = provider;
  adminJobsGuiCtrl_.reset();
  updateFromHBCIProvider();
}

// Just forgets the pointer, without deregistering from an object that is going away. The
// destructor and unloadGuiElements() then find null and skip their own removal.
void KvHBCIProviderPrefPane::onlineManagerWillDeallocate(KvCOnlineManager* manager) {
  if (manager == onlineManager_) onlineManager_ = nullptr;
}

// The key path is ignored: a change to any value of the shown provider refills the whole pane,
// while reports about other providers are passed over.
void KvHBCIProviderPrefPane::updateHBCIProviderKeyPath(KvCDHBCIProvider* provider,
                                                       const QString& /*keyPath*/) {
  if (provider && provider == hbciProvider_) updateFromHBCIProvider();
}

// ---- Controls --------------------------------------------------------------------------------

void KvHBCIProviderPrefPane::addScrollable(QWidget* widget) {
  if (scrollView_ && widget) scrollView_->addSubviewScrollable(widget);
}

// The content view comes first, as its presence is what marks the pane as loaded. The scroll view
// must exist before the first label or field is made, because addScrollable() silently skips a
// widget without it. The access-medium pop-up stays without entries here; they come with the first
// fill that has a provider.
void KvHBCIProviderPrefPane::loadGuiElements() {
  if (paneContentView()) return;
  auto* content = new KvView(QRectF(0, 0, 320, 640));
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  // From here on a resize calls layoutSubviews(). One that arrives before the labels exist ends
  // there at the titleLabel_ check.
  content->setViewDelegate(this);
  setContentView(content);
  // The manager's reports refill the controls while they exist.
  if (onlineManager_) onlineManager_->addOnlineSettingsGuiController(this);
  auto* scroll = new KvScrollView(content->bounds());
  scroll->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->addSubview(scroll);
  scrollView_ = scroll;

  const auto label = [this](const char* key) {
    KvLabel* made = createSettingsLabelWithText(kvp::tr(key));
    addScrollable(made);
    return made;
  };
  // Binds a field to one of the pane's edit methods. These read the text from their own control,
  // so the field passed to the action is not needed.
  const auto field = [this](void (KvHBCIProviderPrefPane::*action)()) {
    KvTextField* made = createSettingsTextField();
    made->setTargetAction(this, [this, action](KvTextField&) { (this->*action)(); });
    addScrollable(made);
    return made;
  };
  titleLabel_ = label("_ONLINE_PROVIDER_TITLE_LABEL");
  titleTextField_ = field(&KvHBCIProviderPrefPane::changeProviderTitle);
  titleTextField_->setPlaceholder(kvp::tr("_DB_SETTINGS_GENERAL_HBCI"));
  bankIdLabel_ = label("_HBCI_SETTINGS_BANK_ID");
  bankIDTextField_ = field(&KvHBCIProviderPrefPane::setNewBankID);
  bankInfoLabel_ = label("_HBCI_SETTINGS_BANK_INFO");
  bankInfoLabel_->setLineBreakMode(0);
  userIdLabel_ = label("_HBCI_SETTINGS_USER_ID");
  userIDTextField_ = field(&KvHBCIProviderPrefPane::setNewUserID);
  customerIdLabel_ = label("_HBCI_SETTINGS_CUSTOMER_ID");
  customerIDTextField_ = field(&KvHBCIProviderPrefPane::setNewCustomerID);
  customerIDTextField_->setPlaceholder(kvp::tr("_HBCI_SETTINGS_CUSTOMER_ID_PLACEHOLDER"));
  hbciVersionLabel_ = label("_HBCI_SETTINGS_HBCI_VERSION");
  hbciVersionPopUp_ = createSettingsPopUpButton();
  addScrollable(hbciVersionPopUp_);
  accessMethodLabel_ = label("_HBCI_SETTINGS_ACCESS_METHOD");
  accessMediumPopUp_ = createSettingsPopUpButton();
  addScrollable(accessMediumPopUp_);
  serverUrlLabel_ = label("_HBCI_SETTINGS_SERVER_URL");
  serverURLTextField_ = field(&KvHBCIProviderPrefPane::setNewServerURL);
  administrationLabel_ = label("_HBCI_SETTINGS_ADMINISTRATE_CONNECTION");

  importSettingsButton_ = createSettingsButton();
  importSettingsButton_->setText(kvp::tr("_OFX_WIZARD_OPEN_IMPORT_SETTINGS"));
  importSettingsButton_->setActionForTarget(showImportSettingsCommand(), this,
                                            [this](const QVariant&) { showImportSettings(); });
  addScrollable(importSettingsButton_);
  testHBCIConnectionButton_ = createSettingsButton();
  testHBCIConnectionButton_->setText(kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
  testHBCIConnectionButton_->setActionForTarget(QStringLiteral("testHBCIConnection:"), this,
                                                [this](const QVariant&) { testHBCIConnection(); });
  addScrollable(testHBCIConnectionButton_);
  testHBCIConnectionDescLabel_ = label("_HBCI_SETTINGS_UPDATE_CONNECTION_DESC");
  testHBCIConnectionDescLabel_->setLineBreakMode(0);
  availableAccountsLabel_ = label("_HBCI_SETTINGS_AVAILABLE_ACCOUNTS");
  availableAccountsPlaceholderLabel_ = label("_HBCI_SETTINGS_AVAILABLE_ACCOUNTS_PLACEHOLDER");
  availableAccountsPlaceholderLabel_->setLineBreakMode(0);
  availableAccountsPlaceholderLabel_->setTextColor(settingsTextColor());

  auto* bar = new QProgressBar();
  bar->setRange(0, 1000);
  bar->setTextVisible(false);
  bar->setValue(0);
  addScrollable(bar);
  progressBar_ = bar;

  // The version menu is filled once, here, whereas the medium menu is rebuilt with every fill.
  for (const MenuEntry& entry : versionEntries()) {
    auto* item = new KvMenuItem(QString::fromLatin1(entry.title), QImage(),
                                QStringLiteral("changeHBCIVersion:"), this,
                                [this](KvMenuItem&) { changeHBCIVersion(); });
    item->setTag(entry.tag);
    hbciVersionPopUp_->addItem(item);
  }
  // Needs the bank-code field, so it is created after it and released before it in
  // unloadGuiElements(). A manager set later is passed on by setOnlineManager().
  bankIDAutoCompletion_ = std::make_unique<KvBankleitzahlAutocompletionCtrl>(
      bankIDTextField_, this, onlineManager_,
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);

  // Keyboard order: title, bank code, user ID, access method, customer ID, version, address.
  QWidget::setTabOrder(titleTextField_, bankIDTextField_);
  // Qt places the second widget directly behind the first, so the pairs have to be linked from
  // front to back; in another order a later call could tear an earlier link apart.
  QWidget::setTabOrder(bankIDTextField_, userIDTextField_);
  QWidget::setTabOrder(userIDTextField_, accessMediumPopUp_);
  QWidget::setTabOrder(accessMediumPopUp_, customerIDTextField_);
  QWidget::setTabOrder(customerIDTextField_, hbciVersionPopUp_);
  QWidget::setTabOrder(hbciVersionPopUp_, serverURLTextField_);
  layoutSubviews();
  updateFromHBCIProvider();
}

// Also runs from the destructor, and a repeated call does no harm: the popovers are null by then
// and the content view check returns. Popovers are closed even if no controls are loaded.
void KvHBCIProviderPrefPane::unloadGuiElements() {
  for (const std::shared_ptr<KvPopover>& popover : {importSettingsPopover_, urlWarningPopover_})
    if (popover) {
      // Without a delegate, closing does not come back through popoverDidClose(), which would
      // reset the members in the middle of this loop. The list holds its own shared references, so
      // the popovers live until the loop ends.
      popover->setDelegate(nullptr);
      popover->close();
    }
  importSettingsPopover_.reset();
  urlWarningPopover_.reset();
  if (!paneContentView()) return;
  if (onlineManager_) onlineManager_->removeOnlineSettingsGuiController(this);
  // The autocompletion works on the bank-code field, so it has to go before releaseContentView()
  // gives up the controls.
  bankIDAutoCompletion_.reset();
  importSettingsView_.reset();
  accountButtonsArray_.clear();
  releaseContentView();
}

// layoutSubviews() sets the frames of the scroll view and the controls but not that of the content
// view, so a relayout does not set off another one.
void KvHBCIProviderPrefPane::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == paneContentView()) layoutSubviews();
}

// Maps a fraction to the bar's 0 to 1000 range: 0.4567 becomes 456.7 and is rounded to 457. Values
// outside 0 to 1 are clamped, so 1.3 shows a full bar.
void KvHBCIProviderPrefPane::setProgress(double progress) {
  if (progressBar_) progressBar_->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
}

// ---- Layout ----------------------------------------------------------------------------------

void KvHBCIProviderPrefPane::layoutSubviews() {
  // Places the rows from top to bottom, with y as the top edge of the next row. It reads which
  // optional controls exist at the moment, so it has to run again whenever the PIN button, the
  // warning button or the account list changes.
  KvView* content = paneContentView();
  if (!content || !titleLabel_) return;
  if (scrollView_) scrollView_->setFrame(content->bounds());
  const double B = paneViewBorderMargin, S = paneLabelTextFieldSpace, M = paneViewMargin,
               T = paneTextFieldHeight, Hb = paneButtonHeight, Sec = paneSectionSpace;
  const double W = content->frame().width();
  // Full row width, with a border on both sides: a W of 400 and a B of 20 give 360.
  const double F = W - 2 * B;
  const double C = columnWidthForWidth(W);
  const double R = rightColumnXForWidth(W);
  // The step from a caption to the control below it: the caption's height of 20 plus the gap.
  const double L = 20 + S;
  double y = B;
  titleLabel_->setFrame(QRectF(B, y, F, 20));
  y += L;
  titleTextField_->setFrame(QRectF(B, y, F, T));
  y += M + T + Sec;
  availableAccountsLabel_->setFrame(QRectF(B, y, F - B, 20));
  y += L;
  // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
  // the window is not on screen yet, and the layout would then wrongly take the branch for account
  // buttons.
  if (availableAccountsPlaceholderLabel_->isHidden()) {
    for (const QPointer<KvAccountRepresentationButton>& button : accountButtonsArray_) {
      // A button that has been deleted leaves a null entry, which takes up no room: with three
      // entries and one of them gone, y advances by two rows of 44 + S.
      if (!button) continue;
      button->setFrame(QRectF(B, y, F, 44));
      y += 44 + S;
    }
    y += Sec;
  } else {
    // As wide as the column, as high as the text needs there: a frame of the text's own width
    // would cut the last word off where measuring and drawing round differently.
    const QSizeF size = availableAccountsPlaceholderLabel_->currentNeededSizeForWidth(F);
    availableAccountsPlaceholderLabel_->setFrame(QRectF(B, y, F, size.height()));
    y += size.height() + Sec;
  }
  administrationLabel_->setFrame(QRectF(B, y, F, 20));
  y += L;
  importSettingsButton_->setFrame(QRectF(B, y, importSettingsButton_->neededWidth(), Hb));
  // Shares the row with the import button, aligned to the right border, so y advances by the same
  // amount with or without it.
  if (changePinButton_) {
    const double width = changePinButton_->neededWidth();
    changePinButton_->setFrame(QRectF(W - B - width, y, width, Hb));
  }
  y += S + Hb;
  testHBCIConnectionButton_->setFrame(QRectF(B, y, testHBCIConnectionButton_->neededWidth(), Hb));
  y += S + Hb;
  // Measured at the very width the label gets below; with a different width the text could wrap
  // into more lines than the height allows for.
  const QSizeF desc =
      testHBCIConnectionDescLabel_->currentNeededSizeForWidth(F - 2 * paneLabelInset);
  testHBCIConnectionDescLabel_->setFrame(QRectF(B, y, F - 2 * paneLabelInset, desc.height()));
  y += desc.height() + M;
  // The bar lies inside the section gap: y moves on by Sec alone, so the rows below keep their
  // place whether or not there is a bar.
  if (progressBar_) progressBar_->setGeometry(QRect(int(B), int(y), int(F), 20));
  y += Sec;
  bankIdLabel_->setFrame(QRectF(B, y, C, 20));
  // Spans the caption and the field of the left column: from y over L + T, it ends level with the
  // lower edge of the bank-code field.
  bankInfoLabel_->setFrame(QRectF(R, y, C, L + T));
  y += L;
  bankIDTextField_->setFrame(QRectF(B, y, C, T));
  y += M + T;
  accessMethodLabel_->setFrame(QRectF(B, y, C, 20));
  userIdLabel_->setFrame(QRectF(R, y, C, 20));
  y += L;
  accessMediumPopUp_->setFrame(QRectF(B, y, C, T));
  userIDTextField_->setFrame(QRectF(R, y, C, T));
  y += M + Hb;
  hbciVersionLabel_->setFrame(QRectF(B, y, C, 20));
  customerIdLabel_->setFrame(QRectF(R, y, C, 20));
  y += L;
  hbciVersionPopUp_->setFrame(QRectF(B, y, C, T));
  customerIDTextField_->setFrame(QRectF(R, y, C, T));
  y += M + T;
  // The warning button takes the first 20 units of the caption's row. The caption moves right by d
  // and gets narrower by d, so its right edge stays at B + F.
  const double d = urlWarningButton_ ? 20 : 0;
  if (urlWarningButton_) urlWarningButton_->setFrame(QRectF(B, y, 20, 20));
  serverUrlLabel_->setFrame(QRectF(B + d, y, F - d, 20));
  y += L;
  serverURLTextField_->setFrame(QRectF(B, y, F, T));
  // y is still the top of the address field here, so the scrollable height is that field's lower
  // edge plus one border.
  if (scrollView_) scrollView_->setScrollableContentSize(QSizeF(W, y + T + B));
}

// ---- Filling ---------------------------------------------------------------------------------

void KvHBCIProviderPrefPane::updateFromHBCIProvider() {
  // The one place that brings the pane in line with the provider. It is also used to undo an edit
  // that was refused, by showing the stored values again.
  KvCDHBCIProvider* provider = hbciProvider_;
  if (provider && onlineManager_)
    setSubText(onlineManager_->bankNameForBankIDAndCountry(provider->bank_id(),
                                                           int(providerCountry().value_or(0))));
  else
    setSubText(QString());
  updateBankImage();
  // The sub-text and the logo above are updated even for a pane without loaded controls; the rest
  // needs them. loadGuiElements() creates the fields together, so this one check stands for all of
  // them.
  if (!titleTextField_) return;
  if (provider) {
    titleTextField_->setText(provider->title());
    bankIDTextField_->setText(provider->bank_id());
    // A value the user is typing stays.
    if (userIDTextField_->text().isEmpty()) userIDTextField_->setText(provider->user_id());
    if (customerIDTextField_->text().isEmpty())
      customerIDTextField_->setText(provider->customer_id());
    // The address from the bank directory serves as a yardstick. A stored address that differs
    // from it brings up the warning button, and an equal one removes it. If the directory has no
    // address, there is nothing to compare and no warning. If none is stored, the directory's
    // address appears as a placeholder, so it is visible without counting as an entry.
    const QString directory =
        onlineManager_ ? onlineManager_->serverURLForBankIDCountryHbciMedium(
                             provider->bank_id(), providerCountry(), provider->hbci_medium())
                       : QString();
    const QString stored = provider->server_url();
    if (!stored.isEmpty()) {
      serverURLTextField_->setText(stored);
      if (!directory.isEmpty() && directory != stored)
        showWarningButton();
      else
        hideWarningButton();
    } else {
      serverURLTextField_->setText(QString());
      hideWarningButton();
      serverURLTextField_->setPlaceholder(directory);
    }
    hbciVersionPopUp_->selectItemWithTag(provider->version());
    updateHBCIMediumPopUpForMedium(provider->hbci_medium());
  } else {
    for (KvTextField* field :
         {bankIDTextField_.data(), userIDTextField_.data(), customerIDTextField_.data(),
          serverURLTextField_.data(), titleTextField_.data()})
      field->setText(QString());
  }
  // Has to follow the filling of the fields: updateBankInfoLabel() goes on to
  // updateBankTypeLabels(), which reads the address field to choose the captions. The closing
  // layout then places buttons that were added or removed on the way.
  updatePinAdminControls();
  updateBankInfoLabel();
  updateAccountInformations();
  layoutSubviews();
}

// Replaces the whole menu, so the selection must be set after setMenu(). `medium` is matched
// against the tags of mediumEntries().
void KvHBCIProviderPrefPane::updateHBCIMediumPopUpForMedium(qint64 medium) {
  if (!accessMediumPopUp_) return;
  auto* menu = new KvMenu();
  for (const MenuEntry& entry : mediumEntries()) {
    auto* item = new KvMenuItem(kvp::tr(entry.title), QImage(), QStringLiteral("changeHBCIMedium:"),
                                this, [this](KvMenuItem&) { changeHBCIMedium(); });
    item->setTag(entry.tag);
    menu->addItem(item);
  }
  accessMediumPopUp_->setMenu(menu);
  accessMediumPopUp_->selectItemWithTag(medium);
}

// The address in effect: what stands in the field wins, otherwise the directory's address for the
// provider's bank, country and medium. Empty if the field is empty and there is no provider or
// manager to ask.
QString KvHBCIProviderPrefPane::serverAddressForLabels() const {
  const QString typed = serverURLTextField_ ? serverURLTextField_->text() : QString();
  if (!typed.isEmpty() || !hbciProvider_ || !onlineManager_) return typed;
  return onlineManager_->serverURLForBankIDCountryHbciMedium(
      hbciProvider_->bank_id(), providerCountry(), hbciProvider_->hbci_medium());
}

// Chooses the captions for user and customer ID by the bank group that the server address belongs
// to. With no address or no manager the general captions stay. Group 3 gets its own captions and
// no customer ID placeholder.
void KvHBCIProviderPrefPane::updateBankTypeLabels() {
  if (!userIdLabel_) return;
  const QString address = serverAddressForLabels();
  bool own = false;
  if (!address.isEmpty() && onlineManager_) {
    KvCOnlineManager* online = onlineManager_;
    const std::optional<qint64> country = providerCountry();
    // groupFor() receives a function that turns a bank code into its directory address, asked for
    // medium 0 and for country 280 if the provider has none stored.
    own = KvWizardBankGroups::groupFor(
              QString(), QString(), address, [online, country](const QString& code) {
                return online->serverURLForBankIDCountryHbciMedium(code, country.value_or(280), 0);
              }) == kOwnCaptionsGroup;
  }
  userIdLabel_->setText(kvp::tr(own ? "_HBCI_WIZARD_VR_USER_ID" : "_HBCI_SETTINGS_USER_ID"));
  customerIdLabel_->setText(
      kvp::tr(own ? "_HBCI_WIZARD_VR_KENNUNG_LABEL" : "_HBCI_SETTINGS_CUSTOMER_ID"));
  customerIDTextField_->setPlaceholder(own ? QString()
                                           : kvp::tr("_HBCI_SETTINGS_CUSTOMER_ID_PLACEHOLDER"));
  layoutSubviews();
}

// Each way out runs updateBankTypeLabels(), because the captions depend on the address and not on
// whether a bank name was found. The layout comes along with that call.
void KvHBCIProviderPrefPane::updateBankInfoLabel() {
  if (!bankInfoLabel_) return;
  if (!hbciProvider_ || !onlineManager_) {
    bankInfoLabel_->setText(kvp::tr("_HBCI_SETTINGS_BANK_INFO"));
    updateBankTypeLabels();
    return;
  }
  const int country = int(providerCountry().value_or(0));
  const QString name =
      onlineManager_->bankNameForBankIDAndCountry(hbciProvider_->bank_id(), country);
  if (name.isEmpty()) {
    setSubText(QString());
    bankInfoLabel_->setText(kvp::tr("_HBCI_SETTINGS_BANK_INFO"));
    updateBankTypeLabels();
    return;
  }
  QString text = name;
  const auto methods = onlineManager_->tanMethodsForHBCIProviderError(hbciProvider_, nullptr);
  // TAN methods may be missing or empty, and then the brackets are left out. A bank "Musterbank"
  // with the methods "one" and "two" reads "Musterbank (one, two)", with the BIC on a second line
  // if it is known.
  if (methods && !methods->isEmpty()) {
    text += QStringLiteral(" (") + methods->values().join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  const QString bic = onlineManager_->bicForBankIDAndCountry(hbciProvider_->bank_id(), country);
  if (!bic.isEmpty()) text += QStringLiteral("\nBIC: %1").arg(bic);
  bankInfoLabel_->setText(text);
  updateBankTypeLabels();
}

void KvHBCIProviderPrefPane::updateBankImage() {
  // The logo comes without waiting: a download never blocks the window.
  if (!hbciProvider_ || !onlineManager_) {
    setIcon(QImage());
    logoRequestedFor_.clear();
    return;
  }
  const QString bank = hbciProvider_->bank_id();
  const std::optional<qint64> country = providerCountry();
  // Names the request by bank and country: code 12345678 with country 280 gives "12345678/280",
  // and without a country "12345678/-1". The same key as last time means the logo was already
  // asked for, so frequent refills cause no further requests.
  const QString key = QStringLiteral("%1/%2").arg(bank).arg(country.value_or(-1));
  if (bank.isEmpty() || key == logoRequestedFor_) return;
  // Remembered before the request goes out. The report sent when the logo arrives can refill this
  // pane and lead back here, where the equal key ends the round.
  logoRequestedFor_ = key;
  KvCOnlineImageManager* logos = KvCOnlineImageManager::sharedManager();
  if (!logos) return;
  logos->requestImageForBankIDAndCountry(bank, country, this, [this, key](const QImage& image) {
    // The bank may have changed while the image was on its way; a late answer for the former bank
    // must not replace the present logo.
    if (key != logoRequestedFor_) return;
    if (image.isNull()) return;
    setIcon(image);
    prefSymbolSVG().reset();
    // The list's row shows the logo from now on.
    if (onlineManager_ && hbciProvider_)
      onlineManager_->guiUpdateHBCIProviderKeyPath(hbciProvider_, QString());
  });
}

// The PIN button exists just as long as the bank supports the job, so its presence is the state.
// Placing it is left to the layout that ends updateFromHBCIProvider().
void KvHBCIProviderPrefPane::updatePinAdminControls() {
  if (!importSettingsButton_) return;
  const bool supported =
      hbciProvider_ && onlineManager_ &&
      onlineManager_->isHBCIJobSupportedForOnlineProvider(changePinJobCode(), hbciProvider_);
  if (supported && !changePinButton_) {
    KvButton* button = createSettingsButton();
    button->setText(kvp::tr("_HBCI_JOB_CHANGE_PIN"));
    button->setActionForTarget(QStringLiteral("changePinButtonAction:"), this,
                               [this](const QVariant&) { changePinButtonAction(); });
    addScrollable(button);
    // Qt keeps a child hidden when it is added to a parent that is already on screen, until show()
    // is called.
    button->show();
    changePinButton_ = button;
  } else if (!supported && changePinButton_) {
    delete changePinButton_.data();
  }
}

// ---- Edits -----------------------------------------------------------------------------------

void KvHBCIProviderPrefPane::changeProviderTitle() {
  if (!canEdit() || !titleTextField_) return;
  onlineManager_->changeTitleForOnlineProvider(titleTextField_->text(), hbciProvider_);
}

// Reached from the field's action and from a choice in the autocompletion. The comparison with the
// stored code makes a second arrival with the same text harmless.
void KvHBCIProviderPrefPane::setNewBankID() {
  if (!canEdit() || !bankIDTextField_) return;
  const QString text = bankIDTextField_->text();
  if (text == hbciProvider_->bank_id()) return;
  setIcon(QImage());
  // With the key cleared, the next updateBankImage() asks for a logo again, even if the bank turns
  // out to be the one asked for last.
  logoRequestedFor_.clear();
  // Looked up for the new bank code but with the medium set so far. Without a result, the stored
  // version stays as it is.
  const std::optional<qint64> version = onlineManager_->hbciVersionForBankIDCountryHbciMedium(
      text, providerCountry(), hbciProvider_->hbci_medium());
  onlineManager_->changeBankIdFor(text, hbciProvider_);
  // The provider is checked again because storing the bank code can send reports back to this
  // pane, and these may clear hbciProvider_.
  if (version && hbciProvider_) onlineManager_->changeHBCIVersionFor(version, hbciProvider_);
}

void KvHBCIProviderPrefPane::setNewUserID() {
  if (!canEdit() || !userIDTextField_) return;
  onlineManager_->changeUserIdFor(userIDTextField_->text(), hbciProvider_);
}

void KvHBCIProviderPrefPane::setNewCustomerID() {
  if (!canEdit() || !customerIDTextField_) return;
  onlineManager_->changeCustomerIdFor(customerIDTextField_->text(), hbciProvider_);
}

void KvHBCIProviderPrefPane::setNewServerURL() {
  if (!canEdit() || !serverURLTextField_) return;
  const QString text = serverURLTextField_->text().trimmed();
  // Logins travel to this address: only an https address with a proper host is stored; an
  // emptied field goes back to the directory's address.
  const KvWizardServerAddress::Verdict verdict = KvWizardServerAddress::check(text);
  if (verdict != KvWizardServerAddress::Verdict::Valid &&
      verdict != KvWizardServerAddress::Verdict::Empty) {
    showError(KvError::errorWithTitleDescription(
        kvp::tr(KvWizardServerAddress::titleKey(verdict)),
        kvp::tr(KvWizardServerAddress::descriptionKey(verdict))));
    // Puts the stored address back over the rejected text; if none is stored, the field becomes
    // empty and shows the directory's address as a placeholder.
    updateFromHBCIProvider();
    return;
  }
  onlineManager_->changeServerURLFor(text, hbciProvider_);
  // The captions for user and customer ID follow the address, so a new one can change them.
  updateBankTypeLabels();
}

// No selection counts as tag 0 and is ignored together with other tags below 1; the real entries
// are 220 and 300. If the manager refuses the change, the refill sets the pop-up back to the
// stored version.
void KvHBCIProviderPrefPane::changeHBCIVersion() {
  if (!canEdit() || !hbciVersionPopUp_) return;
  KvMenuItem* item = hbciVersionPopUp_->selectedItem();
  const qint64 tag = item ? item->tag() : 0;
  if (tag < 1) return;
  if (!onlineManager_->changeHBCIVersionFor(tag, hbciProvider_)) updateFromHBCIProvider();
}

// Checks for a missing item instead of a low tag, since 0 stands for the first medium. A refused
// change is undone on screen by the refill.
void KvHBCIProviderPrefPane::changeHBCIMedium() {
  if (!canEdit() || !accessMediumPopUp_) return;
  KvMenuItem* item = accessMediumPopUp_->selectedItem();
  if (!item) return;
  if (!onlineManager_->changeAccessMediumFor(item->tag(), hbciProvider_)) updateFromHBCIProvider();
}

// The chosen object is not evaluated: setNewBankID() reads the field, so the field must already
// hold the chosen code when this is called.
void KvHBCIProviderPrefPane::userDidSelectAutocompletionObject(const QVariant& /*object*/) {
  setNewBankID();
}

// Puts the keyboard focus on the first of the two fields with fewer than two characters, bank code
// before user ID. If both have at least two, the focus stays where it is.
void KvHBCIProviderPrefPane::setSTDFirstResponder() {
  if (!bankIDTextField_ || !userIDTextField_) return;
  if (bankIDTextField_->text().size() < 2)
    bankIDTextField_->becomeFirstResponder();
  else if (userIDTextField_->text().size() < 2)
    userIDTextField_->becomeFirstResponder();
}

// Does nothing as long as the pane has no account objects. The controller is made at the first use
// with the first related account, or null if no relation has one, and is kept until another
// provider is set.
void KvHBCIProviderPrefPane::changePinButtonAction() {
  if (!canEdit() || accountObjects_.isEmpty()) return;
  if (!adminJobsGuiCtrl_) {
    KvCDAccount* account = nullptr;
    for (KvCDOnlineProviderRelation* relation : hbciProvider_->account_relations())
      if (relation && relation->account()) {
        account = relation->account();
        break;
      }
    adminJobsGuiCtrl_ =
        std::make_unique<KvHBCIAdministrationJobGuiCtrl>(onlineManager_, hbciProvider_, account);
  }
  adminJobsGuiCtrl_->startJobChangePIN();
}

// Works as a switch: with the popover open, a second press closes it. The delegate is removed
// first, so that popoverDidClose() does not reset the member while close() is still running.
void KvHBCIProviderPrefPane::showImportSettings() {
  if (importSettingsPopover_) {
    importSettingsPopover_->setDelegate(nullptr);
    importSettingsPopover_->close();
    importSettingsPopover_.reset();
    return;
  }
  if (!canEdit() || !importSettingsButton_ || !paneContentView()) return;
  // The popover owns its content: a fresh editor each time it opens.
  auto* view = new KvImportSettingsView(paneContentView()->bounds());
  view->setOpenDBManager(onlineManager_->openDatabaseManager());
  view->setOnlineProvider(hbciProvider_);
  view->setTitleText(QString());
  view->setShowImportSettingsLabel(false);
  const double width = view->frame().width();
  // Falls back to the view's present height when it can't name a needed one.
  const double height = view->neededHeight().value_or(view->frame().height());
  auto popover = std::make_shared<KvPopover>(view);
  popover->setDelegate(this);
  popover->setContentSizeAnimated(QSizeF(width, height), false);
  // Stored before it is shown: the member keeps the popover alive beyond this method, and
  // popoverDidClose() recognises it by comparing with the member.
  importSettingsPopover_ = popover;
  popover->showAtPositionOfViewWithArrowDirectionAnimated(importSettingsButton_->bounds(),
                                                          importSettingsButton_, 4, true);
}

// Tells the two popovers apart by address and ignores others. The reset may release the last
// reference, so `popover` must not be touched after it; that is why the delegate is cleared first.
void KvHBCIProviderPrefPane::popoverDidClose(KvPopover& popover) {
  if (importSettingsPopover_.get() == &popover) {
    popover.setDelegate(nullptr);
    importSettingsPopover_.reset();
  } else if (urlWarningPopover_.get() == &popover) {
    popover.setDelegate(nullptr);
    urlWarningPopover_.reset();
  }
}

// ---- The server-address warning ---------------------------------------------------------------

void KvHBCIProviderPrefPane::showWarningButton() {
  // Can be called with every refill, as an existing button is kept. The size given here is
  // provisional; layoutSubviews() sets it to 20 by 20 and moves the caption aside.
  if (urlWarningButton_ || !scrollView_) return;
  auto* button = new KvButton(QRectF(0, 0, 22, 22));
  button->setButtonStyle(5);
  button->setText(QString());
  button->setSvgNamed(QStringLiteral("svg/warning.svg"));
  button->setActionForTarget(QStringLiteral("showWarningPopover"), this,
                             [this](const QVariant&) { showWarningPopover(); });
  addScrollable(button);
  button->show();
  urlWarningButton_ = button;
}

// The popover points at the button, so it is closed before the button goes. Does nothing if
// neither exists.
void KvHBCIProviderPrefPane::hideWarningButton() {
  if (urlWarningPopover_) {
    urlWarningPopover_->setDelegate(nullptr);
    urlWarningPopover_->close();
    urlWarningPopover_.reset();
  }
  if (urlWarningButton_) {
    // The button may be the caller.
    KvButton* button = urlWarningButton_.data();
    // Cleared at once, although the button itself lives until the event loop deletes it: the next
    // layout already gives the caption its full width, and showWarningButton() can make a new
    // button in the meantime.
    urlWarningButton_ = nullptr;
    button->hide();
    button->deleteLater();
  }
}

void KvHBCIProviderPrefPane::showWarningPopover() {
  if (!urlWarningButton_) return;
  auto* view = new WarningInfoView(QRectF(0, 0, 280, 22));
  view->setWarningText(kvp::tr("_HBCI_SETTINGS_USER_ENTERED_URL_WARNING"));
  auto popover = std::make_shared<KvPopover>(view);
  popover->setDelegate(this);
  // The member holds the popover after this method returns and lets popoverDidClose() and
  // hideWarningButton() find it.
  urlWarningPopover_ = popover;
  popover->showAtPositionOfViewWithArrowDirectionAnimated(urlWarningButton_->bounds(),
                                                          urlWarningButton_, 3, true);
}
