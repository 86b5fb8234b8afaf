#include "KvPopUpButton.h"

#include "KvButton.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvHelperGui.h"
#include "KvImageView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "NotificationCenter.h"
#include "ThemePalette.h"

KvPopUpButton::KvPopUpButton(const QRectF& frame, QWidget* parent)
    : kvp::View<QAbstractButton>(parent), titleColor_(KvColor::kavaroButtonFontColor()) {
  setFocusPolicy(Qt::TabFocus);
  setFont(standardFont());
  kvp::ThemePalette::follow(this);  // the system look in the theme's colours
  setMenu(new KvMenu(this));
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  applyFrame(frame);
}

KvPopUpButton::~KvPopUpButton() = default;

const QString& KvPopUpButton::mouseDownNotification() {
  static const QString name = QStringLiteral("KvPopUpButtonMouseDownNotification");
  return name;
}

QFont KvPopUpButton::standardFont() { return kvp::FontTable::systemFont(13); }

// ---- Menu and selection -----------------------------------------------------------------------

KvMenu* KvPopUpButton::menu() const { return menu_; }

void KvPopUpButton::setMenu(KvMenu* menu) {
  if (!menu || menu == menu_) return;
  if (menu_ && menu_->parent() == this) menu_->deleteLater();
  if (!menu->parent()) menu->setParent(this, menu->windowFlags());
  menu_ = menu;
  menu_->setMenuDelegate(this);
  // The old menu's choice goes with it (its items are deleted later): the new menu's first item
  // is the choice, as for items added to an empty pop-up.
  platformSelectedItem_ = nullptr;
  selectedItem_ = nullptr;
  const auto items = menu_->items();
  if (!items.empty()) selectItem(items.front());
}

void KvPopUpButton::addItem(KvMenuItem* item) {
  if (!menu_) return;
  menu_->addItem(item);
  // As a platform pop-up does, the first item added to one without a choice is its choice: a
  // pop-up never shows an empty title with items in its menu.
  if (item && !platformSelectedItem_) selectItem(item);
}

void KvPopUpButton::showItem(KvMenuItem* item) {
  platformSelectedItem_ = item;
  selectedItem_ = item;
  updateVisibleContentOfButton();
}

void KvPopUpButton::selectItem(KvMenuItem* item) {
  if (!item || !menu_) return;
  if (menu_->selectItem(item)) showItem(item);
}

void KvPopUpButton::selectItemAtIndex(qint64 index) {
  if (!menu_) return;
  const auto items = menu_->items();
  if (index < 0 || index >= qint64(items.size())) return;
  KvMenuItem* item = items[size_t(index)];
  menu_->selectItem(item);
  showItem(item);
}

void KvPopUpButton::selectItemWithTitle(const QString& title) {
  if (title.isNull() || !menu_) return;
  if (menu_->selectItemWithTitle(title)) showItem(menu_->itemWithTitle(title));
}

bool KvPopUpButton::selectItemWithTag(qint64 tag) {
  if (!menu_ || !menu_->selectItemWithTag(tag)) return false;
  showItem(menu_->itemWithTag(tag));
  return true;
}

KvMenuItem* KvPopUpButton::selectedItem() const { return platformSelectedItem_; }

QString KvPopUpButton::titleOfSelectedItem() const {
  return selectedItem_ ? selectedItem_->text() : QString();
}

void KvPopUpButton::menuDidSelectItem(KvMenu& /*menu*/, KvMenuItem* item) { selectItem(item); }

void KvPopUpButton::setCurrentSelectedItem(KvMenuItem* item) { selectedItem_ = item; }

void KvPopUpButton::updateVisibleContentOfButton() {
  if (!selectedItem_) return;
  setTitle(selectedItem_->text());
  if (!selectedItem_->image().isNull() && showImage_) {
    initImageView();
    imageView_->setImage(selectedItem_->image());
  } else if (imageView_) {
    imageView_->setImage(QImage());
  }
}

// ---- Look ---------------------------------------------------------------------------------

void KvPopUpButton::setControlType(int type) {
  controlType_ = type;
  update();
}

void KvPopUpButton::setTitle(const QString& title) {
  title_ = title;
  setText(title);
  update();
}

void KvPopUpButton::setTitleColor(const std::optional<KvColor>& color) {
  titleColor_ = color ? *color : KvColor::kavaroButtonFontColor();
  // No colour is the standard one again, which follows the theme.
  notStdTitleColor_ = color.has_value();
  update();
}

void KvPopUpButton::setShowImage(bool on) {
  showImage_ = on;
  update();
}

void KvPopUpButton::setShowTitle(bool on) {
  showTitle_ = on;
  update();
}

KvImageView* KvPopUpButton::imageView() const { return imageView_; }

QRectF KvPopUpButton::rectOfImageView() const {
  const QRectF b(bounds());
  return QRectF(16, 4, b.height() - 8, b.height() - 8);
}

QRectF KvPopUpButton::rectOfArrow() const {
  const QRectF b(bounds());
  return QRectF(b.x() + 3, b.y() + (b.height() - 15) * 0.5, 10, 15);
}

void KvPopUpButton::initImageView() {
  if (imageView_) return;
  imageView_ = new KvImageView(rectOfImageView(), this);
  imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  imageView_->show();
}

void KvPopUpButton::layoutImageView() {
  if (imageView_) imageView_->setFrame(rectOfImageView());
}

void KvPopUpButton::setFrame(const QRectF& frame) {
  // The system bezel draws inside its frame: widen it to the field it stands for.
  applyFrame(controlType_ == 0 ? QRectF(frame.x() - 2, frame.y(), frame.width() + 5, frame.height())
                               : frame);
  layoutImageView();
}

void KvPopUpButton::resizeWithOldSuperviewSize(const QSizeF& oldSuperSize) {
  const QWidget* parent = parentWidget();
  if (!parent) return;
  // The frame held already includes the bezel: the rule moves and stretches it as it stands.
  // Through setFrame every resize of the superview widened it again, until the pop-up ran past
  // its field and the edge of its pane.
  applyFrame(autoresizedFrame(frame(), autoresizingMask(), oldSuperSize, sizeOf(parent)));
  placeWidget();
  layoutImageView();
}

double KvPopUpButton::neededWidth() const {
  if (!menu_) return 40;
  const QFontMetricsF metrics(font());
  double widest = 0;
  bool any = false;
  for (KvMenuItem* item : menu_->items()) {
    any = true;
    widest = std::max(widest, metrics.horizontalAdvance(item->text()));
  }
  if (!any || widest < 18) return 40;
  return widest + 8 + 6 + 8;
}

void KvPopUpButton::colorThemeDidChange() {
  if (!notStdTitleColor_) titleColor_ = KvColor::kavaroButtonFontColor();
  update();
}

// ---- Input --------------------------------------------------------------------------------

void KvPopUpButton::openMenu() {
  if (!menu_ || menu_->isEmpty()) return;
  menu_->popup(mapToGlobal(QPoint(0, 0)), platformSelectedItem_);
}

void KvPopUpButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    kvp::View<QAbstractButton>::mousePressEvent(event);
    return;
  }
  event->accept();
  // Observers react before the menu opens.
  if (postNotification_)
    kvp::NotificationCenter::defaultCenter().post(mouseDownNotification(), this);
  openMenu();
}

void KvPopUpButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return is the window's default button (Next, OK) where it has one: the user goes on with
      // the choice shown. Space and the arrow keys open the menu.
      if (!(event->modifiers() & ~Qt::KeypadModifier) && KvButton::performDefaultButtonNear(this)) {
        event->accept();
        return;
      }
      [[fallthrough]];
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
      event->accept();
      if (postNotification_)
        kvp::NotificationCenter::defaultCenter().post(mouseDownNotification(), this);
      openMenu();
      // Opened from the keyboard, the menu starts on the current choice (the mouse starts where
      // the pointer is): the first arrow key then steps from it, not merely onto the first item.
      if (menu_ && menu_->isVisible() && platformSelectedItem_ &&
          menu_->actions().contains(platformSelectedItem_.data()))
        menu_->setActiveAction(platformSelectedItem_);
      return;
    default:
      // Typing on the closed pop-up chooses as typing in its open menu highlights: the first
      // item beginning with what was typed ("CHF" in a list of currencies).
      if (menu_ && !menu_->isVisible())
        if (auto* item = dynamic_cast<KvMenuItem*>(menu_->actionForTypedKey(*event))) {
          event->accept();
          if (item != platformSelectedItem_) {
            selectItem(item);
            item->trigger();
          }
          return;
        }
      kvp::View<QAbstractButton>::keyPressEvent(event);
  }
}

// ---- Drawing ------------------------------------------------------------------------------

void KvPopUpButton::drawArrowsInRect(QPainter& painter, const QRectF& r) const {
  QPainterPath arrows;
  arrows.moveTo(r.x() + 0.13 * r.width(), r.y() + 0.43 * r.height());
  arrows.lineTo(r.x() + 0.5 * r.width(), r.y() + 0.07 * r.height());
  arrows.lineTo(r.x() + 0.87 * r.width(), r.y() + 0.43 * r.height());
  arrows.closeSubpath();
  arrows.moveTo(r.x() + 0.13 * r.width(), r.y() + 0.57 * r.height());
  arrows.lineTo(r.x() + 0.5 * r.width(), r.y() + 0.93 * r.height());
  arrows.lineTo(r.x() + 0.87 * r.width(), r.y() + 0.57 * r.height());
  arrows.closeSubpath();
  painter.fillPath(arrows, (arrowsColor_ ? *arrowsColor_ : KvColor::grayColor()).systemColor());
}

void KvPopUpButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF b(bounds());
  if (controlType_ == 0) {
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.currentText = showTitle_ ? title_ : QString();
    option.editable = false;
    // A colour of its own (a refused choice in the warning colour) shows in the system look too.
    if (notStdTitleColor_ && isEnabled())
      for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text})
        option.palette.setColor(role, titleColor_.systemColor());
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
    return;
  }
  if (controlType_ != 2)
    KvHelperGui::drawInspectorInputControlBackgroundWithContextInRectFlippedFocused(painter, b,
                                                                                    false, false);
  double offset = 0;
  if (imageView_) {
    const bool shown = !imageView_->image().isNull() && showImage_;
    imageView_->setVisible(shown);
    if (shown) offset = rectOfImageView().width() + 3;
  }
  if (showTitle_ && !title_.isEmpty()) {
    const KvColor color = isEnabled() ? titleColor_ : titleColor_.colorWithNewAlpha(0.2);
    const QFontMetricsF metrics(font());
    const QSizeF size = metrics.size(0, title_);
    const QRectF rect(
        std::floor(float(b.x() + 8 + 10 + offset)),
        std::floor(float(b.y() + (b.height() - size.height()) * 0.5)),
        // A picture moves the title right: the title ends inside the button all the same.
        std::max(0.0f, std::min(float(b.width() - 22 - offset), std::ceil(float(size.width())))),
        std::ceil(float(size.height())));
    painter.setFont(font());
    painter.setPen(color.systemColor());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(title_, Qt::ElideMiddle, rect.width()));
  }
  drawArrowsInRect(painter, rectOfArrow());
  if (hasFocus()) KvHelperGui::drawFocusRingWithMask(painter, focusRingMask());
}

QPainterPath KvPopUpButton::focusRingMask() const {
  QPainterPath mask;
  mask.addRoundedRect(QRectF(bounds()).adjusted(2, 2, -2, -2), 4, 4);
  return mask;
}
