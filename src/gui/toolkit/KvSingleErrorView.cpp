/*
 * Builds one error row from whichever parts are given and stacks them on request. The constructor
 * makes a subview only for a non-empty part, so a null pointer means the part is absent and layout
 * skips it. Level and width are read only in layoutView, which must therefore run again after
 * either changes. It places the icon, then the texts to its right from top to bottom, and finally
 * sets the row's own height from the result.
 */
#include "KvSingleErrorView.h"

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvAlert.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "SVGData.h"

namespace {

constexpr double kRowSpacing = 8;
// Equals the top icon plus the row spacing (66 + 8), so a level 1 row starts where the text of a
// level 0 row with an icon starts.
constexpr double kIndentStep = 74;
constexpr double kTopIcon = 66;
constexpr double kSubIcon = 32;

}  // namespace

KvSingleErrorView::KvSingleErrorView(const QRectF& frame, std::shared_ptr<SVGData> svg,
                                     const QImage& image, const QString& title,
                                     const QString& description, const QString& solution)
    : KvView(frame) {
  if (svg || !image.isNull()) {
    image_ = new KvImageView(QRectF(0, 0, kTopIcon, kTopIcon));
    if (svg) {
      image_->setSvgMaxSize(QSizeF(64, 64));
      image_->setSvgData(std::move(svg));
    } else {
      image_->setImage(image);
    }
    addSubview(image_);
  }
  if (!title.isEmpty()) {
    title_ = new KvLabel();
    title_->setLineBreakMode(0);  // wrapped at words, as measured
    title_->setFont(kvp::FontTable::boldSystemFont(13));
    title_->setText(title);
    addSubview(title_);
  }
  if (!description.isEmpty()) {
    description_ = new KvLabel();
    description_->setLineBreakMode(0);  // wrapped at words, as measured
    description_->setText(description);
    addSubview(description_);
  }
  if (!solution.isEmpty()) {
    solution_ = new KvLabel();
    solution_->setLineBreakMode(0);  // wrapped at words, as measured
    solution_->setText(solution);
    addSubview(solution_);
  }
}

KvSingleErrorView::~KvSingleErrorView() = default;

KvImageView* KvSingleErrorView::imageView() const { return image_; }
KvLabel* KvSingleErrorView::titleLabel() const { return title_; }
KvLabel* KvSingleErrorView::descriptionLabel() const { return description_; }
KvLabel* KvSingleErrorView::solutionLabel() const { return solution_; }

uint64_t KvSingleErrorView::layoutView() {
  const double width = frame().width();
  // Levels above 2 are indented like level 2, so x is 0, 74 or 148 and deep errors keep some width
  // for their text.
  double x = double(std::min<uint64_t>(errorLevel_, 2)) * kIndentStep;
  const double iconSide = errorLevel_ == 0 ? kTopIcon : kSubIcon;
  if (image_) {
    image_->setFrame(QRectF(x, 0, iconSide, iconSide));
    x = image_->frame().right() + kRowSpacing;
  }
  double y = 0;
  if (title_) {
    const double titleHeight =
        double(KvAlert::layoutLabelToPositionConstrainWidthTo(title_, QPointF(x, 0), width - x));
    // Without a description the title and icon are centred on each other, and the lower one moves.
    // A 17 high title beside a 66 high icon goes to 33 - 9 = 24; beside an 80 high title a 32 high
    // icon goes to 40 - 16 = 24.
    if (!description_ && image_) {
      const QRectF icon = image_->frame();
      if (icon.height() > titleHeight) {
        title_->setFrameOrigin(QPointF(x, icon.center().y() - std::ceil(titleHeight / 2)));
      } else {
        image_->setFrameOrigin(
            QPointF(icon.x(), std::ceil(titleHeight / 2) - std::ceil(icon.height() / 2)));
      }
    }
    y = std::round(titleHeight);
  }
  if (description_) {
    y += kRowSpacing;
    y += std::round(double(
        KvAlert::layoutLabelToPositionConstrainWidthTo(description_, QPointF(x, y), width - x)));
  }
  if (solution_) {
    y += std::round(double(
        KvAlert::layoutLabelToPositionConstrainWidthTo(solution_, QPointF(x, y), width - x)));
  }
  // The icon's side is the least height even for a row without an icon: 66 at level 0, 32 below
  // it.
  const double height = std::round(std::max(y, iconSide));
  setFrameSize(QSizeF(width, height));
  return uint64_t(height);
}
