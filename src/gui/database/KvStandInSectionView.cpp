/*
 * Shows a section's title centred on a coloured page, with the label placed again at each layout
 * pass.
 */
#include "KvStandInSectionView.h"

#include <cmath>

#include "FontTable.h"
#include "KvLabel.h"

KvStandInSectionView::KvStandInSectionView(const QRectF& frame, const QString& title,
                                           const std::optional<KvColor>& color)
    : KvView(frame) {
  // Without a section colour the page takes the general background colour.
  setBackgroundColor(color ? color : std::optional<KvColor>(KvColor::kavaroBackgroundColor()));
  auto* label = new KvLabel(QRectF(0, 0, 300, 40));
  label->setFont(kvp::FontTable::systemFont(24));
  label->setTextColor(KvColor::kavaroMainFontColor());
  label->setAlignment(Qt::AlignCenter);
  label->setText(title);
  label_ = label;
  addSubview(label);
  layoutSubviews();
}

KvStandInSectionView::~KvStandInSectionView() = default;

KvLabel* KvStandInSectionView::titleLabel() const { return label_; }

void KvStandInSectionView::layoutSubviews() {
  // The label is null until the constructor has stored it.
  if (!label_) return;
  const QRectF b = bounds();
  const double height = std::ceil(label_->currentNeededSizeForWidth(b.width()).height());
  // In a page 300 high, a label 30 high starts at 135.
  label_->setFrame(QRectF(0, std::round((b.height() - height) * 0.5), b.width(), height));
}
