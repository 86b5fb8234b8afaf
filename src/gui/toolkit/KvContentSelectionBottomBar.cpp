/*
 * Lays out fixed-width content buttons in the middle of the bar and moves those that don't fit
 * into a menu behind a more button. Buttons live in one child view and in buttons_; each addition
 * runs layoutSubviews, which shows or hides them and creates or removes the more button. The menu
 * builder and updateMoreButtonStatus both read the hidden state that layout leaves on the buttons,
 * so layout has to come first. Set-up mode hides the child view and shows a label in its place.
 */
#include "KvContentSelectionBottomBar.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cmath>

#include "FirstResponder.h"
#include "KvColor.h"
#include "KvGradient.h"
#include "KvOsxStandardWindow.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvTitleLabel.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

KvGradient bottomBarGradient() {
  return KvGradient(KvColor::kavaroDBWinBootomBarBackgroundColor1(),
                    KvColor::kavaroDBWinBootomBarBackgroundColor2());
}

}  // namespace

KvContentSelectionBottomBar::KvContentSelectionBottomBar(const QRectF& frame, QWidget* parent)
    : KvColorableBar(frame, parent) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  setBarBackgroundGradient(bottomBarGradient());
  setLineAtTop(true);
}

KvContentSelectionBottomBar::~KvContentSelectionBottomBar() = default;

bool KvContentSelectionBottomBar::mouseDownCanMoveWindow() const {
  // A bar in a full-screen window never moves it; otherwise always.
  const auto* window =
      dynamic_cast<const KvOsxStandardWindow*>(kvp::FirstResponder::windowOf(this));
  return !(window && window->isInFullscreenMode());
}

void KvContentSelectionBottomBar::ensureButtonsView() {
  if (buttonsView_) return;
  buttonsView_ = new KvView(QRectF(bounds()));
  addSubview(buttonsView_);
  buttonsView_->show();
  buttons_.reserve(4);
}

KvButton* KvContentSelectionBottomBar::makeContentButton(const QString& title) {
  auto* button = new KvButton(frame());
  button->setShouldStaySelected(true);
  button->setButtonStyle(6);
  button->setTitleColor(KvColor::kavaroDBWinBootomBarFontColor());
  button->setText(title);
  button->setTag(0);
  if (font_) button->setFont(*font_);
  return button;
}

KvButton* KvContentSelectionBottomBar::addButtonWithTitleImage(const QString& title,
                                                               const QImage& image,
                                                               const QString& actionName,
                                                               const QObject* target,
                                                               KvButton::Action action) {
  ensureButtonsView();
  KvButton* button = makeContentButton(title);
  if (!image.isNull()) button->setImage(image);
  button->setActionForTarget(actionName, target, std::move(action));
  buttons_.emplace_back(button);
  buttonsView_->addSubview(button);
  button->show();
  layoutSubviews();
  return button;
}

KvButton* KvContentSelectionBottomBar::addButtonWithTitleSvg(const QString& title,
                                                             std::shared_ptr<SVGData> svg,
                                                             const QString& actionName,
                                                             const QObject* target,
                                                             KvButton::Action action) {
  ensureButtonsView();
  KvButton* button = makeContentButton(title);
  if (svg) button->setSvgData(std::move(svg));
  button->setActionForTarget(actionName, target, std::move(action));
  buttons_.emplace_back(button);
  buttonsView_->addSubview(button);
  button->show();
  layoutSubviews();
  return button;
}

// Keeps the order in which buttons were added. A button destroyed elsewhere leaves a null entry,
// so callers must check each pointer.
std::vector<KvButton*> KvContentSelectionBottomBar::buttons() const {
  std::vector<KvButton*> list;
  for (const auto& button : buttons_) list.push_back(button.data());
  return list;
}

QWidget* KvContentSelectionBottomBar::buttonsView() const { return buttonsView_; }

KvButton* KvContentSelectionBottomBar::existingMoreButton() const { return moreButton_; }

KvButton* KvContentSelectionBottomBar::moreButton() {
  if (!moreButton_) {
    ensureButtonsView();
    moreButton_ = makeContentButton(kvp::tr("_MORE"));
    // -1 is neither the lit state (1) nor the unlit one (0), so the update below can't return
    // early and the new button gets its picture.
    moreButton_->setTag(-1);
    moreButton_->setActionForTarget(QStringLiteral("moreButtonAction:"), this,
                                    [this](const QVariant&) { moreButtonAction(); });
    buttonsView_->addSubview(moreButton_);
    moreButton_->show();
    updateMoreButtonStatus();
  }
  return moreButton_;
}

// Off the bar at once but deleted later by the event loop, so a layout that runs while the button
// handles its own event doesn't free it too early. With the pointer cleared, the next moreButton()
// call creates a fresh button.
void KvContentSelectionBottomBar::removeMoreButton() {
  if (!moreButton_) return;
  moreButton_->hide();
  moreButton_->setParent(nullptr);
  moreButton_->deleteLater();
  moreButton_ = nullptr;
}

std::unique_ptr<KvMenu> KvContentSelectionBottomBar::buildMoreBtnMenu() const {
  auto menu = std::make_unique<KvMenu>();
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    KvButton* button = *it;
    // isHidden() is true only for a button that is hidden itself, not for one whose parent is
    // hidden, so set-up mode alone doesn't put every button in the menu.
    if (!button || !button->isHidden()) continue;
    auto* item = new KvMenuItem(button->text());
    if (auto svg = button->svgData()) item->setImageFromSVGData(svg);
    // The item may outlive the button, so it holds a guarded pointer and does nothing once the
    // button is gone.
    QPointer<KvButton> source(button);
    item->setActionForTarget(button->actionName(), button->target(), [source](KvMenuItem&) {
      if (source) source->sendAction();
    });
    menu->addItem(item);
  }
  return menu;
}

void KvContentSelectionBottomBar::moreButtonAction() {
  if (!moreButton_) return;
  std::unique_ptr<KvMenu> menu = buildMoreBtnMenu();
  menu->exec(moreButton_->mapToGlobal(QPoint(0, 0)));
}

void KvContentSelectionBottomBar::setButtonsFont(const QFont& font) {
  font_ = font;
  if (moreButton_) moreButton_->setFont(font);
  for (const auto& button : buttons_) {
    if (button) button->setFont(font);
  }
}

// Swaps the buttons for a title and back. The label is made on entry and deleted on leaving, while
// the buttons are only hidden through their container, so each one's own hidden state and slot
// survive.
void KvContentSelectionBottomBar::setIsSetupMode(bool on) {
  if (on == isSetupMode_) return;
  isSetupMode_ = on;
  if (on) {
    if (buttonsView_) buttonsView_->hide();
    if (!setupDescLabel_) {
      setupDescLabel_ = new KvTitleLabel(QRectF(bounds()));
      setupDescLabel_->setText(kvp::tr("_SETUP_DATABASE", "KvDBSetupLocalizable"));
      addSubview(setupDescLabel_);
    }
    setupDescLabel_->show();
  } else {
    if (setupDescLabel_) {
      setupDescLabel_->hide();
      setupDescLabel_->deleteLater();
      setupDescLabel_ = nullptr;
    }
    if (buttonsView_) buttonsView_->show();
  }
}

KvTitleLabel* KvContentSelectionBottomBar::setupDescLabel() const { return setupDescLabel_; }

void KvContentSelectionBottomBar::colorThemeDidChange() {
  setBarBackgroundGradient(bottomBarGradient());
  for (const auto& button : buttons_) {
    if (button) button->setTitleColor(KvColor::kavaroDBWinBootomBarFontColor());
  }
}

void KvContentSelectionBottomBar::layoutSubviews() {
  const QRectF b(bounds());
  // Ahead of the early return below, so the title follows the bar's size even without buttons.
  if (setupDescLabel_) setupDescLabel_->setFrame(b);
  const double n = double(buttons_.size());
  if (buttons_.empty() || !buttonsView_) {
    if (buttonsView_) {
      buttonsView_->hide();
      buttonsView_->deleteLater();
      buttonsView_ = nullptr;
    }
    return;
  }
  // Everything fits: with 5 buttons in a bar 1000 wide, the row takes 600 and starts at 200. Each
  // button is shown again in case an earlier, narrower layout hid it.
  if (b.width() >= kButtonWidth * n) {
    removeMoreButton();
    buttonsView_->setFrame(QRectF(std::round((b.width() - kButtonWidth * n) * 0.5) + b.x(), 1,
                                  kButtonWidth * n, b.height() - 1));
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (!buttons_[i]) continue;
      buttons_[i]->show();
      buttons_[i]->setFrame(QRectF(kButtonWidth * double(i), 0, kButtonWidth, b.height()));
    }
    return;
  }
  buttonsView_->setFrame(b);
  // A bar 500 wide with 5 buttons gets floor(500 / 120) = 4 slots of 125. The last slot belongs to
  // the more button, so buttons 0 to 2 are shown and 3 and 4 hidden. The lower limit of 1 avoids a
  // division by zero under 120 points, where the more button alone fills the bar.
  const double slotCount = std::max(1.0, std::floor(b.width() / kButtonWidth));
  const double slotWidth = std::floor(b.width() / slotCount);
  double x = b.x();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (!buttons_[i]) continue;
    if (double(i) < slotCount - 1) {
      buttons_[i]->show();
      buttons_[i]->setFrame(QRectF(x, 0, slotWidth, b.height()));
      x += slotWidth;
    } else {
      buttons_[i]->hide();
    }
  }
  // The more button takes whatever is left, including the points lost by rounding the slot width
  // down: in a bar 490 wide, three slots of 122 leave it 124.
  moreButton()->setFrame(QRectF(x, 0, b.width() - x, b.height()));
  updateMoreButtonStatus();
}

// Lights the more button when a hidden content button has tag 1. Nothing here watches those tags,
// so whoever changes one has to call this or lay the bar out again. The more button's own tag
// holds the state last applied, which spares setting the same picture twice.
void KvContentSelectionBottomBar::updateMoreButtonStatus() {
  if (!moreButton_) return;
  const bool hiddenOnDisplay =
      std::any_of(buttons_.begin(), buttons_.end(), [](const QPointer<KvButton>& button) {
        return button && button->isHidden() && button->tag() == 1;
      });
  const qint64 tag = moreButton_->tag();
  if (hiddenOnDisplay) {
    if (tag == 1) return;
    moreButton_->setTag(1);
    moreButton_->setSvgData(SVGData::svgNamed(QStringLiteral("svg/more_on.svg")));
    // Each colour applies when it is set.
    if (moreOnColor_) moreButton_->setTitleColor(*moreOnColor_);
  } else {
    if (tag == 0) return;
    moreButton_->setTag(0);
    moreButton_->setSvgData(SVGData::svgNamed(QStringLiteral("svg/more_off.svg")));
    if (moreOffColor_) moreButton_->setTitleColor(*moreOffColor_);
  }
  moreButton_->update();
}
