/*
 * Supplies the frame around a pane's page: a content view, a function bar inside it and a period
 * control made on first use. The order of calls matters: makeContentView, then makeFunctionBar,
 * then addBarButton, as each of the later ones answers null when its predecessor has not run. The
 * bar lives and dies with the content view, while the period control is moved out before that view
 * is destroyed and moved into the next one when it is opened again. The pane calls layoutBars to
 * position both.
 */
#include "KvAnalysesPaneChrome.h"

#include <QtCore/QObject>

#include <cmath>

#include "KvColor.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvTimeGuiCtrl.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

// A bar icon: grey with a white border. The bar draws no ground of its own over the white pane,
// where white icons would not show.
std::shared_ptr<SVGData> barIcon(const char* name) {
  const std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (!shared) return nullptr;
  // Coloured on a copy so that the object handed out by svgNamed keeps its own colours for its
  // other users.
  std::shared_ptr<SVGData> svg = shared->copyWithZone();
  svg->setMainColor(KvColor::grayColor().systemColor());
  svg->setBorderColor(KvColor::whiteColor().systemColor());
  return svg;
}

}  // namespace

KvAnalysesPaneChrome::~KvAnalysesPaneChrome() {
  // This takes the period control out of the content view first, so that it can be deleted here on
  // its own, after its delegate is cleared.
  unload();
  if (timeGuiCtrl_) {
    timeGuiCtrl_->setTime_delegate(nullptr);
    delete timeGuiCtrl_.data();
  }
}

KvView* KvAnalysesPaneChrome::makeContentView(KvViewDelegateProtocol* delegate) {
  if (contentView_) return contentView_.data();
  contentView_ = new KvView(QRectF(0, 0, 300, 300));  // owned until placed, then by its parent
  contentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  contentView_->setBackgroundColor(KvColor::whiteColor());
  contentView_->setViewDelegate(delegate);
  return contentView_.data();
}

KvFunctionBar* KvAnalysesPaneChrome::makeFunctionBar() {
  if (functionBar_ || !contentView_) return functionBar_;
  functionBar_ = new KvFunctionBar(QRectF(0, 0, 320, kFunctionBarHeight), contentView_.data());
  functionBar_->setBarStyle(20);
  functionBar_->setAutoHideBar(true);
  return functionBar_;
}

KvFunctionBarButton* KvAnalysesPaneChrome::addBarButton(bool left, const char* icon,
                                                        const char* tooltipKey, const char* action,
                                                        std::function<void()> fire) {
  if (!functionBar_) return nullptr;
  // The button passes a value with the click, which is dropped because the pane's callback takes
  // none.
  const auto onClick = [fire = std::move(fire)](const QVariant&) { fire(); };
  std::shared_ptr<SVGData> svg = barIcon(icon);
  KvFunctionBarButton* button = left ? functionBar_->addLeftBarButtonWithSVGData(
                                           svg, owner_, QString::fromLatin1(action), onClick)
                                     : functionBar_->addRightBarButtonWithSVGData(
                                           svg, owner_, QString::fromLatin1(action), onClick);
  if (button) button->setToolTip(kvp::tr(tooltipKey, "KvTooltipsLocalizable"));
  return button;
}

void KvAnalysesPaneChrome::addToContainerView(QWidget* container) {
  if (!container || !contentView_) return;
  contentView_->setParent(container);
  contentView_->setFrame(QRectF(QPointF(), kvp::ViewInterface::sizeOf(container)));
  contentView_->placeWidget();
  contentView_->show();
}

void KvAnalysesPaneChrome::removeFromSuperView() {
  if (!contentView_) return;
  contentView_->hide();
  contentView_->setParent(nullptr);
}

void KvAnalysesPaneChrome::unload() {
  if (!contentView_) return;
  contentView_->setViewDelegate(nullptr);
  // Must happen before the delete below: as a child of the content view the control would be
  // destroyed with it.
  if (timeGuiCtrl_) {
    timeGuiCtrl_->hideTimePeriodCtrl();
    timeGuiCtrl_->setParent(nullptr);
  }
  delete contentView_.data();
  contentView_ = nullptr;
  functionBar_ = nullptr;
}

// True means the control has just been opened and needs a place from layoutBars; false means it
// was closed, or could not be made without a content view. The delegate is used only when the
// control is created, so a different one in a later call has no effect.
bool KvAnalysesPaneChrome::toggleTimeControl(KvTimeGuiCtrlDelegateProtocol* delegate) {
  if (!timeGuiCtrl_) {
    if (!contentView_) return false;
    timeGuiCtrl_ = new KvTimeGuiCtrl(QRectF(0, 0, 300, 88), contentView_.data());
    timeGuiCtrl_->setClickOutsideCloses(true);
    timeGuiCtrl_->setSupportAutoUpdateTimePeriod(true);
    timeGuiCtrl_->setTime_delegate(delegate);
    timeGuiCtrl_->showTimePeriodCtrl();
    return true;
  }
  if (timeGuiCtrl_->isShowing()) {
    timeGuiCtrl_->hideTimePeriodCtrl();
    return false;
  }
  if (contentView_ && timeGuiCtrl_->parentWidget() != contentView_.data()) {
    timeGuiCtrl_->setParent(contentView_.data());
    // Changing the parent hides a Qt widget, so it has to be shown again in its new content view.
    timeGuiCtrl_->show();
  }
  timeGuiCtrl_->showTimePeriodCtrl();
  return true;
}

void KvAnalysesPaneChrome::layoutBars(const QRectF& bounds, double barWidth) {
  const QRectF& B = bounds;
  if (timeGuiCtrl_ && timeGuiCtrl_->isShowing()) {
    const QSizeF needed = KvTimeGuiCtrl::neededSize();
    // For bounds of 800 by 600 at the origin and a needed size of 300 by 88, the control sits at x
    // 250 and runs from y 468 to 556, where the bar begins.
    timeGuiCtrl_->setFrame(QRectF(std::round(B.x() + (B.width() - needed.width()) * 0.5),
                                  B.y() + B.height() - kFunctionBarHeight - needed.height(),
                                  needed.width(), needed.height()));
  }
  if (functionBar_) {
    functionBar_->setFrame(
        QRectF(B.x(), B.y() + B.height() - kFunctionBarHeight, barWidth, kFunctionBarHeight));
    // The bar rises above the page first and the control after it, which leaves the control on
    // top.
    functionBar_->raise();
  }
  if (timeGuiCtrl_) timeGuiCtrl_->raise();
}

// Defined here because QPointer needs the complete type to hand out its pointer, and the header
// only declares the class.
KvTimeGuiCtrl* KvAnalysesPaneChrome::timeGuiCtrl() const { return timeGuiCtrl_.data(); }
