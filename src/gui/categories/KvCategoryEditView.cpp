/*
 * Builds the editor's controls once in the constructor and from then on only moves, shows, hides
 * or recolours them. Every final frame comes from layoutSubviews, which runs at the end of
 * construction, on a resize and whenever the no-selection state flips; it also picks the wide or
 * narrow arrangement and rebuilds the keyboard chain to match. No action is connected here: the
 * owner reaches the controls through the accessors and attaches its own handlers.
 */
#include "KvCategoryEditView.h"

#include <cmath>

#include "KvKeyViewChain.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCategoryNoSelectionView.h"
#include "KvCategorySymbolView.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "KvOsxTextView.h"
#include "KvTextView.h"
#include "Localization.h"
#include "NotificationCenter.h"

KvCategoryEditView::KvCategoryEditView(const QRectF& frame, bool simpleMode, QWidget* parent)
    : KvView(frame, parent), simpleMode_(simpleMode) {
  scrollView_ = new KvScrollView(bounds(), this);
  scrollView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  const KvColor labelColor = KvColor::colorWithName(QStringLiteral("kavaroCategorySubFontColor"));
  titleLabel_ = new KvLabel(QRectF(0, 0, 100, 22));
  titleLabel_->setText(kvp::tr("_CATEGORY_TITLE"));
  titleLabel_->setTextColor(labelColor);
  scrollView_->addSubviewScrollable(titleLabel_);
  titleTextField_ = new KvTextField(QRectF(0, 0, 100, 22));
  titleTextField_->setControlType(1);
  titleTextField_->setAutoresizingMask(kvp::ViewWidthSizable);
  scrollView_->addSubviewScrollable(titleTextField_);
  keywordsLabel_ = new KvLabel(QRectF(0, 0, 100, 22));
  keywordsLabel_->setText(kvp::tr("_CATEGORY_KEYWORDS"));
  keywordsLabel_->setTextColor(labelColor);
  scrollView_->addSubviewScrollable(keywordsLabel_);
  keywordsTextView_ = new KvTextView(QRectF(0, 0, 100, 44));
  // A key word typed after the ones there is a word of its own.
  keywordsTextView_->textView()->setHoldsWords(true);
  scrollView_->addSubviewScrollable(keywordsTextView_);
  imageView_ = new KvCategorySymbolView(QRectF(0, 0, 126, 126));
  scrollView_->addSubviewScrollable(imageView_);
  imageButton_ = new KvButton(QRectF(0, 0, 126, 126));
  imageButton_->setButtonStyle(1);
  // layoutSubviews gives this button the very frame of the symbol view, so it must not paint a
  // background over the symbol.
  imageButton_->setDrawsBackground(false);
  scrollView_->addSubviewScrollable(imageButton_);
  colorButton_ = new KvColorChooserButton(QRectF(0, 0, 126, 126));
  colorButton_->setAlignment(int(Qt::AlignHCenter));
  colorButton_->setColor(KvColor::magentaColor());
  scrollView_->addSubviewScrollable(colorButton_);
  // The labels follow the colour theme.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        const KvColor color = KvColor::colorWithName(QStringLiteral("kavaroCategorySubFontColor"));
        titleLabel_->setTextColor(color);
        keywordsLabel_->setTextColor(color);
      },
      this);
  // Set to the opposite of the wanted state, or the early return in setShowNoSelection would skip
  // hiding the controls and building the no-selection view.
  showNoSelection_ = false;
  setShowNoSelection(true);
  layoutSubviews();
}

KvCategoryEditView::~KvCategoryEditView() = default;

void KvCategoryEditView::setShowNoSelection(bool show) {
  if (show == showNoSelection_) return;
  showNoSelection_ = show;
  for (QWidget* control :
       {static_cast<QWidget*>(titleLabel_), static_cast<QWidget*>(titleTextField_),
        static_cast<QWidget*>(keywordsLabel_), static_cast<QWidget*>(keywordsTextView_),
        static_cast<QWidget*>(imageButton_), static_cast<QWidget*>(imageView_),
        static_cast<QWidget*>(colorButton_)})
    if (control) control->setVisible(!show);
  if (show) {
    // The no-selection view exists only while it is needed: it is deleted once a category is
    // shown, so a pointer from noSelectionView() must not be kept across a change of this state.
    if (!noSelectionView_) {
      noSelectionView_ = new KvCategoryNoSelectionView(bounds());
      addSubview(noSelectionView_);
    }
    noSelectionView_->raise();
    noSelectionView_->show();
  } else {
    delete noSelectionView_;
    noSelectionView_ = nullptr;
  }
  layoutSubviews();
}

void KvCategoryEditView::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}

// Depends on wide_, so layoutSubviews calls it after choosing the arrangement. For the key words
// the chain takes the inner key view if there is one, else the text view itself.
void KvCategoryEditView::setTabOrder() {
  // In the order drawn, column by column: the name leads to the key words beneath it. Wide, the
  // symbol stands left of both and the colour right; narrow, both stand side by side below.
  QWidget* keywords =
      keywordsTextView_->keyView() ? keywordsTextView_->keyView() : keywordsTextView_;
  const QList<QWidget*> chain =
      wide_ ? QList<QWidget*>{imageButton_, titleTextField_, keywords, colorButton_}
            : QList<QWidget*>{titleTextField_, keywords, imageButton_, colorButton_};
  KvKeyViewChain::chain(chain);
}

void KvCategoryEditView::layoutSubviews() {
  if (!scrollView_ || !titleTextField_) return;
  const QRectF b = bounds();
  scrollView_->setFrame(b);
  const QRectF c = QRectF(QPointF(0, 0), scrollView_->frame().size()).adjusted(20, 20, -20, -20);
  double s = 126;
  // What is left for the fields between two 126-point squares and two gaps of 8. At a view width
  // of 500, c is 460 wide and d is 192, so the layout is wide, with the column at x 154 and the
  // colour at 354. At 480, d is 172, so it is narrow and each square grows to floor(432 / 2) =
  // 216.
  const double d = double(std::llround(c.width() - (2 * s + 8 + 8)));
  QRectF column = c;
  wide_ = d > 180;
  if (wide_)
    column = QRectF(double(std::llround(c.x() + s + 8)), c.y(), d, c.height());
  else
    s = std::floor((c.width() - 8) * 0.5);
  double y = c.y();
  titleLabel_->setFrame(QRectF(column.x(), y, column.width(), 22));
  y += 26;
  titleTextField_->setFrame(QRectF(column.x(), y, column.width(), 22));
  y += 30;
  keywordsLabel_->setFrame(QRectF(column.x(), y, column.width(), 22));
  y += 26;
  keywordsTextView_->setFrame(QRectF(column.x(), y, column.width(), 44));
  y += 52;
  // The fields have brought y to 154 from its start at 20; the narrow layout puts its squares
  // there, the wide one at the top.
  if (wide_) {
    imageView_->setFrame(QRectF(20, 20, s, s));
    colorButton_->setFrame(QRectF(column.x() + d + 8, 20, s, s));
  } else {
    imageView_->setFrame(QRectF(c.x(), y, s, s));
    colorButton_->setFrame(QRectF(c.x() + c.width() - s, y, s, s));
    y += s + 8;
  }
  imageButton_->setFrame(imageView_->frame());
  setTabOrder();
  // Wide, y is still 154 and the squares end at 146, so they need no height of their own. Narrow,
  // squares of 216 make it 154 + 216 + 8 = 378.
  scrollView_->setScrollableContentSize(QSizeF(b.width(), y));
  if (noSelectionView_) noSelectionView_->setFrame(b);
}
