/*
 * Builds the content of the database manager's window and places it: a header panel with the
 * title, the tile grid in the middle and a foot panel with three buttons, all inside one effects
 * view. The constructor makes every view once through loadGui, which ends with the first layout.
 * Later sizes arrive through setFrameSize or resizeEvent, and both compare them with the size last
 * laid out. The buttons get no actions here; the window's controller connects them.
 */
#include "KvDatabaseMgrGuiMainView.h"

#include "KavaroBetaTitleView.h"
#include "KavaroTitleView.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvDatabasesView.h"
#include "KvGradient.h"
#include "KvGradientView.h"
#include "KvVisualEffectView.h"

#include "Localization.h"
#include "NotificationCenter.h"

#include "ViewInterface.h"

#include <cmath>

namespace {

// Views of the platform layer keep their frame (and re-place themselves from it); other widgets
// take the geometry.
void placeMainView(QWidget* view, const QRectF& frame) {
  // The cast finds out at run time which kind of view it is. For a plain widget the frame grows
  // outwards to whole pixels: x 10.5 with width 20 becomes x 10 with width 21.
  if (auto* platformView = dynamic_cast<kvp::ViewInterface*>(view))
    platformView->setFrame(frame);
  else
    view->setGeometry(frame.toAlignedRect());
}

// The header and foot panels: the theme's background (white in the standard theme) at 40 %.
KvColor panelColor() {
  const QColor ground = KvColor::kavaroBackgroundColor().systemColor();
  return KvColor(ground.redF(), ground.greenF(), ground.blueF(), 0.4);
}

}  // namespace

KvDatabaseMgrGuiMainView::KvDatabaseMgrGuiMainView(const QRectF& frame, KvCDatabaseManager* manager,
                                                   QWidget* parent)
    : KvView(frame, parent) {
  setObjectName(QStringLiteral("KvDatabaseMgrGuiMainView"));
  setCanMoveWindow(true);
  loadGui(manager);
  // panelColor gives a fixed colour worked out from the theme at the time of the call, so the
  // panels would keep the old theme's ground unless it were set again here.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        for (KvView* panel : {upperBackground_, lowerBackground_})
          if (panel) panel->setBackgroundColor(panelColor());
      },
      this);
}

KvDatabaseMgrGuiMainView::~KvDatabaseMgrGuiMainView() = default;

void KvDatabaseMgrGuiMainView::loadGui(KvCDatabaseManager* manager) {
  const QRectF bounds(0, 0, width(), height());
  effectsView_ = new KvVisualEffectView(bounds, this);
  const auto panel = [&] {
    auto* view = new KvView(QRectF(0, 0, width(), 44), effectsView_);
    view->setBackgroundColor(panelColor());
    view->setCanMoveWindow(true);
    return view;
  };
  upperBackground_ = panel();
  lowerBackground_ = panel();
  // The height of 100 is provisional; layoutSubviews gives the grid the space between header and
  // foot.
  databasesView_ =
      new KvDatabasesView(QRectF(0, kHeaderHeight, width(), 100), manager, effectsView_);
  const KvColor shadow(0, 0, 0, 0.1), clear(0, 0, 0, 0);
  upperShadow_ = new KvGradientView(QRectF(0, 0, width(), 5), effectsView_);
  upperShadow_->setDrawHorizontal(false);
  upperShadow_->setGradient(KvGradient(shadow, clear));
  // The shadow strips lie over the grid's first and last 5 points, so mouse events must pass
  // through them to the tiles below.
  upperShadow_->setAttribute(Qt::WA_TransparentForMouseEvents);
  lowerShadow_ = new KvGradientView(QRectF(0, 0, width(), 5), effectsView_);
  lowerShadow_->setDrawHorizontal(false);
  // The same two colours in reverse order, so this strip fades the opposite way to the upper one.
  lowerShadow_->setGradient(KvGradient(clear, shadow));
  lowerShadow_->setAttribute(Qt::WA_TransparentForMouseEvents);
  titleView_ = new KavaroTitleView(upperBackground_);
  titleView_->resize(300, 66);
  betaTitleView_ = new KavaroBetaTitleView(upperBackground_);
  betaTitleView_->resize(130, 80);
  const auto button = [&](const char* key, const char* name) {
    auto* b = new KvButton(QRectF(0, 0, 100, 22), lowerBackground_);
    b->setButtonStyle(1);
    b->setText(kvp::tr(key));
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  importButton_ = button("_DB_MANAGER_GUI_IMPORT_DATABASE", "importDatabaseBtn");
  helpButton_ = button("_HELP", "helpBtn");
  newsletterButton_ = button("_DB_MANAGER_GUI_SUBSCRIBE_NEWSLETTER", "newsletterBtn");
  layoutSubviews();
}

void KvDatabaseMgrGuiMainView::layoutSubviews() {
  // Only the effects view is tested; the other views are used unchecked, so loadGui has to make
  // all of them before a layout runs.
  if (!effectsView_) return;
  ++layoutCount_;
  // Noted before the views are placed, so that a resize event reporting this same size does not
  // start another layout.
  laidOutSize_ = size();
  const double x = 0, y = 0, w = width(), h = height();
  placeMainView(effectsView_, QRectF(0, 0, width(), height()));
  placeMainView(upperBackground_, QRectF(x, y, w, kHeaderHeight));
  // Title and stamp lie in the header's coordinates.
  const double tx = std::round((w - 300) * 0.5 + x), ty = std::round(y + 42);
  // At a width of 600 the title starts at x 150 and y 42. The stamp then starts at x 356 and y 68,
  // covering the title's lower right corner and reaching 36 points past its right edge.
  placeMainView(titleView_, QRectF(tx, ty, 300, 66));
  placeMainView(betaTitleView_,
                QRectF(std::round(tx + 300 - 94), std::round(ty + 66) - 40, 130, 80));
  placeMainView(lowerBackground_, QRectF(x, y + h - kFootHeight, w, kFootHeight));
  placeMainView(databasesView_, QRectF(x, y + kHeaderHeight, w, h - kHeaderHeight - kFootHeight));
  databasesView_->layoutSubviews();
  placeMainView(upperShadow_, QRectF(x, y + kHeaderHeight, w, 5));
  placeMainView(lowerShadow_, QRectF(x, y + h - kFootHeight - 5, w, 5));
  // Both strips overlap the grid and have to be above it to be seen.
  upperShadow_->raise();
  lowerShadow_->raise();
  // Read only after the foot panel got its new frame above, as the buttons are placed by its
  // current size.
  const QRectF b(0, 0, lowerBackground_->width(), lowerBackground_->height());
  const int by = int(std::round((b.height() - 22) * 0.5 + b.y()));
  const auto widthOf = [](KvButton* button) {
    return int(std::ceil(button->neededSize().width()));
  };
  // Widths follow the translated texts and are rounded up, so that a fraction of a point does not
  // cut a text off.
  const int importWidth = widthOf(importButton_), helpWidth = widthOf(helpButton_),
            newsWidth = widthOf(newsletterButton_);
  placeMainView(importButton_, QRectF(b.x() + 20, by, importWidth, 22));
  // Placed from the right edge: with a foot 600 wide, a help button of 61 starts at 519, and a
  // newsletter button of 150 starts at 349, leaving 20 points between them.
  const int helpX = int(b.x() + b.width() - 20 - helpWidth);
  placeMainView(helpButton_, QRectF(helpX, by, helpWidth, 22));
  placeMainView(newsletterButton_, QRectF(helpX - 20 - newsWidth, by, newsWidth, 22));
}

void KvDatabaseMgrGuiMainView::setFrameSize(const QSizeF& size) {
  // The new size is rounded to whole points first, because the noted size is whole: 600.4 counts
  // as 600 and causes no layout.
  const bool changed = size.toSize() != laidOutSize_;
  KvView::setFrameSize(size);
  // Done here directly, since Qt holds back the resize event of a hidden widget until it is shown.
  if (changed) layoutSubviews();
}

void KvDatabaseMgrGuiMainView::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  // Catches sizes given by the window's Qt layout, which sets the geometry without going through
  // setFrameSize.
  if (size() != laidOutSize_) layoutSubviews();
}
