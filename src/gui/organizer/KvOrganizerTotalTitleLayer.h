#pragma once

#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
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
  // The currencies whose missing rates leave the total out (its warning sign says so).
  const QStringList& missingExchangeRates() const { return missingExchangeRates_; }
  // A point in the row's own coordinates on the sign of a missing rate.
  bool isPointInsideMissingRateSign(const QPointF& point) const;

 protected:
  // `title`: the word, already localised, in `titleFont` at `titleY`; `height`: the row's height
  // until the section frames it.
  KvOrganizerTotalTitleLayer(const QString& title, const QFont& titleFont, double titleY,
                             double height);

  // Shows `amount` (none when it is not a number) in `currency` and lays the row out again; a
  // total that is not a number for want of rates shows a warning sign and the currencies.
  void showTotal(const kvp::Decimal& amount, const QString& currency,
                 const QStringList& missingRates = {});

 private:
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  double titleY_;
  QObject context_;
  QStringList missingExchangeRates_;
};
