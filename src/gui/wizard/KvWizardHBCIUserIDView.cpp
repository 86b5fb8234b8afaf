/*
 * Asks for the identifiers a bank needs at login, where the bank's group decides how many fields
 * appear and what they mean. Opening the step works out the group first, then gives both fields a
 * tag from the group's setup; the tag links a field to its place in the wizard information, for
 * filling as well as for storing. Leaving the step stores the texts by tag and then applies the
 * rules of the group. Opening alone already changes the wizard information, since the group and
 * sometimes the bank code are written there.
 */
#include "KvWizardHBCIUserIDView.h"

#include "FontTable.h"
#include "KvWizardCtrl.h"
#include "KvTextField.h"
#include "KvWizardBankGroups.h"
#include "KvWizardInformations.h"
#include "Localization.h"

namespace {

KvTextField* newField() {
  auto* field = new KvTextField(QRectF(0, 0, 100, KvWizardContextView::textFieldHeight));
  field->setControlType(2);
  field->setFont(kvp::FontTable::systemFont(14));
  return field;
}

}  // namespace

void KvWizardHBCIUserIDView::initContextView() {
  KvWizardInformations& info = wizardInfoDict();
  blz_ = info.blz.value_or(QString());
  bic_ = info.bic.value_or(QString());
  serverUrl_ = info.serverURL.value_or(QString());
  userID_ = info.userID.value_or(QString());
  customerID_ = info.customerID.value_or(QString());
  // The directory's address is looked up when none is stored. It stays in this member, where it
  // helps to determine the group, and is not written to the wizard information.
  if (serverUrl_.isEmpty() && wizardCtrl())
    serverUrl_ = wizardCtrl()->directoryServerURL(blz_, info.countryCode(), info.medium);
  setTitleKey("_HBCI_WIZARD_TITLE_USERID");
  updateBankIdentifier();
  firstTextFieldBackground_ = newFieldBackground();
  secondTextFieldBackground_ = newFieldBackground();
  firstTextField_ = newField();
  secondTextField_ = newField();
  firstTextField_->setObjectName(QStringLiteral("userIDField"));
  secondTextField_->setObjectName(QStringLiteral("customerIDField"));
  addSubview(firstTextField_);
  addSubview(secondTextField_);
  QWidget::setTabOrder(firstTextField_, secondTextField_);
  // Needs the group, both fields and their backgrounds, so it runs after they exist.
  configureTextFields();
  setAccessibleDescription(
      kvp::tr("_WIZARD_USERID_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
}

void KvWizardHBCIUserIDView::updateBankIdentifier() {
  KvWizardCtrl* controller = wizardCtrl();
  const std::optional<qint64> country = wizardInfoDict().countryCode();
  // Without a controller the lookup answers with an empty address.
  const auto directory = [controller, country](const QString& code) {
    return controller ? controller->directoryServerURL(code, country, 0) : QString();
  };
  bankIdentifier_ = KvWizardBankGroups::groupFor(bic_, blz_, serverUrl_, directory);
  wizardInfoDict().bankType = bankIdentifier_;
  // HypoVereinsbank's server is addressed under one bank code for all its branches.
  if (bankIdentifier_ == 7) wizardInfoDict().blz = QStringLiteral("70020270");
}

// Returns a reference to the optional itself, so callers can assign to it or reset it. Tags other
// than 1, 3 and 4 lead to the user ID.
std::optional<QString>& KvWizardHBCIUserIDView::slotOfTag(int tag) {
  KvWizardInformations& info = wizardInfoDict();
  switch (tag) {
    case 1:
      return info.customerID;
    case 3:
      return info.filialnummer;
    case 4:
      return info.kontonummerDeutscheBankFormat;
    default:
      return info.userID;
  }
}

void KvWizardHBCIUserIDView::configureTextFields() {
  const auto& setup = KvWizardBankGroups::fieldSetup(bankIdentifier_);
  firstTag_ = setup.firstTag;
  secondTag_ = setup.secondTag;
  firstTextField_->setPlaceholder(kvp::tr(setup.firstPlaceholder));
  if (setup.firstAccessibility)
    firstTextField_->setAccessibleDescription(
        kvp::tr(setup.firstAccessibility, "KvAccessibilityLocalizable"));
  setDescriptionKey(setup.description);
  // A group without a second placeholder uses a single field. secondShown_ then keeps layout,
  // height and tab order in agreement with the hidden widgets.
  if (setup.secondPlaceholder) {
    secondTextField_->setPlaceholder(kvp::tr(setup.secondPlaceholder));
    if (setup.secondAccessibility)
      secondTextField_->setAccessibleDescription(
          kvp::tr(setup.secondAccessibility, "KvAccessibilityLocalizable"));
  } else {
    secondShown_ = false;
    secondTextField_->hide();
    secondTextFieldBackground_->hide();
  }
  // User and customer ID come from the copies made on opening, the other two straight from the
  // wizard information. An unlisted tag leaves the field as it is.
  const auto fill = [this](KvTextField* field, int tag) {
    const KvWizardInformations& info = wizardInfoDict();
    switch (tag) {
      case 0:
        field->setText(userID_);
        break;
      case 1:
        field->setText(customerID_);
        break;
      case 3:
        field->setText(info.filialnummer.value_or(QString()));
        break;
      case 4:
        field->setText(info.kontonummerDeutscheBankFormat.value_or(QString()));
        break;
      default:
        break;
    }
  };
  fill(firstTextField_, firstTag_);
  fill(secondTextField_, secondTag_);
}

QWidget* KvWizardHBCIUserIDView::firstKeyView() const { return firstTextField_; }

void KvWizardHBCIUserIDView::setNextKeyView(QWidget* view) {
  // The last visible field has to lead on to `view`; a hidden one would not take the focus.
  QWidget::setTabOrder(secondShown_ ? secondTextField_.data() : firstTextField_.data(), view);
}

void KvWizardHBCIUserIDView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  double y = titleBottom() + viewDistance();
  y = placeField(firstTextFieldBackground_, firstTextField_, y);
  if (secondShown_) placeField(secondTextFieldBackground_, secondTextField_, y + viewDistance());
}

double KvWizardHBCIUserIDView::contextContentHeightForWidth(double) const {
  // One field needs two distances and one background height, two fields need three distances and
  // two heights.
  return viewDistance() + (viewDistance() + textFieldBackgroundHeight) * (secondShown_ ? 2 : 1);
}

bool KvWizardHBCIUserIDView::canCloseForNextView() {
  KvWizardInformations& info = wizardInfoDict();
  bool filled = false;
  const struct {
    KvTextField* field;
    int tag;
  } fields[] = {{firstTextField_, firstTag_}, {secondTextField_, secondTag_}};
  for (const auto& [field, tag] : fields) {
    const QString text = field->text();
    if (text.isEmpty()) {
      // An emptied field clears its slot, so a value from an earlier visit does not survive.
      slotOfTag(tag).reset();
      continue;
    }
    filled = true;
    // Exactly three characters are accepted: "12" and "1234" are both refused.
    if (tag == 3 && text.size() != 3) {
      presentKvError(KvError::errorWithTitleDescription(
          kvp::tr("_HBCI_WIZARD_ERROR_ENTERBANKID_DBFILIAL_TITLE"),
          kvp::tr("_HBCI_WIZARD_ERROR_ENTERBANKID_DBFILIAL_DESCRIPTION")));
      return false;
    }
    // Seven characters still pass, eight are refused.
    if (tag == 4 && text.size() >= 8) {
      presentKvError(KvError::errorWithTitleDescription(
          kvp::tr("_HBCI_WIZARD_ERROR_ENTERBANKID_DBACC_TITLE"),
          kvp::tr("_HBCI_WIZARD_ERROR_ENTERBANKID_DBACC_DESCRIPTION")));
      return false;
    }
    slotOfTag(tag) = text;
  }
  if (bankIdentifier_ == 6) {
    // In this group the user ID is composed from the two stored parts, and the customer ID is
    // dropped. If no ID can be composed, both stay as they are.
    if (const auto id = KvWizardBankGroups::deutscheBankUserID(
            info.filialnummer, info.kontonummerDeutscheBankFormat)) {
      info.userID = *id;
      info.customerID.reset();
    }
  } else {
    // The two parts belong to group 6 alone, so leftovers from a bank chosen earlier are removed.
    info.filialnummer.reset();
    info.kontonummerDeutscheBankFormat.reset();
  }
  // Returns false after showing the error, so a caller can refuse and leave in one statement.
  const auto refuse = [this](const char* title, const char* description) {
    presentKvError(KvError::errorWithTitleDescription(kvp::tr(title), kvp::tr(description)));
    return false;
  };
  if (bankIdentifier_ == 3 || bankIdentifier_ == 4) {
    if (firstTextField_->text().isEmpty())
      return refuse("_HBCI_WIZARD_ERROR_USERID_APOBANK_EMPTY_TITLE",
                    bankIdentifier_ == 4 ? "_HBCI_WIZARD_ERROR_USERID_APOBANK_VRK_EMPTY_DESCRIPTION"
                                         : "_HBCI_WIZARD_ERROR_USERID_APOBANK_EMPTY_DESCRIPTION");
    // These groups use one identifier for both roles, so the customer ID follows the user ID.
    info.customerID = info.userID;
    return true;
  }
  if (bankIdentifier_ == 8) {
    info.customerID.reset();
    if (firstTextField_->text().isEmpty() || secondTextField_->text().isEmpty())
      return refuse("_HBCI_WIZARD_ERROR_USERID_EMPTY_TITLE",
                    "_HBCI_WIZARD_ERROR_USERID_EMPTY_DESCRIPTION");
    // The user ID is split over the two fields, and both parts are required. "123" and "45" give
    // "12345", which replaces what the loop stored as the user ID.
    info.userID = firstTextField_->text() + secondTextField_->text();
    return true;
  }
  // For the remaining groups one filled field is enough.
  if (!filled)
    return refuse("_HBCI_WIZARD_ERROR_USERID_EMPTY_TITLE",
                  "_HBCI_WIZARD_ERROR_USERID_EMPTY_DESCRIPTION");
  return true;
}
