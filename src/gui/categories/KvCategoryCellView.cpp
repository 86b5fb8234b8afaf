/*
 * Fills and lays out one row of the category tree. A new category or changed data goes through
 * updateFromRepresentedCategory, which ends in layoutSubviews because the title's place depends on
 * whether the key words are hidden. Cells are reused for other rows, so an update also clears what
 * the previous category left behind. A click on the indicator changes nothing here: it goes to the
 * edit delegate, which alters the category and then asks the cell to update.
 */
#include "KvCategoryCellView.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvCDCategory.h"
#include "KvCategoryCellViewEditDelegate.h"
#include "KvCategorySymbolView.h"
#include "KvLabel.h"
#include "KvOpenCloseIndicatorButton.h"
#include "Localization.h"
#include "NotificationCenter.h"

namespace {

// A non-null pointer is not enough: a category can be marked deleted, or have lost its context
// through an undo, while a cell still points to it.
bool cellCategoryIsUsable(const KvCDCategory* category) {
  return category && !category->isDeleted() && category->managedObjectContext();
}

// Key words on one line: line breaks become blanks, blanks and tabs trimmed at both ends.
QString keyWordsLine(QString words) {
  // The pair goes first, so that "a\r\nb" becomes "a b"; replacing the single characters first
  // would leave two blanks.
  words.replace(QLatin1String("\r\n"), QLatin1String(" "));
  words.replace(QLatin1Char('\n'), QLatin1Char(' '));
  words.replace(QLatin1Char('\r'), QLatin1Char(' '));
  qsizetype start = 0, end = words.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (start < end && blank(words.at(start))) ++start;
  while (end > start && blank(words.at(end - 1))) --end;
  // For words of nothing but blanks start has run up to end, so the length is 0 and the result is
  // empty.
  return words.mid(start, end - start);
}

}  // namespace

KvCategoryCellView::KvCategoryCellView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setObjectName(QStringLiteral("CategoryCellView"));
  setAutoresizingMask(kvp::ViewWidthSizable);
  setAttribute(Qt::WA_TranslucentBackground);
  const QRectF b = bounds();
  // The subviews all start with the full bounds; the update further down gives them their real
  // frames through layoutSubviews.
  titleLabel_ = new KvLabel(b, this);
  titleLabel_->setFont(kvp::FontTable::boldSystemFont(14));
  titleLabel_->setLineBreakMode(4);
  titleLabel_->setAutoresizingMask(kvp::ViewWidthSizable);
  subTitleLabel_ = new KvLabel(b, this);
  subTitleLabel_->setFont(kvp::FontTable::systemFont(12));
  subTitleLabel_->setLineBreakMode(4);
  subTitleLabel_->setAutoresizingMask(kvp::ViewWidthSizable);
  symbolView_ = new KvCategorySymbolView(b, this);
  openCloseButton_ = new KvOpenCloseIndicatorButton(b, this);
  openCloseButton_->setIndicatorColor(KvColor(0.5, 0.5, 0.5, 1));
  openCloseButton_->setActionForTarget(QStringLiteral("changeOpenCloseState:"), openCloseButton_,
                                       [this](const QVariant&) { changeOpenCloseState(); });
  applyLabelColors();
  updateFromRepresentedCategory();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { applyLabelColors(); }, this);
}

KvCategoryCellView::~KvCategoryCellView() = default;

// The same pointer can carry changed data, so even then the symbol is repainted and the texts are
// read again.
void KvCategoryCellView::setCategory(KvCDCategory* category) {
  if (category != category_) {
    category_ = category;
    symbolView_->setCategory(category);
  } else {
    symbolView_->update();
  }
  updateFromRepresentedCategory();
}

void KvCategoryCellView::setShifting(double shifting) {
  if (shifting == shifting_) return;
  shifting_ = shifting;
  layoutSubviews();
}

void KvCategoryCellView::updateFromRepresentedCategory() {
  KvCDCategory* category = cellCategoryIsUsable(category_) ? category_ : nullptr;
  if (category) {
    const QString name = category->name();
    titleLabel_->setText(name.isEmpty() ? kvp::tr("_CATEGORY_WITHOUT_TITLE") : name);
    const QString words = category->key_words();
    if (!words.isEmpty()) {
      subTitleLabel_->setText(keyWordsLine(words));
      subTitleLabel_->show();
    } else {
      subTitleLabel_->setText(QString());
      subTitleLabel_->hide();
    }
    const bool hasChildren = category->countOfSub_categories() > 0;
    openCloseButton_->setVisible(hasChildren);
    // The stored open flag counts only together with children, so a category that has lost its
    // last child does not show as open.
    openCloseButton_->setIsOpen(hasChildren && category->shows_subcategories());
  } else {
    // The symbol view keeps a category pointer of its own, which has to be cleared separately. The
    // cell's own pointer stays as it was set.
    if (category_ && symbolView_->category()) symbolView_->setCategory(nullptr);
    titleLabel_->setText(QString());
    subTitleLabel_->setText(QString());
    subTitleLabel_->hide();
    openCloseButton_->hide();
  }
  layoutSubviews();
  symbolView_->QWidget::update();
}

void KvCategoryCellView::setBackgroundStyleDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  applyLabelColors();
}

void KvCategoryCellView::applyLabelColors() {
  if (dark_) {
    const KvColor selected =
        KvColor::colorWithName(QStringLiteral("kavaroCategorySelectionFontColor"));
    titleLabel_->setTextColor(selected);
    subTitleLabel_->setTextColor(selected);
  } else {
    titleLabel_->setTextColor(KvColor::colorWithName(QStringLiteral("kavaroCategoryFontColor")));
    subTitleLabel_->setTextColor(
        KvColor::colorWithName(QStringLiteral("kavaroCategorySubFontColor")));
  }
}

void KvCategoryCellView::changeOpenCloseState() {
  if (editDelegate_) editDelegate_->changeCategoryOpenStateFor(category_);
}

void KvCategoryCellView::setFrame(const QRectF& frame) {
  KvView::setFrame(frame);
  layoutSubviews();
}

void KvCategoryCellView::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}

void KvCategoryCellView::layoutSubviews() {
  // The members start as null, so a layout that comes before the constructor has made all the
  // subviews is skipped.
  if (!titleLabel_ || !symbolView_ || !openCloseButton_ || !subTitleLabel_) return;
  const QRectF b = bounds();
  const double s = b.height() - 4;
  const double w = openCloseButton_->neededWidth();
  const double indent = std::min(shifting_, std::floor(b.width() * 0.5));
  // Example for a cell of 200 by 40, a shifting of 20 and an indicator 12 wide: s is 36, the
  // indicator starts at 22, the symbol at 38 and the text at 78 with a width of 120. A title
  // without key words is 18 high and starts at 11.
  openCloseButton_->setFrame(QRectF(b.x() + indent + 2, b.y() + 2, w, s));
  symbolView_->setFrame(QRectF(b.x() + indent + w + 6, b.y() + 2, s, s));
  QRectF t(w + s + indent + 8, b.y(), b.width() - (w + s + indent + 8), b.height());
  t.adjust(2, 2, -2, -2);
  t.setHeight(std::floor(t.height() / 2));
  if (subTitleLabel_->isHidden()) {
    titleLabel_->setFrame(
        QRectF(t.x(), b.y() + (b.height() - t.height()) * 0.5, t.width(), t.height()));
  } else {
    // Each line as tall as its font's line (descenders of g and p included), the pair centred in
    // the row.
    const double subHeight = std::ceil(QFontMetricsF(subTitleLabel_->font()).height());
    // With font lines of 17 and 15 in a row of 40, top is 4, the title takes 4 to 21 and the key
    // words 21 to 36. In a row of only 24 the title shrinks to 9 and top is 0, so the key words
    // keep their full height.
    const double titleHeight = std::max(
        0.0,
        std::min(std::ceil(QFontMetricsF(titleLabel_->font()).height()), b.height() - subHeight));
    const double top =
        std::max(b.y(), b.y() + std::floor((b.height() - titleHeight - subHeight) / 2));
    titleLabel_->setFrame(QRectF(t.x(), top, t.width(), titleHeight));
    subTitleLabel_->setFrame(QRectF(t.x(), top + titleHeight, t.width(), subHeight));
  }
}
