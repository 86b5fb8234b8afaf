/*
 * Shows four rows, each with a label, a pop-up of targets and a default button, and keeps the
 * rows' choices as numbers in one optional list. Settings from the importer replace the list, and
 * the menus are then rebuilt from it. A menu pick or a default button changes one entry and hands
 * the whole list to the controller. Until a first list has arrived, the rows get no menus and
 * changes are not reported.
 */
#include "KvImportQIFAdvancedAssignmentsView.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "Localization.h"

namespace {

// The index is the field's position in the assignments list, so the order decides which entry a
// row edits.
const char* const kFieldNames[] = {"PAYEE", "MEMO", "ADDRESS", "NUMBER"};
// The index is the value stored for a field. Entry i is also the default of field i, so this table
// and the one above must keep matching orders.
const char* const kTargets[] = {"_IMPORT_SETTINGS_REMITTEE_AND_DONOR", "_ENTRY_TITLE",
                                "_IMPORT_SETTINGS_COMMENT1", "_IMPORT_SETTINGS_CHECK_NUMBER"};

}  // namespace

KvImportQIFAdvancedAssignmentsView::KvImportQIFAdvancedAssignmentsView(const QRectF& frame,
                                                                       QWidget* parent)
    : KvView(frame, parent) {
  advancedAssignmentSettingsLabel_ = new KvLabel(QRectF(), this);
  advancedAssignmentSettingsLabel_->setFont(kvp::FontTable::boldSystemFont(13));
  advancedAssignmentSettingsLabel_->setLineBreakMode(0);
  advancedAssignmentSettingsLabel_->setText(
      kvp::tr("_IMPORT_QIF_ADVANCED_ASSIGNMENT_OPTIONS_TITLE"));
  for (int i = 0; i < 4; ++i) {
    auto* label = new KvLabel(QRectF(), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setLineBreakMode(4);
    label->setText(
        QStringLiteral("\"%1\"-%2:").arg(QString::fromLatin1(kFieldNames[i]), kvp::tr("_FIELD")));
    labels_[size_t(i)] = label;
    auto* popUp = new KvPopUpButton(QRectF(), this);
    popUp->setObjectName(QStringLiteral("qifAssignmentPopUp%1").arg(i));
    popUp->setControlType(0);
    popUps_[size_t(i)] = popUp;
    auto* button = new KvButton(QRectF(), this);
    button->setObjectName(QStringLiteral("qifAssignmentDefault%1").arg(i));
    button->setControlType(0);
    button->setText(kvp::tr("_DEFAULT"));
    // The row number is captured by value, so each button keeps its own after the loop has moved
    // on.
    button->setActionForTarget(QStringLiteral("standardButtonAction:"), this,
                               [this, i](const QVariant&) { standardButtonAction(i); });
    defaults_[size_t(i)] = button;
  }
  layoutSubviews();
}

KvImportQIFAdvancedAssignmentsView::~KvImportQIFAdvancedAssignmentsView() = default;

void KvImportQIFAdvancedAssignmentsView::updateGuiWithSettings(const QVariantMap& settings) {
  if (settings.isEmpty()) return;
  // A missing key keeps the earlier list. A key with an empty list replaces it, and the guard in
  // updateAssignmentArrayForFieldAtIndex then drops later changes.
  if (settings.contains(QStringLiteral("AdvancedAssignmentsArray"))) {
    QList<qint64> list;
    for (const QVariant& value :
         settings.value(QStringLiteral("AdvancedAssignmentsArray")).toList())
      list.append(value.toLongLong());
    assignmentsArray_ = list;
  }
  updatePopUpButtonAssignments();
}

void KvImportQIFAdvancedAssignmentsView::updatePopUpButtonAssignments() {
  if (!assignmentsArray_) return;
  for (int field = 0; field < 4; ++field) {
    auto* menu = new KvMenu();
    for (qint64 target = 0; target < 4; ++target) {
      auto* item = new KvMenuItem(
          kvp::tr(kTargets[target]), QImage(), QStringLiteral("popUpButtonChanged:"), this,
          [this, field, target](KvMenuItem&) {
            updateAssignmentArrayForFieldAtIndex(field, target);
          },
          menu);
      menu->addItem(item);
    }
    popUps_[size_t(field)]->setMenu(menu);
    // A short list leaves the later rows without a selection from here: with two entries, only
    // payee and memo are set.
    if (field < assignmentsArray_->size())
      popUps_[size_t(field)]->selectItemAtIndex(assignmentsArray_->at(field));
  }
}

void KvImportQIFAdvancedAssignmentsView::updateAssignmentArrayForFieldAtIndex(qsizetype field,
                                                                              qint64 assignment) {
  // The list is not extended here: with two entries, a change to field 3 is neither stored nor
  // sent.
  if (!assignmentsArray_ || field < 0 || field >= assignmentsArray_->size()) return;
  (*assignmentsArray_)[field] = assignment;
  if (guiCtrl_) guiCtrl_->updateImportManagerWithInformation(importSettings());
}

void KvImportQIFAdvancedAssignmentsView::standardButtonAction(int field) {
  if (field < 0 || field >= 4) return;
  // A field's default target has the field's own number: for field 2, the pop-up goes to entry 2
  // and the list gets 2 at position 2.
  popUps_[size_t(field)]->selectItemAtIndex(field);
  updateAssignmentArrayForFieldAtIndex(field, field);
}

// The key is present even before a list has arrived, then with an empty list as its value.
QVariantMap KvImportQIFAdvancedAssignmentsView::importSettings() const {
  QVariantList list;
  if (assignmentsArray_)
    for (const qint64 value : *assignmentsArray_) list.append(value);
  return {{QStringLiteral("AdvancedAssignmentsArray"), list}};
}

void KvImportQIFAdvancedAssignmentsView::setFrame(const QRectF& frame) {
  // The old size has to be read before the base class takes over the new frame.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

std::optional<double> KvImportQIFAdvancedAssignmentsView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvImportQIFAdvancedAssignmentsView::neededHeightForWidth(double width) const {
  // The 136 covers the rows below the title: 16 down to the first row, 90 for three steps of 30,
  // 22 for the last row and 8 below it.
  return std::ceil(
             advancedAssignmentSettingsLabel_->currentNeededSizeForWidth(std::max(0.0, width - 40))
                 .height()) +
         136;
}

void KvImportQIFAdvancedAssignmentsView::layoutSubviews() {
  const double w = bounds().width();
  const double t = std::ceil(
      advancedAssignmentSettingsLabel_->currentNeededSizeForWidth(std::max(0.0, w - 40)).height());
  advancedAssignmentSettingsLabel_->setFrame(QRectF(20, 8, std::max(0.0, w - 40), t));
  const double e = std::ceil(defaults_[0]->neededWidth());
  // The pop-up gets about two thirds of the free width. With w = 600 and e = 80 that is floor(472
  // * 2 / 3) - 8 = 306: the label spans 16 to 178, the pop-up 186 to 492, and the button starts at
  // 500.
  const double p = std::max(0.0, std::floor((w - 48 - e) * 2 / 3) - 8);
  for (size_t i = 0; i < 4; ++i) {
    const double y = t + 16 + 30 * double(i);
    defaults_[i]->setFrame(QRectF(w - 20 - e, y, e, 22));
    popUps_[i]->setFrame(QRectF(w - 28 - e - p, y, p, 22));
    labels_[i]->setFrame(QRectF(16, y, std::max(0.0, w - 52 - e - p), 22));
  }
}
