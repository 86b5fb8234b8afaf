/*
 * Offers the countries in a pop-up and keeps the choice in the shared wizard information, from
 * which the controller derives the banking mode. An unsupported country is reported as soon as it
 * is chosen but stays selected; canCloseForNextView then holds the wizard on this step.
 */
#include "KvWizardCountryView.h"

#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCCountryManagerKvCountryMenu.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvWizardInformations.h"
#include "Localization.h"

namespace {

// These must match the codes nextView in KvWizardCtrl turns into a banking mode. A code added only
// here would pass this step and then lead nowhere.
bool supported(qint64 code) { return code == 280 || code == 840; }

}  // namespace

void KvWizardCountryView::initContextView() {
  setTitleKey("_HBCI_WIZARD_TITLE_COUNTRY");
  setDescriptionKey("_HBCI_WIZARD_HINT_COUNTRY");
  KvWizardInformations& info = wizardInfoDict();
  // Only fills a gap, so returning to this step shows the earlier choice.
  if (!info.country) {
    const auto standard = KvCCountryManager::standardCountry();
    if (standard && supported(standard->hbci_code())) info.country = standard;
  }
  auto* popUp = new KvPopUpButton(QRectF(10, 50, 100, 20));
  KvMenu* menu = KvCCountryManagerKvCountryMenu::countriesMenu(KvCCountryManager::sharedManager());
  popUp->setMenu(menu);
  for (QAction* action : menu->actions())
    if (auto* item = dynamic_cast<KvMenuItem*>(action))
      item->setActionForTarget(QStringLiteral("changeCountryAction:"), this,
                               [this](KvMenuItem& chosen) { changeCountryAction(chosen.tag()); });
  popUp->setObjectName(QStringLiteral("countryPopUp"));
  addSubview(popUp);
  countryPopUp_ = popUp;
  // The tag -1 means no country, as in changeCountryAction.
  countryPopUp_->selectItemWithTag(info.country ? info.country->hbci_code() : -1);
}

void KvWizardCountryView::changeCountryAction(qint64 tag) {
  KvWizardInformations& info = wizardInfoDict();
  if (tag == -1) {
    info.country.reset();
  } else {
    if (!supported(tag))
      presentKvError(
          KvError::errorWithTitleDescription(kvp::tr("_HBCI_WIZARD_ERROR_COUNTRY_TITLE"),
                                             kvp::tr("_ONLINE_WIZARD_ERROR_COUNTRY_DESCRIPTION")));
    info.country = KvCCountryManager::sharedManager().countryForHBCICode(tag);
  }
  countryPopUp_->selectItemWithTag(tag);
}

QWidget* KvWizardCountryView::firstKeyView() const { return countryPopUp_; }

bool KvWizardCountryView::canCloseForNextView() {
  // Goes by the selected item and not by the stored country, so nothing selected also refuses.
  KvMenuItem* item = countryPopUp_->selectedItem();
  return item && supported(item->tag());
}

void KvWizardCountryView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  placeTopControl(countryPopUp_);
}

double KvWizardCountryView::contextContentHeightForWidth(double) const {
  // One distance lies above the pop-up, the other between it and the description: 22 + 2 * 10 = 42
  // for a distance of 10.
  return buttonHeight + 2 * viewDistance();
}
