/*
 * Builds a pane of five colour buttons in two sections, driven by one table that gives each colour
 * its title, its user-default key and the function answering the colour in use. loadControls
 * creates and places the controls, update fills the buttons through the table's functions, and a
 * choice travels back through colorChanged into the user defaults. The controls sit in guarded
 * pointers, so update and the reset skip a button that is not there.
 */
#include "KvAppColorsPreferencePane.h"

#include <cmath>

#include "FontTable.h"
#include "KvAppPreferences.h"
#include "KvAppSettingsSectionView.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvPreferencePane.h"
#include "KvView.h"
#include "Localization.h"
#include "UserDefaults.h"

namespace {

// Colour is the index into the table, so a new colour needs its row at the same position; a row
// left out would be zeroed, with a null function. The colour is a function rather than a value
// because it has to be read afresh after a change.
struct ColourRow {
  const char* labelKey;
  const char* defaultsKey;
  KvColor (*current)();
};

// The table order: positive, negative, neutral, split, warning.
const ColourRow kRows[KvAppColorsPreferencePane::ColourCount] = {
    {"_APP_SETTINGS_POSITIVE_COLOR_TITLE", KvColor::kPositiveColorValueKey,
     &KvColor::kavaroPositiveColor},
    {"_APP_SETTINGS_NEGATIVE_COLOR_TITLE", KvColor::kNegativeColorValueKey,
     &KvColor::kavaroNegativeColor},
    {"_APP_SETTINGS_NEUTRAL_COLOR_TITLE", KvColor::kNeutralColorValueKey,
     &KvColor::kavaroNeutralColor},
    {"_APP_SETTINGS_SPLIT_COLOR_TITLE", KvColor::kSplitColorValueKey, &KvColor::kavaroSplitColor},
    {"_APP_SETTINGS_WARNING_COLOR_TITLE", KvColor::kWarningColorValueKey,
     &KvColor::kavaroWarningColor},
};

constexpr double kSectionWidth = 200;

}  // namespace

KvAppColorsPreferencePane::KvAppColorsPreferencePane()
    : KvAppPreferencePane("_COLORS", identifier(), "colors.svg") {}

// Unloaded here because a virtual call made from the base destructor would no longer reach this
// class's forgetControls.
KvAppColorsPreferencePane::~KvAppColorsPreferencePane() { unloadNib(); }

QString KvAppColorsPreferencePane::keyOfColour(Colour colour) {
  return QString::fromLatin1(kRows[colour].defaultsKey);
}

// A control is made only where its pointer is null, so a repeated call keeps those present and
// lays the pane out again.
void KvAppColorsPreferencePane::loadControls(KvView& content) {
  const auto makeSection = [&](QPointer<KvAppSettingsSectionView>& section, double x,
                               const char* titleKey) {
    if (section) return;
    section = new KvAppSettingsSectionView(QRectF(x, 20, kSectionWidth, 10), &content);
    section->setSectionTitle(kvp::tr(titleKey));
  };
  makeSection(sectionNumbers_, 20, "_APP_SETTINGS_SECTION_NUMBERS_TITLE");
  // The first section has to exist by now: its right edge, 20 + 200, plus a gap of 20 puts this
  // one at x = 240.
  makeSection(sectionOthers_, sectionNumbers_->frame().right() + 20,
              "_APP_SETTINGS_SECTION_OTHERS_TITLE");
  for (int colour = 0; colour < ColourCount; ++colour) {
    if (colorButtons_[colour]) continue;
    auto* label = new KvLabel();
    label->setFont(kvp::FontTable::systemFont(13));
    label->setText(kvp::tr(kRows[colour].labelKey));
    auto* button = new KvColorChooserButton(QRectF(0, 0, 30, 22));
    button->setObjectName(keyOfColour(Colour(colour)));
    button->setActionForTarget(
        QStringLiteral("colorChanged:"), this,
        [this, colour, button](const QVariant&) { colorChanged(Colour(colour), *button); });
    colorLabels_[colour] = label;
    colorButtons_[colour] = button;
    // Positive, Negative and Neutral (0 to 2) go to the first section, Split and Warning (3 and 4)
    // to the second.
    KvAppSettingsSectionView* section = colour <= Neutral ? sectionNumbers_ : sectionOthers_;
    section->addViewWithDescriptionView(button, label);
  }
  // The height depends on the rows, so it is asked for after they are added; the 10 given at
  // creation is a placeholder.
  for (KvAppSettingsSectionView* section : {sectionNumbers_.data(), sectionOthers_.data()})
    section->setFrameSize(QSizeF(kSectionWidth, *section->neededHeight()));
  const double numbersHeight = sectionNumbers_->frame().height();
  if (!resetToDefaultsButton_) {
    resetToDefaultsButton_ = KvPreferencePane::createSettingsButton();
    resetToDefaultsButton_->setParent(&content);
    resetToDefaultsButton_->setText(kvp::tr("_APP_SETTINGS_RESET_TO_DEFAULT_COLORS_TITLE"));
    resetToDefaultsButton_->setActionForTarget(QStringLiteral("resetColorsToDefault:"), this,
                                               [this](const QVariant&) { resetColorsToDefault(); });
  }
  resetToDefaultsButton_->setFrame(QRectF(20, numbersHeight + 40,
                                          resetToDefaultsButton_->neededWidth(),
                                          KvPreferencePane::paneButtonHeight));
  // The first section, with three rows against two, sets the height: if it needs 120.5, the button
  // starts at 160.5 and the pane is 203 high, 202.5 rounded up.
  content.setFrameSize(QSizeF(content.bounds().width(), std::ceil(numbersHeight + 40 + 42)));
}

void KvAppColorsPreferencePane::forgetControls() {
  for (auto& label : colorLabels_) label = nullptr;
  for (auto& button : colorButtons_) button = nullptr;
  resetToDefaultsButton_ = nullptr;
  sectionNumbers_ = nullptr;
  sectionOthers_ = nullptr;
}

void KvAppColorsPreferencePane::update() {
  for (int colour = 0; colour < ColourCount; ++colour)
    if (colorButtons_[colour]) colorButtons_[colour]->setColor(kRows[colour].current());
}

void KvAppColorsPreferencePane::colorChanged(Colour colour, KvButton& sender) {
  // A button that is gone leaves null here, which equals no sender, so the next line has a button
  // to read.
  if (&sender != colorButtons_[colour].data()) return;
  KvAppPreferences::storeAndAnnounce(keyOfColour(colour), colorButtons_[colour]->color().data());
}

void KvAppColorsPreferencePane::resetColorsToDefault() {
  for (int colour = 0; colour < ColourCount; ++colour) {
    const QString key = keyOfColour(Colour(colour));
    if (!kvp::UserDefaults::standardUserDefaults().hasStoredValueForKey(key)) continue;
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    // Read after the key is removed, so the button takes the colour that applies without it, and
    // before listeners are told.
    if (colorButtons_[colour]) colorButtons_[colour]->setColor(kRows[colour].current());
    KvAppPreferences::announce(key);
  }
}

// ---- Accessors (the controls are only forward-declared in the header).

KvColorChooserButton* KvAppColorsPreferencePane::colorButton(Colour colour) const {
  return colorButtons_[colour];
}
KvButton* KvAppColorsPreferencePane::resetToDefaultsButton() const {
  return resetToDefaultsButton_;
}
KvAppSettingsSectionView* KvAppColorsPreferencePane::sectionNumbers() const {
  return sectionNumbers_;
}
KvAppSettingsSectionView* KvAppColorsPreferencePane::sectionOthers() const {
  return sectionOthers_;
}
