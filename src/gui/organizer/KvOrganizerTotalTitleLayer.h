#pragma once

#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>
#include <QtGui/QFont>

#include <memory>

class KvAmountLayerCtrl;
class KvTextLayer;
namespace kvp {
class Decimal;
}

// A section's title row that shows a word and, at the right, the total of the section's root
// list on the shaded band (the accounts and stocks sections). Selection does not change it; the
// texts follow a theme change at once. Main thread only.
class KvOrganizerTotalTitleLayer : public KvOrganizerStdElementLayer {
 public:
  ~KvOrganizerTotalTitleLayer() override;

  void reloadTheme();
  void setContentsScale(double scale) override;
  // The amount at the right at its needed size, the word from the depth up to it; the amount
  // hides when it would start left of the row, the word when it would be 20 points or narrower.
  void layoutSublayers() override;
  void drawInContext(QPainter& painter) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvAmountLayerCtrl* amountLayerCtrl() const { return amountLayerCtrl_.get(); }

 protected:
  // `title`: the word, already localised, in `titleFont` at `titleY`; `height`: the row's height
  // until the section frames it.
  KvOrganizerTotalTitleLayer(const QString& title, const QFont& titleFont, double titleY,
                             double height);

  // Shows `amount` (none when it is not a number) in `currency` and lays the row out again.
  void showTotal(const kvp::Decimal& amount, const QString& currency);

 private:
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  double titleY_;
  QObject context_;
};
