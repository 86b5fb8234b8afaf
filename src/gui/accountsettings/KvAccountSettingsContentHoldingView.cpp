/*
 * Draws and lays out a settings card: a title strip, an optional segmented control, and a holding
 * area that takes the height left over. The constructor builds these children, and a new size or a
 * toggled control leads back to layoutSubviews, which places them all. The pane's view is
 * borrowed: setContentView puts it into the holding area and releases the one shown before without
 * deleting it. Guarded pointers track the children, so code that finds one already destroyed skips
 * it.
 */
#include "KvAccountSettingsContentHoldingView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvSegmentedControl.h"
#include "ViewInterface.h"

KvAccountSettingsContentHoldingView::KvAccountSettingsContentHoldingView(const QRectF& frame,
                                                                         QWidget* parent)
    : KvView(frame, parent) {
  loadGuiElements();
}

KvAccountSettingsContentHoldingView::~KvAccountSettingsContentHoldingView() {
  // The pane's view belongs to its pane: it leaves with the card, it is not deleted with it.
  setContentView(nullptr);
  unloadGuiElements();
}

// Builds just the children whose pointers are empty, so it can run again after unloadGuiElements;
// with all of them present it merely repeats the layout.
void KvAccountSettingsContentHoldingView::loadGuiElements() {
  const QRectF b = bounds();
  if (!titleLabel_) {
    auto* label = new KvLabel(b);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setFont(kvp::FontTable::systemFont(18));
    label->setLineBreakMode(5);
    addSubview(label);
    titleLabel_ = label;
  }
  if (!sectionControl_) {
    auto* control = new KvSegmentedControl(b);
    control->setSegmentedStyle(0);
    // Ground, titles and border are left to the control, which takes them from the theme
    // (again on a theme change): a fixed white stood out as a light block on a dark theme.
    control->setButtonsSelectedColor(KvColor(49 / 255.0, 132 / 255.0, 252 / 255.0, 1));
    control->setButtonsSelectedTitleColor(KvColor::whiteColor());
    // The flag lives in the card, not in the control, so a control built after
    // setShowsSectionControl(false) starts hidden.
    control->setVisible(showsSectionControl_);
    addSubview(control);
    sectionControl_ = control;
  }
  if (!contentHoldingView_) {
    auto* holding = new KvView(b);
    addSubview(holding);
    contentHoldingView_ = holding;
  }
  layoutSubviews();
}

void KvAccountSettingsContentHoldingView::unloadGuiElements() {
  // Deleting a null pointer does nothing, and the guarded pointers turn null by themselves. The
  // holding view takes its child widgets with it, so a borrowed pane view has to be detached
  // beforehand.
  for (QWidget* view :
       {static_cast<QWidget*>(titleLabel_.data()), static_cast<QWidget*>(sectionControl_.data()),
        static_cast<QWidget*>(contentHoldingView_.data())})
    delete view;
}

QString KvAccountSettingsContentHoldingView::accountTitle() const {
  return titleLabel_ ? titleLabel_->text() : QString();
}

void KvAccountSettingsContentHoldingView::setAccountTitle(const QString& title) {
  if (titleLabel_) titleLabel_->setText(title);
}

void KvAccountSettingsContentHoldingView::setShowsSectionControl(bool shows) {
  showsSectionControl_ = shows;
  if (sectionControl_) sectionControl_->setVisible(shows);
  layoutSubviews();
}

void KvAccountSettingsContentHoldingView::setContentView(QWidget* view) {
  // Handing in the view already shown must not hide it and take it out.
  if (contentView_.data() == view) return;
  if (contentView_) {
    // A widget without a parent counts as a window of its own, so the old view is hidden before it
    // is released.
    contentView_->hide();
    contentView_->setParent(nullptr);
  }
  contentView_ = view;
  if (view) addViewToHoldingView(view);
}

void KvAccountSettingsContentHoldingView::addViewToHoldingView(QWidget* view) {
  if (!contentHoldingView_) return;
  contentHoldingView_->addSubview(view);
  if (auto* framed = kvp::ViewInterface::viewOf(view))
    framed->setFrame(contentHoldingView_->bounds());
  else
    view->setGeometry(contentHoldingView_->rect());
  view->show();
}

void KvAccountSettingsContentHoldingView::setFrame(const QRectF& frame) {
  // Compared before the base call, since frame() returns the new size afterwards. A mere move
  // needs no layout.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvAccountSettingsContentHoldingView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvAccountSettingsContentHoldingView::layoutSubviews() {
  const QRectF b = bounds();
  if (titleLabel_) titleLabel_->setFrame(QRectF(0, 0, b.width(), 32));
  if (sectionControl_ && showsSectionControl_)
    sectionControl_->setFrame(QRectF(0, 42, b.width(), 22));
  // The title takes 0 to 32 and the control 42 to 64. A card 650 high leaves 586 for the pane with
  // the control and 608 without it; a card lower than that top edge gives a height of 0, not a
  // negative one.
  const double top = showsSectionControl_ ? 64 : 42;
  const QRectF holding(0, top, b.width(), std::max(0.0, b.height() - top));
  if (contentHoldingView_) contentHoldingView_->setFrame(holding);
  if (contentView_) {
    // The pane's view is a child of the holding area, so its frame starts at 0, 0 and not at the
    // area's place in the card.
    const QRectF inner(0, 0, holding.width(), holding.height());
    if (auto* framed = kvp::ViewInterface::viewOf(contentView_))
      framed->setFrame(inner);
    else
      contentView_->setGeometry(inner.toRect());
  }
}

void KvAccountSettingsContentHoldingView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  const QRectF b = bounds();
  QPainterPath shape;
  const QWidget* parent = parentWidget();
  // A card that covers its whole host is square; a smaller one floats with round corners.
  if (parent && QRectF(QPointF(0, 0), QSizeF(parent->size())) == b)
    shape.addRect(b);
  else
    shape.addRoundedRect(b, 10, 10);
  // Saving and restoring keeps the clip path away from whatever is painted later with the same
  // painter.
  painter.save();
  painter.setClipPath(shape);
  // The theme's window background, so that the theme's label colours stay legible on the card
  // (a fixed white would hide the light labels of a dark theme).
  painter.fillPath(shape, KvColor::kavaroBackgroundColor().colorWithNewAlpha(0.7).systemColor());
  painter.restore();
}

// ---- Accessors ---------------------------------------------------------------------------------

KvSegmentedControl* KvAccountSettingsContentHoldingView::settingsSectionsControl() const {
  return sectionControl_;
}
QWidget* KvAccountSettingsContentHoldingView::contentView() const { return contentView_; }
KvView* KvAccountSettingsContentHoldingView::contentHoldingView() const {
  return contentHoldingView_;
}
KvLabel* KvAccountSettingsContentHoldingView::titleLabel() const { return titleLabel_; }
