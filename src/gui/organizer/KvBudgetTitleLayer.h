#pragma once

#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <memory>

class KvTextLayer;

// The title row of the budgets section: a shaded band with the word for the budgets. It shows
// no element and is not registered with the budget manager. Main thread only.
class KvBudgetTitleLayer : public KvOrganizerStdElementLayer {
 public:
  KvBudgetTitleLayer();
  ~KvBudgetTitleLayer() override;

  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void drawInContext(QPainter& painter) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }

 private:
  std::shared_ptr<KvTextLayer> titleLayer_;
  QObject context_;
};
