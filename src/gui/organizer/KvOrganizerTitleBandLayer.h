#pragma once

#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <memory>

class KvTextLayer;

// A section's title row that shows a word on the shaded band and no element (the budgets and
// chip-card sections); the word follows a theme change at once. Main thread only.
class KvOrganizerTitleBandLayer : public KvOrganizerStdElementLayer {
 public:
  ~KvOrganizerTitleBandLayer() override;

  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void drawInContext(QPainter& painter) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }

 protected:
  // `title`: the word, already localised; `height`: the row's height until the section frames it.
  KvOrganizerTitleBandLayer(const QString& title, double height);

 private:
  std::shared_ptr<KvTextLayer> titleLayer_;
  QObject context_;
};
