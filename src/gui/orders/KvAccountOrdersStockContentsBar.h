#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvButton;
class QGraphicsDropShadowEffect;

// The header bar of the orders pane: the button back to the transaction list, 150 points wide at
// the right edge (narrower only with the bar), which glows once when the bar is shown.
// Main thread only.
class KvAccountOrdersStockContentsBar : public KvView {
 public:
  explicit KvAccountOrdersStockContentsBar(const QRectF& frame = QRectF(),
                                           QWidget* parent = nullptr);
  ~KvAccountOrdersStockContentsBar() override;

  KvButton* transactionsListButton() const;
  // A blue glow that rises and falls around the button, starting 0.8 s from now.
  void highlightButtonAnimated();
  double glowRadius() const;
  void layoutSubviews() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<KvButton> transactionsListButton_;
  QPointer<QGraphicsDropShadowEffect> glow_;
  QPointer<QObject> glowAnimation_;
};
