#pragma once

#include "KvCStockGuiProtocol.h"

class KvCDStock;
class QObject;
class QWidget;

// A section of the stock pane's single-stock mode (the price chart, the buys and sales, the
// price data): the pane creates it for a stock, registers it with the stock manager, shows its
// content view under the segmented control and hands it the next stock. Main thread only.
class KvStockSectionGuiCtrl : public KvCStockGuiProtocol {
 public:
  ~KvStockSectionGuiCtrl() override = default;
  // The section's view (owned by the section); null after it went.
  virtual QWidget* sectionContentView() const = 0;
  virtual KvCDStock* stock() const = 0;
  virtual void setStock(KvCDStock* stock) = 0;
  // Opens the settings at the section's own settings button; false when the section has none.
  virtual bool showStockSettings(QObject* /*sender*/) { return false; }
};
