/*
 * Builds one checkbox per row of a constant table and turns their states into a settings map on
 * request. The table supplies titles, keys, starting states and order, and the boxes sit in an
 * array walked by the same index. Measuring and layout use the same side margins and rounding, so
 * the height reported to a parent fits what layoutSubviews places.
 */
#include "KvImportQIFOptionsView.h"

#include <cmath>

#include "KvCheckbox.h"
#include "Localization.h"

namespace {

struct OptionRow {
  const char* titleKey;
  const char* settingsKey;
  bool initiallyOn;
};

// The row count must equal the size of boxes_ (4), since the loops index this table by box
// position; checkbox(index) follows this order too.
const OptionRow kOptions[] = {
    {"_IMPORT_SETTINGS_QIF_IMPORT_CATEGORIES_TITLE", "ImportCategories", true},
    {"_IMPORT_OFX_IMPORT_ENTRIES_AS_INAKTIV_TITLE", "MarkEntriesAsInactive", false},
    {"_IMPORT_SETTINGS_FLAG_IMPORTED_ENTRIES_TITLE", "MarkImportedEntries", true},
    {"_IMPORT_SETTINGS_AUTO_ASSIGN_CATEGORY_TITLE", "AutoAssingCategory", true},
};

}  // namespace

KvImportQIFOptionsView::KvImportQIFOptionsView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    auto* box = new KvCheckbox(QRectF(), this);
    box->setObjectName(QString::fromLatin1(kOptions[i].settingsKey));
    box->setTitle(kvp::tr(kOptions[i].titleKey));
    box->setLineBreakMode(0);
    box->setIsON(kOptions[i].initiallyOn);
    boxes_[i] = box;
  }
  layoutSubviews();
}

KvImportQIFOptionsView::~KvImportQIFOptionsView() = default;

QVariantMap KvImportQIFOptionsView::importSettings() const {
  QVariantMap settings;
  for (size_t i = 0; i < boxes_.size(); ++i)
    settings.insert(QString::fromLatin1(kOptions[i].settingsKey), boxes_[i]->isON());
  return settings;
}

void KvImportQIFOptionsView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

std::optional<double> KvImportQIFOptionsView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvImportQIFOptionsView::neededHeightForWidth(double width) const {
  // The 40 is the vertical spacing of layoutSubviews: 8 above the first box and 8 after each of
  // the four. With boxes 18 high the result is 112, and the last box ends at 104.
  double height = 40;
  for (KvCheckbox* box : boxes_)
    height += std::ceil(box->neededSizeForWidth(std::max(0.0, width - 40)).height());
  return height;
}

void KvImportQIFOptionsView::layoutSubviews() {
  const double w = std::max(0.0, bounds().width() - 40);
  double y = 8;
  for (KvCheckbox* box : boxes_) {
    const double h = std::ceil(box->neededSizeForWidth(w).height());
    box->setFrame(QRectF(20, y, w, h));
    y += h + 8;
  }
}
