/*
 * Offers a choice of number formats in a pop-up menu beside a label. A chosen item sends its tag
 * through the GUI controller to the importer, and an update that carries the same key selects the
 * item with that tag. Both directions therefore speak in tags, never in menu positions, and the
 * table below is the one place that ties a tag to its title.
 */
#include "KvImportOFXNumberFormatView.h"

#include <cmath>

#include "KvImportOFXGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "Localization.h"
#include "KvImportSheetWindow.h"

namespace {

struct NumberFormatRow {
  qint64 tag;
  const char* key;
};

// The order here is the order in the menu. The tags have a gap, so they differ from the positions:
// tag 3 is the third item, at index 2. An entry can be moved freely, but its tag has to stay with
// it.
const NumberFormatRow kNumberFormats[] = {
    {0, "_IMPORT_SETTINGS_ENGLISCH_NUMBER_FORMAT_TITLE"},
    {1, "_IMPORT_SETTINGS_GERMAN_NUMBER_FORMAT_TITLE"},
    {3, "_IMPORT_SETTINGS_APOSTROPH1_NUMBER_FORMAT_TITLE"},
    {4, "_IMPORT_SETTINGS_APOSTROPH2_NUMBER_FORMAT_TITLE"},
};

}  // namespace

KvImportOFXNumberFormatView::KvImportOFXNumberFormatView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF small(0, 0, 10, 10);
  numberFormatLabel_ = new KvLabel(small, this);
  numberFormatLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  numberFormatLabel_->setText(kvp::tr("_IMPORT_SETTINGS_NUMBER_FORMAT_TITLE"));
  numberFormatPopUpButton_ = new KvPopUpButton(small, this);
  numberFormatPopUpButton_->setObjectName(QStringLiteral("ofxNumberFormatPopUp"));
  numberFormatPopUpButton_->setControlType(0);
  // The menu has to be set before an item can be selected by its tag.
  numberFormatPopUpButton_->setMenu(menuForNumberFormat());
  numberFormatPopUpButton_->selectItemWithTag(0);
  layoutSubviews();
}

KvImportOFXNumberFormatView::~KvImportOFXNumberFormatView() = default;

KvLabel* KvImportOFXNumberFormatView::numberFormatLabel() const { return numberFormatLabel_; }
KvPopUpButton* KvImportOFXNumberFormatView::numberFormatPopUpButton() const {
  return numberFormatPopUpButton_;
}

KvMenu* KvImportOFXNumberFormatView::menuForNumberFormat() {
  auto* menu = new KvMenu();
  for (const NumberFormatRow& row : kNumberFormats) {
    // The action captures the tag by value, so each item reports its own.
    const qint64 tag = row.tag;
    auto* item = new KvMenuItem(
        kvp::tr(row.key), QImage(), KvImportSheetWindow::numberFormatChangedCommand(), this,
        [this, tag](KvMenuItem&) { numberFormatChanged(tag); }, menu);
    item->setTag(tag);
    menu->addItem(item);
  }
  return menu;
}

void KvImportOFXNumberFormatView::updateGuiWithInformation(const QVariantMap& information) {
  // Without the key the present selection stays; unlike a user's choice, this path does not itself
  // send anything to the importer.
  if (information.contains(QStringLiteral("NumberFormat")))
    numberFormatPopUpButton_->selectItemWithTag(
        information.value(QStringLiteral("NumberFormat")).toLongLong());
}

// Before a controller is set, or after it has been taken away, a choice changes the pop-up only
// and is not reported.
void KvImportOFXNumberFormatView::numberFormatChanged(qint64 tag) {
  if (guiCtrl_)
    guiCtrl_->updateImportManagerWithInformation({{QStringLiteral("NumberFormat"), tag}});
}

void KvImportOFXNumberFormatView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportOFXNumberFormatView::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

void KvImportOFXNumberFormatView::layoutSubviews() {
  // The label's one line, however narrow the row (the pop-up moves instead), with the label's
  // padding of 2 on either side.
  const double lw = std::ceil(numberFormatLabel_->currentNeededSizeForWidth(1e4).width()) + 6;
  // A text 80.4 wide gives lw = 81 + 6 = 87: the label spans 10 to 97, and the pop-up starts at
  // 101, 4 further on, and ends at 251. A longer translation shifts the pop-up to the right
  // without narrowing it.
  numberFormatLabel_->setFrame(QRectF(10, 10, lw, 22));
  numberFormatPopUpButton_->setFrame(QRectF(lw + 14, 10, 150, 22));
}
