#include "KvStockTitleLayer.h"

#include "KvCDStockList.h"
#include "KvCStockManager.h"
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
  KvCDStockList* list = representedStockList();
  if (!list) return;
  // An amount no rate can give is stored unset: it must not read as 0.
  const kvp::Decimal amount = KvCStoredValue::decimal(list, QStringLiteral("amount"));
  showTotal(amount, list->currency(),
            amount.isNaN() && stockManager_ ? stockManager_->currenciesWithoutRateInStockList(list)
                                            : QStringList());
  // Shares without a price have no value yet: the total is unknown, not the sum of the rest.
  if (!amount.isNaN() && stockManager_ && stockManager_->stockListHoldsStocksOfUnknownValue(list)) {
    amountLayerCtrl()->setSubstituteText(kvp::tr("_STOCKS_TOTAL_UNKNOWN"));
    layoutSublayers();
  }
}

void KvStockTitleLayer::updateStockListKeyPath(KvCDStockList* list, const QString&) {
  if (list && list == representedElement()) updateFromRepresentedElement();
}
