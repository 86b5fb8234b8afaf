/*
 * Wraps a symbol selector view in a popover and passes calls between the owner and that view. The
 * view's symbol and picture clicks arrive here through callbacks set in the constructor and go on
 * to the owner's actions. Colours and the delete action are kept by the view itself.
 */
#include "KvSymbolSelectorPopOver.h"

#include "KvButton.h"
#include "KvSymbolSelectorView.h"

namespace {

constexpr double kSide = 300;

}  // namespace

KvSymbolSelectorPopOver::KvSymbolSelectorPopOver(unsigned section)
    : KvPopover(new KvSymbolSelectorView(QRectF(0, 0, kSide, kSide))), section_(section) {
  KvSymbolSelectorView* view = symbolSelectorView();
  view->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  view->setShowingSymbols(section);
  view->setHoldingPopOver(this);
  // The owner's action is looked up at click time, so it may be set or replaced after
  // construction. Closing is left to the view, which closes its holding popover after this call.
  view->setSymbolAction([this](const QString& name) {
    if (symbolAction_) symbolAction_(name);
  });
  view->setPixelImageAction([this] { choosePicture(); });
}

KvSymbolSelectorPopOver::~KvSymbolSelectorPopOver() = default;

KvSymbolSelectorView* KvSymbolSelectorPopOver::symbolSelectorView() const {
  // The cast holds because the constructor gave the base class a KvSymbolSelectorView as content.
  return static_cast<KvSymbolSelectorView*>(contentView());
}

KvButton* KvSymbolSelectorPopOver::pictureButton() const {
  return symbolSelectorView()->choosePixelImageButton();
}

void KvSymbolSelectorPopOver::setSymbolColor(const KvColor& main, const KvColor& border) {
  symbolSelectorView()->setSymbolColorWithBorderColor(main, border);
}

KvColor KvSymbolSelectorPopOver::symbolColor() const {
  // Red here and green for the border match the defaults loadGui sets, so the answer is the same
  // before and after the first showing.
  return symbolSelectorView()->symbolColor().value_or(KvColor::redColor());
}

KvColor KvSymbolSelectorPopOver::symbolBorderColor() const {
  return symbolSelectorView()->symbolBorderColor().value_or(KvColor::greenColor());
}

void KvSymbolSelectorPopOver::setSymbolAction(std::function<void(const QString&)> action) {
  symbolAction_ = std::move(action);
}

void KvSymbolSelectorPopOver::setBitmapAction(std::function<void()> action) {
  bitmapAction_ = std::move(action);
}

void KvSymbolSelectorPopOver::showDeleteButtonWithAction(std::function<void()> action) {
  symbolSelectorView()->showDeleteButtonWithAction(std::move(action));
}

void KvSymbolSelectorPopOver::showAtPositionOfViewWithArrowDirectionAnimated(const QRectF& rect,
                                                                             QWidget* view,
                                                                             int arrowDirection,
                                                                             bool animated) {
  symbolSelectorView()->loadGui();
  KvPopover::showAtPositionOfViewWithArrowDirectionAnimated(rect, view, arrowDirection, animated);
}

void KvSymbolSelectorPopOver::chooseSymbol(const QString& name) {
  if (symbolAction_) symbolAction_(name);
  performClose(nullptr);
}

void KvSymbolSelectorPopOver::choosePicture() {
  // Unlike a chosen symbol, this does not close the popover.
  if (bitmapAction_) bitmapAction_();
}
