/*
 * Lets the user pick one account from a pop-up and reports the pick as a position in
 * availableAccounts_. updateGuiWithSettings fills that list and builds the menu in the same order,
 * so a menu position and an account index are interchangeable. A pick goes through
 * standardAccountChanged to the controller at once, while importSettings reads the pop-up again
 * for the final value. The account row and the hint share one line of the layout, and visibility
 * decides which is seen.
 */
#include "KvImportQIFStandardAccountView.h"

#include <cmath>

#include "KvCDAccount.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "Localization.h"
#include "ManagedObject.h"

KvImportQIFStandardAccountView::KvImportQIFStandardAccountView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  standardAccountDescLabel_ = new KvLabel(QRectF(), this);
  standardAccountDescLabel_->setLineBreakMode(0);
  standardAccountDescLabel_->setText(
      kvp::tr("_IMPORT_QIF_TARGET_ACCOUNT_FOR_ENTRIES_WITHOUT_ACCOUNT_DEFINITION_DESC"));
  standardAccountLabel_ = new KvLabel(QRectF(), this);
  standardAccountLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  standardAccountLabel_->setText(kvp::tr("_IMPORT_QIF_STANDARD_ACCOUNT_FOR_IMPORT_TITLE"));
  standardAccountPopUpButton_ = new KvPopUpButton(QRectF(), this);
  standardAccountPopUpButton_->setObjectName(QStringLiteral("qifStandardAccountPopUp"));
  standardAccountPopUpButton_->setControlType(0);
  standardAccountPopUpButton_->setMenu(new KvMenu());
  noAccountLabel_ = new KvLabel(QRectF(), this);
  noAccountLabel_->setObjectName(QStringLiteral("qifNoStandardAccountLabel"));
  noAccountLabel_->setLineBreakMode(4);
  noAccountLabel_->setText(kvp::tr("_IMPORT_QIF_NO_STANDARD_ACCOUNT_DESC"));
  noAccountLabel_->setToolTip(noAccountLabel_->text());
  // The account list is still empty here, so the view starts with the hint and hides the account
  // row until settings with accounts arrive.
  standardAccountLabel_->hide();
  standardAccountPopUpButton_->hide();
  layoutSubviews();
}

KvImportQIFStandardAccountView::~KvImportQIFStandardAccountView() = default;

void KvImportQIFStandardAccountView::updateGuiWithSettings(const QVariantMap& settings) {
  // Without accounts in the database the importer sends none: the hint stays.
  if (!settings.contains(QStringLiteral("AvailableAccounts"))) return;
  availableAccounts_.clear();
  // Objects that are not accounts fail the cast and are skipped; an index counts the accounts
  // kept, not the entries of the incoming list.
  for (const QVariant& value : settings.value(QStringLiteral("AvailableAccounts")).toList())
    if (auto* account = dynamic_cast<KvCDAccount*>(value.value<kvp::ManagedObject*>()))
      availableAccounts_.append(account);
  auto* menu = new KvMenu();
  for (qsizetype i = 0; i < availableAccounts_.size(); ++i) {
    const qint64 index = i;
    // Each item captures its own index by value, so its action still reports the right position
    // after the loop has ended.
    auto* item = new KvMenuItem(
        availableAccounts_[i]->title_for_gui(), QImage(), QStringLiteral("standardAccountChanged:"),
        this, [this, index](KvMenuItem&) { standardAccountChanged(index); }, menu);
    menu->addItem(item);
  }
  standardAccountPopUpButton_->setMenu(menu);
  if (!availableAccounts_.isEmpty()) standardAccountPopUpButton_->selectItemAtIndex(0);
  // Without accounts the hint takes the pop-up's line.
  standardAccountLabel_->setVisible(!availableAccounts_.isEmpty());
  standardAccountPopUpButton_->setVisible(!availableAccounts_.isEmpty());
  noAccountLabel_->setVisible(availableAccounts_.isEmpty());
}

void KvImportQIFStandardAccountView::standardAccountChanged(qint64 index) {
  // An index outside the list changes neither the pop-up nor the importer. Without a controller a
  // valid pick stays in the pop-up, where importSettings finds it.
  if (index < 0 || index >= availableAccounts_.size()) return;
  standardAccountPopUpButton_->selectItemAtIndex(index);
  if (guiCtrl_) guiCtrl_->updateImportManagerWithInformation({{"StandardAccount", index}});
}

qint64 KvImportQIFStandardAccountView::selectedIndex() const {
  KvMenu* menu = standardAccountPopUpButton_->menu();
  KvMenuItem* selected = standardAccountPopUpButton_->selectedItem();
  // An empty account list gives -1 whatever the pop-up holds. Otherwise the selected item is found
  // by pointer, so equal titles cannot be confused: the second of three accounts gives 1.
  if (!menu || !selected || availableAccounts_.isEmpty()) return -1;
  const auto items = menu->items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == selected) return qint64(i);
  return -1;
}

QVariantMap KvImportQIFStandardAccountView::importSettings() {
  selectedStandardAccountIndex_ = selectedIndex();
  return {{QStringLiteral("StandardAccount"), selectedStandardAccountIndex_}};
}

void KvImportQIFStandardAccountView::setFrame(const QRectF& frame) {
  // The old size must be read before the base class takes the new frame. A mere move skips the
  // layout.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

std::optional<double> KvImportQIFStandardAccountView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvImportQIFStandardAccountView::neededHeightForWidth(double width) const {
  const double g = std::ceil(
      standardAccountDescLabel_->currentNeededSizeForWidth(std::max(0.0, width)).height());
  // The 46 is 8 above the text, 8 between text and account row, 22 for the row and 8 below; a text
  // 30 high needs 76.
  return g + 46;
}

void KvImportQIFStandardAccountView::layoutSubviews() {
  const double w = bounds().width();
  const double g =
      std::ceil(standardAccountDescLabel_->currentNeededSizeForWidth(std::max(0.0, w)).height());
  const double c = w / 2;
  standardAccountDescLabel_->setFrame(QRectF(20, 8, std::max(0.0, w - 40), g));
  standardAccountLabel_->setFrame(QRectF(20, g + 16, std::max(0.0, c - 20), 22));
  // With w = 600 the label ends at 300, and the pop-up starts at 308 and is floor(560 / 3) - 4 =
  // 182 wide. The clamp to 0 keeps a narrow view from getting a negative width.
  const double p = std::max(0.0, std::floor((w - 40) / 3) - 4);
  standardAccountPopUpButton_->setFrame(QRectF(c + 8, g + 16, p, 22));
  noAccountLabel_->setFrame(QRectF(20, g + 16, std::max(0.0, w - 40), 22));
}
