#include "KvSettingsContentHeaderBarView.h"

#include <QtGui/QFontDatabase>

#include <algorithm>

#include "FontTable.h"
#include "KvButton.h"
#include "KvColor.h"
#include "Localization.h"

KvSettingsContentHeaderBarView::KvSettingsContentHeaderBarView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF b = bounds();
  auto* button = new KvButton(QRectF(b.right() - 150, 0, 150, b.height()), this);
  button->setButtonStyle(1);
  QFont font = QFontDatabase::families().contains(QStringLiteral("HelveticaNeue-Medium"))
                   ? QFont(QStringLiteral("HelveticaNeue-Medium"))
                   : kvp::FontTable::systemFont(12);
  font.setPointSizeF(12);
  button->setFont(font);
  button->setTitleColor(KvColor::kavaroWinTitleBarFontColor());
  button->setText(kvp::tr("_CLOSE"));
  button->show();
  closeButton_ = button;
  layoutSubviews();
}

void KvSettingsContentHeaderBarView::setFrame(const QRectF& frame) {
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvSettingsContentHeaderBarView::layoutSubviews() {
  if (!closeButton_) return;
  const QRectF b = bounds();
  const double width = std::min(b.width(), closeButton_->neededWidth() + 10);
  closeButton_->setFrame(QRectF(b.right() - width, b.y(), width, b.height()));
}

// ---- Accessors ---------------------------------------------------------------------------------

KvButton* KvSettingsContentHeaderBarView::closeButton() const { return closeButton_; }
