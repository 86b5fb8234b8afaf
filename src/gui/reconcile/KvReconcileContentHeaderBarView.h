#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvButton;
class QGraphicsDropShadowEffect;
class QVariantAnimation;

// The header bar shown above the reconciliation: the button that ends reconciling, right-aligned
// at full height; the transaction list gives it its action. The button can glow once to draw the
// eye to it. Main thread only.
class KvReconcileContentHeaderBarView : public KvView {
 public:
  explicit KvReconcileContentHeaderBarView(const QRectF& frame = QRectF(),
                                           QWidget* parent = nullptr);
  ~KvReconcileContentHeaderBarView() override;

  KvButton* closeButton() const;
  // A blue glow that rises and falls around the button, starting 0.8 s from now.
  void highlightButtonAnimated();
  // The glow's radius now (0 when none shows).
  double glowRadius() const;
  int glowCount() const { return glowCount_; }
  void layoutSubviews() override;

 private:
  QPointer<KvButton> closeButton_;
  QPointer<QGraphicsDropShadowEffect> glow_;
  QPointer<QVariantAnimation> glowAnimation_;
  int glowCount_ = 0;
};
