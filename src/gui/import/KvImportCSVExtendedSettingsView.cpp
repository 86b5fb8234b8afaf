/*
 * Builds the five check boxes of the import options and converts between them and the settings
 * map. Three lists run in parallel, linked only by index: kOptions gives title, start state and
 * object name, settingsKeys() the map key and boxes_ the widget. Reading and writing the map both
 * walk that index, so an option must stand at the same place in all three.
 */
#include "KvImportCSVExtendedSettingsView.h"

#include "KvCheckbox.h"
#include "Localization.h"

namespace {

struct OptionRow {
  const char* titleKey;
  bool initiallyOn;
  const char* name;
};

const OptionRow kOptions[] = {
    {"_IMPORT_SETTINGS_AUTO_ASSIGN_CATEGORY_TITLE", true, "autoAssignCategoryCheckBox"},
    {"_IMPORT_SETTINGS_FORMAT_WORDS_TITLE", false, "formateWordsCheckBox"},
    {"_IMPORT_SETTINGS_REMOVE_UNNECESSARY_SPACES_TITLE", true, "removeSpacesCheckBox"},
    {"_IMPORT_SETTINGS_FLAG_IMPORTED_ENTRIES_TITLE", false, "flagImportedEntryCheckBox"},
    {"_IMPORT_SETTINGS_INVERT_AMOUNTS_TITLE", false, "invertAmountCheckBox"},
};

}  // namespace

const std::array<const char*, 5>& KvImportCSVExtendedSettingsView::settingsKeys() {
  static const std::array<const char*, 5> keys{"AutoAssingCategory", "FormateWords", "RemoveSpaces",
                                               "MarkImportedEntries", "InvertAmount"};
  return keys;
}

KvImportCSVExtendedSettingsView::KvImportCSVExtendedSettingsView(const QRectF& frame,
                                                                 QWidget* parent)
    : KvView(frame, parent) {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    auto* box = new KvCheckbox(QRectF(), this);
    box->setObjectName(QString::fromLatin1(kOptions[i].name));
    box->setTitle(kvp::tr(kOptions[i].titleKey));
    box->setIsON(kOptions[i].initiallyOn);
    boxes_[i] = box;
  }
  layoutSubviews();
}

KvImportCSVExtendedSettingsView::~KvImportCSVExtendedSettingsView() = default;

// The index follows kOptions, 0 to 4. Outside that range std::array::at() throws; a negative index
// becomes a huge size_t and throws too.
KvCheckbox* KvImportCSVExtendedSettingsView::checkbox(int index) const {
  return boxes_.at(size_t(index));
}

QVariantMap KvImportCSVExtendedSettingsView::settingsForImport() const {
  QVariantMap settings;
  for (size_t i = 0; i < boxes_.size(); ++i)
    settings.insert(QString::fromLatin1(settingsKeys()[i]), boxes_[i]->isON());
  return settings;
}

void KvImportCSVExtendedSettingsView::updateGUIElementsWithSettings(const QVariantMap& settings) {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const QString key = QString::fromLatin1(settingsKeys()[i]);
    if (settings.contains(key)) boxes_[i]->setIsON(settings.value(key).toBool());
  }
}

void KvImportCSVExtendedSettingsView::setFrame(const QRectF& frame) {
  // Compared before the base call replaces the old frame; a mere move needs no new layout.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportCSVExtendedSettingsView::layoutSubviews() {
  // Rows are 18 high from y 10, so the fifth ends at 10 + 5 * 18 = 100, ten short of the fixed
  // needed height of 110.
  const double width = std::max(0.0, bounds().width() - 20);
  for (size_t i = 0; i < boxes_.size(); ++i)
    boxes_[i]->setFrame(QRectF(10, 10 + 18 * double(i), width, 18));
}
