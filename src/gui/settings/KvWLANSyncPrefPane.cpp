/*
 * Creates the synchronisation view on load, giving it the WLAN manager and the open database
 * manager, and releases it on unload. The base class keeps the open database manager, so it can be
 * set before or after loading.
 */
#include "KvWLANSyncPrefPane.h"

#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvWLANSyncPrefPaneView.h"
#include "Localization.h"

KvWLANSyncPrefPane::KvWLANSyncPrefPane() { setPaneName(kvp::tr("_WLAN_SYNC_TITLE")); }

KvWLANSyncPrefPane::~KvWLANSyncPrefPane() { unloadGuiElements(); }

std::shared_ptr<SVGData> KvWLANSyncPrefPane::svgIcon() {
  return keptSymbol("wifi.svg", KvColor::kavaroMainFontColor());
}

KvWLANSyncPrefPaneView* KvWLANSyncPrefPane::paneView() const {
  return dynamic_cast<KvWLANSyncPrefPaneView*>(paneContentView());
}

void KvWLANSyncPrefPane::loadGuiElements() {
  if (paneContentView()) return;
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  // Without an app manager or database manager the view is still built, with a null WLAN manager.
  KvCDatabaseManagerInterface* databases = main ? main->databaseManager() : nullptr;
  auto* view = new KvWLANSyncPrefPaneView(QRectF(0, 0, 200, 200),
                                          databases ? databases->wlanManager() : nullptr);
  setContentView(view);
  view->setOpenDatabaseManager(openDatabaseManager());
}

void KvWLANSyncPrefPane::unloadGuiElements() { releaseContentView(); }

void KvWLANSyncPrefPane::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  KvPreferencePane::setOpenDatabaseManager(manager);
  // Before loading there is no view and paneView is null; loadGuiElements then hands over the
  // stored manager.
  if (KvWLANSyncPrefPaneView* view = paneView()) view->setOpenDatabaseManager(manager);
}
