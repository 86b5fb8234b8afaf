/*
 * Shows the bank accounts cached for the current login as a column of toggle buttons and records
 * which of them are chosen. initContextView() fills the account lists and the choice from the
 * wizard's shared information and the caches, then has the buttons built. A click changes only the
 * choice lists, from which updateBtnsStatus() sets the state of the buttons. canCloseForNextView()
 * writes both choice lists back to the shared information, where initContextView() finds them when
 * it runs again.
 */
#include "KvWizardAccountSelectionView.h"

#include "KvAccountRepresentationButton.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvLabel.h"
#include "KvOFXAccount.h"
#include "KvOFXCacheController.h"
#include "KvOFXUserAccountInfo.h"
#include "KvWizardCtrl.h"
#include "KvWizardInformations.h"
#include "Localization.h"

#include <algorithm>
#include <cmath>

namespace {

// A spoken account number: each character followed by a space.
QString spaced(const QString& text) {
  QString out;
  for (const QChar c : text) out += QString(c) + QLatin1Char(' ');
  return out;
}

}  // namespace

bool KvWizardAccountSelectionView::ofxAccountConnectSupported(const KvOFXAccount& account) {
  return KvCOnlineManager::isOFXAccountConnectSupportedFor(&account);
}

// Compares fields and not pointers, so separate objects for one account count as equal. The
// description takes part as well: accounts that differ only there are different.
bool KvWizardAccountSelectionView::sameOFXAccount(const KvOFXAccount& a, const KvOFXAccount& b) {
  return a.bankingBankID() == b.bankingBankID() && a.bankingBranchID() == b.bankingBranchID() &&
         a.bankingAccountID() == b.bankingAccountID() &&
         a.bankingAccountType() == b.bankingAccountType() &&
         a.accountDescription() == b.accountDescription();
}

void KvWizardAccountSelectionView::initContextView() {
  KvWizardInformations& info = wizardInfoDict();
  // A choice stored earlier is the starting point. In mode 1 it survives only when no cached
  // accounts are found.
  if (info.accountObjects) chosen_ = *info.accountObjects;
  setTitleKey("_HBCI_WIZARD_TITLE_ACCOUNTSELECTION");
  setDescriptionKey("_HBCI_WIZARD_HINT_ACCOUNTSELECTION");
  KvCOnlineManager* online = onlineManager();
  KvWizardCtrl* controller = wizardCtrl();
  if (online && controller && controller->bankingMode() == 1) {
    // All three values are needed for the lookup and are dereferenced below; if one is missing,
    // the account list is left as it is.
    if (info.userID && info.blz && info.country) {
      const auto cached = online->cachedAccountInfosForUserIDBankIDAndCountry(
          *info.userID, *info.blz, info.countryCode());
      if (!cached.isEmpty()) {
        accounts_ = cached;
        // Membership in chosen_ is tested by pointer, so the choice is rebuilt from the very
        // objects that the buttons will hold. Accounts that cannot be connected are listed but not
        // chosen.
        chosen_.clear();
        for (const auto& account : accounts_)
          if (account && KvCOnlineManager::isUPDAccountConnectSupportedFor(account.get()))
            chosen_ << account;
      }
    }
  } else if (online && controller && controller->bankingMode() == 2) {
    // Unlike in mode 1, the stored choice is kept and the supported cached accounts are added to
    // it. This works because OFX accounts are compared by value.
    if (info.ofxAccountObjects) ofxChosen_ = *info.ofxAccountObjects;
    // Missing login values are passed as empty ones; without settings or a cache no OFX accounts
    // are listed.
    const auto settings = online->ofxUserSettingsWithUserIDPINOrgFidServerURLOFXVersion(
        info.userID.value_or(QString()), info.cachedPIN.value_or(kvp::SecureBuffer()),
        info.bankORG.value_or(QString()), info.bankFID.value_or(QString()),
        info.serverURL.value_or(QString()), info.ofxVersion);
    const auto cache = KvOFXCacheController::defaultOFXCacheController();
    if (settings && cache)
      if (const auto infos = cache->accountInfosForUserSettings(*settings)) {
        ofxAccounts_ = infos->allAccounts();
        for (const auto& account : ofxAccounts_) {
          if (!account || !ofxAccountConnectSupported(*account)) continue;
          // A choice carried over already holds the account: it is kept once.
          const bool known = std::any_of(ofxChosen_.begin(), ofxChosen_.end(), [&](const auto& c) {
            return c && sameOFXAccount(*c, *account);
          });
          if (!known) ofxChosen_ << account;
        }
      }
  }
  setAccessibleDescription(
      kvp::tr("_WIZARD_ACCSELECTION_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
  updateAccountButtons();
}

void KvWizardAccountSelectionView::updateAccountButtons() {
  // Deletion waits for the event loop, so the list is cleared at once to keep the old buttons out
  // of layout and tab order.
  for (const auto& button : buttons_)
    if (button) button->deleteLater();
  buttons_.clear();
  // OFX accounts are shown only when there are no HBCI accounts. The loop repeats the same test,
  // so that the index always belongs to the list that was counted.
  const qsizetype count = accounts_.isEmpty() ? ofxAccounts_.size() : accounts_.size();
  for (qsizetype i = 0; i < count; ++i) {
    auto* button = new KvAccountRepresentationButton(QRectF(0, 0, frame().width(), 44));
    if (!accounts_.isEmpty()) {
      const auto& account = accounts_[i];
      button->setAccountObj(account);
      button->setEnabled(KvCOnlineManager::isUPDAccountConnectSupportedFor(account.get()));
      // Must come before the accessibility text is built, since that text reads the button's
      // active state. OFX buttons get their state from updateBtnsStatus() after the loop.
      button->setActive(chosen_.contains(account));
      setButtonStringFromAccObj(*account, *button);
    } else {
      const auto& account = ofxAccounts_[i];
      button->setOfxAccountObj(account);
      button->setEnabled(account && ofxAccountConnectSupported(*account));
    }
    button->setActionForTarget(
        this, [this](KvAccountRepresentationButton& clicked) { accountButtonAction(clicked); });
    button->setObjectName(QStringLiteral("accountButton%1").arg(i));
    addSubview(button);
    button->show();
    // Qt links the tab order only between widgets of one window, so the button is added to the
    // view first. Linking each to its predecessor makes the order follow the list.
    if (!buttons_.isEmpty()) QWidget::setTabOrder(buttons_.last(), button);
    buttons_ << button;
  }
  updateBtnsStatus();
  layoutGUIElements();
}

// HBCI accounts are matched by pointer, OFX accounts by their fields; a button without an account
// is never chosen.
bool KvWizardAccountSelectionView::isChosen(const KvAccountRepresentationButton& button) const {
  if (button.accountObj()) return chosen_.contains(button.accountObj());
  if (const auto& ofx = button.ofxAccountObj())
    return std::any_of(ofxChosen_.begin(), ofxChosen_.end(),
                       [&](const auto& c) { return c && sameOFXAccount(*c, *ofx); });
  return false;
}

void KvWizardAccountSelectionView::updateBtnsStatus() {
  for (const auto& button : buttons_)
    if (button) button->setActive(isChosen(*button));
}

// Toggles the account of the clicked button. Being chosen is tested before being supported, so a
// chosen account can always be taken out again, while adding one that cannot be connected shows an
// error and leaves the choice unchanged.
void KvWizardAccountSelectionView::accountButtonAction(KvAccountRepresentationButton& button) {
  if (const auto& account = button.accountObj()) {
    if (chosen_.contains(account))
      chosen_.removeAll(account);
    else if (KvCOnlineManager::isUPDAccountConnectSupportedFor(account.get()))
      chosen_ << account;
    else
      presentKvError(KvError::errorWithTitleDescription(
          kvp::tr("_ON_MGR_UNSUPPORTED_ACCOUNT"),
          kvp::tr("_ON_MGR_UNSUPPORTED_ACCOUNT_DESC")
              .arg(QStringLiteral("%1 (%2)").arg(account->accountID.value_or(QString()),
                                                 account->account_name.value_or(QString())))));
    setButtonStringFromAccObj(*account, button);
  } else if (const auto& ofx = button.ofxAccountObj()) {
    // The chosen object may be another one than the button's, so removal goes by the fields; null
    // entries are dropped along the way.
    if (isChosen(button))
      ofxChosen_.removeIf([&](const auto& c) { return !c || sameOFXAccount(*c, *ofx); });
    else if (ofxAccountConnectSupported(*ofx))
      ofxChosen_ << ofx;
    else
      presentKvError(KvError::errorWithTitleDescription(
          kvp::tr("_ON_MGR_UNSUPPORTED_ACCOUNT"),
          kvp::tr("_ON_MGR_UNSUPPORTED_ACCOUNT_DESC").arg(ofx->accountDescription())));
  }
  updateBtnsStatus();
}

// Builds one sentence per known value. The name part is present even when the name is empty, while
// an empty account number or IBAN is left out with its label. The number 123 is inserted as "1 2 3
// ", so that it is read digit by digit.
void KvWizardAccountSelectionView::setButtonStringFromAccObj(
    const KvHBCIUPDAccountObject& account, KvAccountRepresentationButton& button) const {
  QString text =
      QStringLiteral("%1: %2.").arg(kvp::tr("_NAME"), account.account_name.value_or(QString()));
  if (!account.accountID.value_or(QString()).isEmpty())
    text += QStringLiteral(" %1: %2.").arg(kvp::tr("_ACCOUNT_ID"), spaced(*account.accountID));
  if (!account.iban.value_or(QString()).isEmpty())
    text += QStringLiteral(" %1: %2.").arg(kvp::tr("_IBAN"), *account.iban);
  text += QStringLiteral(" %1").arg(kvp::tr(button.active() ? "_ACTIVE" : "_DEACTIVATED"));
  button.setAccessibleDescription(text);
}

QWidget* KvWizardAccountSelectionView::firstKeyView() const {
  return buttons_.isEmpty() ? nullptr : buttons_.first().data();
}

// Continues the tab chain behind the last button; without buttons nothing is linked, just as
// firstKeyView() then answers null.
void KvWizardAccountSelectionView::setNextKeyView(QWidget* view) {
  if (!buttons_.isEmpty() && buttons_.last()) QWidget::setTabOrder(buttons_.last(), view);
}

void KvWizardAccountSelectionView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  const double W = frame().width();
  const double cw = W - 2 * borderMargin;
  KvLabel* desc = descriptionLabel();
  // The height depends on the width available for wrapping and is rounded up, so that a fraction
  // of a point does not cut the last line.
  desc->setFrame(QRectF(borderMargin, titleBottom() + viewDistance(), cw,
                        std::ceil(desc->currentNeededSizeForWidth(cw).height())));
  double y = desc->frame().bottom() + viewDistance();
  // With a distance of 10 and the description ending at 100, the buttons start at 110, 164, 218
  // and so on. A button already deleted takes no room.
  for (const auto& button : buttons_) {
    if (!button) continue;
    button->setFrame(QRectF(borderMargin, y, cw, 44));
    y += 44 + viewDistance();
  }
}

// Counts the button rows and one more distance: three buttons at a distance of 10 need 3 × 54 + 10
// = 172. The 44 is the row height of layoutGUIElements() and must change with it.
double KvWizardAccountSelectionView::contextContentHeightForWidth(double) const {
  return double(buttons_.size()) * (44 + viewDistance()) + viewDistance();
}

bool KvWizardAccountSelectionView::canCloseForNextView() {
  KvWizardInformations& info = wizardInfoDict();
  // Both lists are stored whatever the banking mode. Choosing nothing stores an empty list, which
  // differs from a value that was never set.
  info.accountObjects = chosen_;
  info.ofxAccountObjects = ofxChosen_;
  return true;
}
