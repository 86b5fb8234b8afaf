/*
 * Takes the bank code, checks it and shows the BIC, name, city and logo belonging to it. Typing,
 * leaving the field and picking a suggestion all lead to bankNumberChanged, which updates the
 * shared wizard data and the display together. bankNumber_ keeps the last complete code, while the
 * shared data holds one only as long as the field is complete. Logos arrive later through a
 * callback that has to check whether its code is still current.
 */
#include "KvWizardHBCIBankNumberView.h"

#include "FontTable.h"
#include "KvBankInfoBank.h"
#include "KvBankleitzahlAutocompletionCtrl.h"
#include "KvCOnlineImageManager.h"
#include "KvCOnlineManager.h"
#include "KvLabel.h"
#include "KvTextField.h"
#include "KvWizardCtrl.h"
#include "KvWizardInformations.h"
#include "Localization.h"

#include <algorithm>
#include <cmath>

namespace {

// Exactly eight digits count: "12345678" passes, "1234567" and "1234567a" do not.
bool isBankCode(const QString& text) {
  return text.size() == 8 && KvBankleitzahlAutocompletionCtrl::isNumeric(text);
}

}  // namespace

KvWizardHBCIBankNumberView::KvWizardHBCIBankNumberView(KvWizardCtrl* controller,
                                                       std::shared_ptr<KvWizardInformations> infos)
    : KvWizardContextView(controller, std::move(infos)) {}

KvWizardHBCIBankNumberView::~KvWizardHBCIBankNumberView() = default;

void KvWizardHBCIBankNumberView::initContextView() {
  const KvWizardInformations& info = wizardInfoDict();
  // Both members are filled from the shared data first, because the label text and the logo
  // request below are built from them.
  bankNumber_ = info.blz.value_or(QString());
  bic_ = info.bic.value_or(QString());
  textFieldBackgroundView_ = newFieldBackground();
  auto* field = new KvTextField(QRectF(0, 0, 100, textFieldHeight));
  field->setControlType(2);
  field->setFont(kvp::FontTable::systemFont(14));
  field->setPlaceholder(kvp::tr("_HBCI_SETTINGS_BANK_ID"));
  field->setText(bankNumber_);
  field->setObjectName(QStringLiteral("bankNumberTextField"));
  field->setAccessibleDescription(
      kvp::tr("_WIZARD_BLZTEXTFIELD_DESCRIPTION", "KvAccessibilityLocalizable"));
  addSubview(field);
  bankNumberTextField_ = field;
  completion_ = std::make_unique<KvBankleitzahlAutocompletionCtrl>(
      field, this, onlineManager(),
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);
  auto* label = new KvLabel(QRectF());
  label->setFont(kvp::FontTable::systemFont(11));
  label->setLineBreakMode(0);
  addSubview(label);
  bankInfoLabel_ = label;
  auto* logo = new KvImageView(QRectF());
  addSubview(logo);
  imageView_ = logo;
  setTitleKey("_HBCI_WIZARD_TITLE_BANKID");
  setDescriptionKey("_HBCI_WIZARD_HINT_BANKID");
  setAccessibleDescription(kvp::tr("_WIZARD_BLZVIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
  updateBankInfoLabelText();
  if (!bankNumber_.isEmpty()) fetchLogo(bankNumber_);
}

// Without a logo manager the step simply shows no logo. The country falls back to 280 when none is
// chosen.
void KvWizardHBCIBankNumberView::fetchLogo(const QString& code) {
  KvWizardCtrl* controller = wizardCtrl();
  KvCOnlineImageManager* logos = controller ? controller->logoManager() : nullptr;
  if (!logos) return;
  logos->requestImageForBankIDAndCountry(
      code, wizardInfoDict().countryCode().value_or(280), this, [this, code](const QImage& image) {
        // The user may have typed on before the image arrives. bankNumber_ keeps the last complete
        // code even when the field becomes incomplete, so the shared code is compared as well; it
        // is empty then and the late logo is dropped.
        if (image.isNull() || bankNumber_ != code || wizardInfoDict().blz != code) return;
        imageView_->setImage(image);
        layoutGUIElements();
      });
}

QWidget* KvWizardHBCIBankNumberView::firstKeyView() const { return bankNumberTextField_; }

void KvWizardHBCIBankNumberView::controlTextDidChange(KvTextField&) { textFieldStringDidChange(); }

bool KvWizardHBCIBankNumberView::controlTextShouldEndEditing(KvTextField&) {
  textFieldEndEditing();
  return true;
}

void KvWizardHBCIBankNumberView::textFieldStringDidChange() {
  const QString text = bankNumberTextField_->text();
  // An incomplete code is passed on as none, so the shared data never keeps a bank that the field
  // no longer shows.
  bankNumberChanged(isBankCode(text) ? std::optional<QString>(text) : std::nullopt);
}

void KvWizardHBCIBankNumberView::textFieldEndEditing() {
  const QString text = bankNumberTextField_->text();
  // An incomplete text is ignored here, as the change handler deals with it while the user types.
  if (isBankCode(text)) bankNumberChanged(text);
}

void KvWizardHBCIBankNumberView::userDidSelectAutocompletionObject(const QVariant& object) {
  const auto bank = object.value<std::shared_ptr<KvBankInfoBank>>();
  if (!bank) return;
  bankNumberTextField_->setText(bank->bank_id());
  bic_ = bank->bic();
  // Runs the same path as typing, so a picked bank passes the same check and updates the same
  // data.
  textFieldStringDidChange();
}

// Without a code, the shared code and BIC are cleared and label and logo are hidden, but the login
// data stays. With one, the bank's details are looked up, shown and stored.
void KvWizardHBCIBankNumberView::bankNumberChanged(const std::optional<QString>& code) {
  KvWizardInformations& info = wizardInfoDict();
  if (!code) {
    info.blz.reset();
    info.bic.reset();
    bankInfoLabel_->hide();
    imageView_->hide();
    return;
  }
  // The old logo goes at once when the bank changes, so it is not shown beside the new bank's name
  // while the new one loads.
  if (info.blz != *code) imageView_->setImage(QImage());
  bankNumber_ = *code;
  fetchLogo(*code);
  KvCOnlineManager* online = onlineManager();
  const std::optional<qint64> country = info.countryCode();
  const QString bic =
      online ? online->bicForBankIDAndCountry(*code, int(country.value_or(280))) : QString();
  // A code the directory does not know leaves no BIC of an earlier bank behind.
  bic_ = bic;
  updateBankInfoLabelText();
  bankInfoLabel_->show();
  imageView_->show();
  info.blz = *code;
  if (!bic_.isEmpty())
    info.bic = bic_;
  else
    info.bic.reset();
  // Must follow the assignment of the code, because the server address and version are looked up
  // for the bank now stored.
  if (KvWizardCtrl* controller = wizardCtrl()) controller->resetDict();
  layoutGUIElements();
}

void KvWizardHBCIBankNumberView::updateBankInfoLabelText() {
  KvCOnlineManager* online = onlineManager();
  const int country = int(wizardInfoDict().countryCode().value_or(280));
  const QString name = online && !bankNumber_.isEmpty()
                           ? online->bankNameForBankIDAndCountry(bankNumber_, country)
                           : QString();
  const QString city = online && !bankNumber_.isEmpty()
                           ? online->cityNameForBankIDAndCountry(bankNumber_, country)
                           : QString();
  QStringList lines;
  // Unknown parts are skipped, so a bank without a city gives two lines and an unknown code gives
  // an empty label.
  for (const QString& part : {bic_, name, city})
    if (!part.isEmpty()) lines << part;
  bankInfoLabel_->setText(lines.join(QLatin1Char('\n')));
}

void KvWizardHBCIBankNumberView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  const double W = frame().width();
  const double y = titleBottom() + viewDistance();
  const double y1 = placeField(textFieldBackgroundView_, bankNumberTextField_, y) + viewDistance();
  // A logo takes up space only when it is both shown and loaded; otherwise the label starts at the
  // left margin and gets the full width.
  const bool hasLogo = imageView_->isVisibleTo(this) && !imageView_->image().isNull();
  const double logoWidth = hasLogo ? 50 : 0;
  imageView_->setFrame(QRectF(borderMargin, y1, logoWidth, hasLogo ? 40 : 0));
  const double labelX = borderMargin + (hasLogo ? logoWidth + viewDistance() : 0);
  const double labelWidth = W - 2 * borderMargin - logoWidth - (hasLogo ? viewDistance() : 0);
  const double labelHeight =
      bankInfoLabel_->isVisibleTo(this) && !bankInfoLabel_->text().isEmpty()
          ? std::ceil(bankInfoLabel_->currentNeededSizeForWidth(labelWidth).height())
          : 0;
  bankInfoLabel_->setFrame(QRectF(labelX, y1, labelWidth, labelHeight));
  // The taller of the two decides where the rest begins: a label of 28 beside the logo gives 40, a
  // label of 56 gives 56. With neither, no extra gap is added.
  const double tallest = std::max(labelHeight, hasLogo ? 40.0 : 0.0);
  const double y2 = tallest > 0 ? y1 + tallest + viewDistance() : y1;
  const double R = frame().height() - borderMargin - y2;
  if (R > 0) {
    KvLabel* desc = descriptionLabel();
    const QRectF f = desc->frame();
    // Centres the description in the space left: with 100 left and a text of 30, it starts 35
    // below y2. Without space left, it keeps the frame it had.
    desc->setFrame(QRectF(f.x(), y2 + std::round(R / 2 - f.height() / 2), f.width(), f.height()));
  }
}

double KvWizardHBCIBankNumberView::contextContentHeightForWidth(double width) const {
  // At least 40 is reserved even without a logo, so one that loads later fits in.
  return textFieldBackgroundHeight + 3 * viewDistance() +
         std::max(40.0, std::ceil(bankInfoLabel_->currentNeededSizeForWidth(width).height()));
}

// Length is checked before digits, so "12a" is reported as too short and "1234567a" as not
// numeric. Nothing is stored here, because the change handler has already put a valid code into
// the shared data.
bool KvWizardHBCIBankNumberView::canCloseForNextView() {
  const QString text = bankNumberTextField_->text();
  const char* description = nullptr;
  const char* title = "_HBCI_WIZARD_ERROR_BANKID_TITLE";
  if (text.isEmpty()) {
    title = "_HBCI_WIZARD_ERROR_ENTERBANKID_TITLE";
    description = "_HBCI_WIZARD_ERROR_ENTERBANKID_DESCRIPTION";
  } else if (text.size() > 8) {
    description = "_HBCI_WIZARD_ERROR_BANKID_TO_LONG_DESCRIPTION";
  } else if (text.size() < 8) {
    description = "_HBCI_WIZARD_ERROR_BANKID_TO_SHORT_DESCRIPTION";
  } else if (!KvBankleitzahlAutocompletionCtrl::isNumeric(text)) {
    description = "_HBCI_WIZARD_ERROR_BANKID_NOT_NUMERIC_DESCRIPTION";
  }
  if (!description) return true;
  presentKvError(KvError::errorWithTitleDescription(kvp::tr(title), kvp::tr(description)));
  return false;
}
