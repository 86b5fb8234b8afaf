/*
 * Shows one category, or a plain title when there is none, as a row of a list. A new category or
 * search mode goes through updateFromCategory, which refills title, symbol, indicator and indent
 * and ends in layoutSubviews, where the frames are set from left to right. A click on the
 * indicator goes the other way, through indicatorAction to the callback of the owner. The category
 * is held as a plain pointer, so the row must get another one before that category is destroyed.
 */
#include "KvAnalyserObjectCategoryCell.h"

#include "KvButton.h"
#include "KvCDCategory.h"
#include "KvCategorySymbolView.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvOpenCloseIndicatorButton.h"

namespace {

constexpr double kIndentPerLevel = 8;
// The 18 pt wide indicator plus a gap of 4 before the next view.
constexpr double kIndicatorColumn = 22;

}  // namespace

KvAnalyserObjectCategoryCell::KvAnalyserObjectCategoryCell(const QRectF& frame, QWidget* parent)
    : KvAnalyserObjectCell(frame, parent),
      catSymbolView_(new KvCategorySymbolView(QRectF(QPointF(), frame.size()), this)),
      indicatorButton_(new KvOpenCloseIndicatorButton(QRectF(QPointF(), frame.size()), this)) {
  indicatorButton_->setIndicatorColor(KvColor::grayColor());
  indicatorButton_->setActionForTarget(
      QStringLiteral("indicatorAction:"), this,
      [this](const QVariant&) { indicatorAction(indicatorButton_); });
  // Must come last: the layout it triggers uses the symbol and the indicator, and the overlay
  // button has to lie above the symbol.
  finishBuilding();
}

void KvAnalyserObjectCategoryCell::setCategory(KvCDCategory* category) {
  category_ = category;
  updateFromCategory();
}

void KvAnalyserObjectCategoryCell::setCategoryToNilAndTitleTo(const QString& title) {
  setCategory(nullptr);
  // Without a category updateFromCategory leaves the title alone, so a reused row would keep the
  // old name without this call.
  setTitle(title);
}

bool KvAnalyserObjectCategoryCell::showSymbol() const { return !catSymbolView_->isHidden(); }

void KvAnalyserObjectCategoryCell::setShowSymbol(bool show) {
  if (show == showSymbol()) return;
  catSymbolView_->setHidden(!show);
  layoutSubviews();
}

bool KvAnalyserObjectCategoryCell::indicatorIsOpen() const { return indicatorButton_->isOpen(); }

void KvAnalyserObjectCategoryCell::setIndicatorIsOpen(bool open) {
  indicatorButton_->setIsOpen(open);
}

void KvAnalyserObjectCategoryCell::setSearchMode(bool searchMode) {
  if (searchMode == searchMode_) return;
  searchMode_ = searchMode;
  updateFromCategory();
}

void KvAnalyserObjectCategoryCell::setIndicatorTargetAndAction(const QObject* target,
                                                               IndicatorAction action) {
  indicatorBtnTarget_ = target;
  indicatorBtnAction_ = std::move(action);
}

void KvAnalyserObjectCategoryCell::updateFromCategory() {
  if (category_) {
    setTitle(category_->name_for_gui());
    indicatorButton_->setHidden(searchMode_ || category_->sub_categories().isEmpty());
    catSymbolView_->setCategory(category_);
    int depth = 0;
    for (KvCDCategory* parent = category_->super_category(); parent;
         parent = parent->super_category())
      ++depth;
    // A category with two ancestors has depth 2 and is indented by 16.
    insetValue_ = searchMode_ ? 0 : kIndentPerLevel * depth;
  } else {
    indicatorButton_->hide();
    catSymbolView_->setCategory(nullptr);
    insetValue_ = 0;
  }
  layoutSubviews();
}

void KvAnalyserObjectCategoryCell::indicatorAction(QObject* sender) {
  if (sender != indicatorButton_ || !indicatorBtnTarget_ || !indicatorBtnAction_) return;
  // The copy stays alive even if the callback sets a new action on this cell while it runs.
  const IndicatorAction action = indicatorBtnAction_;
  action(category_, category_ ? nullptr : indicatorButton_);
}

void KvAnalyserObjectCategoryCell::layoutSubviews() {
  // The checkbox is null until finishBuilding has run, and a resize may ask for a layout before
  // that.
  if (!activeCheckbox_) return;
  const double x = 0, y = 0, w = frame().width(), h = frame().height();
  const double s = h - 4;
  double l = x + 8 + insetValue_;
  if (!indicatorButton_->isHidden()) indicatorButton_->setFrame(QRectF(l, y + 2, 18, s));
  // For height 22 and depth 1 outside search mode, l starts at 16, the indicator takes 16 to 34
  // and the checkbox begins at 38.
  if (!searchMode_) l += kIndicatorColumn;
  if (showCheckbox()) {
    const double c = checkboxNeededWidth();
    activeCheckbox_->setFrame(QRectF(l, y + 2, c, s));
    l += c + 4;
  }
  // Begins to the right of indicator and checkbox, so both still receive their own clicks.
  invisibleOverlayButton_->setFrame(QRectF(l, 0, w - l, h));
  if (showSymbol()) {
    catSymbolView_->setFrame(QRectF(l, y + 2, s, s));
    l += s + 4;
  }
  titleLabel_->setFrame(QRectF(l, y, x + w - l - 8, h));
}
