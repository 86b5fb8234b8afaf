/*
 * Builds a pane's interface on demand and lets it go again. loadNib makes the content view, has
 * the subclass fill it through loadControls and then calls update to show the values; unloadNib
 * has the subclass forget its controls before the view goes. Pop-ups and check boxes made here
 * have the pane as target, and showing a value goes through KvAppPreferences, which may store a
 * fallback on the way.
 */
#include "KvAppPreferencePane.h"

#include "KvAppPreferences.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvView.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

constexpr double kInitialContentHeight = 320;
constexpr double kIconSize = 44;

}  // namespace

KvAppPreferencePane::KvAppPreferencePane(const char* nameKey, const QString& identifier,
                                         const char* iconResource)
    : nameKey_(nameKey), iconResource_(iconResource) {
  setNibName(identifier);
  // Translated once here, while paneName() translates the key anew at each call.
  setPaneName(kvp::tr(nameKey));
}

KvAppPreferencePane::~KvAppPreferencePane() { unloadNib(); }

QString KvAppPreferencePane::paneName() const { return kvp::tr(nameKey_); }

std::shared_ptr<SVGData> KvAppPreferencePane::svgIcon() const {
  if (!svgIcon_) {
    // A private copy: the cached document is shared with every other user of the resource.
    if (const std::shared_ptr<SVGData> cached =
            SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(iconResource_)))
      svgIcon_ = cached->copyWithZone();
    // The colour is set only when the copy is made, so a later theme change does not reach an icon
    // already made.
    if (svgIcon_) svgIcon_->setMainColor(KvColor::kavaroMainFontColor().systemColor());
  }
  return svgIcon_;
}

QImage KvAppPreferencePane::icon() const {
  if (icon_.isNull()) {
    if (const std::shared_ptr<SVGData> svg = svgIcon())
      icon_ = KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(
          svg.get(), QSizeF(kIconSize, kIconSize), 1.0);
  }
  return icon_;
}

QWidget* KvAppPreferencePane::contentView() const { return contentView_.get(); }

void KvAppPreferencePane::loadNib() {
  if (nibHasBeenLoaded_) return;
  // Set before the controls are built, so a loadNib call made from loadControls or update returns
  // at once instead of building twice.
  nibHasBeenLoaded_ = true;
  if (!contentView_) {
    contentView_ = std::make_unique<KvView>(QRectF(0, 0, kContentWidth, kInitialContentHeight));
    contentView_->setObjectName(nibName());
    if (!contentViewIsClear()) contentView_->setBackgroundColor(KvColor::kavaroBackgroundColor());
  }
  // Must come before update, which shows values in the controls made here.
  loadControls(*contentView_);
  update();
}

void KvAppPreferencePane::unloadNib() {
  if (!nibHasBeenLoaded_) return;
  nibHasBeenLoaded_ = false;
  forgetControls();
  contentView_.reset();
}

KvPopUpButton* KvAppPreferencePane::makePopUp(std::initializer_list<MenuEntry> entries,
                                              const std::function<void(KvMenuItem&)>& action) {
  KvPopUpButton* popUp = KvPreferencePane::createSettingsPopUpButton();
  auto* menu = new KvMenu();  // owned by the pop-up
  // All items share one action, so the handler tells them apart by the sender's tag, which is also
  // what showInteger selects by.
  for (const auto& [key, tag] : entries) {
    auto* item = new KvMenuItem(kvp::tr(key), QImage(), QString(), this, action);
    item->setTag(tag);
    menu->addItem(item);
  }
  popUp->setMenu(menu);
  return popUp;
}

KvCheckbox* KvAppPreferencePane::makeCheckbox(const char* titleKey,
                                              const std::function<void(KvCheckbox&)>& action) {
  auto* checkbox = new KvCheckbox();
  checkbox->setTitle(kvp::tr(titleKey));
  checkbox->setTargetAction(this, action);
  return checkbox;
}

void KvAppPreferencePane::showInteger(KvPopUpButton* popUp, const QString& key) {
  // Returns before the preference is read, so a missing control never causes a fallback to be
  // stored.
  if (!popUp) return;
  if (const std::optional<qint64> value = KvAppPreferences::integerShownByPane(key))
    popUp->selectItemWithTag(*value);
}

void KvAppPreferencePane::showBoolean(KvCheckbox* checkbox, const QString& key) {
  if (!checkbox) return;
  // Without a value the box keeps its state, as for the WLAN key, which has no pane fallback.
  if (const std::optional<bool> value = KvAppPreferences::booleanShownByPane(key))
    checkbox->setIsON(*value);
}
