/*
 * Builds a pane with a date picker checkbox and a segmented control that switches between three
 * settings views, one visible at a time. loadControls creates everything and shows the first view;
 * updateSettingsView swaps the views and resizes the content to fit the chosen one. Values move in
 * two directions: update copies the stored settings into the controls, and the action methods
 * store a changed value and announce its key. The pop-up menus store the tag of the chosen item
 * itself, so the tags in the menu tables are the persisted values. The image source also decides
 * whether an image size can be chosen.
 */
#include "KvAppDisplayPreferencePane.h"

#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppPreferences.h"
#include "KvAppSettingsSectionView.h"
#include "KvButton.h"
#include "KvCCurrencyManager.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvDateTextView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerTreeSectionCtrl.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvSegmentedControl.h"
#include "KvTransactionListCtrl.h"
#include "KvView.h"
#include "Localization.h"

namespace {

// The top of the shown settings view: below the segmented control.
constexpr double kSettingsViewTop = 72 + KvPreferencePane::paneButtonHeight + 8;
constexpr double kPopUpHeight = 22;
// The "no image" choice of the image source: no image size to choose then.
constexpr qint64 kNoImage = 100;

}  // namespace

KvAppDisplayPreferencePane::KvAppDisplayPreferencePane()
    : KvAppPreferencePane("_DISPLAY", identifier(), "eye.svg") {}

// The unloading has to run while this class is still whole: from the base destructor, virtual
// calls would miss its overrides.
KvAppDisplayPreferencePane::~KvAppDisplayPreferencePane() { unloadNib(); }

// Answers null while the view is not built, so callers have to check it; section() follows the
// same cases, and the two must stay in step for updateSettingsView to pair a view with its own
// section.
KvView* KvAppDisplayPreferencePane::settingsView(SettingsView view) const {
  switch (view) {
    case Organizer:
      return organizerSettingsView_;
    case Transactions:
      return entrySettingsView_;
    case Amounts:
      return amountSettingsView_;
  }
  // Reached by a value cast from a number that matches none of the cases.
  return nullptr;
}

KvAppSettingsSectionView* KvAppDisplayPreferencePane::section(SettingsView view) const {
  switch (view) {
    case Organizer:
      return sectionOrganizer_;
    case Transactions:
      return sectionTransactionList_;
    case Amounts:
      return sectionCurrency_;
  }
  return nullptr;
}

// Each part is built only when its pointer is null, so a second call adds no duplicates. It does
// select the first segment again, whichever view was shown before.
void KvAppDisplayPreferencePane::loadControls(KvView& content) {
  const double width = content.bounds().width();
  if (!showDatePickerAutomaticallyLabel_) {
    showDatePickerAutomaticallyLabel_ = KvPreferencePane::createSettingsLabelWithText(
        kvp::tr("_APP_SETTINGS_SHOW_DATEPICKER_AUTOMATICALLY_TITLE"));
    showDatePickerAutomaticallyLabel_->setParent(&content);
    showDatePickerAutomaticallyLabel_->setFrame(QRectF(20, 20, 200, 18));
  }
  if (!showDatePickerAutomaticallyCheckbox_) {
    showDatePickerAutomaticallyCheckbox_ =
        makeSectionCheckbox("_APP_SETTINGS_SHOW_DATEPICKER_AUTOMATICALLY_DESC",
                            &KvAppDisplayPreferencePane::showDatePickerChanged);
    showDatePickerAutomaticallyCheckbox_->setParent(&content);
    // Replaces the frame at the origin that makeSectionCheckbox gives for use in a section. The
    // label ends at 20 + 18 = 38, the checkbox runs from 46 to 64, and the segmented control
    // starts at 72, so the gaps are 8 each.
    showDatePickerAutomaticallyCheckbox_->setFrame(QRectF(40, 46, 300, 18));
    // Only the state until update() runs; setting it here is not meant to store anything.
    showDatePickerAutomaticallyCheckbox_->setIsON(true);
  }
  if (!segmentedControl_) {
    segmentedControl_ = new KvSegmentedControl(
        QRectF(20, 72, width - 40, KvPreferencePane::paneButtonHeight), &content);
    segmentedControl_->setSegmentedStyle(1);
    // Ground, titles and border are left to the control, which takes them from the theme
    // (again on a theme change): a fixed white stood out as a light block on a dark theme.
    segmentedControl_->setButtonsSelectedColor(
        KvColor::colorWithRedGreenBlueAlpha(0, 122.0 / 255, 1, 1));
    segmentedControl_->setButtonsSelectedTitleColor(KvColor::whiteColor());
    // The order gives the button indexes and the second value the tag that updateSettingsView
    // reads. Organizer has to stay first, since loadControls opens with index 0.
    const std::pair<const char*, qint64> segments[] = {
        {"_APP_SETTINGS_SECTION_ORGANIZER_TITLE", Organizer},
        {"_TRANSACTIONS", Transactions},
        {"_AMOUNT", Amounts}};
    for (const auto& [key, tag] : segments) {
      KvButton* button = segmentedControl_->addButtonWithTitleImage(
          kvp::tr(key), QImage(), QStringLiteral("updateSettingsView:"), this,
          [this](const QVariant& sender) {
            // The sender arrives as a plain QObject in a variant; anything that is not a KvButton
            // gives null and is ignored.
            if (auto* segment = dynamic_cast<KvButton*>(sender.value<QObject*>()))
              updateSettingsView(*segment);
          });
      button->setTag(tag);
    }
  }
  // One guard on the view covers all the controls inside it, so a view and its controls are built,
  // and forgotten, together.
  if (!organizerSettingsView_) loadOrganizerViewElements(width);
  if (!entrySettingsView_) loadEntrySettingsViewElements(width);
  if (!amountSettingsView_) loadAmountSettingsViewElements(width);
  // The three views must exist before this point: with no organizer view, updateSettingsView would
  // return at once and leave the content unsized. It is called directly rather than relying on the
  // selection to run the button's action; a second call for the same view changes nothing.
  segmentedControl_->setSelectedIndex(0);
  if (KvButton* first = segmentedControl_->buttonAtIndex(0)) updateSettingsView(*first);
}

// Drops the pointers without deleting the controls. A pointer missing from this list could keep
// loadControls from building its control again, so a new control needs a line here as well.
// Clearing the shown view leaves updateSettingsView nothing old to hide on the next load.
void KvAppDisplayPreferencePane::forgetControls() {
  showDatePickerAutomaticallyLabel_ = nullptr;
  showDatePickerAutomaticallyCheckbox_ = nullptr;
  segmentedControl_ = nullptr;
  organizerSettingsView_ = nullptr;
  entrySettingsView_ = nullptr;
  amountSettingsView_ = nullptr;
  currentShownSettingsView_ = nullptr;
  sectionOrganizer_ = nullptr;
  sectionTransactionList_ = nullptr;
  sectionCurrency_ = nullptr;
  showDateCheckbox_ = nullptr;
  showStocksCheckbox_ = nullptr;
  showBudgetsCheckbox_ = nullptr;
  organizerCellSizePopUpButton_ = nullptr;
  upperEntryCellTextPopUpButton_ = nullptr;
  entryImageSourcePopUpButton_ = nullptr;
  entryImageSizePopUpButton_ = nullptr;
  showEntryMarksAsColorBackgroundCheckbox_ = nullptr;
  inspectorControlSizePopUpButton_ = nullptr;
  currencyPositioningPopUpButton_ = nullptr;
  currencyIllustrationPopUpButton_ = nullptr;
}

KvAppSettingsSectionView* KvAppDisplayPreferencePane::makeSettingsView(QPointer<KvView>& view,
                                                                       const char* titleKey,
                                                                       double width) {
  // The views not shown stay hidden children of the content view, which owns all three.
  view = new KvView(QRectF(20, kSettingsViewTop, width - 40, 10), paneContentView());
  // Hidden until updateSettingsView picks it; otherwise all three would lie on top of one another
  // at the same place.
  view->hide();
  // The view was assigned through the reference above, so it can be the parent here. The frame is
  // provisional: finishSection sets the size, and updateSettingsView later fits the section to the
  // view's bounds.
  auto* section = new KvAppSettingsSectionView(QRectF(20, 20, width - 40, 10), view);
  section->setSectionTitle(kvp::tr(titleKey));
  return section;
}

// Binds a member function to the checkbox, so that the action gets the checkbox itself and can
// compare it with the pane's own pointer in storeChecked.
KvCheckbox* KvAppDisplayPreferencePane::makeSectionCheckbox(
    const char* titleKey, void (KvAppDisplayPreferencePane::*action)(KvCheckbox&)) {
  KvCheckbox* checkbox =
      makeCheckbox(titleKey, [this, action](KvCheckbox& sender) { (this->*action)(sender); });
  checkbox->setFrame(QRectF(0, 0, 300, 18));
  return checkbox;
}

// Binds the action to the menu's items; unlike the checkbox actions, the pop-up actions do not
// check the sender and rely on this binding alone. `selected` is a tag, not a position: in the row
// height menu, 1 is the first entry.
KvPopUpButton* KvAppDisplayPreferencePane::makeSectionPopUp(
    std::initializer_list<MenuEntry> entries, qint64 selected,
    void (KvAppDisplayPreferencePane::*action)(KvMenuItem&)) {
  KvPopUpButton* popUp =
      makePopUp(entries, [this, action](KvMenuItem& item) { (this->*action)(item); });
  popUp->setFrame(QRectF(0, 0, 300, kPopUpHeight));
  popUp->selectItemWithTag(selected);
  return popUp;
}

// Call it after the last row is added, because the needed height depends on the rows. The width is
// the pane's less 20 on either side, so 500 gives 460, the same width updateSettingsView measures
// with.
void KvAppDisplayPreferencePane::finishSection(KvAppSettingsSectionView* section, double width) {
  section->setFrameSize(QSizeF(width - 40, *section->neededHeightForWidth(width - 40)));
}

void KvAppDisplayPreferencePane::loadOrganizerViewElements(double width) {
  sectionOrganizer_ =
      makeSettingsView(organizerSettingsView_, "_APP_SETTINGS_SECTION_ORGANIZER_TITLE", width);
  // A row with a description and no control serves as a heading; the rows with a control and no
  // description follow it.
  sectionOrganizer_->addViewWithDescriptionView(
      nullptr, KvPreferencePane::createSettingsLabelWithText(
                   kvp::tr("_APP_SETTINGS_SECTION_ORGANIZER_SHOWING_ELEMENTS_TITLE")));
  showDateCheckbox_ =
      makeSectionCheckbox("_DATE", &KvAppDisplayPreferencePane::organizerShowDateChanged);
  sectionOrganizer_->addViewWithDescriptionView(showDateCheckbox_, nullptr);
  showStocksCheckbox_ =
      makeSectionCheckbox("_STOCKS", &KvAppDisplayPreferencePane::organizerShowStocksChanged);
  sectionOrganizer_->addViewWithDescriptionView(showStocksCheckbox_, nullptr);
  showBudgetsCheckbox_ =
      makeSectionCheckbox("_BUDGETS", &KvAppDisplayPreferencePane::organizerShowBudgetsChanged);
  sectionOrganizer_->addViewWithDescriptionView(showBudgetsCheckbox_, nullptr);
  // These tags start at 1, unlike those of the other menus. Renumbering them would change what an
  // already stored value selects.
  organizerCellSizePopUpButton_ =
      makeSectionPopUp({{"_APP_SETTINGS_SECTION_ORGANIZER_DEFAULT_ROW_HEIGHT", 1},
                        {"_APP_SETTINGS_SECTION_ORGANIZER_COMPACT_ROW_HEIGHT", 2},
                        {"_APP_SETTINGS_SECTION_ORGANIZER_SMALL_ROW_HEIGHT", 3}},
                       1, &KvAppDisplayPreferencePane::organizerCellSizeChanged);
  sectionOrganizer_->addViewWithDescriptionView(organizerCellSizePopUpButton_, nullptr);
  finishSection(sectionOrganizer_, width);
}

void KvAppDisplayPreferencePane::loadEntrySettingsViewElements(double width) {
  sectionTransactionList_ = makeSettingsView(entrySettingsView_, "_TRANSACTION_LIST", width);
  KvAppSettingsSectionView* section = sectionTransactionList_;
  section->addViewWithDescriptionView(
      nullptr, KvPreferencePane::createSettingsLabelWithText(
                   kvp::tr("_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_CELL_TITLE")));
  upperEntryCellTextPopUpButton_ =
      makeSectionPopUp({{"_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_TITLE_ON_TOP_TITLE", 0},
                        {"_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_REMITTEE_ON_TOP_TITLE", 1}},
                       0, &KvAppDisplayPreferencePane::upperTextForEntryCellChanged);
  section->addViewWithDescriptionView(upperEntryCellTextPopUpButton_, nullptr);
  // The tag kNoImage is stored like the others, and update() compares the stored value with it to
  // switch the image size menu off.
  entryImageSourcePopUpButton_ =
      makeSectionPopUp({{"_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_USE_CATEGORY_IMAGE_TITLE", 0},
                        {"_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_USE_CONTACT_IMAGE_TITLE", 1},
                        {"_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_USE_NO_IMAGE_TITLE", kNoImage}},
                       0, &KvAppDisplayPreferencePane::imageSourceForEntryCellChanged);
  section->addViewWithDescriptionView(entryImageSourcePopUpButton_, nullptr);
  entryImageSizePopUpButton_ =
      makeSectionPopUp({{"_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_USE_SMALL_IMAGE_SIZE_TITLE", 0},
                        {"_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_USE_BIG_IMAGE_SIZE_TITLE", 1}},
                       1, &KvAppDisplayPreferencePane::imageSizeForEntryCellChanged);
  section->addViewWithDescriptionView(entryImageSizePopUpButton_, nullptr);
  showEntryMarksAsColorBackgroundCheckbox_ =
      makeSectionCheckbox("_APP_SETTINGS_SECTION_ENTRYLIST_ENTRY_FLAG_AS_BACKGROUND_COLOR",
                          &KvAppDisplayPreferencePane::showColorFlagsAsBackgroundColorChanged);
  section->addViewWithDescriptionView(showEntryMarksAsColorBackgroundCheckbox_, nullptr);
  // The inspector's setting shares this view and section with the transaction list, under a
  // heading of its own.
  section->addViewWithDescriptionView(nullptr,
                                      KvPreferencePane::createSettingsLabelWithText(
                                          kvp::tr("_APP_SETTINGS_SECTION_INSPECTOR_TITLE")));
  inspectorControlSizePopUpButton_ =
      makeSectionPopUp({{"_APP_SETTINGS_SECTION_INSPECTOR_DEFAULT_SIZE", 0},
                        {"_APP_SETTINGS_SECTION_INSPECTOR_COMPACT_SIZE", 1},
                        {"_APP_SETTINGS_SECTION_INSPECTOR_SMALL_SIZE", 2}},
                       1, &KvAppDisplayPreferencePane::inspectorControlSizeChanged);
  section->addViewWithDescriptionView(inspectorControlSizePopUpButton_, nullptr);
  finishSection(section, width);
}

void KvAppDisplayPreferencePane::loadAmountSettingsViewElements(double width) {
  sectionCurrency_ =
      makeSettingsView(amountSettingsView_, "_APP_SETTINGS_AMOUNT_REPRESENTATION_TITLE", width);
  sectionCurrency_->addViewWithDescriptionView(
      nullptr, KvPreferencePane::createSettingsLabelWithText(
                   kvp::tr("_APP_SETTINGS_CURRENCY_POSITION_TITLE")));
  currencyPositioningPopUpButton_ =
      makeSectionPopUp({{"_APP_SETTINGS_CURRENCY_POSITION_ITEM_BEHIND_TITLE", 0},
                        {"_APP_SETTINGS_CURRENCY_POSITION_ITEM_IN_FRONT_TITLE", 1}},
                       0, &KvAppDisplayPreferencePane::currencyPositioningChanged);
  sectionCurrency_->addViewWithDescriptionView(currencyPositioningPopUpButton_, nullptr);
  sectionCurrency_->addViewWithDescriptionView(
      nullptr, KvPreferencePane::createSettingsLabelWithText(
                   kvp::tr("_APP_SETTINGS_CURRENCY_ILLUSTRATION_TITLE")));
  // Preselects tag 1, the text form, while the position menu above starts at tag 0.
  currencyIllustrationPopUpButton_ =
      makeSectionPopUp({{"_APP_SETTINGS_CURRENCY_ILLUSTRATION_ITEM_SYMBOL_TITLE", 0},
                        {"_APP_SETTINGS_CURRENCY_ILLUSTRATION_ITEM_TEXT_TITLE", 1}},
                       1, &KvAppDisplayPreferencePane::currencyIllustrationTypeChanged);
  sectionCurrency_->addViewWithDescriptionView(currencyIllustrationPopUpButton_, nullptr);
  finishSection(sectionCurrency_, width);
}

void KvAppDisplayPreferencePane::updateSettingsView(KvButton& segment) {
  const qint64 tag = segment.tag();
  // The tag is checked before the cast, so only numbers from Organizer to Amounts become a
  // SettingsView. The test relies on those two being the lowest and highest values of the enum.
  if (tag < Organizer || tag > Amounts) return;
  KvView* chosen = settingsView(SettingsView(tag));
  KvAppSettingsSectionView* chosenSection = section(SettingsView(tag));
  KvView* content = paneContentView();
  // Choosing the segment already shown ends here, which avoids a needless resize of the content
  // and with it the window.
  if (!chosen || !chosenSection || !content || chosen == currentShownSettingsView_) return;
  if (currentShownSettingsView_) currentShownSettingsView_->hide();
  currentShownSettingsView_ = chosen;
  const double width = content->bounds().width();
  // Measured at the width the view will get, since the height can depend on it. With a width of
  // 500 and a needed height of 200, the view becomes 460 by 200 and the content 200 +
  // kSettingsViewTop + 20 high, the last 20 being the bottom margin.
  const double needed = *chosenSection->neededHeightForWidth(width - 40);
  // The window follows the content view's new size (the preference window watches it).
  content->setFrameSize(QSizeF(width, needed + kSettingsViewTop + 20));
  chosen->setFrame(QRectF(20, kSettingsViewTop, width - 40, needed));
  // The section fills its view from here on, which replaces the 20-point inset it was created
  // with.
  chosenSection->setFrame(chosen->bounds());
  chosen->show();
}

// Reads from the stored settings only and stores nothing, so it can be called again at any time
// after loading, as imageSourceForEntryCellChanged does.
void KvAppDisplayPreferencePane::update() {
  showInteger(upperEntryCellTextPopUpButton_, KvTransactionListCtrl::cellUpperTextKey());
  const std::optional<qint64> imageSource =
      KvAppPreferences::storedInteger(KvTransactionListCtrl::cellShownImageKey());
  showInteger(entryImageSourcePopUpButton_, KvTransactionListCtrl::cellShownImageKey());
  // A missing value counts as 0, the category image, so the size menu is enabled then. A stored 1
  // enables it too, and a stored 100 disables it.
  if (entryImageSizePopUpButton_)
    entryImageSizePopUpButton_->setEnabled(imageSource.value_or(0) != kNoImage);
  showInteger(entryImageSizePopUpButton_, KvTransactionListCtrl::cellImageSizeKey());
  showBoolean(showDateCheckbox_, KvAccountsSectionGuiCtrl::organizerShowsDateKey());
  showBoolean(showEntryMarksAsColorBackgroundCheckbox_,
              KvTransactionListCtrl::showColorFlagsAsBackgroundColorKey());
  showInteger(organizerCellSizePopUpButton_, KvOrganizerTreeSectionCtrl::kCellSizeKey);
  showInteger(inspectorControlSizePopUpButton_, KvEntryInspectorGuiCtrl::controlSizeKey());
  showBoolean(showStocksCheckbox_, KvOrganizerGuiCtrl::kShowsStocksKey);
  showBoolean(showBudgetsCheckbox_, KvOrganizerGuiCtrl::kShowsBudgetsKey);
  showBoolean(showDatePickerAutomaticallyCheckbox_,
              KvDateTextView::showDatePickerAutomaticallyKey());
  showInteger(currencyPositioningPopUpButton_, KvCCurrencyManager::kPositionKey);
  showInteger(currencyIllustrationPopUpButton_, KvCCurrencyManager::kIllustrationKey);
}

// Stores the state the checkbox has at the time of the call. A sender other than `own` is ignored,
// and so is every sender while `own` is null.
void KvAppDisplayPreferencePane::storeChecked(KvCheckbox& sender, KvCheckbox* own,
                                              const QString& key) {
  if (&sender != own) return;
  KvAppPreferences::storeAndAnnounce(key, sender.isON());
}

// The tag goes into the settings unchanged: choosing the remittee entry stores 1, and update()
// later finds the entry again by that number.
void KvAppDisplayPreferencePane::upperTextForEntryCellChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvTransactionListCtrl::cellUpperTextKey(), sender.tag());
}

void KvAppDisplayPreferencePane::imageSourceForEntryCellChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvTransactionListCtrl::cellShownImageKey(), sender.tag());
  // Has to follow the storing, because update() takes the image source from the settings and not
  // from the menu; run earlier, it would enable or disable the size menu by the previous choice.
  update();
}

void KvAppDisplayPreferencePane::imageSizeForEntryCellChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvTransactionListCtrl::cellImageSizeKey(), sender.tag());
}

void KvAppDisplayPreferencePane::showColorFlagsAsBackgroundColorChanged(KvCheckbox& sender) {
  storeChecked(sender, showEntryMarksAsColorBackgroundCheckbox_,
               KvTransactionListCtrl::showColorFlagsAsBackgroundColorKey());
}

void KvAppDisplayPreferencePane::organizerShowDateChanged(KvCheckbox& sender) {
  storeChecked(sender, showDateCheckbox_, KvAccountsSectionGuiCtrl::organizerShowsDateKey());
}

void KvAppDisplayPreferencePane::organizerShowStocksChanged(KvCheckbox& sender) {
  storeChecked(sender, showStocksCheckbox_, KvOrganizerGuiCtrl::kShowsStocksKey);
}

void KvAppDisplayPreferencePane::organizerShowBudgetsChanged(KvCheckbox& sender) {
  storeChecked(sender, showBudgetsCheckbox_, KvOrganizerGuiCtrl::kShowsBudgetsKey);
}

// Stores 1, 2 or 3, the tags given in loadOrganizerViewElements.
void KvAppDisplayPreferencePane::organizerCellSizeChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvOrganizerTreeSectionCtrl::kCellSizeKey, sender.tag());
}

void KvAppDisplayPreferencePane::inspectorControlSizeChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvEntryInspectorGuiCtrl::controlSizeKey(), sender.tag());
}

// The one checkbox outside the three settings views; it stays visible whichever segment is chosen.
void KvAppDisplayPreferencePane::showDatePickerChanged(KvCheckbox& sender) {
  storeChecked(sender, showDatePickerAutomaticallyCheckbox_,
               KvDateTextView::showDatePickerAutomaticallyKey());
}

void KvAppDisplayPreferencePane::currencyPositioningChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvCCurrencyManager::kPositionKey, sender.tag());
}

void KvAppDisplayPreferencePane::currencyIllustrationTypeChanged(KvMenuItem& sender) {
  KvAppPreferences::storeAndAnnounce(KvCCurrencyManager::kIllustrationKey, sender.tag());
}

// ---- Accessors (the controls are only forward-declared in the header).

KvSegmentedControl* KvAppDisplayPreferencePane::segmentedControl() const {
  // Null until loadControls has built the control and again after forgetControls; the same holds
  // for the accessors below.
  return segmentedControl_;
}
// One of the three views that settingsView() answers, as last set by updateSettingsView.
KvView* KvAppDisplayPreferencePane::currentShownSettingsView() const {
  return currentShownSettingsView_;
}
KvCheckbox* KvAppDisplayPreferencePane::showDatePickerAutomaticallyCheckbox() const {
  return showDatePickerAutomaticallyCheckbox_;
}
KvCheckbox* KvAppDisplayPreferencePane::showDateCheckbox() const { return showDateCheckbox_; }
KvCheckbox* KvAppDisplayPreferencePane::showStocksCheckbox() const { return showStocksCheckbox_; }
KvCheckbox* KvAppDisplayPreferencePane::showBudgetsCheckbox() const { return showBudgetsCheckbox_; }
KvCheckbox* KvAppDisplayPreferencePane::showEntryMarksAsColorBackgroundCheckbox() const {
  return showEntryMarksAsColorBackgroundCheckbox_;
}
KvPopUpButton* KvAppDisplayPreferencePane::organizerCellSizePopUpButton() const {
  return organizerCellSizePopUpButton_;
}
KvPopUpButton* KvAppDisplayPreferencePane::upperEntryCellTextPopUpButton() const {
  return upperEntryCellTextPopUpButton_;
}
KvPopUpButton* KvAppDisplayPreferencePane::entryImageSourcePopUpButton() const {
  return entryImageSourcePopUpButton_;
}
// Present even when no image is chosen: the menu is then disabled, not removed, and keeps its
// stored size.
KvPopUpButton* KvAppDisplayPreferencePane::entryImageSizePopUpButton() const {
  return entryImageSizePopUpButton_;
}
KvPopUpButton* KvAppDisplayPreferencePane::inspectorControlSizePopUpButton() const {
  return inspectorControlSizePopUpButton_;
}
KvPopUpButton* KvAppDisplayPreferencePane::currencyPositioningPopUpButton() const {
  return currencyPositioningPopUpButton_;
}
KvPopUpButton* KvAppDisplayPreferencePane::currencyIllustrationPopUpButton() const {
  return currencyIllustrationPopUpButton_;
}
