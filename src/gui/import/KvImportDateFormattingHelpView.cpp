/*
 * Stacks four text labels, a title, the symbol meanings, an example heading and the example, and
 * reports the height they need at a given width. layoutSubviews() and neededHeightForWidth() each
 * work out the same stack of heights and gaps, so a change to one has to be made in the other.
 */
#include "KvImportDateFormattingHelpView.h"

#include <cmath>

#include "FontTable.h"
#include "KvLabel.h"
#include "Localization.h"

namespace {

KvLabel* newHelpLabel(const char* key, QWidget* parent) {
  auto* label = new KvLabel(QRectF(), parent);
  label->setFont(kvp::FontTable::systemFont(11));
  label->setTextColor(KvColor::kavaroNormalTextColor());
  label->setLineBreakMode(0);
  label->setText(kvp::tr(key));
  return label;
}

// Rounded up, so that a fractional text height does not cut off the last line.
double heightOf(const KvLabel* label, double width) {
  return std::ceil(label->currentNeededSizeForWidth(width).height());
}

}  // namespace

KvImportDateFormattingHelpView::KvImportDateFormattingHelpView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  titleLabel_ = newHelpLabel("_IMPORT_USE_FOLLOWING_DATEFORMAT_SPECIFIER_TITLE", this);
  symbolSpecifierLabel_ = newHelpLabel("_IMPORT_MEANING_OF_THE_THREE_SYMBOLS_DESC", this);
  exampleLabel_ = newHelpLabel("_IMPORT_DATEFORMAT_EXAMPLE_TITLE", this);
  exampleDateformatLabel_ = newHelpLabel("_IMPORT_DATEFORMAT_EXAMPLE_DESC", this);
  exampleDateformatLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  layoutSubviews();
}

KvImportDateFormattingHelpView::~KvImportDateFormattingHelpView() = default;

void KvImportDateFormattingHelpView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  // The labels sit relative to this view, so a mere move needs no new layout.
  if (resized) layoutSubviews();
}

void KvImportDateFormattingHelpView::layoutSubviews() {
  const double width = std::max(0.0, bounds().width() - 8);
  double y = 10;
  titleLabel_->setFrame(QRectF(10, y, width - 10, heightOf(titleLabel_, width)));
  y += heightOf(titleLabel_, width) + 5;
  const QSizeF symbols = symbolSpecifierLabel_->currentNeededSizeForWidth(width);
  // The block is made as narrow as its text and then centred as a whole. With bounds 208 wide,
  // width is 200; text 120.4 wide gives 121, and x is (208 - 121) / 2 = 43.5, rounded to 44.
  const double symbolsWidth = std::min(width, std::ceil(symbols.width()));
  symbolSpecifierLabel_->setFrame(QRectF(std::round((bounds().width() - symbolsWidth) / 2), y,
                                         symbolsWidth, heightOf(symbolSpecifierLabel_, width)));
  y += heightOf(symbolSpecifierLabel_, width) + 10;
  exampleLabel_->setFrame(QRectF(10, y, width - 10, heightOf(exampleLabel_, width)));
  y += heightOf(exampleLabel_, width) + 10;
  exampleDateformatLabel_->setFrame(
      QRectF(10, y, width - 10, heightOf(exampleDateformatLabel_, width)));
}

std::optional<double> KvImportDateFormattingHelpView::neededHeightForWidth(double width) const {
  const double inner = std::max(0.0, width - 8);
  // 45 is the sum of the gaps in layoutSubviews(), 10 + 5 + 10 + 10, plus 10 below the last label.
  return heightOf(titleLabel_, inner) + heightOf(symbolSpecifierLabel_, inner) +
         heightOf(exampleLabel_, inner) + heightOf(exampleDateformatLabel_, inner) + 45;
}
