/*
 * Shows and stores the access data of one OFX provider, runs its connection test and links the
 * accounts the bank reports. updateFromOFXProvider() fills the controls from the provider; in the
 * other direction each control's action passes canEdit() and writes through the online manager. A
 * test goes from testOFXConnection() over the password prompt to a job whose callbacks come back
 * by ID. While jobID_ is set a test is running: the bar is visible, there are no account buttons
 * and the test button cancels. updateAccountInformations() brings bar, button caption and account
 * buttons in line after each change of that state.
 */
#include "KvOFXProviderPrefPaneView.h"

#include <QtCore/QTimer>
#include <QtWidgets/QProgressBar>

#include <algorithm>
#include <cmath>

#include "KvAccountRepresentationButton.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDOFXProvider.h"
#include "KvCMainAppManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvImportSettingsView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOFXAccount.h"
#include "KvOFXAccountConnections.h"
#include "KvOFXBankInfoBank.h"
#include "KvOFXBankNameAutoCompletionCtrl.h"
#include "KvOFXProviderPrefPane.h"
#include "KvPasswordController.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvPreferencePane.h"
#include "KvProviderPaneJobTarget.h"
#include "KvScrollView.h"
#include "KvSettingsProviderCheck.h"
#include "KvTextField.h"
#include "KvWizardOFXBankSearchView.h"
#include "KvWizardServerAddress.h"
#include "Localization.h"
#include "SecureBuffer.h"

namespace {

// How long the finished bar stays after a job ends, before updateAccountInformations() hides it
// and brings the account buttons back.
constexpr int kRefreshDelayMs = 250;

// Halves go up.
double nearest(double value) { return std::floor(value + 0.5); }

}  // namespace

// The table behind the "connect as" pop-up, built anew on each call. Its order matters: menu tags
// are row numbers plus one, so rows must come in the same order each time. The first row is made
// from the application's name, for example "Name;1000" for "Name".
QList<KvOFXProviderPrefPaneView::Identity> KvOFXProviderPrefPaneView::applicationIdentities() {
  QString name = KvCMainAppManager::applicationNameString();
  if (name.isEmpty()) name = QStringLiteral("Kavaro");
  return {
      {name, QStringLiteral("%1;%2").arg(name, QStringLiteral("1000"))},
      {QStringLiteral("Quicken Essentials"), QStringLiteral("QWIN;1000")},
      {QStringLiteral("Quicken 2007 for Mac"), QStringLiteral("QMOFX;1600")},
      {QStringLiteral("Quicken 2013 for Windows"), QStringLiteral("QWIN;2200")},
      {QStringLiteral("Quicken 2012 for Windows"), QStringLiteral("QWIN;2100")},
      {QStringLiteral("Quicken 2011 for Windows"), QStringLiteral("QWIN;2000")},
      {QStringLiteral("Quicken 2010 for Windows"), QStringLiteral("QWIN;1900")},
      {QStringLiteral("Quicken 2008 for Windows"), QStringLiteral("QWIN;1700")},
      {QStringLiteral("Microsoft Money"), QStringLiteral("Money;1600")},
  };
}

// The number is both the menu item's tag and the value stored as the provider's version: the title
// without its dots, so "2.0.3" goes with 203.
const QList<std::pair<QString, qint64>>& KvOFXProviderPrefPaneView::versionEntries() {
  static const QList<std::pair<QString, qint64>> entries = {{QStringLiteral("1.0.2"), 102},
                                                            {QStringLiteral("1.0.3"), 103},
                                                            {QStringLiteral("2.0.0"), 200},
                                                            {QStringLiteral("2.0.3"), 203},
                                                            {QStringLiteral("2.1.1"), 211}};
  return entries;
}

KvOFXProviderPrefPaneView::KvOFXProviderPrefPaneView(const QRectF& frame,
                                                     KvCOnlineManager* onlineManager,
                                                     KvCDOFXProvider* provider)
    : KvView(frame), onlineManager_(onlineManager), ofxProvider_(provider) {
  // Job reports arrive through this separate target object, which is handed to the online manager
  // when a test starts. Each callback passes the job's ID on, so the view can tell its current job
  // from an earlier one.
  KvProviderPaneJobTarget::Callbacks callbacks;
  callbacks.progress = [this](quint64 id, float progress) { ofxJobProgressUpdate(id, progress); };
  callbacks.finished = [this](quint64 id) { ofxJobFinishedSuccessfully(id); };
  callbacks.failed = [this](quint64 id, const KvErrorPtr& error) {
    ofxJobEndedWithError(id, error);
  };
  callbacks.canceled = [this](quint64 id) { ofxJobWasCanceled(id); };
  target_ = std::make_shared<KvProviderPaneJobTarget>(this, std::move(callbacks));
  // Must run before the refill, which writes to the controls without checking that they exist.
  createControls();
  updateFromOFXProvider();
}

KvOFXProviderPrefPaneView::~KvOFXProviderPrefPaneView() {
  // Cleared first, so anything still called during the teardown finds neither a manager nor a
  // provider to work on.
  onlineManager_ = nullptr;
  ofxProvider_ = nullptr;
  if (importSettingsPopover_) {
    // Without its delegate the closing popover cannot call popoverDidClose() on a view that is
    // being destroyed.
    importSettingsPopover_->setDelegate(nullptr);
    importSettingsPopover_->close();
  }
  importSettingsPopover_.reset();
  // The account buttons live in the scroll view's content beside this view.
  for (const QPointer<KvAccountRepresentationButton>& button : accountButtonsArray_)
    if (button) button->deleteLater();
  ofxBankNameAutocompletionCtrl_.reset();
}

void KvOFXProviderPrefPaneView::setOnlineManager(KvCOnlineManager* manager) {
  // Only the pointer and the completion's manager change. The fields keep what they show until the
  // next updateFromOFXProvider().
  onlineManager_ = manager;
  if (ofxBankNameAutocompletionCtrl_) ofxBankNameAutocompletionCtrl_->setOnlineManager(manager);
}

void KvOFXProviderPrefPaneView::setErrorPresenter(
    std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
}

void KvOFXProviderPrefPaneView::showError(const KvErrorPtr& error) const {
  // A null error means success, so callers can pass on their error variable without testing it.
  if (!error) return;
  if (errorPresenter_) {
    errorPresenter_(error);
    return;
  }
  if (KvCOpenDatabaseManager* database =
          onlineManager_ ? onlineManager_->openDatabaseManager() : nullptr)
    database->presentError(error);
}

// Looks the provider up in the database before it is used. A failed look-up clears ofxProvider_,
// so the calls after it stop at the first line and the list is told only once.
bool KvOFXProviderPrefPaneView::providerIsLive() {
  if (!ofxProvider_) return false;
  if (KvSettingsProviderCheck::belongsToDatabase(onlineManager_,
                                                 static_cast<KvCDOnlineProvider*>(ofxProvider_)))
    return true;
  // Deleted behind the view's back: it stores nothing and the list rebuilds.
  ofxProvider_ = nullptr;
  if (onlineManager_) onlineManager_->guiUpdateOnlineProviderAddedOrDeleted();
  return false;
}

// More than a plain query: it may clear ofxProvider_ and trigger an update of the provider list.
// Call it before reading from the provider, not after.
bool KvOFXProviderPrefPaneView::canEdit() { return onlineManager_ && providerIsLive(); }

// Keeps "no country stored" (no value) apart from a stored 0, which is returned as 0. The
// connection test accepts the latter, while directoryCountry() treats both as unknown.
std::optional<qint64> KvOFXProviderPrefPaneView::providerCountry() const {
  if (!ofxProvider_) return std::nullopt;
  const QVariant country = ofxProvider_->valueForKey(QStringLiteral("country_id"));
  if (!country.isValid()) return std::nullopt;
  return country.toLongLong();
}

std::optional<qint64> KvOFXProviderPrefPaneView::directoryCountry() const {
  // An access stored without its country (0) finds its bank in any country.
  const std::optional<qint64> country = providerCountry();
  return country && *country != 0 ? country : std::nullopt;
}

// ---- Controls --------------------------------------------------------------------------------

KvLabel* KvOFXProviderPrefPaneView::addLabelWithText(const QString& text) {
  KvLabel* label = KvPreferencePane::createSettingsLabelWithText(text);
  addSubview(label);
  return label;
}

KvTextField* KvOFXProviderPrefPaneView::addField(void (KvOFXProviderPrefPaneView::*action)()) {
  KvTextField* field = KvPreferencePane::createSettingsTextField();
  // A field made with a null action stores nothing by itself; the bank search field is one, as its
  // input is handled by the completion.
  if (action) field->setTargetAction(this, [this, action](KvTextField&) { (this->*action)(); });
  addSubview(field);
  return field;
}

void KvOFXProviderPrefPaneView::createControls() {
  titleLabel_ = addLabelWithText(kvp::tr("_ONLINE_PROVIDER_TITLE_LABEL"));
  titleTextField_ = addField(&KvOFXProviderPrefPaneView::changeProviderTitle);
  titleTextField_->setPlaceholder(kvp::tr("_DB_SETTINGS_GENERAL_OFX"));
  bankSearchLabel_ = addLabelWithText(kvp::tr("_OFX_SETTINGS_BANK_NAME"));
  bankInfoLabel_ = addLabelWithText(kvp::tr("_OFX_SETTINGS_BANK_INFO"));
  bankInfoLabel_->setLineBreakMode(0);
  bankSearchTextField_ = addField(nullptr);
  // Built right after the search field it works on. A chosen entry comes back as a QVariant, which
  // userDidSelectAutocompletionObject() unpacks.
  ofxBankNameAutocompletionCtrl_ = std::make_unique<KvOFXBankNameAutoCompletionCtrl>(
      bankSearchTextField_, this, onlineManager_,
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);
  userIDLabel_ = addLabelWithText(kvp::tr("_HBCI_SETTINGS_USER_ID"));
  ofxVersionLabel_ = addLabelWithText(kvp::tr("_OFX_WIZARD_TITLE_OFX_VERSION"));
  fidLabel_ = addLabelWithText(kvp::tr("_OFX_WIZARD_TITLE_FID"));
  orgLabel_ = addLabelWithText(kvp::tr("_OFX_WIZARD_TITLE_ORG"));
  serverAdressLabel_ = addLabelWithText(kvp::tr("_HBCI_SETTINGS_SERVER_URL"));
  connectAsSoftwareLabel_ = addLabelWithText(kvp::tr("_OFX_SETTINGS_CONNECT_AS"));
  userIDTextField_ = addField(&KvOFXProviderPrefPaneView::setNewUserID);
  fidTextField_ = addField(&KvOFXProviderPrefPaneView::setNewFID);
  orgTextField_ = addField(&KvOFXProviderPrefPaneView::setNewOrg);
  serverAdressTextField_ = addField(&KvOFXProviderPrefPaneView::setNewServerURL);

  ofxVersionPopUpButton_ = KvPreferencePane::createSettingsPopUpButton();
  for (const auto& [title, tag] : versionEntries()) {
    auto* item = new KvMenuItem(title, QImage(), QStringLiteral("changeOFXVersion:"), this,
                                [this](KvMenuItem&) { changeOFXVersion(); });
    // The tag is what changeOFXVersion() stores and what updateFromOFXProvider() selects by, so it
    // must be the version number itself.
    item->setTag(tag);
    ofxVersionPopUpButton_->addItem(item);
  }
  addSubview(ofxVersionPopUpButton_);
  connectAsSoftwarePopUpButton_ = KvPreferencePane::createSettingsPopUpButton();
  const QList<Identity> identities = applicationIdentities();
  for (int i = 0; i < identities.size(); ++i) {
    auto* item = new KvMenuItem(identities[i].title, QImage(), QStringLiteral("changeOFXAppID:"),
                                this, [this](KvMenuItem&) { changeOFXAppID(); });
    // The tag names the table row; the row's value is what is stored.
    item->setTag(i + 1);
    connectAsSoftwarePopUpButton_->addItem(item);
  }
  addSubview(connectAsSoftwarePopUpButton_);

  availableAccountsLabel_ = addLabelWithText(kvp::tr("_HBCI_SETTINGS_AVAILABLE_ACCOUNTS"));
  availableAccountsPlaceholderLabel_ =
      addLabelWithText(kvp::tr("_HBCI_SETTINGS_AVAILABLE_ACCOUNTS_PLACEHOLDER"));
  availableAccountsPlaceholderLabel_->setLineBreakMode(0);
  availableAccountsPlaceholderLabel_->setTextColor(KvPreferencePane::settingsTextColor());
  administrationLabel_ = addLabelWithText(kvp::tr("_HBCI_SETTINGS_ADMINISTRATE_CONNECTION"));
  administrationLabel_->setLineBreakMode(0);
  testOFXConnectionDescLabel_ = addLabelWithText(kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION_DESC"));
  testOFXConnectionDescLabel_->setLineBreakMode(0);
  importSettingsButton_ = KvPreferencePane::createSettingsButton();
  importSettingsButton_->setText(kvp::tr("_OFX_WIZARD_OPEN_IMPORT_SETTINGS"));
  importSettingsButton_->setActionForTarget(KvPreferencePane::showImportSettingsCommand(), this,
                                            [this](const QVariant&) { showImportSettings(); });
  addSubview(importSettingsButton_);
  testOFXConnectionButton_ = KvPreferencePane::createSettingsButton();
  testOFXConnectionButton_->setText(kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
  testOFXConnectionButton_->setActionForTarget(QStringLiteral("testOFXConnection:"), this,
                                               [this](const QVariant&) { testOFXConnection(); });
  addSubview(testOFXConnectionButton_);
  auto* bar = new QProgressBar();
  // The bar counts in thousandths, see setProgress().
  bar->setRange(0, 1000);
  bar->setTextVisible(false);
  bar->setValue(0);
  addSubview(bar);
  bar->hide();
  progressBar_ = bar;

  // Tab walks through the text fields in the order they are laid out, from top to bottom and left
  // to right within a row.
  QWidget::setTabOrder(titleTextField_, bankSearchTextField_);
  QWidget::setTabOrder(bankSearchTextField_, userIDTextField_);
  QWidget::setTabOrder(userIDTextField_, fidTextField_);
  QWidget::setTabOrder(fidTextField_, orgTextField_);
  QWidget::setTabOrder(orgTextField_, serverAdressTextField_);
  layoutSubviews();
}

// Values outside 0 to 1 are clamped before scaling: 0.25 sets the bar to 250, 1.2 sets it to 1000.
void KvOFXProviderPrefPaneView::setProgress(double progress) {
  if (progressBar_) progressBar_->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
}

// ---- Layout ----------------------------------------------------------------------------------

void KvOFXProviderPrefPaneView::setFrame(const QRectF& frame) {
  // Compared before the base call, because the old size is gone afterwards. A mere move needs no
  // new layout.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvOFXProviderPrefPaneView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvOFXProviderPrefPaneView::layoutSubviews() {
  // A frame change before the controls are made lays out nothing.
  if (!titleLabel_ || !testOFXConnectionButton_) return;
  const double Bm = KvPreferencePane::paneViewBorderMargin,
               S = KvPreferencePane::paneLabelTextFieldSpace, M = KvPreferencePane::paneViewMargin,
               T = KvPreferencePane::paneTextFieldHeight, Bh = KvPreferencePane::paneButtonHeight,
               Sec = KvPreferencePane::paneSectionSpace;
  const double W = bounds().width();
  // Two equal columns with the border margin between them. With a width of 320 and a margin of 20,
  // F is 280, C is 140 - 10 = 130 and R is 40 + 130 = 170, so the right column ends at 300, one
  // margin before the edge.
  const double F = W - 2 * Bm;
  const double C = nearest(F / 2) - nearest(Bm / 2);
  const double R = 2 * Bm + C;
  double y = Bm;
  titleLabel_->setFrame(QRectF(Bm, y, F, 20));
  y += 20 + S;
  titleTextField_->setFrame(QRectF(Bm, y, F, T));
  y += M + T;
  // Asks for isHidden(), not for visibility: a label in a window not yet shown is not visible
  // either, but it still needs its place.
  if (availableAccountsLabel_ && !availableAccountsLabel_->isHidden()) {
    y += Sec;
    availableAccountsLabel_->setFrame(QRectF(Bm, y, F, 20));
    y += 20 + S;
    if (!availableAccountsPlaceholderLabel_->isHidden()) {
      const QSizeF size = availableAccountsPlaceholderLabel_->currentNeededSizeForWidth(F);
      // As wide as the column: a frame of the text's own width could cut its last word off.
      availableAccountsPlaceholderLabel_->setFrame(QRectF(Bm, y, F, size.height()));
      y += size.height() + Sec;
    }
  }
  // The buttons lie in the scroll view's content beside this view, which sits at its origin.
  for (const QPointer<KvAccountRepresentationButton>& button : accountButtonsArray_) {
    // A button may be gone already, in which case the QPointer is null and its row takes no space.
    if (!button) continue;
    button->setFrame(QRectF(Bm, y, F, 44));
    y += 44 + S;
  }
  y += Sec;
  const double adminHeight = administrationLabel_->currentNeededSizeForWidth(F).height();
  administrationLabel_->setFrame(QRectF(Bm, y, F, adminHeight));
  y += adminHeight + S;
  importSettingsButton_->setFrame(QRectF(Bm, y, importSettingsButton_->neededWidth(), Bh));
  y += Bh + S;
  testOFXConnectionButton_->setFrame(QRectF(Bm, y, testOFXConnectionButton_->neededWidth(), Bh));
  y += Bh + S;
  const QSizeF desc = testOFXConnectionDescLabel_->currentNeededSizeForWidth(W - Bm);
  testOFXConnectionDescLabel_->setFrame(QRectF(Bm, y, W - Bm, desc.height()));
  y += desc.height() + M;
  // The step below the bar is the same whether it is shown or hidden, so showing the bar does not
  // by itself push the fields down.
  progressBar_->setGeometry(QRect(int(Bm), int(y), int(F), int(Bh)));
  y += Sec;
  bankSearchLabel_->setFrame(QRectF(Bm, y, C, 20));
  y += 20 + S;
  bankSearchTextField_->setFrame(QRectF(Bm, y, C, T));
  const double h = bankInfoLabel_->currentNeededSizeForWidth(C).height();
  bankInfoLabel_->setFrame(QRectF(R, y, C, h));
  // The bank's text can be taller than the search field next to it, so the taller one sets the
  // row: with M + T at 40, a text of 60 moves the next row down by 60, one of 20 by 40.
  y += std::max(h, M + T);
  userIDLabel_->setFrame(QRectF(Bm, y, C, 20));
  ofxVersionLabel_->setFrame(QRectF(R, y, C, 20));
  y += 20 + S;
  userIDTextField_->setFrame(QRectF(Bm, y, C, T));
  ofxVersionPopUpButton_->setFrame(QRectF(R, y, C, T));
  y += S + T + M;
  fidLabel_->setFrame(QRectF(Bm, y, C, 20));
  orgLabel_->setFrame(QRectF(R, y, C, 20));
  y += 20 + S;
  fidTextField_->setFrame(QRectF(Bm, y, C, T));
  orgTextField_->setFrame(QRectF(R, y, C, T));
  y += S + T + M;
  serverAdressLabel_->setFrame(QRectF(Bm, y, C, 20));
  connectAsSoftwareLabel_->setFrame(QRectF(R, y, C, 20));
  y += 20 + S;
  serverAdressTextField_->setFrame(QRectF(Bm, y, C, T));
  connectAsSoftwarePopUpButton_->setFrame(QRectF(R, y, C, T));
  y += M + T + Sec;
  // The view takes on the height its content needs. The base class version is called, since the
  // override here would start the layout again, and the tolerance of half a point keeps rounding
  // from causing a resize.
  if (std::abs(frame().height() - y) > 0.5) KvView::setFrameSize(QSizeF(frame().width(), y));
  // Keeps the scroll range equal to the laid-out height, including the account buttons that lie
  // beside this view.
  if (parentScrollView_) parentScrollView_->setScrollableContentSize(QSizeF(W, y));
}

// ---- Filling ---------------------------------------------------------------------------------

void KvOFXProviderPrefPaneView::updateFromOFXProvider() {
  // When no bank name is found, the label and the search field keep their text, so a search being
  // typed is not wiped out.
  if (ofxProvider_ && onlineManager_) {
    const QString name = onlineManager_->ofxBankNameWithFIDORGServerURLCountry(
        ofxProvider_->fid(), ofxProvider_->org(), ofxProvider_->server_url(), directoryCountry());
    if (!name.isEmpty()) {
      bankInfoLabel_->setText(name);
      bankSearchTextField_->setText(name);
    }
  }
  if (ofxProvider_) {
    titleTextField_->setText(ofxProvider_->title());
    // A user ID being typed is never overwritten.
    if (userIDTextField_->text().isEmpty()) userIDTextField_->setText(ofxProvider_->user_id());
    fidTextField_->setText(ofxProvider_->fid());
    orgTextField_->setText(ofxProvider_->org());
    // An address already in the field stays while the provider has none stored.
    if (!ofxProvider_->server_url().isEmpty())
      serverAdressTextField_->setText(ofxProvider_->server_url());
    ofxVersionPopUpButton_->selectItemWithTag(ofxProvider_->version());
    const QList<Identity> identities = applicationIdentities();
    for (int i = 0; i < identities.size(); ++i)
      if (identities[i].appID == ofxProvider_->app_id()) {
        // Same numbering as in createControls(): row 0 has tag 1. A stored value that is not in
        // the table leaves the selection as it is.
        connectAsSoftwarePopUpButton_->selectItemWithTag(i + 1);
        break;
      }
  } else {
    userIDTextField_->setText(QString());
    serverAdressTextField_->setText(QString());
  }
  // Needed with and without a provider: it also renews the bar, the captions and the layout.
  updateAccountInformations();
}

// Takes over the access data of a bank chosen in the search. The setters store what stands in the
// controls, so each control is filled first and its setter called right after.
void KvOFXProviderPrefPaneView::updateFromBankInfoObject(const KvOFXBankInfoBank& bank) {
  const std::optional<int> index = KvWizardOFXBankSearchView::preferredService(bank);
  if (!index) {
    // Without a usable service the three values are emptied in the provider as well, so those of
    // the bank chosen before do not stay behind. The version is left alone.
    fidTextField_->setText(QString());
    setNewFID();
    orgTextField_->setText(QString());
    setNewOrg();
    serverAdressTextField_->setText(QString());
    setNewServerURL();
    return;
  }
  const KvOFXBankInfoBank::OnlineService service = bank.onlineServices()[*index];
  fidTextField_->setText(service.fid);
  setNewFID();
  orgTextField_->setText(service.org);
  setNewOrg();
  // The directory's address passes the same check as a typed one; when it is refused, the field
  // goes back to the stored address.
  serverAdressTextField_->setText(service.serverAddress);
  setNewServerURL();
  ofxVersionPopUpButton_->selectItemWithTag(service.protocolVersion);
  changeOFXVersion();
}

// ---- Edits -----------------------------------------------------------------------------------

void KvOFXProviderPrefPaneView::changeProviderTitle() {
  // Only a null text is skipped. An empty one is stored, and the pane then shows its general name
  // instead of a title.
  if (!canEdit() || titleTextField_->text().isNull()) return;
  onlineManager_->changeTitleForOnlineProvider(titleTextField_->text(), ofxProvider_);
}

// This and the following setters share one order: canEdit() comes first because it may clear
// ofxProvider_, then the online manager makes the change. The view does not write to the provider
// itself.
void KvOFXProviderPrefPaneView::setNewUserID() {
  if (!canEdit()) return;
  onlineManager_->changeUserIdForOFXProvider(userIDTextField_->text(), ofxProvider_);
}

void KvOFXProviderPrefPaneView::setNewFID() {
  if (!canEdit()) return;
  onlineManager_->changeFIDForOFXProvider(fidTextField_->text(), ofxProvider_);
}

void KvOFXProviderPrefPaneView::setNewOrg() {
  if (!canEdit()) return;
  onlineManager_->changeOrgForOFXProvider(orgTextField_->text(), ofxProvider_);
}

void KvOFXProviderPrefPaneView::setNewServerURL() {
  if (!canEdit()) return;
  // Spaces around a pasted address are removed before the check, and the trimmed text is what gets
  // stored.
  const QString text = serverAdressTextField_->text().trimmed();
  // The password travels to this address: only an https address with a proper host is stored.
  const KvWizardServerAddress::Verdict verdict = KvWizardServerAddress::check(text);
  // An empty address is accepted, so the user can clear the field; testOFXConnection() asks for
  // one later.
  if (verdict != KvWizardServerAddress::Verdict::Valid &&
      verdict != KvWizardServerAddress::Verdict::Empty) {
    showError(KvError::errorWithTitleDescription(
        kvp::tr(KvWizardServerAddress::titleKey(verdict)),
        kvp::tr(KvWizardServerAddress::descriptionKey(verdict))));
    // Puts the stored address back, so the field does not show a value that was refused.
    serverAdressTextField_->setText(ofxProvider_->server_url());
    return;
  }
  onlineManager_->changeServerURLForOFXProvider(text, ofxProvider_);
}

void KvOFXProviderPrefPaneView::changeOFXVersion() {
  if (!canEdit()) return;
  KvMenuItem* item = ofxVersionPopUpButton_->selectedItem();
  // No selection gives 0, which the next line drops.
  const qint64 tag = item ? item->tag() : 0;
  if (tag < 1) return;
  // When the change is not accepted, the refill sets the pop-up back to the stored version.
  if (!onlineManager_->changeOFXVersionForOFXProvider(tag, ofxProvider_)) updateFromOFXProvider();
}

void KvOFXProviderPrefPaneView::changeOFXAppID() {
  if (!canEdit()) return;
  KvMenuItem* item = connectAsSoftwarePopUpButton_->selectedItem();
  const QList<Identity> identities = applicationIdentities();
  // Turns the tag back into a table row: tag 3 is row 2, and no selection gives -1. The range
  // check keeps both ends out of the table access below.
  const qint64 row = item ? item->tag() - 1 : -1;
  if (row < 0 || row >= identities.size()) return;
  if (!onlineManager_->changeAppIDForOFXProvider(identities[int(row)].appID, ofxProvider_))
    updateFromOFXProvider();
}

void KvOFXProviderPrefPaneView::controlTextDidChange(KvTextField& field) {
  // As soon as the search text changes, the bank shown beside it no longer belongs to it, so the
  // general hint returns.
  if (&field == bankSearchTextField_.data())
    bankInfoLabel_->setText(kvp::tr("_OFX_SETTINGS_BANK_INFO"));
}

void KvOFXProviderPrefPaneView::userDidSelectAutocompletionObject(const QVariant& object) {
  // A variant holding something else yields a null pointer and is ignored.
  const auto bank = object.value<std::shared_ptr<KvOFXBankInfoBank>>();
  if (!bank) return;
  bankInfoLabel_->setText(bank->name());
  // The bank's name may need more or fewer lines than the text before it, which moves the rows
  // below.
  layoutSubviews();
  // The delegate takes the bank first; the provider pane passes it straight back to
  // updateFromBankInfoObject(). Without a delegate the view does that itself.
  if (bankSearchDelegate_)
    bankSearchDelegate_->updateFromBankInfoObject(bank);
  else
    updateFromBankInfoObject(*bank);
}

void KvOFXProviderPrefPaneView::showImportSettings() {
  // The button works as a switch: with the popover open, a click closes it and opens no new one.
  // The delegate is detached first, so popoverDidClose() does not run in the middle of this.
  if (importSettingsPopover_) {
    importSettingsPopover_->setDelegate(nullptr);
    importSettingsPopover_->close();
    importSettingsPopover_.reset();
    return;
  }
  if (!canEdit()) return;
  // The popover owns its content: a fresh editor each time it opens.
  auto* view = new KvImportSettingsView(QRectF(0, 0, 300, 480));
  view->setOpenDBManager(onlineManager_->openDatabaseManager());
  view->setOnlineProvider(ofxProvider_);
  view->setTitleText(QString());
  view->setShowImportSettingsLabel(false);
  // When the editor cannot name the height it needs, it keeps the 480 it was made with or whatever
  // its setup changed that to.
  const QSizeF size(view->frame().width(), view->neededHeight().value_or(view->frame().height()));
  auto popover = std::make_shared<KvPopover>(view);
  popover->setDelegate(this);
  popover->setContentSizeAnimated(size, false);
  // This member keeps the popover and also marks it as open for the next click on the button.
  importSettingsPopover_ = popover;
  popover->showAtPositionOfViewWithArrowDirectionAnimated(importSettingsButton_->bounds(),
                                                          importSettingsButton_, 4, true);
}

void KvOFXProviderPrefPaneView::popoverDidClose(KvPopover& popover) {
  // A close report from a popover that is no longer the current one must not release its
  // successor.
  if (importSettingsPopover_.get() != &popover) return;
  popover.setDelegate(nullptr);
  importSettingsPopover_.reset();
}

// ---- The connection test ---------------------------------------------------------------------

void KvOFXProviderPrefPaneView::testOFXConnection() {
  // With a job running the same button asks for its cancellation. jobID_ is not cleared here: that
  // happens in ofxJobWasCanceled(), or in another end report if that comes first.
  if (jobID_) {
    if (onlineManager_ && ofxProvider_) onlineManager_->cancelOFXJobWithID(*jobID_);
    return;
  }
  if (!canEdit()) return;
  // Ends the editing of the focused field, so a value just typed is stored before the provider is
  // read below.
  if (QWidget* win = window(); win && KvView::firstResponderOfView(win))
    KvView::finishFirstResponderOfView(win);
  // Ending the edit can run one of the setters, and their check may have cleared the provider
  // since canEdit() above.
  if (!ofxProvider_) return;
  setProgress(0);
  KvCDOFXProvider* provider = ofxProvider_;
  // Checked from top to bottom, and only the first gap is reported: with org and user ID both
  // missing, the user hears about org. The country is not a text, so a "-" stands for any stored
  // one, 0 included.
  const struct {
    QString value;
    const char* title;
    const char* description;
  } required[] = {
      {provider->fid(), "_OFX_MISSING_FID", "_OFX_MISSING_FID_DESC"},
      {provider->org(), "_OFX_MISSING_ORG_ID", "_OFX_MISSING_ORG_ID_DESC"},
      {provider->user_id(), "_OFX_MISSING_USER_ID", "_OFX_MISSING_USER_ID_DESC"},
      {provider->server_url(), "_OFX_MISSING_SERVER_URL", "_OFX_MISSING_SERVER_URL_DESC"},
      {providerCountry() ? QStringLiteral("-") : QString(), "_SETTINGS_TEST_NO_COUNTRY",
       "_SETTINGS_TEST_NO_COUNTRY_DESC"},
  };
  for (const auto& check : required)
    if (check.value.isEmpty()) {
      // A test that cannot start says why rather than doing nothing.
      showError(
          KvError::errorWithTitleDescription(kvp::tr(check.title), kvp::tr(check.description)));
      return;
    }
  QString bankName = provider->title();
  // An access without a title is named in the prompt by its bank, as far as the directory knows
  // it.
  if (bankName.isEmpty())
    bankName = onlineManager_->ofxBankNameWithFIDORGServerURLCountry(
        provider->fid(), provider->org(), provider->server_url(), directoryCountry());
  KvPasswordController::Answer answer;
  answer.target = this;
  // The password only passes through: the view keeps none.
  answer.result = [this, provider](const QString& password, const QVariant&) {
    // The provider pointer is handed along only to be compared with the current one once the
    // password has been entered.
    startTestOFXConnectionWithPINForOFXProvider(password, provider);
  };
  answer.cancel = [this, provider](const QVariant&) {
    cancelTestOFXConnectionForOFXProvider(provider);
  };
  KvErrorPtr error;
  // The country can be read without a test here, because a missing one has ended the method in the
  // checks above.
  KvPasswordController::startOFXPinForUserIDBankIDCountryID(
      provider->user_id(), provider->bankIDIdentifier(), QString::number(*providerCountry()),
      window(), kvp::tr("_OFX_ENTER_PIN_TITLE"),
      kvp::tr("_OFX_ENTER_PIN_DESC").arg(provider->user_id(), bankName), QImage(), &error, answer);
  if (error) showError(error);
}

void KvOFXProviderPrefPaneView::startTestOFXConnectionWithPINForOFXProvider(
    const QString& password, KvCDOFXProvider* provider) {
  // Much can change while the prompt is open: another test may run, the manager may be gone or
  // another provider may be set. The captured pointer is compared before anything is read through
  // it, and a mismatch drops the password unused.
  if (jobID_ || !onlineManager_ || provider != ofxProvider_ || !providerIsLive()) return;
  KvErrorPtr error;
  const std::optional<quint64> id =
      onlineManager_->startGettingOFXAccountInformationsForTargetPINError(
          ofxProvider_, target_, kvp::SecureBuffer(password), &error);
  if (id) {
    // Set before the refresh, which goes by it to show the bar and take the account buttons away.
    jobID_ = id;
    updateAccountInformations();
    return;
  }
  showError(error);
}

void KvOFXProviderPrefPaneView::ofxJobProgressUpdate(quint64 jobID, float progress) {
  // An empty jobID_ equals no number, so reports that arrive after the job has ended are dropped,
  // as are those of an earlier job. The other callbacks start with the same test.
  if (jobID_ != jobID) return;
  setProgress(progress);
}

void KvOFXProviderPrefPaneView::ofxJobFinishedSuccessfully(quint64 jobID) {
  if (jobID_ != jobID) return;
  setProgress(1);
  // Cleared at once, so a new test can start during the delay; the refresh then finds the new
  // job's ID and keeps the bar visible.
  jobID_.reset();
  // The view is the timer's context object, so the call is dropped if the view is destroyed in the
  // meantime.
  QTimer::singleShot(kRefreshDelayMs, this, [this] { updateAccountInformations(); });
}

void KvOFXProviderPrefPaneView::ofxJobEndedWithError(quint64 jobID, const KvErrorPtr& error) {
  if (jobID_ != jobID) return;
  setProgress(1);
  // The job is over before the error is shown, so a click on the test button starts a new test
  // instead of cancelling the old one.
  jobID_.reset();
  if (error) {
    // The provider's description goes first; a password never appears in it.
    if (ofxProvider_)
      if (KvErrorPtr info = KvCOnlineManager::onlineProviderInfoAsErrorFor(ofxProvider_))
        error->addSubErrorOnFirstPlace(info);
    showError(error);
  }
  QTimer::singleShot(kRefreshDelayMs, this, [this] { updateAccountInformations(); });
}

void KvOFXProviderPrefPaneView::ofxJobWasCanceled(quint64 jobID) {
  if (jobID_ != jobID) return;
  // The bar keeps its last value; testOFXConnection() sets it to 0 before the next job.
  jobID_.reset();
  QTimer::singleShot(kRefreshDelayMs, this, [this] { updateAccountInformations(); });
}

// ---- Accounts --------------------------------------------------------------------------------

void KvOFXProviderPrefPaneView::updateAccountInformations() {
  // Read from the cache each time instead of being updated piece by piece. Without a provider or
  // manager the list stays empty, which brings the placeholder back.
  accountObjects_.clear();
  if (ofxProvider_ && onlineManager_)
    accountObjects_ = KvOFXAccountConnections::cachedAccounts(*onlineManager_, ofxProvider_);
  if (progressBar_) progressBar_->setVisible(jobID_.has_value());
  const bool known = !accountObjects_.isEmpty();
  availableAccountsPlaceholderLabel_->setVisible(!known);
  testOFXConnectionButton_->setText(kvp::tr(known    ? "_HBCI_SETTINGS_UPDATE_CONNECTION"
                                            : jobID_ ? "_CANCEL"
                                                     : "_HBCI_SETTINGS_TEST_CONNECTION"));
  // Comes last, as it uses the new account list and ends with the layout, which needs the
  // placeholder's new state.
  updateAccountButtons();
}

void KvOFXProviderPrefPaneView::updateAccountButtons() {
  for (const QPointer<KvAccountRepresentationButton>& button : accountButtonsArray_)
    if (button) {
      // A button may be the caller.
      button->hide();
      // Deletion waits for the event loop, so the button's own handler can still return through
      // it. Hiding it first takes it off the screen right away.
      button->deleteLater();
    }
  accountButtonsArray_.clear();
  // While a job runs no buttons are made, so no account can be linked or unlinked until it ends.
  // Without the scroll view there is no place to put them.
  if (!jobID_ && !accountObjects_.isEmpty() && parentScrollView_ && availableAccountsLabel_) {
    for (const std::shared_ptr<KvOFXAccount>& account : accountObjects_) {
      auto* button = new KvAccountRepresentationButton(QRectF(0, 0, 100, 20));
      accountButtonsArray_.append(button);
      parentScrollView_->addSubviewScrollable(button);
      button->setOfxAccountObj(account);
      // An account whose service cannot be connected is still listed, but its button cannot be
      // pressed.
      button->setEnabled(KvCOnlineManager::isOFXAccountConnectSupportedFor(account.get()));
      // Active means that the database has at least one account connected to this bank account.
      button->setActive(isOFXAccountStateActiveFor(account.get()));
      button->setActionForTarget(
          this, [this](KvAccountRepresentationButton& sender) { accountButtonAction(sender); });
      button->show();
      // The buttons are siblings of this view in the scroll content and cover the same area, so
      // they must lie above it to be seen and clicked.
      button->raise();
    }
  }
  layoutSubviews();
}

bool KvOFXProviderPrefPaneView::isOFXAccountStateActiveFor(const KvOFXAccount* account) const {
  if (!account || !ofxProvider_) return false;
  return !KvOFXAccountConnections::connectedAccounts(ofxProvider_, *account).isEmpty();
}

void KvOFXProviderPrefPaneView::accountButtonAction(KvAccountRepresentationButton& sender) {
  // The local pointer keeps the account alive, whatever happens to the button and to
  // accountObjects_ during the change.
  const std::shared_ptr<KvOFXAccount> account = sender.ofxAccountObj();
  if (!account) return;
  perfomUPDAccountStateChangeWith(account);
  // Shows a new link at once. For an account already linked, the answer to the question is dealt
  // with in the methods its buttons call.
  updateAccountButtons();
}

void KvOFXProviderPrefPaneView::perfomUPDAccountStateChangeWith(
    const std::shared_ptr<KvOFXAccount>& account) {
  if (!account || !canEdit()) return;
  const QList<KvCDAccount*> connected =
      KvOFXAccountConnections::connectedAccounts(ofxProvider_, *account);
  // No link yet, so the click makes one. The first fitting database account is taken, in the order
  // the fetch returned them; if there is none, null makes connect() create a new account.
  if (connected.isEmpty()) {
    const QList<KvCDAccount*> candidates =
        KvOFXAccountConnections::possibleAccounts(ofxProvider_, *account);
    KvErrorPtr error;
    KvOFXAccountConnections::connect(*onlineManager_, ofxProvider_, *account,
                                     candidates.isEmpty() ? nullptr : candidates.first(), &error);
    showError(error);
    return;
  }
  // The account is already linked, so the click would undo that. Nothing is changed before the
  // user has chosen, and the text lists the accounts concerned.
  QString info = kvp::tr("_HBCI_SETTINGS_DELETE_ACCOUNTS_QUESTION_INFO") + QLatin1Char('\n');
  for (KvCDAccount* db : connected) {
    const QString title = db->title().isEmpty() ? kvp::tr("_NO_TITLE") : db->title();
    // Both values go into one arg() call, so a "%2" inside an account number is not taken for a
    // place to fill.
    info += QStringLiteral("\n%1, \"%2\"").arg(db->account_id(), title);
  }
  info += QStringLiteral("\n\n") + kvp::tr("_HBCI_SETTINGS_ONLY_REMOVE_CONNECTIONS_INFO")
                                       .arg(kvp::tr("_HBCI_SETTINGS_ONLY_REMOVE_CONNECTIONS"));
  KvErrorPtr question =
      KvError::questionWithInfoText(kvp::tr("_HBCI_SETTINGS_DELETE_ACCOUNTS_QUESTION"), info);
  // The list of accounts is captured with the question, so the answer applies to exactly the
  // accounts named in it. If the target is no longer a view of this class, the cast gives null and
  // nothing happens.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [connected](QObject* target, const QVariant&) {
        if (auto* view = dynamic_cast<KvOFXProviderPrefPaneView*>(target))
          view->deleteAccounts(connected);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_HBCI_SETTINGS_ONLY_REMOVE_CONNECTIONS"), this,
      [connected](QObject* target, const QVariant&) {
        if (auto* view = dynamic_cast<KvOFXProviderPrefPaneView*>(target))
          view->removeOnlineConnectionsForAccounts(connected);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  auto alert = std::make_shared<KvAlert>(question);
  alert->show();
}

void KvOFXProviderPrefPaneView::deleteAccounts(const QList<KvCDAccount*>& accounts) {
  // Time has passed since the question was put, so manager and provider are checked again.
  if (accounts.isEmpty() || !canEdit()) return;
  KvCOpenDatabaseManager* database = onlineManager_->openDatabaseManager();
  auto* manager =
      database ? dynamic_cast<KvCAccountsManager*>(database->accountsManager()) : nullptr;
  if (!manager) return;
  KvErrorPtr error;
  if (!manager->deleteAccountsError(accounts, &error)) showError(error);
  // Runs after a failure too, so the buttons show what the database holds now and not what was
  // asked for.
  updateAccountButtons();
}

void KvOFXProviderPrefPaneView::removeOnlineConnectionsForAccounts(
    const QList<KvCDAccount*>& accounts) {
  if (accounts.isEmpty() || !canEdit()) return;
  // Only the links are given up here; the accounts are not handed to the accounts manager for
  // deletion as in deleteAccounts().
  for (KvCDAccount* account : accounts)
    onlineManager_->removeOnlineProviderConnectionForAccount(account);
}
