/*
 * Centres the settings card over a background effect view and hands title, content and section
 * control requests on to the card. When the card is gone, the getters answer with an empty, null
 * or false value and the setters do nothing. The view is moved between hosts with
 * placeInContainer, placeInScrollView and takeOut, and a change of size leads to layoutSubviews.
 */
#include "KvAccountSettingsMainView.h"

#include "ViewInterface.h"

#include "KvScrollView.h"

#include <algorithm>
#include <cmath>

#include "KvAccountSettingsContentHoldingView.h"
#include "KvColor.h"
#include "KvVisualEffectView.h"

KvAccountSettingsMainView::KvAccountSettingsMainView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  // The effect view paints nothing here: the main view carries the list's background.
  setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  loadGuiElements();
}

KvAccountSettingsMainView::~KvAccountSettingsMainView() { unloadGuiElements(); }

void KvAccountSettingsMainView::loadGuiElements() {
  if (!backgroundEffectView_) {
    auto* effect = new KvVisualEffectView(bounds());
    addSubview(effect);
    backgroundEffectView_ = effect;
  }
  if (!contentHoldingView_) {
    auto* card = new KvAccountSettingsContentHoldingView(bounds());
    // The card is a child of the effect view, so its frame is in that view's coordinates; they
    // match the main view's because layoutSubviews stretches the effect view over the full bounds.
    backgroundEffectView_->addSubview(card);
    contentHoldingView_ = card;
  }
  layoutSubviews();
}

void KvAccountSettingsMainView::unloadGuiElements() {
  // The inner view goes first; its guarded pointer is then already null when the effect view
  // around it is deleted.
  delete contentHoldingView_.data();
  delete backgroundEffectView_.data();
}

QString KvAccountSettingsMainView::accountTitle() const {
  return contentHoldingView_ ? contentHoldingView_->accountTitle() : QString();
}

void KvAccountSettingsMainView::setAccountTitle(const QString& title) {
  if (contentHoldingView_) contentHoldingView_->setAccountTitle(title);
}

QWidget* KvAccountSettingsMainView::contentView() const {
  return contentHoldingView_ ? contentHoldingView_->contentView() : nullptr;
}

void KvAccountSettingsMainView::setContentView(QWidget* view) {
  if (contentHoldingView_) contentHoldingView_->setContentView(view);
}

KvSegmentedControl* KvAccountSettingsMainView::settingsSectionControl() const {
  return contentHoldingView_ ? contentHoldingView_->settingsSectionsControl() : nullptr;
}

bool KvAccountSettingsMainView::showsSectionControl() const {
  return contentHoldingView_ && contentHoldingView_->showsSectionControl();
}

void KvAccountSettingsMainView::setShowsSectionControl(bool shows) {
  if (contentHoldingView_) contentHoldingView_->setShowsSectionControl(shows);
}

void KvAccountSettingsMainView::setFrame(const QRectF& frame) {
  // Taken before the base call replaces the old size, so that a move alone causes no layout.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvAccountSettingsMainView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvAccountSettingsMainView::layoutSubviews() {
  const QRectF b = bounds();
  if (backgroundEffectView_) backgroundEffectView_->setFrame(b);
  if (!contentHoldingView_) return;
  // A view of 1000 × 800 gets a card of 600 × 650 at x = 500 − 300 = 200 and y = 400 − 325 = 75.
  // At 500 × 400 the card fills the view from 0, 0, the case in which it paints square corners.
  // Flooring both halves keeps the origin on whole numbers.
  const double width = std::min(b.width(), 600.0);
  const double height = std::min(b.height(), 650.0);
  const double x = std::floor(b.width() / 2) - std::floor(width / 2);
  const double y = std::floor(b.height() / 2) - std::floor(height / 2);
  contentHoldingView_->setFrame(QRectF(x, y, width, height));
}

// ---- Accessors ---------------------------------------------------------------------------------

KvAccountSettingsContentHoldingView* KvAccountSettingsMainView::contentHoldingView() const {
  return contentHoldingView_;
}

void KvAccountSettingsMainView::placeInContainer(QWidget* container) {
  if (!container) return;
  // A KvView takes the view through its own addSubview; any other widget becomes a plain Qt
  // parent.
  if (auto* view = dynamic_cast<KvView*>(container))
    view->addSubview(this);
  else
    setParent(container);
  // The frame is set before show(), which is needed because setParent leaves a Qt widget hidden.
  setFrame(QRectF(QPointF(0, 0), kvp::ViewInterface::sizeOf(container)));
  show();
}

void KvAccountSettingsMainView::placeInScrollView(KvScrollView* scrollView) {
  if (!scrollView) return;
  scrollView->addSubviewScrollable(this);
  show();
}

// Removes the view from its host without deleting it, so it can be placed again later.
void KvAccountSettingsMainView::takeOut() {
  hide();
  setParent(nullptr);
}
