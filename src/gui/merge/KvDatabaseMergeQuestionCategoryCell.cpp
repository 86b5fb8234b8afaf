/*
 * Fills and lays out a scrolling cell for one category. The constructor makes the rows;
 * setCategoryObject fills them, puts them into the scroll content or takes them out, and runs
 * layoutSubviews, which stacks the shown rows from the top and moves the outline to the chosen
 * one. neededHeightForWidth measures the rows that are shown at that moment, so it has to be asked
 * after a fill. Embedded cells show the name alone.
 */
#include "KvDatabaseMergeQuestionCategoryCell.h"

#include <cmath>

#include "KvCategorySymbolView.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionCategoryCell::KvDatabaseMergeQuestionCategoryCell(const QRectF& frame,
                                                                         int presentationStyle,
                                                                         QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent),
      showCategoryImage_(presentationStyle == 0) {
  KvScrollView* scroll = makeScrollView();
  titleLabel_ = presentationStyle == 0 ? labelWithCenterAlignmentAndBigSize(this)
                                       : labelWithRightAlignmentAndSmallSize(this);
  adoptRow(titleLabel_);
  showRow(titleLabel_);
  // An embedded cell stops here, so keywordsLabel_ and colorView_ stay null; later code must test
  // them or use the row helpers, which accept null.
  if (presentationStyle != 0) {
    scroll->setScrollEnabled(false);
    return;
  }
  keywordsLabel_ = labelWithCenterAlignmentAndMediumSize(this);
  adoptRow(keywordsLabel_);
  colorView_ = colorView(this);
  adoptRow(colorView_);
}

// Makes sure symbolView_ is of the kind asked for. A view of the other kind is deleted and
// replaced by one that starts outside the scroll content; a view of the right kind is kept
// together with its shown state.
void KvDatabaseMergeQuestionCategoryCell::useCategoryImageViewForImage(bool image) {
  const bool isImageView = dynamic_cast<KvImageView*>(symbolView_.data()) != nullptr;
  if (symbolView_ && isImageView != image) {
    delete symbolView_.data();
    symbolView_ = nullptr;
  }
  if (!symbolView_) {
    if (image)
      symbolView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
    else
      symbolView_ = makeRow<KvCategorySymbolView>(QRectF(0, 0, 10, 10));
  }
}

void KvDatabaseMergeQuestionCategoryCell::setCategoryObject(
    const QVariant& category, const QString& property, const std::optional<QVariantMap>& userInfo,
    bool asContextCell) {
  setRepresentingObject(category);
  setIsContextCell(asContextCell);
  // Anything that is not a category still gives a filled cell: the name row carries a placeholder,
  // the other rows go, and the cleared target makes layoutSubviews hide the outline.
  const auto dict = R::dictionary(category);
  if (!dict) {
    titleLabel_->setText(kvp::tr("_NO_CATEGORY"));
    showRow(titleLabel_);
    removeRow(keywordsLabel_);
    removeRow(colorView_);
    removeRow(symbolView_);
    setObjectForBackgroundLayer(nullptr);
    layoutSubviews();
    return;
  }
  const auto color = R::color(category, QStringLiteral("color"));
  const auto image = userInfo ? R::image(QVariant(*userInfo), QStringLiteral("catImage"))
                              : std::optional<QImage>();
  const QString imageName = R::text(category, QStringLiteral("image_name")).value_or(QString());
  // Must come before the symbol row is shown or filled below, since this call may replace the
  // widget.
  useCategoryImageViewForImage(image.has_value());

  // For the property color, a context cell sets leaveColor and loses its swatch, while a cell for
  // side A or B keeps the swatch and has it outlined. A property not named below leaves all flags
  // false and no target.
  bool leaveKeywords = false, leaveColor = false, leaveName = false, leaveSymbol = false;
  QWidget* target = nullptr;
  if (property == QLatin1String("key_words")) {
    target = keywordsLabel_;
    leaveKeywords = asContextCell;
  } else if (property == QLatin1String("color")) {
    target = colorView_;
    leaveColor = asContextCell;
  } else if (property == QLatin1String("name")) {
    target = titleLabel_;
    leaveName = asContextCell;
  } else if (property == QLatin1String("image")) {
    target = titleLabel_;
    leaveSymbol = asContextCell;
  }
  setObjectForBackgroundLayer(asContextCell ? nullptr : target);

  if (leaveName) {
    removeRow(titleLabel_);
  } else {
    const QString name = R::text(category, QStringLiteral("name")).value_or(QString());
    titleLabel_->setText(name.isEmpty() ? kvp::tr("_CATEGORY_WITHOUT_TITLE") : name);
    showRow(titleLabel_);
  }
  if (colorView_) {
    setRowShown(colorView_, !leaveColor);
    colorView_->setBackgroundColor(color);
  }
  if (keywordsLabel_) {
    const QString keywords = R::text(category, QStringLiteral("key_words")).value_or(QString());
    keywordsLabel_->setText(leaveKeywords ? QString() : keywords);
    setRowShown(keywordsLabel_, !leaveKeywords && !keywords.isEmpty());
  }
  if (!leaveSymbol && showCategoryImage_) {
    showRow(symbolView_);
    if (imageName.isEmpty() || imageName.startsWith(QLatin1Char('#'))) {
      if (auto* symbol = dynamic_cast<KvCategorySymbolView*>(symbolView_.data())) {
        // Only the values the symbol needs, each of its expected kind.
        QVariantMap values{{QStringLiteral("ObjectClass"), QStringLiteral("KvCDCategory")},
                           {QStringLiteral("image_name"), imageName}};
        if (const auto bytes = R::data(category, QStringLiteral("color")))
          values.insert(QStringLiteral("color"), *bytes);
        symbol->setManagedObjectDict(values);
      }
    } else if (auto* imageView = dynamic_cast<KvImageView*>(symbolView_.data())) {
      imageView->setImage(image.value_or(QImage()));
    }
  } else {
    removeRow(symbolView_);
  }
  // New texts change the row heights while the cell's size may stay the same, and setFrame in the
  // base class lays out on a size change alone.
  layoutSubviews();
}

void KvDatabaseMergeQuestionCategoryCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  if (auto* symbol = dynamic_cast<KvCategorySymbolView*>(symbolView_.data()))
    symbol->setManagedObjectDict(std::nullopt);
  if (auto* image = dynamic_cast<KvImageView*>(symbolView_.data())) image->setImage(QImage());
  titleLabel_->setText(QString());
  // The next fill shows or removes each row again.
  if (keywordsLabel_) keywordsLabel_->setText(QString());
  if (colorView_) colorView_->setBackgroundColor(std::nullopt);
}

std::optional<double> KvDatabaseMergeQuestionCategoryCell::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvDatabaseMergeQuestionCategoryCell::neededHeightForWidth(double x) const {
  if (presentationStyle() == 1)
    return std::max(20.0, titleLabel_->currentNeededSizeForWidth(x - 25).height());
  const double w = x - 40;
  // 89 is the top margin of 20, the symbol's 64 and a gap of 5. With a symbol, a name 24 high and
  // keywords 18 high, the sum is 89 + 34 + 28 = 151 before the swatch.
  double h = isRowShown(symbolView_) && showCategoryImage_ ? 89 : 20;
  if (isRowShown(titleLabel_)) h += titleLabel_->currentNeededSizeForWidth(w).height() + 10;
  if (isRowShown(keywordsLabel_)) h += keywordsLabel_->currentNeededSizeForWidth(w).height() + 10;
  if (isRowShown(colorView_)) h += 45;
  return h;
}

void KvDatabaseMergeQuestionCategoryCell::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  KvScrollView* scroll = scrollView();
  scroll->setFrame(bounds());
  double contentHeight = H;
  if (presentationStyle() == 1) {
    const double h = titleLabel_->currentNeededSizeForWidth(W - 25).height();
    titleLabel_->setFrame(QRectF(25, 0, W - 25, h));
  } else {
    const double w = W - 40;
    double y = 20;
    if (isRowShown(symbolView_) && showCategoryImage_) {
      // Centres the symbol: a cell 300 wide has w = 260, so x = 98 + 20 = 118, which leaves 118 on
      // the right too.
      if (auto* view = dynamic_cast<kvp::ViewInterface*>(symbolView_.data()))
        view->setFrame(QRectF(std::ceil((w - 64) / 2) + 20, 20, 64, 64));
      y = 89;
    }
    if (isRowShown(titleLabel_)) y += placeRow(titleLabel_, 20, y, w) + 10;
    if (isRowShown(keywordsLabel_)) y += placeRow(keywordsLabel_, 20, y, w) + 10;
    if (isRowShown(colorView_)) {
      colorView_->setFrame(QRectF(std::ceil((w - 40) / 2) + 20, y, 40, 40));
      y += 40;
    }
    contentHeight = y;
  }
  scroll->setScrollableContentSize(QSizeF(W, contentHeight));
  // Runs last because the outline takes its frame from the row's new geometry. A target that was
  // taken out, such as empty keywords, counts as none and hides the outline.
  showHighlightLayerForObject(isRowShown(objectForBackgroundLayer()) ? objectForBackgroundLayer()
                                                                     : nullptr);
}
