/*
 * Builds a translucent strip for a table's header row and passes its two texts and their colours
 * through to labels. An effect view holds a tinted background and two one-point border lines, and
 * the labels sit inside the background. Frames are computed once from the constructor's frame;
 * afterwards the autoresizing masks keep the parts in place. The accessors work on the labels
 * directly, so no second copy of a text or colour has to be kept in step.
 */
#include "KvContactHeaderCellView.h"

#include "FontTable.h"
#include "KvLabel.h"
#include "KvView.h"
#include "KvVisualEffectView.h"

KvContactHeaderCellView::KvContactHeaderCellView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const double W = frame.width(), H = frame.height();
  auto* effect = new KvVisualEffectView(QRectF(0, 0, W, H));
  effect->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  effectView_ = effect;
  auto* background = new KvView(effect->bounds());
  background->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  // The alpha belongs to the colour, not to the view, so the labels inside are not faded with it.
  background->setBackgroundColor(KvColor::kavaroContactBackgroundColor().colorWithNewAlpha(0.4));
  effect->addSubview(background);
  backgroundColorView_ = background;
  const KvColor border = KvColor::kavaroContactBorderColor().colorWithNewAlpha(0.4);
  auto* upper = new KvView(QRectF(0, 0, W, 1));
  upper->setAutoresizingMask(kvp::ViewWidthSizable);
  upper->setBackgroundColor(border);
  effect->addSubview(upper);
  upperBorderLine_ = upper;
  auto* lower = new KvView(QRectF(0, H - 1, W, 1));
  // The flexible margin above ties this line to the bottom edge when the cell's height changes.
  lower->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
  lower->setBackgroundColor(border);
  effect->addSubview(lower);
  lowerBorderLine_ = lower;

  auto* count = new KvLabel(QRectF(W - 40, 1, 36, H - 2));
  count->setAutoresizingMask(kvp::ViewMinXMargin | kvp::ViewHeightSizable);
  count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  count->setFont(kvp::FontTable::systemFont(12));
  count->setTextColor(KvColor::kavaroContactTextFontColor());
  background->addSubview(count);
  countLabel_ = count;
  // Title and count meet without overlapping: at a width of 200 the title spans x 4 to 160 and the
  // count 160 to 196.
  auto* title = new KvLabel(QRectF(4, 1, W - 44, H - 2));
  title->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  title->setFont(kvp::FontTable::boldSystemFont(14));
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  title->setTextColor(KvColor::kavaroContactTextFontColor());
  background->addSubview(title);
  titleLabel_ = title;
  // Last, so the strip lies above anything the table puts into the cell.
  addSubview(effect);
}

QString KvContactHeaderCellView::detailText() const { return titleLabel_->text(); }
void KvContactHeaderCellView::setDetailText(const QString& text) { titleLabel_->setText(text); }
QString KvContactHeaderCellView::countText() const { return countLabel_->text(); }
void KvContactHeaderCellView::setCountText(const QString& text) { countLabel_->setText(text); }

std::optional<KvColor> KvContactHeaderCellView::titleColor() const {
  return titleLabel_->textColor();
}
void KvContactHeaderCellView::setTitleColor(const KvColor& color) {
  titleLabel_->setTextColor(color);
}
std::optional<KvColor> KvContactHeaderCellView::countColor() const {
  return countLabel_->textColor();
}
void KvContactHeaderCellView::setCountColor(const KvColor& color) {
  countLabel_->setTextColor(color);
}
