/*
 * Takes the bank's name and, for a directory bank, the connection data that come with it. Typed
 * changes and the end of editing go through bankNameChanged(), where a stored directory identifier
 * decides whether address, version, FID and ORG stay. A choice from the completion list arrives in
 * userDidSelectAutocompletionObject(), which fills the shared data from the service that
 * preferredService() picks and then goes on to the next step.
 */
#include "KvWizardOFXBankSearchView.h"

#include "KvOFXBankInfoBank.h"
#include "KvOFXBankNameAutoCompletionCtrl.h"
#include "KvTextField.h"
#include "KvWizardCtrl.h"
#include "KvWizardInformations.h"
#include "KvWizardServerAddress.h"
#include "Localization.h"

#include <tuple>

// Defined here because completion_ points to a type the header only declares; destroying it needs
// the full type.
KvWizardOFXBankSearchView::~KvWizardOFXBankSearchView() = default;

void KvWizardOFXBankSearchView::initContextView() {
  setTitleKey("_OFX_WIZARD_TITLE_BANK_NAME");
  setDescriptionKey("_OFX_WIZARD_HINT_BANK_NAME");
  buildField("_OFX_SETTINGS_BANK_NAME", wizardInfoDict().bankName.value_or(QString()),
             QStringLiteral("ofxBankNameField"));
  completion_ = std::make_unique<KvOFXBankNameAutoCompletionCtrl>(
      textField(), this, onlineManager(),
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);
}

// Usability is compared before the version: a usable 102 beats an unusable 103, and a usable 103
// beats both. If no address is usable, the best of the others is still returned, so its FID, ORG
// and version can be taken.
std::optional<int> KvWizardOFXBankSearchView::preferredService(const KvOFXBankInfoBank& bank) {
  const auto& services = bank.onlineServices();
  std::optional<int> best;
  const auto key = [](const KvOFXBankInfoBank::OnlineService& s) {
    const bool usable =
        KvWizardServerAddress::check(s.serverAddress) == KvWizardServerAddress::Verdict::Valid;
    // Greater is better; the FID compares the other way so that the lowest wins.
    return std::make_tuple(usable, s.protocolVersion);
  };
  for (int i = 0; i < services.size(); ++i) {
    if (!best) {
      best = i;
      continue;
    }
    const auto& a = services[i];
    const auto& b = services[*best];
    // FIDs compare as text, so "10" comes before "9". ORG and address settle what is still equal,
    // which keeps the result independent of the directory's order.
    if (key(a) > key(b) || (key(a) == key(b) && a.fid < b.fid) ||
        (key(a) == key(b) && a.fid == b.fid &&
         std::tie(a.org, a.serverAddress) < std::tie(b.org, b.serverAddress)))
      best = i;
  }
  return best;
}

void KvWizardOFXBankSearchView::controlTextDidChange(KvTextField&) { textFieldStringDidChange(); }

bool KvWizardOFXBankSearchView::controlTextShouldEndEditing(KvTextField&) {
  const QString text = textField()->text();
  if (!text.isEmpty()) bankNameChanged(text);
  return true;
}

void KvWizardOFXBankSearchView::textFieldStringDidChange() {
  const QString text = textField()->text();
  if (text.isEmpty()) {
    bankNameChanged(std::nullopt);
  } else {
    if (!informationUpdated_) wizardInfoDict().bankDatabaseIdentifier.reset();
    bankNameChanged(text);
  }
  layoutGUIElements();
}

// Without a directory identifier the connection data belong to no known bank and are dropped. An
// absent name ends here, before the controller's resetDict().
void KvWizardOFXBankSearchView::bankNameChanged(const std::optional<QString>& name) {
  KvWizardInformations& info = wizardInfoDict();
  if (!info.bankDatabaseIdentifier) {
    info.ofxVersion.reset();
    info.serverURL.reset();
    info.bankFID.reset();
    info.bankORG.reset();
  }
  if (!name) {
    info.bankName.reset();
    return;
  }
  info.bankName = *name;
  if (KvWizardCtrl* controller = wizardCtrl()) controller->resetDict();
}

// An invalid object only drops the identifier; a valid one without a bank is handled like typed
// text.
void KvWizardOFXBankSearchView::userDidSelectAutocompletionObject(const QVariant& object) {
  KvWizardInformations& info = wizardInfoDict();
  info.bankDatabaseIdentifier.reset();
  if (!object.isValid()) return;
  const auto bank = object.value<std::shared_ptr<KvOFXBankInfoBank>>();
  if (!bank) {
    textFieldStringDidChange();
    informationUpdated_ = false;
    return;
  }
  informationUpdated_ = true;
  textField()->setText(bank->name());
  info.bankName = bank->name();
  info.bankDatabaseIdentifier = bank->identifier();
  if (const auto index = preferredService(*bank)) {
    const auto& service = bank->onlineServices()[*index];
    if (!service.fid.isEmpty()) info.bankFID = service.fid;
    if (!service.org.isEmpty()) info.bankORG = service.org;
    // An address that fails the check counts as missing: the user types one.
    if (KvWizardServerAddress::check(service.serverAddress) ==
        KvWizardServerAddress::Verdict::Valid)
      info.serverURL = service.serverAddress;
    if (service.protocolVersion > 0) info.ofxVersion = service.protocolVersion;
  }
  // Runs after the identifier is stored; otherwise bankNameChanged() would clear the address,
  // version, FID and ORG just set.
  bankNameChanged(bank->name());
  if (KvWizardCtrl* controller = wizardCtrl()) controller->nextView();
}

bool KvWizardOFXBankSearchView::canCloseForNextView() {
  const QString text = textField()->text();
  if (text.isEmpty()) {
    presentKvError(
        KvError::errorWithTitleDescription(kvp::tr("_OFX_WIZARD_ERROR_ENTERBANKNAME_TITLE"),
                                           kvp::tr("_OFX_WIZARD_ERROR_ENTERBANKNAME_DESCRIPTION")));
    return false;
  }
  wizardInfoDict().bankName = text;
  return true;
}
