/*
 * Lays out a caption with one value or a list of values, and computes the height this takes.
 * labelMode_ records which kind of value is in use, and setTitle() and setTitles() switch it,
 * deleting the labels of the other kind. controlStyle_ independently selects the side-by-side or
 * the stacked arrangement, and both layoutSubviews() and neededHeightForWidth() branch on it. The
 * setters for texts, fonts and control style don't lay out, so a caller must do so after a change
 * that affects sizes.
 */
#include "KvDescriptionTitleView.h"

#include <cmath>

#include "KvLabel.h"

namespace {

QFont systemFontOfSize(double size) {
  QFont font;
  font.setPointSizeF(size);
  return font;
}

// A missing label measures zero, so callers can pass the single value's label even when it has
// been deleted.
double heightOf(const KvLabel* label, double width) {
  return label ? label->currentNeededSizeForWidth(width).height() : 0.0;
}

double widthOf(const KvLabel* label, double width) {
  return label ? label->currentNeededSizeForWidth(width).width() : 0.0;
}

}  // namespace

KvDescriptionTitleView::KvDescriptionTitleView(const QRectF& frame, int fontStyle, QWidget* parent)
    : KvView(frame, parent) {
  descriptionLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);
  descriptionLabel_->setAlignment(Qt::AlignLeft);
  descriptionLabel_->setLineBreakMode(0);
  descriptionLabel_->setTextColor(KvColor::grayColor());
  titleLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);
  titleLabel_->setAlignment(Qt::AlignRight);
  titleLabel_->setLineBreakMode(0);
  titleLabel_->setTextColor(KvColor::grayColor());
  setStyle(fontStyle);
}

KvDescriptionTitleView::~KvDescriptionTitleView() = default;

void KvDescriptionTitleView::setStyle(int fontStyle) {
  // Other styles return early, which is why the constructor's default of 0 leaves the labels with
  // the font they were created with.
  if (fontStyle != 1 && fontStyle != 2) return;
  descriptionLabel_->setFont(systemFontOfSize(fontStyle == 1 ? 12 : 15));
  if (titleLabel_) titleLabel_->setFont(systemFontOfSize(12));
}

void KvDescriptionTitleView::setDescription(const QString& text) {
  descriptionLabel_->setText(text);
}

QString KvDescriptionTitleView::description() const { return descriptionLabel_->text(); }

// Builds a value label with the look the constructor gives the first one, for list entries and for
// a single value that returns after a list.
KvLabel* KvDescriptionTitleView::newValueLabel() {
  auto* label = new KvLabel(QRectF(0, 0, 10, 10), this);
  label->setAlignment(Qt::AlignRight);
  label->setLineBreakMode(0);
  label->setTextColor(KvColor::grayColor());
  label->setFont(systemFontOfSize(12));
  // Qt doesn't show a child by itself when it is added to a parent that is already visible.
  label->show();
  return label;
}

void KvDescriptionTitleView::leaveListMode() {
  // Deleting a label turns its QPointer null but leaves the entry in the list, so the loop is
  // undisturbed and clear() removes the entries afterwards.
  for (const QPointer<KvLabel>& label : std::as_const(titleLabels_)) delete label.data();
  titleLabels_.clear();
  labelMode_ = 0;
}

void KvDescriptionTitleView::setTitle(const QString& text) {
  if (labelMode_ == 1) leaveListMode();
  // The label is missing after a list was shown, since setTitles() deletes it; the new one starts
  // grey, whatever colour was set before.
  if (!titleLabel_) titleLabel_ = newValueLabel();
  titleLabel_->setText(text);
}

QString KvDescriptionTitleView::title() const {
  return labelMode_ == 0 && titleLabel_ ? titleLabel_->text() : QString();
}

void KvDescriptionTitleView::setTitles(const QStringList& texts) {
  if (labelMode_ == 0) {
    // The QPointer becomes null with this, which setTitle() relies on to know that it must create
    // a new label.
    delete titleLabel_.data();
    labelMode_ = 1;
  }
  // Existing labels are reused and new ones added only beyond them: going from two texts to three
  // creates one label, and going from three to one deletes two.
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (i >= titleLabels_.size()) titleLabels_ << QPointer<KvLabel>(newValueLabel());
    titleLabels_[i]->setText(texts.at(i));
  }
  // A shorter list never leaves an earlier question's values behind.
  while (titleLabels_.size() > texts.size()) delete titleLabels_.takeLast().data();
}

QStringList KvDescriptionTitleView::titles() const {
  QStringList result;
  for (const QPointer<KvLabel>& label : titleLabels_)
    if (label) result << label->text();
  return result;
}

void KvDescriptionTitleView::setDescriptionTextColor(const KvColor& color) {
  descriptionLabel_->setTextColor(color);
}

void KvDescriptionTitleView::setTitleTextColor(const KvColor& color) {
  // Has no effect in list mode; the labels of a list keep the grey from newValueLabel().
  if (labelMode_ == 0 && titleLabel_) titleLabel_->setTextColor(color);
}

void KvDescriptionTitleView::setFrame(const QRectF& frame) {
  // The size has to be compared before the base class takes over the new frame. A mere move needs
  // no new layout, because the labels are placed relative to this view.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvDescriptionTitleView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvDescriptionTitleView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  // Stacked: the caption gets the full width and the values follow below it with gaps of 5.
  if (controlStyle_ != 0) {
    const double dh = heightOf(descriptionLabel_, W);
    descriptionLabel_->setFrame(QRectF(0, 0, W, dh));
    if (labelMode_ == 0) {
      if (titleLabel_) titleLabel_->setFrame(QRectF(0, dh + 5, W, heightOf(titleLabel_, W)));
    } else {
      double y = dh + 5;
      for (const QPointer<KvLabel>& label : std::as_const(titleLabels_)) {
        if (!label) continue;
        const double h = heightOf(label, W);
        label->setFrame(QRectF(0, y, W, h));
        y += h + 5;
      }
    }
    return;
  }
  // The side-by-side arrangement has room for a single value only, so a list counts as a missing
  // value of size zero.
  const KvLabel* value = labelMode_ == 0 ? titleLabel_.data() : nullptr;
  // Both texts are measured against 500 rather than the view's own width, to learn how much room
  // they would like before deciding whether they fit.
  const double dw = widthOf(descriptionLabel_, 500), tw = widthOf(value, 500);
  double descWidth = dw, valueWidth = tw;
  // If the texts and a gap of 5 don't fit, the caption gets a quarter and the value the rest: for
  // W = 200 with texts 120 and 100 wide, 225 is too much, so they get 50 and 145 and may wrap.
  if (W < dw + tw + 5) {
    descWidth = std::ceil(W / 4);
    valueWidth = W - descWidth - 5;
  }
  // Heights are taken only now, because a narrower label may wrap and grow taller.
  const double dh = heightOf(descriptionLabel_, descWidth), th = heightOf(value, valueWidth);
  descriptionLabel_->setFrame(QRectF(0, std::ceil((H - dh) / 2), descWidth, dh));
  if (titleLabel_ && labelMode_ == 0)
    titleLabel_->setFrame(QRectF(W - valueWidth, std::ceil((H - th) / 2), valueWidth, th));
}

std::optional<double> KvDescriptionTitleView::neededHeight() const {
  // Uses the current width, so the result is meaningful only once the view has its frame.
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvDescriptionTitleView::neededHeightForWidth(double width) const {
  if (controlStyle_ != 0) {
    const double dh = heightOf(descriptionLabel_, width);
    if (labelMode_ == 0) return dh + 5 + heightOf(titleLabel_, width);
    // Each value is followed by a gap, the last one too: a caption 18 high with two values of 15
    // gives 18 + 5 + 20 + 20 = 63.
    double sum = dh + 5;
    for (const QPointer<KvLabel>& label : titleLabels_) sum += heightOf(label, width) + 5;
    return sum;
  }
  const KvLabel* value = labelMode_ == 0 ? titleLabel_.data() : nullptr;
  const double dw = widthOf(descriptionLabel_, 500), tw = widthOf(value, 500);
  double dh, th;
  // The same test for fit as in layoutSubviews(); the two must agree, or the height would be
  // computed for a different arrangement.
  if (width >= dw + tw + 5) {
    dh = heightOf(descriptionLabel_, dw);
    th = heightOf(value, tw);
  } else {
    dh = heightOf(descriptionLabel_, width / 4);
    th = heightOf(value, width - width / 4 - 5);
  }
  // The labels stand next to each other, so the taller one decides.
  return std::max(dh, th);
}
