/*
 * Fills a scroll view with one check box per row of a static table and reads the boxes back into a
 * map under the same table's keys. The constructor takes object names, titles and first states
 * from the table, and importOptions pairs box i with row i again. The states live only in the
 * check boxes, so the map is a snapshot taken at the call.
 */
#include "KvImportOFXOptionsView.h"

#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "Localization.h"

namespace {

struct OptionRow {
  const char* titleKey;
  const char* optionKey;
  bool initiallyOn;
};

// Row i describes boxes_[i] and the loops run to boxes_.size(), so the table needs as many rows as
// that array, in the order the header gives for the keys.
const OptionRow kOptions[] = {
    {"_ACC_SETTINGS_IMPORT_FORMAT_WORDS", "FormateWords", false},
    {"_IMPORT_SETTINGS_AUTO_ASSIGN_CATEGORY_TITLE", "AutoAssingCategory", true},
    {"_ACC_SETTINGS_IMPORT_KILL_SPACES", "RemoveSpaces", true},
    {"_ACC_SETTINGS_AUTO_ASSIGN_CONTACTS", "AutoContact", true},
    {"_ACC_SETTINGS_AUTO_CREATE_CONTACTS", "CreateMissingContact", true},
};

}  // namespace

KvImportOFXOptionsView::KvImportOFXOptionsView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF small(0, 0, 10, 10);
  scrollView_ = new KvScrollView(small, this);
  importOptionsLabel_ = new KvLabel(small);
  importOptionsLabel_->setText(kvp::tr("_IMPORT_OFX_OPTIONS") + QLatin1Char(':'));
  scrollView_->addSubviewScrollable(importOptionsLabel_);
  for (size_t i = 0; i < boxes_.size(); ++i) {
    auto* box = new KvCheckbox(small);
    box->setObjectName(QString::fromLatin1(kOptions[i].optionKey));
    box->setTitle(kvp::tr(kOptions[i].titleKey));
    box->setLineBreakMode(4);
    box->setIsON(kOptions[i].initiallyOn);
    scrollView_->addSubviewScrollable(box);
    boxes_[i] = box;
  }
  // setFrame lays out only when the size changes, so the 10 by 10 placeholders get their first
  // real frames here.
  layoutSubviews();
}

KvImportOFXOptionsView::~KvImportOFXOptionsView() = default;

QVariantMap KvImportOFXOptionsView::importOptions() const {
  QVariantMap options;
  for (size_t i = 0; i < boxes_.size(); ++i)
    options.insert(QString::fromLatin1(kOptions[i].optionKey), boxes_[i]->isON());
  return options;
}

void KvImportOFXOptionsView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportOFXOptionsView::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

void KvImportOFXOptionsView::layoutSubviews() {
  const double w = bounds().width(), h = bounds().height();
  scrollView_->setFrame(QRectF(0, 0, w, h));
  // The last box starts at 30 + 30 * 4 = 150 and ends at 172, so 180 holds all five; a further row
  // needs a larger height.
  scrollView_->setScrollableContentSize(QSizeF(w, 180));
  importOptionsLabel_->setFrame(QRectF(10, 0, std::max(0.0, w - 20), 22));
  for (size_t i = 0; i < boxes_.size(); ++i) {
    // The last one belongs to the contact option above it: indented under it.
    const double x = i + 1 == boxes_.size() ? 30 : 20;
    boxes_[i]->setFrame(QRectF(x, 30 + 30 * double(i), std::max(0.0, w - x - 10), 22));
  }
}
