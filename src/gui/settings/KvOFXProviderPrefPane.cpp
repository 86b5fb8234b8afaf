/*
 * Ties one OFX provider to its entry in the settings list and to the scrollable form that edits
 * it. Provider, manager and error presenter are kept here and handed on to the form, which exists
 * only between loadGuiElements() and unloadGuiElements(); the setters therefore work with or
 * without it. Change reports from the online manager end in updateFromOFXProvider(), which renews
 * the subtitle, the logo and then the form. A bank picked in the form's search comes back through
 * updateFromBankInfoObject().
 */
#include "KvOFXProviderPrefPane.h"

#include "KvCDOFXProvider.h"
#include "KvCOnlineImageManager.h"
#include "KvCOnlineManager.h"
#include "KvOFXProviderPrefPaneView.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "Localization.h"

KvOFXProviderPrefPane::KvOFXProviderPrefPane() { setPaneName(kvp::tr("_DB_SETTINGS_GENERAL_OFX")); }

KvOFXProviderPrefPane::~KvOFXProviderPrefPane() {
  // Runs while the members are still intact, since it uses the manager and the content view.
  unloadGuiElements();
  // No registry calls a destroyed pane.
  if (onlineManager_) onlineManager_->removeOnlineSettingsGuiController(this);
  onlineManager_ = nullptr;
}

kvp::ManagedObject* KvOFXProviderPrefPane::provider() const { return ofxProvider_; }

QString KvOFXProviderPrefPane::paneName() const {
  if (ofxProvider_ && !ofxProvider_->title().isEmpty()) return ofxProvider_->title();
  return KvPreferencePane::paneName();
}

std::shared_ptr<SVGData> KvOFXProviderPrefPane::svgIcon() {
  // Once a logo is set as the icon there is no symbol; null tells the caller so.
  if (!icon().isNull()) return nullptr;
  return keptSymbol("logo_ofx.svg", KvColor::kavaroMainFontColor().colorWithNewAlpha(0.25));
}

void KvOFXProviderPrefPane::setOfxProvider(KvCDOFXProvider* provider) {
  // Setting the same provider again refreshes nothing; updateFromOFXProvider() is there for that.
  if (provider == ofxProvider_) return;
  ofxProvider_ = provider;
  if (prefPaneView_) prefPaneView_->setOfxProvider(provider);
  updateFromOFXProvider();
}

void KvOFXProviderPrefPane::setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
  // A presenter set before the form exists is kept and handed over in loadGuiElements().
  if (prefPaneView_) prefPaneView_->setErrorPresenter(errorPresenter_);
}

void KvOFXProviderPrefPane::setOnlineManager(KvCOnlineManager* manager) {
  if (manager == onlineManager_) return;
  // Registered only while the controls are loaded.
  const bool loaded = paneContentView() != nullptr;
  // The old manager is left before the pointer changes, otherwise it would keep reporting to this
  // pane.
  if (onlineManager_ && loaded) onlineManager_->removeOnlineSettingsGuiController(this);
  onlineManager_ = manager;
  if (manager && loaded) manager->addOnlineSettingsGuiController(this);
  if (prefPaneView_) prefPaneView_->setOnlineManager(manager);
}

void KvOFXProviderPrefPane::onlineManagerWillDeallocate(KvCOnlineManager* manager) {
  if (manager != onlineManager_) return;
  // The manager is only forgotten here, without being asked to unregister the pane, as it is on
  // its way out.
  onlineManager_ = nullptr;
  if (prefPaneView_) prefPaneView_->setOnlineManager(nullptr);
}

void KvOFXProviderPrefPane::updateOFXProviderKeyPath(KvCDOFXProvider* provider,
                                                     const QString& /*keyPath*/) {
  // Reports about other providers are dropped. The key path is ignored: one changed value refills
  // everything.
  if (provider && provider == ofxProvider_) updateFromOFXProvider();
}

void KvOFXProviderPrefPane::updateFromOFXProvider() {
  if (!ofxProvider_ || !onlineManager_) return;
  // An invalid value means no country is stored. The name look-up then gets none and the logo is
  // not searched, since the country is part of its cache ID: country 840, fid "12" and org "AB"
  // give "840-12-AB".
  const QVariant country = ofxProvider_->valueForKey(QStringLiteral("country_id"));
  setSubText(onlineManager_->ofxBankNameWithFIDORGServerURLCountry(
      ofxProvider_->fid(), ofxProvider_->org(), ofxProvider_->server_url(),
      country.isValid() ? std::optional<qint64>(country.toLongLong()) : std::nullopt));
  // The bank's logo from the logo cache only: a download would block the window. A logo once
  // found stays, also when a later look-up finds none.
  if (country.isValid() && !ofxProvider_->fid().isEmpty() && !ofxProvider_->org().isEmpty())
    if (KvCOnlineImageManager* logos = KvCOnlineImageManager::sharedManager())
      if (const auto data =
              logos->loadImageFromCacheWithID(QStringLiteral("%1-%2-%3")
                                                  .arg(country.toLongLong())
                                                  .arg(ofxProvider_->fid(), ofxProvider_->org())))
        if (const QImage image = KvCOnlineImageManager::decodeImage(*data); !image.isNull()) {
          setIcon(image);
          // The kept symbol is dropped, as svgIcon() returns null from now on.
          prefSymbolSVG().reset();
        }
  if (prefPaneView_) prefPaneView_->updateFromOFXProvider();
}

void KvOFXProviderPrefPane::updateFromBankInfoObject(
    const std::shared_ptr<KvOFXBankInfoBank>& bank) {
  if (bank && prefPaneView_) prefPaneView_->updateFromBankInfoObject(*bank);
}

void KvOFXProviderPrefPane::loadGuiElements() {
  // A second call keeps the loaded controls, and the pane is not registered twice.
  if (paneContentView()) return;
  auto* content = new KvView(QRectF(0, 0, 320, 640));
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->setViewDelegate(this);
  setContentView(content);
  // The manager's reports refill the view while it exists.
  if (onlineManager_) onlineManager_->addOnlineSettingsGuiController(this);
  auto* scroll = new KvScrollView(content->bounds());
  scroll->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->addSubview(scroll);
  scrollView_ = scroll;
  auto* view = new KvOFXProviderPrefPaneView(QRectF(0, 0, 320, 640), onlineManager_, ofxProvider_);
  view->setBankSearchDelegate(this);
  if (errorPresenter_) view->setErrorPresenter(errorPresenter_);
  // Must come before the refill below: the form makes its account buttons only when it knows the
  // scroll view that holds them.
  view->setParentScrollView(scroll);
  scroll->addSubviewScrollable(view);
  prefPaneView_ = view;
  // The form has filled itself in its constructor; this call adds the pane's subtitle and logo
  // and, with the scroll view now known, the account buttons.
  updateFromOFXProvider();
  layoutControls();
}

void KvOFXProviderPrefPane::unloadGuiElements() {
  if (!paneContentView()) return;
  // Unregistered first, so no report reaches the pane while its controls are being released.
  if (onlineManager_) onlineManager_->removeOnlineSettingsGuiController(this);
  prefPaneView_ = nullptr;
  scrollView_ = nullptr;
  releaseContentView();
}

void KvOFXProviderPrefPane::addAsSubViewToContainerView(QWidget* container) {
  KvPreferencePane::addAsSubViewToContainerView(container);
  if (auto* view = dynamic_cast<KvView*>(container))
    if (prefPaneView_) prefPaneView_->setBackgroundColor(view->backgroundColor());
  layoutControls();
}

void KvOFXProviderPrefPane::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == paneContentView()) layoutControls();
}

void KvOFXProviderPrefPane::layoutControls() {
  KvView* content = paneContentView();
  if (!content || !prefPaneView_) return;
  if (scrollView_) scrollView_->setFrame(content->bounds());
  // The height given here is only a start: layoutSubviews() sets the height the content needs. It
  // is called explicitly because setFrame() lays out only when the size changes.
  prefPaneView_->setFrame(QRectF(QPointF(0, 0), content->bounds().size()));
  prefPaneView_->layoutSubviews();
}
