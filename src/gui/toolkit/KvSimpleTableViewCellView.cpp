/*
 * Lays out and colours a list cell built from two image views and two labels. The setters for
 * title, subtitle, image, SVG and indent store their value and then run layoutSubviews, which
 * works out all frames afresh from the bounds and from which parts have content. Colours take a
 * separate path: the foreground, selection and theme methods write straight to the labels, and the
 * first two also recolour the SVG. The subviews are made once in the constructor and stay in place
 * when empty.
 */
#include "KvSimpleTableViewCellView.h"

#include "KvColor.h"

#include <QtGui/QFontMetricsF>

#include <cmath>

#include "FontTable.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

bool showsSomething(const KvImageView* view) {
  return view && (!view->image().isNull() || view->svgData());
}

}  // namespace

KvSimpleTableViewCellView::KvSimpleTableViewCellView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  imageView_ = new KvImageView(QRectF());
  addSubview(imageView_);
  // The 10 by 10 frame lasts until the view has something to show; layout then makes it a square
  // of the row's inner height.
  detailImageView_ = new KvImageView(QRectF(0, 0, 10, 10));
  addSubview(detailImageView_);
  titleLabel_ = new KvLabel(QRectF());
  titleLabel_->setFont(kvp::FontTable::boldSystemFont(14));
  subTitleLabel_ = new KvLabel(QRectF());
  subTitleLabel_->setFont(kvp::FontTable::systemFont(12));
  for (KvLabel* label : {titleLabel_.data(), subTitleLabel_.data()}) {
    label->setLineBreakMode(0);
    label->setAutoresizingMask(kvp::ViewWidthSizable);
    label->setTextColor(KvColor::kavaroMainFontColor());
    addSubview(label);
  }
  setAutoresizingMask(kvp::ViewWidthSizable);
  layoutSubviews();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

KvSimpleTableViewCellView::~KvSimpleTableViewCellView() = default;

KvImageView* KvSimpleTableViewCellView::kvImageView() const { return imageView_; }
KvImageView* KvSimpleTableViewCellView::detailImageView() const { return detailImageView_; }
KvLabel* KvSimpleTableViewCellView::titleLabel() const { return titleLabel_; }
KvLabel* KvSimpleTableViewCellView::subTitleLabel() const { return subTitleLabel_; }

QString KvSimpleTableViewCellView::title() const { return titleLabel_->text(); }

void KvSimpleTableViewCellView::setTitle(const QString& title) {
  titleLabel_->setText(title);
  layoutSubviews();
}

QString KvSimpleTableViewCellView::subTitle() const { return subTitleLabel_->text(); }

void KvSimpleTableViewCellView::setSubTitle(const QString& subTitle) {
  subTitleLabel_->setText(subTitle);
  layoutSubviews();
}

void KvSimpleTableViewCellView::setImage(const QImage& image) {
  imageView_->setImage(image);
  layoutSubviews();
}

void KvSimpleTableViewCellView::setSvgData(std::shared_ptr<SVGData> svgData) {
  imageView_->setSvgData(std::move(svgData));
  layoutSubviews();
}

void KvSimpleTableViewCellView::setShifting(double shifting) {
  if (shifting == shifting_) return;
  shifting_ = shifting;
  layoutSubviews();
}

void KvSimpleTableViewCellView::setCellForegroundColor(const std::optional<KvColor>& color) {
  foreground_ = color;
  const KvColor effective = color.value_or(KvColor::kavaroMainFontColor());
  titleLabel_->setTextColor(effective);
  subTitleLabel_->setTextColor(effective);
  // The colour changes inside the SVG object and not through a setter of the image view, so the
  // view is told to repaint.
  if (auto svg = imageView_->svgData()) {
    svg->setMainColor(effective.systemColor());
    imageView_->update();
  }
}

void KvSimpleTableViewCellView::setIsSelected(bool selected) {
  selected_ = selected;
  const KvColor normal = foreground_.value_or(KvColor::kavaroMainFontColor());
  const KvColor highlighted = KvColor::kavaroOrganizerSelectedFontColor();
  titleLabel_->setTextColor(selected ? highlighted : normal);
  subTitleLabel_->setTextColor(selected ? highlighted : normal);
  if (auto svg = imageView_->svgData()) {
    svg->setMainColor((selected ? highlighted : normal).systemColor());
    // The border takes the colour the main part does not use, so the two swap whenever the
    // selection changes.
    svg->setBorderColor((selected ? normal : highlighted).systemColor());
    imageView_->update();
  }
}

void KvSimpleTableViewCellView::colorThemeDidChange() {
  titleLabel_->setTextColor(KvColor::kavaroMainFontColor());
  subTitleLabel_->setTextColor(KvColor::kavaroMainFontColor());
}

QSizeF KvSimpleTableViewCellView::sizeForLableWidth(const KvLabel& label, double width) const {
  if (label.text().isEmpty()) return QSizeF(0, 0);
  const QFontMetricsF metrics(label.font());
  // The height of 1e9 leaves wrapped text free to grow, so the width alone decides where lines
  // break.
  return metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, label.text()).size();
}

void KvSimpleTableViewCellView::layoutSubviews() {
  // Adding subviews or setting frames may ask for a layout before the constructor has made both
  // labels; there is nothing to place then.
  if (!titleLabel_ || !subTitleLabel_) return;
  const QRectF b = bounds();
  // Bounds of 200 by 44 with a shift of 20 give a row at x 20, y 2, 180 wide and 40 high. Text
  // then starts at 28 with 164 available, or at 76 with 116 once a left image takes its 40 plus a
  // gap of 8.
  const QRectF r(shifting_, b.y() + 2, b.width() - shifting_, b.height() - 4);
  const double h = r.height();
  const double half = std::floor(h * 0.5);
  double left = r.x() + 8;
  double avail = r.width() - 16;
  if (showsSomething(imageView_)) {
    imageView_->setFrame(QRectF(left, r.y(), h, h));
    left += h + 8;
    avail -= h + 8;
  }
  // Width kept free for the detail image. In the 180 by 40 row above it stands at x 152 and d is
  // 48, so a title starting at 76 gets 68 and ends 8 before it.
  double d = 0;
  if (showsSomething(detailImageView_)) {
    detailImageView_->setFrame(QRectF(r.x() + r.width() - 8 - h, r.y(), h, h));
    d = h + 8;
  }
  // With a subtitle the two labels share the row's height, title in the first half and subtitle in
  // the second.
  if (!subTitleLabel_->text().isEmpty()) {
    avail -= d;
    subTitleLabel_->setFrame(QRectF(left, r.y() + half, avail, half));
    titleLabel_->setFrame(QRectF(left, r.y(), avail, half));
    subTitleLabel_->show();
    return;
  }
  subTitleLabel_->setFrame(QRectF(left, r.y() + half, 0, 0));
  const QSizeF measured = sizeForLableWidth(*titleLabel_, avail);
  // A title lower than half the row gets a half-height frame in the middle: with h 40 and half 20
  // it starts at 2 + 10 = 12. A taller one, such as a wrapped title, gets the full height.
  if (half > measured.height()) {
    titleLabel_->setFrame(QRectF(left, std::round(r.y() + (h - half) * 0.5), avail - d, half));
  } else {
    titleLabel_->setFrame(QRectF(left, r.y(), avail - d, h));
  }
}
