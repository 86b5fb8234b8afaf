/*
 * Turns a triggered QAction into a menu choice: the handler set up in the constructor reports the
 * item to the nearest menu up the parent chain that has a delegate, then runs the stored action.
 * State and picture are kept as plain fields, and updateLook derives the check mark and icon from
 * both, so each change to either must end there. Switching an item on also tells the delegate, but
 * only that of the item's own menu.
 */
#include "KvMenuItem.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include "KvMenu.h"
#include "KvMenuInternalDelegateProtocol.h"
#include "SVGData.h"
#include "SVGViewPainter.h"

namespace {

constexpr double kSide = 16;

// The dash a mixed item shows in its check column.
QIcon mixedDash() {
  // 32 pixels at ratio 2 make 16 points, so the bar is drawn in points: 4 + 8 + 4 across and 7 + 2
  // + 7 down, which centres it.
  QImage dash(32, 32, QImage::Format_ARGB32_Premultiplied);
  dash.setDevicePixelRatio(2);
  dash.fill(Qt::transparent);
  QPainter painter(&dash);
  painter.fillRect(QRectF(4, 7, 8, 2), QColor(90, 90, 90));
  return QIcon(QPixmap::fromImage(dash));
}

}  // namespace

KvMenuItem::KvMenuItem(const QString& title, QObject* parent) : QAction(title, parent) {
  connect(this, &QAction::triggered, this, [this] {
    // The target is held weakly: once it is destroyed, a click neither reports the choice nor runs
    // the action.
    if (target_ && action_) {
      // The control shows the choice before its action runs, as a platform pop-up does: an
      // action that reads the control's choice reads this item, not the one before it.
      for (QObject* up = menu_; up; up = up->parent())
        if (auto* menu = dynamic_cast<KvMenu*>(up); menu && menu->menuDelegate()) {
          menu->menuDelegate()->menuDidSelectItem(*menu, this);
          break;
        }
      // The action may replace itself through setActionForTarget while it runs; the copy keeps the
      // running one alive.
      const Action action = action_;
      action(*this);
    }
  });
}

KvMenuItem::KvMenuItem(const QString& title, const QImage& image, const QString& actionName,
                       const QObject* target, Action action, QObject* parent)
    : KvMenuItem(title, parent) {
  if (!image.isNull()) setImage(image);
  if (action) setActionForTarget(actionName, target, std::move(action));
}

KvMenuItem::~KvMenuItem() = default;

QImage KvMenuItem::fittedImage(const QImage& image) {
  QSizeF size = image.deviceIndependentSize();
  if (image.isNull() || (size.width() <= kSide && size.height() <= kSide)) return image;
  // At ratio 1, an image of 32 × 64 becomes 16 × 32 here and 8 × 16 on the next line, so its ratio
  // ends as 32 / 8 = 4.
  if (size.width() > kSide) size = QSizeF(kSide, size.height() * kSide / size.width());
  if (size.height() > kSide) size = QSizeF(size.width() * kSide / size.height(), kSide);
  QImage fitted = image;
  // The pixels stay; the picture counts as smaller in points.
  fitted.setDevicePixelRatio(double(image.width()) / size.width());
  return fitted;
}

void KvMenuItem::setImage(const QImage& image) {
  image_ = fittedImage(image);
  updateLook();
}

void KvMenuItem::setImageFromSVGData(const std::shared_ptr<SVGData>& svg) {
  if (!svg) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double scale = screen ? screen->devicePixelRatio() : 1.0;
  QImage image(QSize(int(kSide * scale), int(kSide * scale)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  {
    // The block ends the painter before setImage shares the image's pixels.
    QPainter painter(&image);
    SVGViewPainter::drawSVGDataInBounds(painter, svg.get(), QRectF(0, 0, kSide, kSide), true);
  }
  setImage(image);
}

void KvMenuItem::setActionForTarget(const QString& name, const QObject* target, Action action) {
  actionName_ = name;
  target_ = target;
  action_ = std::move(action);
}

void KvMenuItem::setState(int state) {
  const int old = state_;
  state_ = state;
  updateLook();
  // Only a change to 1 is reported, after the state is stored, so the delegate already reads the
  // new state.
  if (state == 1 && old != 1 && menu_) {
    if (KvMenuInternalDelegateProtocol* delegate = menu_->menuDelegate()) {
      delegate->setCurrentSelectedItem(this);
      delegate->updateVisibleContentOfButton();
    }
  }
}

void KvMenuItem::updateLook() {
  setCheckable(state_ == 1);
  setChecked(state_ == 1);
  // The dash only hides the picture; image_ stays and shows again when the state leaves -1.
  if (state_ == -1) {
    setIcon(mixedDash());
  } else if (!image_.isNull()) {
    setIcon(QIcon(QPixmap::fromImage(image_)));
  } else {
    setIcon(QIcon());
  }
}

KvMenu* KvMenuItem::submenu() const { return submenu_; }

void KvMenuItem::setSubmenu(KvMenu* menu) {
  // A menu without a parent becomes the item's own, any other stays with its parent. The
  // comparison matters: resetting the pointer to the menu it already holds would delete that menu.
  if (ownedSubmenu_.get() != menu) ownedSubmenu_.reset(menu && !menu->parent() ? menu : nullptr);
  submenu_ = menu;
  setMenu(static_cast<QMenu*>(menu));
}

KvMenu* KvMenuItem::kvMenu() const { return menu_; }

void KvMenuItem::setKvMenu(KvMenu* menu) { menu_ = menu; }
