#pragma once

#include "KvCBudgetsGuiProtocol.h"
#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>

class KvAmountLayerCtrl;
class KvColor;
class KvCDBudget;
class KvImageLayer;
class KvOrganizerColorMarkLayer;
class KvTextLayer;

// One budget in the organizer: budget icon tinted by the budget's state, name, period and the
// remaining amount coloured by the state. While the budget manager computes the budget the row
// keeps the last known amount in grey. Registered with the budget manager (not owned) while it
// has one. Coordinates are the row's own, y up. Main thread only.
class KvBudgetOrganizerLayer : public KvOrganizerStdElementLayer, public KvCBudgetsGuiProtocol {
 public:
  static const QString kColorsChangedNotification;  // "ColorsChanged"

  KvBudgetOrganizerLayer();
  ~KvBudgetOrganizerLayer() override;

  KvCDBudget* representedBudget() const;
  void setRepresentedBudget(KvCDBudget* budget);
  KvCBudgetManager* budget_manager() const { return budgetManager_; }
  void setBudget_manager(KvCBudgetManager* manager);
  void removeFromSuperlayerAndManager();

  uint32_t cellMode() const { return cellMode_; }
  void setCellMode(uint32_t mode);
  // The icon's border tint for a state (none: under computation).
  static KvColor tintForStatus(const QVariant& status);

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void layoutSublayersAnimated(bool animated);

  // KvCBudgetsGuiProtocol.
  void budgetListsUpdated() override {}
  void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;
  void updateBudgetListKeyPath(KvCDBudgetList*, const QString&) override {}
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvTextLayer* subtext1Layer() const { return subtext1Layer_.get(); }
  KvImageLayer* imageLayer() const { return imageLayer_.get(); }
  KvOrganizerColorMarkLayer* colorMarkLayer() const { return colorMarkLayer_.get(); }
  KvAmountLayerCtrl* amountLayerCtrl() const { return amountLayerCtrl_.get(); }

 private:
  KvCBudgetManager* budgetManager_ = nullptr;  // not owned
  uint32_t cellMode_ = 0;
  double titleTextSize_ = 14, subTextSize_ = 12;
  double titleFieldHeight_ = 18, subTextFieldHeight_ = 18;
  double borderSizeX_ = 8, borderSizeY_ = 4;
  std::shared_ptr<KvOrganizerColorMarkLayer> colorMarkLayer_;
  std::shared_ptr<KvTextLayer> subtext1Layer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  std::shared_ptr<KvImageLayer> imageLayer_;
  std::shared_ptr<KvTextLayer> titleLayer_;
  QObject context_;
};
