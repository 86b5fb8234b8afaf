/*
 * Shows the MT940 import options as a column of checkboxes and turns them into a settings map and
 * back. One table drives it: box i takes its title, settings key and default from row i. A map
 * passed in sets the boxes, importSettings reads them out under the same keys, and a click only
 * notifies the importer, without passing any values along.
 */
#include "KvMT940ImportSettingsView.h"

#include <cmath>

#include "KvCImportMT940Manager.h"
#include "KvCheckbox.h"
#include "Localization.h"

namespace {

struct OptionRow {
  const char* titleKey;
  const char* settingsKey;
  bool defaultOn;
};

// Rows and boxes_ are matched by index and the loops run over boxes_.size(), so a row added or
// removed here needs the array size in the header changed with it.
const OptionRow kOptions[] = {
    {"_IMPORT_SETTINGS_AUTO_ASSIGN_CATEGORY_TITLE", "auto_categories_mt940_import", true},
    {"_MT940_FILTER_EXISTING_TRANSACTIONS", "filter_double_entries_mt940_import", true},
    {"_IMPORT_SETTINGS_FORMAT_WORDS_TITLE", "capitalize_strings_mt940_import", false},
    {"_ACC_SETTINGS_IMPORT_MARK_WITH_RED_FLAG", "mark_entries_mt940_import", false},
};

}  // namespace

KvMT940ImportSettingsView::KvMT940ImportSettingsView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    auto* box = new KvCheckbox(QRectF(), this);
    box->setObjectName(QString::fromLatin1(kOptions[i].settingsKey));
    box->setTitle(kvp::tr(kOptions[i].titleKey));
    box->setLineBreakMode(0);
    box->setTargetAction(this, [this](KvCheckbox&) { settingsAction(); });
    boxes_[i] = box;
  }
  // An empty map has none of the keys, so each box starts at its default.
  updateGUIWithSettings(QVariantMap());
  layoutSubviews();
}

KvMT940ImportSettingsView::~KvMT940ImportSettingsView() = default;

KvCImportMT940Manager* KvMT940ImportSettingsView::mt940ImportManager() const {
  return mt940ImportManager_;
}

void KvMT940ImportSettingsView::setMt940ImportManager(KvCImportMT940Manager* manager) {
  mt940ImportManager_ = manager;
}

void KvMT940ImportSettingsView::updateGUIWithSettings(const QVariantMap& settings) {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const QString key = QString::fromLatin1(kOptions[i].settingsKey);
    boxes_[i]->setIsON(settings.contains(key) ? settings.value(key).toBool()
                                              : kOptions[i].defaultOn);
  }
}

QVariantMap KvMT940ImportSettingsView::importSettings() const {
  QVariantMap settings;
  for (size_t i = 0; i < boxes_.size(); ++i)
    settings.insert(QString::fromLatin1(kOptions[i].settingsKey), boxes_[i]->isON());
  return settings;
}

void KvMT940ImportSettingsView::settingsAction() {
  // The QPointer turns null when the importer is destroyed; clicks then do nothing.
  if (mt940ImportManager_) mt940ImportManager_->updateSettingsFromGui();
}

double KvMT940ImportSettingsView::neededLayoutHeightForWidth(double width) const {
  const double w = std::max(0.0, width - 2 * borderOffset_);
  // The 24 is the three gaps of 8 that layoutSubviews leaves between four boxes. With a border of
  // 10 and boxes 20 high: 24 + 20 + 80 = 124.
  double height = 24 + 2 * borderOffset_;
  for (KvCheckbox* box : boxes_) height += std::ceil(box->neededSizeForWidth(w).height());
  return height;
}

void KvMT940ImportSettingsView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvMT940ImportSettingsView::layoutSubviews() {
  const double b = borderOffset_;
  const double w = std::max(0.0, bounds().width() - 2 * b);
  double y = b;
  for (KvCheckbox* box : boxes_) {
    const double h = std::ceil(box->neededSizeForWidth(w).height());
    box->setFrame(QRectF(b, y, w, h));
    y += h + 8;
  }
}
