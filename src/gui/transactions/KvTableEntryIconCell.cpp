/*
 * Keeps the image view and the optional button of a one-symbol cell in step with its content.
 * Subclasses call showSymbol, which records name and colours and creates or removes the widgets;
 * drawSymbol then renders from the recorded values. A resize renders from them again without
 * asking the subclass.
 */
#include "KvTableEntryIconCell.h"

#include "KvButton.h"
#include "KvImageView.h"
#include "KvTransactionListDrawing.h"
#include "SVGData.h"

KvTableEntryIconCell::KvTableEntryIconCell(const QRectF& frame, QWidget* parent)
    : KvTableBasisEntryCell(frame, parent) {}

QImage KvTableEntryIconCell::symbolImage(const QString& name, const KvColor& color,
                                         const QSizeF& size, double ratio,
                                         const std::optional<KvColor>& border) {
  const QString resource = QStringLiteral("svg/") + name;
  return KvTransactionListDrawing::symbolImage(SVGData::svgNamed(resource) ? resource : name, color,
                                               size, ratio, border);
}

KvColor KvTableEntryIconCell::selectionColor() const {
  return isSelectedStyle() ? KvColor::kavaroOrganizerSelectedFontColor()
                           : KvColor::kavaroSimpleCheckBoxColor();
}

void KvTableEntryIconCell::showSymbol(const QString& name, const KvColor& color,
                                      const std::optional<KvColor>& border) {
  setShowSplitLine(false);
  symbolName_ = name;
  if (name.isEmpty()) {
    symbolColor_.reset();
    borderColor_.reset();
    for (QWidget* view : {static_cast<QWidget*>(imageView_), static_cast<QWidget*>(button_)})
      if (view) {
        // Hidden at once, because deleteLater leaves the widget alive until the event loop runs.
        // That delay also lets a removal reached from the button's own action finish without
        // destroying the button under it.
        view->hide();
        view->deleteLater();
      }
    // Null pointers make the next call with a name build both anew.
    imageView_ = nullptr;
    button_ = nullptr;
    return;
  }
  symbolColor_ = color;
  borderColor_ = border;
  if (!imageView_) {
    imageView_ = new KvImageView(bounds(), this);
    imageView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    imageView_->setSvgMaxSize(QSizeF(14, 14));
    imageView_->setKeepAspectRatio(true);
    imageView_->setAlignmentHorizontal(0);
    imageView_->setAlignmentVertical(0);
    imageView_->show();
  }
  // Asked here and not in the constructor, where a subclass's override of hasButton would not be
  // called yet.
  if (!button_ && hasButton()) {
    button_ = new KvButton(bounds(), this);
    button_->setButtonStyle(1);
    button_->setDrawsBackground(false);  // the symbol below is the button's face
    button_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    button_->setActionForTarget(QStringLiteral("cellButton:"), this,
                                [this](const QVariant&) { buttonAction(); });
    button_->show();
    // The button has to lie above the image view to receive the clicks.
    button_->raise();
  }
  drawSymbol();
}

void KvTableEntryIconCell::drawSymbol() {
  if (!imageView_ || symbolName_.isEmpty() || !symbolColor_) return;
  if (symbolColor_->alphaComponent() == 0) {  // a button without a symbol
    imageView_->setImage(QImage());
    return;
  }
  // The pixel ratio is read at each drawing, so the image fits the screen the cell is on at that
  // moment.
  imageView_->setImage(
      symbolImage(symbolName_, *symbolColor_, QSizeF(14, 14), devicePixelRatioF(), borderColor_));
}

void KvTableEntryIconCell::resizeEvent(QResizeEvent* event) {
  KvTableBasisEntryCell::resizeEvent(event);
  drawSymbol();
}
