/*
 * Builds the cloud view on first demand, hands it the current database and gives it up again on
 * unload or destruction. The pane keeps no view pointer of its own; paneView casts the base
 * class's content view each time.
 */
#include "KvCloudServicePrefPane.h"

#include "KvCloudServicePrefPaneView.h"
#include "Localization.h"

KvCloudServicePrefPane::KvCloudServicePrefPane() { setPaneName(kvp::tr("_CLOUD_SERVICES")); }

KvCloudServicePrefPane::~KvCloudServicePrefPane() { unloadGuiElements(); }

std::shared_ptr<SVGData> KvCloudServicePrefPane::svgIcon() {
  return keptSymbol("cloud.svg", KvColor::kavaroMainFontColor());
}

KvCloudServicePrefPaneView* KvCloudServicePrefPane::paneView() const {
  return dynamic_cast<KvCloudServicePrefPaneView*>(paneContentView());
}

void KvCloudServicePrefPane::loadGuiElements() {
  if (paneContentView()) return;
  auto* view = new KvCloudServicePrefPaneView(QRectF(0, 0, 200, 200));
  view->setOpenDatabaseManager(openDatabaseManager());
  setContentView(view);
}

void KvCloudServicePrefPane::unloadGuiElements() { releaseContentView(); }

void KvCloudServicePrefPane::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  KvPreferencePane::setOpenDatabaseManager(manager);
  // Before loading there is no view to tell; loadGuiElements then reads the database from the base
  // class.
  if (KvCloudServicePrefPaneView* view = paneView()) view->setOpenDatabaseManager(manager);
}
