#include "KvStockTitleLayer.h"

#include "KvCDStockList.h"
#include "KvOrganizerRowSupport.h"
#include "KvCStoredValue.h"
#include "Localization.h"

KvStockTitleLayer::KvStockTitleLayer()
    : KvOrganizerTotalTitleLayer(
          kvp::tr("_STOCKS"), kvorganizer::rowFont(QStringLiteral("Helvetica-Bold"), 12.5, false),
          2, 20) {}

KvStockTitleLayer::~KvStockTitleLayer() = default;

KvCDStockList* KvStockTitleLayer::representedStockList() const {
  return dynamic_cast<KvCDStockList*>(representedElement());
}

void KvStockTitleLayer::updateFromRepresentedElement() {
  if (!representedElementIsLive()) return;
  if (KvCDStockList* list = representedStockList())
    showTotal(KvCStoredValue::decimal(list, QStringLiteral("amount")), list->currency());
}

void KvStockTitleLayer::updateStockListKeyPath(KvCDStockList* list, const QString&) {
  if (list && list == representedElement()) updateFromRepresentedElement();
}
