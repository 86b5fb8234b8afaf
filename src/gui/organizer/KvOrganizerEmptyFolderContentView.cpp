/*
 * Puts one label and two shadow images on a plain background. The constructor creates all three
 * with the full frame and then calls layoutSubviews, which gives them their real places from the
 * current bounds. That method uses the three pointers untested, so they must exist before it runs.
 */
#include "KvOrganizerEmptyFolderContentView.h"

#include <QtGui/QFont>

#include "KvColor.h"
#include "KvImageView.h"
#include "KvOrganizerNoSelectionContentView.h"
#include "KvTitleLabel.h"
#include "Localization.h"

KvOrganizerEmptyFolderContentView::KvOrganizerEmptyFolderContentView(const QRectF& frame,
                                                                     QWidget* parent)
    : KvView(frame, parent) {
  upperShadow_ = KvOrganizerNoSelectionContentView::newShadowView(
      QStringLiteral("partial_top_shadow20"), frame, this);
  lowerShadow_ = KvOrganizerNoSelectionContentView::newShadowView(
      QStringLiteral("partial_bottom_shadow20"), frame, this);
  descLabel_ = new KvTitleLabel(frame, this);
  QFont font;
  font.setPointSizeF(18);
  descLabel_->setFont(font);
  descLabel_->setText(kvp::tr("_FOLDER_IS_EMPTY_DESC"));
  descLabel_->setTextColor(KvColor::kavaroDisabledFontColor());
  descLabel_->setDrawShadow(false);
  setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  layoutSubviews();
}

KvOrganizerEmptyFolderContentView::~KvOrganizerEmptyFolderContentView() = default;

void KvOrganizerEmptyFolderContentView::layoutSubviews() {
  const QRectF b = bounds();
  // Both shadows are 8 high and as wide as the view, one at each edge.
  upperShadow_->setFrame(QRectF(b.x(), b.y(), b.width(), 8));
  lowerShadow_->setFrame(QRectF(b.x(), b.bottom() - 8, b.width(), 8));
  // Centres a 60-high strip: a view 300 high puts it from 120 to 180. Below a height of 60 the
  // offset turns negative and the strip extends past both edges.
  descLabel_->setFrame(QRectF(b.x(), b.y() + (b.height() - 60) / 2, b.width(), 60));
}
