/*
 * Loads and releases the view for adding an online access, and hands the online manager on to it
 * whether the manager arrives before or after loading.
 */
#include "KvOnlineProviderPrefPane.h"

#include "KvOnlineProviderPrefPaneView.h"
#include "Localization.h"

KvOnlineProviderPrefPane::KvOnlineProviderPrefPane() {
  setPaneName(kvp::tr("_DB_ONLINE_PROVIDER"));
}

KvOnlineProviderPrefPane::~KvOnlineProviderPrefPane() { unloadGuiElements(); }

std::shared_ptr<SVGData> KvOnlineProviderPrefPane::svgIcon() {
  return keptSymbol("world.svg", KvColor::kavaroMainFontColor());
}

KvOnlineProviderPrefPaneView* KvOnlineProviderPrefPane::paneView() const {
  return dynamic_cast<KvOnlineProviderPrefPaneView*>(paneContentView());
}

void KvOnlineProviderPrefPane::loadGuiElements() {
  // A second load keeps the existing view and what it is showing.
  if (paneContentView()) return;
  auto* view = new KvOnlineProviderPrefPaneView(QRectF(0, 0, 200, 200));
  view->setOnlineManager(onlineManager_);
  setContentView(view);
}

void KvOnlineProviderPrefPane::unloadGuiElements() { releaseContentView(); }

// Before loading, paneView() yields null and the manager is only remembered; loadGuiElements
// passes it on later.
void KvOnlineProviderPrefPane::setOnlineManager(KvCOnlineManager* manager) {
  if (manager == onlineManager_) return;
  onlineManager_ = manager;
  if (KvOnlineProviderPrefPaneView* view = paneView()) view->setOnlineManager(manager);
}
