#pragma once

#include "KvCBudgetsGuiProtocol.h"
#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>

class KvCDBudgetList;
class KvFolderIndicatorLayer;
class KvImageLayer;
class KvOrganizerColorMarkLayer;
class KvTextLayer;

// One budget folder in the organizer: folder icon with the open/closed triangle, name and the
// colour mark; it shows no amount. A click on the icon (`folderClickZone`) opens or closes the
// folder through the section. Registered with the budget manager (not owned) while it has one.
// Coordinates are the row's own, y up. Main thread only.
class KvBudgetListOrganizerLayer : public KvOrganizerStdElementLayer, public KvCBudgetsGuiProtocol {
 public:
  KvBudgetListOrganizerLayer();
  ~KvBudgetListOrganizerLayer() override;

  KvCDBudgetList* representedBudgetList() const;
  void setRepresentedBudgetList(KvCDBudgetList* list);
  KvCBudgetManager* budget_manager() const { return budgetManager_; }
  void setBudget_manager(KvCBudgetManager* manager);
  void removeFromSuperlayerAndManager();

  uint32_t cellMode() const { return cellMode_; }
  void setCellMode(uint32_t mode);
  // The icon's frame in the row's coordinates.
  QRectF folderClickZone() const;

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void layoutSublayersAnimated(bool animated);

  // KvCBudgetsGuiProtocol.
  void budgetListsUpdated() override {}
  void updateBudgetKeyPath(KvCDBudget*, const QString&) override {}
  void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) override;
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvTextLayer* subtextLayer() const { return subtextLayer_.get(); }
  KvImageLayer* imageLayer() const { return imageLayer_.get(); }
  KvFolderIndicatorLayer* folderIndicatorLayer() const { return folderIndicatorLayer_.get(); }
  KvOrganizerColorMarkLayer* colorMarkLayer() const { return colorMarkLayer_.get(); }

 private:
  KvCBudgetManager* budgetManager_ = nullptr;  // not owned
  uint32_t cellMode_ = 0;
  double titleTextSize_ = 14, subTextSize_ = 12;
  double titleFieldHeight_ = 18, subTextFieldHeight_ = 18;
  double borderSize_ = 6;
  std::shared_ptr<KvOrganizerColorMarkLayer> colorMarkLayer_;
  std::shared_ptr<KvImageLayer> imageLayer_;
  std::shared_ptr<KvFolderIndicatorLayer> folderIndicatorLayer_;
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::shared_ptr<KvTextLayer> subtextLayer_;
  QObject context_;
};
