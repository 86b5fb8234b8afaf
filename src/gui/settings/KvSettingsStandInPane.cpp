/*
 * A pane whose whole content is one resizable view built with the pane's name, created on the
 * first load and dropped on unload.
 */
#include "KvSettingsStandInPane.h"

#include "KvStandInSectionView.h"
#include "Localization.h"
#include "SVGData.h"

KvSettingsStandInPane::KvSettingsStandInPane(Kind kind, const char* nameKey, const char* symbol)
    : kind_(kind), symbol_(symbol) {
  setPaneName(kvp::tr(nameKey));
}

// Once a base destructor runs, this class's override is out of reach, so the content is released
// here.
KvSettingsStandInPane::~KvSettingsStandInPane() { unloadGuiElements(); }

std::shared_ptr<SVGData> KvSettingsStandInPane::svgIcon() {
  return keptSymbol(symbol_, KvColor::kavaroMainFontColor());
}

void KvSettingsStandInPane::loadGuiElements() {
  if (paneContentView()) return;
  auto* view = new KvStandInSectionView(QRectF(0, 0, 320, 640), paneName(), std::nullopt);
  view->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  setContentView(view);
}

void KvSettingsStandInPane::unloadGuiElements() { releaseContentView(); }
