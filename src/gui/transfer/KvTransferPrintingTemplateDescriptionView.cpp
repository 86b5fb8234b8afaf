/*
 * Builds the sheet's labels, fields, country pop-up and buttons, and turns a click on OK or Cancel
 * into a delegate call followed by the end of the sheet. The constructor creates the controls
 * before laying them out, because the layout asks the buttons for the size they need. The name and
 * bank travel as plain text, while the country is found again through its menu item's tag, an HBCI
 * code, and leaves as an ISO code. The holding window decides whether there is a sheet to end.
 */
#include "KvTransferPrintingTemplateDescriptionView.h"

#include "KvButton.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCCountryManagerKvCountryMenu.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "KvTransferPrintingTemplateDescriptionProtocol.h"
#include "KvTransferTemplateKeys.h"
#include "Localization.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

namespace K = KvTransferTemplateKeys;

namespace {

QString text(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromUtf8(key),
                                                   QStringLiteral("KvCoreLocalizable"));
}

}  // namespace

KvTransferPrintingTemplateDescriptionView::KvTransferPrintingTemplateDescriptionView(
    KvTransferPrintingTemplateDescriptionProtocol* delegate, const Info& info, QWidget* parent)
    : KvView(QRectF(0, 0, 460, 232), parent), delegate_(delegate) {
  loadGuiElementsWithDictionary(info);
  layoutSubviews();
}

KvTransferPrintingTemplateDescriptionView::~KvTransferPrintingTemplateDescriptionView() = default;

// Runs once, from the constructor, and must finish before layoutSubviews(), which uses every
// control without checking it for null.
void KvTransferPrintingTemplateDescriptionView::loadGuiElementsWithDictionary(const Info& info) {
  auto label = [this](const char* key) {
    auto* made = new KvLabel(QRectF(), this);  // owned by the view tree
    made->setFlipped(true);
    made->setText(text(key));
    return made;
  };
  templateDescriptionLabel_ = label("_TEMPLATE_NAME");
  templateDescriptionTextField_ = new KvTextField(QRectF(), this);  // owned by the view tree
  templateDescriptionTextField_->setText(info.name.value_or(QString()));
  templateDescriptionTextField_->setPlaceholder(text("_TEMPLATE_NAME_PLACEHOLDER"));
  countryNameLabel_ = label("_ACC_SETTINGS_COUNTRY_LABEL");
  countrySelectionPopUpButton_ = new KvPopUpButton(QRectF(), this);  // owned by the view tree
  KvMenu* countries =
      KvCCountryManagerKvCountryMenu::countriesMenu(KvCCountryManager::sharedManager());
  for (KvMenuItem* item : countries->items()) {
    // The action holds the pop-up through a QPointer, which turns null when the pop-up is deleted,
    // so a choice arriving after that does nothing.
    const QPointer<KvPopUpButton> popUp = countrySelectionPopUpButton_;
    item->setActionForTarget(QStringLiteral("chooseDescriptionCountry:"), this,
                             [popUp](KvMenuItem& chosen) {
                               if (popUp) popUp->selectItem(&chosen);
                             });
  }
  countrySelectionPopUpButton_->setMenu(countries);  // the pop-up owns it
  // -1 stands for no country: okButtonClicked() looks a country up only for tags from 0 upwards.
  countrySelectionPopUpButton_->selectItemWithTag(info.country ? info.country->hbci_code() : -1);
  bankNameLabel_ = label("_TEMPLATE_BANK_OPTIONAL");
  bankNameTextField_ = new KvTextField(QRectF(), this);
  bankNameTextField_->setText(info.bankName.value_or(QString()));
  bankNameTextField_->setPlaceholder(text("_TEMPLATE_BANK_PLACEHOLDER"));
  okButton_ = new KvButton(QRectF(), this);
  okButton_->setControlType(0);
  okButton_->setText(text("_OK"));
  okButton_->setKeyEquivalent(QStringLiteral("\r"));
  okButton_->setActionForTarget(QStringLiteral("okButtonClicked:"), this,
                                [this](const QVariant&) { okButtonClicked(); });
  cancelButton_ = new KvButton(QRectF(), this);
  cancelButton_->setControlType(0);
  cancelButton_->setText(text("_CANCEL"));
  cancelButton_->setActionForTarget(QStringLiteral("cancelButtonClicked:"), this,
                                    [this](const QVariant&) { cancelButtonClicked(); });
  QWidget::setTabOrder(templateDescriptionTextField_, countrySelectionPopUpButton_);
  QWidget::setTabOrder(countrySelectionPopUpButton_, bankNameTextField_);
}

// The rows have fixed frames, 426 wide with 17 to spare on both sides of the 460-wide sheet; only
// the buttons follow the bounds. OK keeps 10 points from the right and bottom edges, and Cancel
// stands 10 to its left. In 460 by 232, an OK button of 80 by 24 starts at (370, 198), and a
// Cancel button 90 wide starts at x 270.
void KvTransferPrintingTemplateDescriptionView::layoutSubviews() {
  const QRectF b = bounds();
  templateDescriptionLabel_->setFrame(QRectF(17, 10, 426, 20));
  templateDescriptionTextField_->setFrame(QRectF(17, 40, 426, 20));
  countryNameLabel_->setFrame(QRectF(17, 70, 426, 20));
  countrySelectionPopUpButton_->setFrame(QRectF(17, 100, 426, 24));
  bankNameLabel_->setFrame(QRectF(17, 130, 426, 20));
  bankNameTextField_->setFrame(QRectF(17, 160, 426, 20));
  const QSizeF ok = okButton_->neededSize();
  const QRectF okFrame(b.width() - 10 - ok.width(), b.height() - 10 - ok.height(), ok.width(),
                       ok.height());
  okButton_->setFrame(okFrame);
  const QSizeF cancel = cancelButton_->neededSize();
  cancelButton_->setFrame(
      QRectF(okFrame.x() - 10 - cancel.width(), okFrame.y(), cancel.width(), cancel.height()));
}

// The delegate gets its answer before the sheet ends. Name and bank are inserted even when blank,
// so the receiver must expect empty strings; without a delegate the sheet just ends.
void KvTransferPrintingTemplateDescriptionView::okButtonClicked() {
  if (delegate_) {
    QVariantMap answer;
    answer.insert(K::kName, templateDescriptionTextField_->text());
    answer.insert(K::kBankName, bankNameTextField_->text());
    const KvMenuItem* item = countrySelectionPopUpButton_->selectedItem();
    // The country key is left out unless the chosen tag leads to a known country that has an ISO
    // code, so a missing key means that no usable country was chosen.
    if (item && item->tag() >= 0) {
      const std::shared_ptr<KvCCountry> country =
          KvCCountryManager::sharedManager().countryForHBCICode(item->tag());
      if (country && !country->iso_code().isEmpty())
        answer.insert(K::kCountry, country->iso_code());
    }
    delegate_->templateDidChangeDescription(answer);
  }
  endSheet(1);
}

// The empty optional keeps a cancelled sheet apart from one confirmed with blank fields, which
// still sends a map.
void KvTransferPrintingTemplateDescriptionView::cancelButtonClicked() {
  if (delegate_) delegate_->templateDidChangeDescription(std::nullopt);
  endSheet(0);
}

// Without a holding window, or when this view is itself the top-level window, nothing is closed.
// The codes 1 and 0 equal QDialog's Accepted and Rejected, so a dialog's caller can read the
// result as usual. The holding window is forgotten on every path, so it has to be set again before
// the sheet is used another time.
void KvTransferPrintingTemplateDescriptionView::endSheet(int code) {
  if (!holdingWindow_ || !window() || window() == this) {
    holdingWindow_ = nullptr;
    return;
  }
  if (auto* dialog = qobject_cast<QDialog*>(window()))
    dialog->done(code);
  else
    window()->close();
  holdingWindow_ = nullptr;
}
