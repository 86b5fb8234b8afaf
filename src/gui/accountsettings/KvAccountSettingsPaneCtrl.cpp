/*
 * Builds and runs the form for an account's holder, number, bank, IBAN, BIC, city and country.
 * updateGui copies the account into the fields, and the change methods go the other way, passing a
 * field's text to the accounts manager once canStore() agrees. The country decides the form's
 * shape: kFrenchCountry splits the bank id into two code fields plus a computed key, while other
 * countries get one bank id field with completion. IBAN and BIC are checked as they are edited,
 * and a failed check adds a warning sign that layout() makes room for. Copying and printing start
 * from the stored account, after a running edit has been ended.
 */
#include "KvAccountSettingsPaneCtrl.h"

#include "KvIbanBicWarnings.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cmath>

#include "KvAccountSettings.h"
#include "KvBICChecker.h"
#include "KvBankleitzahlAutocompletionCtrl.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCCountryManagerKvCountryMenu.h"
#include "KvCDAccount.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvIBANChecker.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

// The digit a character stands for in a RIB: digits as they are, letters by the standard table
// (A–I → 1–9, J–R → 1–9, S–Z → 2–9); -1 for any other character.
int ribDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return int(u - u'0');
  // Small letters are folded to capitals by their fixed distance of 32, so both cases give the
  // same digit.
  const char16_t up = (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u;
  if (up >= u'A' && up <= u'I') return int(up - u'A') + 1;
  if (up >= u'J' && up <= u'R') return int(up - u'J') + 1;
  // This last group has eight letters and starts at 2, so S gives 2 and Z gives 9.
  if (up >= u'S' && up <= u'Z') return int(up - u'S') + 2;
  return -1;
}

// The part's number (its first `length` characters); none when a character is not allowed.
std::optional<qint64> ribNumber(const QString& text, int length) {
  // Builds a decimal number digit by digit: "A12" becomes 112. Empty text gives 0 rather than no
  // value, and the lengths used here, up to 11 digits, fit easily into 64 bits.
  const QString part = text.left(length);
  qint64 value = 0;
  for (QChar c : part) {
    const int digit = ribDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Computes the two-digit key as 97 minus the weighted sum modulo 97. Bank 1, branch 1 and account
// 1 give 89 + 15 + 3 = 107, remainder 10, key 87. The result lies between 1 and 97, since a
// remainder of 0 gives 97; a one-digit key gets a leading zero. A character that is neither a
// digit nor a plain letter in any part yields an empty string.
QString KvAccountSettingsPaneCtrl::cleRIBFromCodeBanqueCodeGuichetAccountID(
    const QString& codeBanque, const QString& codeGuichet, const QString& accountID) {
  const std::optional<qint64> b = ribNumber(codeBanque, 5);
  const std::optional<qint64> g = ribNumber(codeGuichet, 5);
  const std::optional<qint64> a = ribNumber(accountID, 11);
  if (!b || !g || !a) return QString();
  const qint64 key = 97 - ((89 * *b + 15 * *g + 3 * *a) % 97);
  return QString::number(key).rightJustified(2, QLatin1Char('0'));
}

KvAccountSettingsPaneCtrl::KvAccountSettingsPaneCtrl() = default;

KvAccountSettingsPaneCtrl::~KvAccountSettingsPaneCtrl() { unloadGuiElements(); }

void KvAccountSettingsPaneCtrl::setOpenDBManager(KvCOpenDatabaseManager* manager) {
  openDBManager_ = manager;
  // Stays null when there is no manager or its accounts manager has another type.
  accountsManager_ =
      manager ? dynamic_cast<KvCAccountsManager*>(manager->accountsManager()) : nullptr;
  // A completion controller built earlier still holds the previous online manager, so it is given
  // the new one.
  if (bankIDAutoCompletionCtrl_) bankIDAutoCompletionCtrl_->setOnlineManager(onlineManager());
}

// Looked up anew on each call instead of being stored, so it follows openDBManager_ without
// further care. Callers must expect null.
KvCOnlineManager* KvAccountSettingsPaneCtrl::onlineManager() const {
  return openDBManager_ ? dynamic_cast<KvCOnlineManager*>(openDBManager_->onlineManager())
                        : nullptr;
}

KvLabel* KvAccountSettingsPaneCtrl::makeLabel(const QString& text) {
  return addScrollable(createSettingsLabelWithText(text));
}

// Ties a field to the member function that stores its text. A null action leaves the field without
// one, as for the computed RIB key.
KvTextField* KvAccountSettingsPaneCtrl::makeField(void (KvAccountSettingsPaneCtrl::*action)()) {
  KvTextField* field = addScrollable(createSettingsTextField());
  if (action) field->setTargetAction(this, [this, action](KvTextField&) { (this->*action)(); });
  return field;
}

void KvAccountSettingsPaneCtrl::loadGuiElements() {
  if (!makeContentView()) return;
  // −2 says that neither form has been built yet; −1 can't serve for that because it stands for an
  // account without a country. It makes setUpGUIForCountryID build a form on its first call.
  currentCountryID_ = -2;
  // Holds back the IBAN and BIC check until a first layout() has run, which clears the flag.
  checkAfterLayout_ = true;
  holderLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_ACCOUNT_HOLDER_LABEL"));
  holderField_ = makeField(&KvAccountSettingsPaneCtrl::changeAccountHolder);
  accountIDLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_ACCOUNT_ID_LABEL"));
  accountIDField_ = makeField(&KvAccountSettingsPaneCtrl::changeAccountID);
  ibanLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_IBAN_LABEL"));
  ibanField_ = makeField(&KvAccountSettingsPaneCtrl::changeIBAN);
  // As delegate the pane receives controlTextDidChange and can check the text during typing,
  // before the field's action stores it.
  ibanField_->setDelegate(this);
  bicLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_BIC_LABEL"));
  bicField_ = makeField(&KvAccountSettingsPaneCtrl::changeBIC);
  bicField_->setDelegate(this);
  // An empty IBAN field that gets the focus offers the IBAN the bank reports for the account.
  for (KvTextField* field : {ibanField_.data(), bicField_.data()})
    observers_ << kvp::NotificationCenter::defaultCenter().addObserver(
        KvTextField::becomeFirstResponderNotification(), field,
        [this, field](const kvp::Notification&) { kvTextFieldDidBecomeFirstResponder(field); },
        this);
  bankNameLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_BANK_NAME_LABEL"));
  bankNameField_ = makeField(&KvAccountSettingsPaneCtrl::changeBankname);
  homepageLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_BANK_HOMEPAGE_LABEL"));
  homepageField_ = makeField(&KvAccountSettingsPaneCtrl::changeHomepage);
  cityLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_CITY_LABEL"));
  cityField_ = makeField(&KvAccountSettingsPaneCtrl::changeCity);
  countryLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_COUNTRY_LABEL"));
  countryPopUp_ = addScrollable(createSettingsPopUpButton());
  countryPopUp_->setMenu(
      KvCCountryManagerKvCountryMenu::countriesMenu(KvCCountryManager::sharedManager()));
  if (KvMenu* menu = countryPopUp_->menu())
    for (KvMenuItem* item : menu->items())
      item->setActionForTarget(QStringLiteral("changeCountry:"), this, [this](KvMenuItem& chosen) {
        // changeCountry reads the chosen country from the pop-up's selected item, so the selection
        // has to be set first.
        if (countryPopUp_) countryPopUp_->selectItem(&chosen);
        changeCountry();
      });
  printButton_ = addScrollable(createSettingsButton());
  printButton_->setText(kvp::tr("_PRINT_ACC_SETTINGS"));
  printButton_->setTitle_short(kvp::tr("_PRINT"));
  printButton_->setActionForTarget(QStringLiteral("printAccountSettings:"), this,
                                   [this](const QVariant&) { printAccountSettings(printButton_); });
  copyButton_ = addScrollable(createSettingsButton());
  copyButton_->setText(kvp::tr("_COPY"));
  copyButton_->setActionForTarget(QStringLiteral("copyAccountInfos:"), this,
                                  [this](const QVariant&) { copyAccountInfos(); });
  // Has to follow the creation of all controls above: it builds the bank fields and so runs
  // layout(), which uses the labels, the pop-up and both buttons without testing them for null.
  updateGui();
  updatePlaceholder();
}

void KvAccountSettingsPaneCtrl::kvTextFieldDidBecomeFirstResponder(KvTextField* field) {
  // Both fields are observed, but the BIC field ends here, as does an IBAN field that already has
  // text; what the user entered is not overwritten.
  if (!field || field != ibanField_.data() || !field->text().isEmpty()) return;
  KvCOnlineManager* online = onlineManager();
  const QString bankIBAN =
      online && currentAcc_ ? online->ibanFromUPDAccountInfosForAccount(currentAcc_) : QString();
  if (!bankIBAN.isEmpty()) field->setText(bankIBAN);
}

// Undoes loadGuiElements. Observers, popover and completion controller go before the test for a
// content view, so they are released even when there is none. The completion controller also works
// on the bank id field and therefore has to go before the view that holds it.
void KvAccountSettingsPaneCtrl::unloadGuiElements() {
  for (const std::uint64_t token : observers_)
    kvp::NotificationCenter::defaultCenter().removeObserver(token);
  observers_.clear();
  closeWarningPopover();
  bankIDAutoCompletionCtrl_.reset();
  if (!paneContentView()) return;
  if (ibanField_) ibanField_->setDelegate(nullptr);
  if (bicField_) bicField_->setDelegate(nullptr);
  dropContentView();
  // Makes the next load build the bank fields again.
  currentCountryID_ = -2;
}

// Switches between the French bank fields and the single bank id field. The widgets are replaced
// just when the form changes or none exists yet; going from no country to another non-French one
// merely records the new id. Callers fill the fields afterwards, since new ones start out empty.
void KvAccountSettingsPaneCtrl::setUpGUIForCountryID(qint64 countryID) {
  if (!paneContentView()) return;
  const bool french = countryID == kFrenchCountry;
  if (currentCountryID_ != -2 && (currentCountryID_ == kFrenchCountry) == french) {
    currentCountryID_ = countryID;
    return;
  }
  currentCountryID_ = countryID;
  auto drop = [](auto& pointer) {
    // deleteLater lets a field finish an event it may still be handling, while hide() removes it
    // from sight at once. Clearing the pointer keeps later code from using the dying widget.
    if (pointer) pointer->deleteLater();
    if (pointer) pointer->hide();
    pointer = nullptr;
  };
  if (french) {
    // The completion controller was given the bank id field, so it is released before that field
    // is dropped.
    bankIDAutoCompletionCtrl_.reset();
    drop(bankIDField_);
    drop(bankIDLabel_);
    codeBanqueLabel_ = makeLabel(QStringLiteral("Code Banque"));
    codeGuichetLabel_ = makeLabel(QStringLiteral("Code Guichet"));
    ribLabel_ = makeLabel(QStringLiteral("Clé RIB"));
    codeBanqueField_ = makeField(&KvAccountSettingsPaneCtrl::changeCodeBanque);
    codeGuichetField_ = makeField(&KvAccountSettingsPaneCtrl::changeCodeGuichet);
    ribField_ = makeField(nullptr);
    ribField_->setControlType(2);
    ribField_->setEnabled(false);
    // 97 is also what the key formula gives when all three parts are empty.
    ribField_->setText(QStringLiteral("97"));
    for (QWidget* w :
         {static_cast<QWidget*>(codeBanqueLabel_.data()),
          static_cast<QWidget*>(codeGuichetLabel_.data()), static_cast<QWidget*>(ribLabel_.data()),
          static_cast<QWidget*>(codeBanqueField_.data()),
          static_cast<QWidget*>(codeGuichetField_.data()), static_cast<QWidget*>(ribField_.data())})
      w->show();
  } else {
    drop(codeBanqueLabel_);
    drop(codeGuichetLabel_);
    drop(ribLabel_);
    drop(codeBanqueField_);
    drop(codeGuichetField_);
    drop(ribField_);
    bankIDLabel_ = makeLabel(kvp::tr("_ACC_SETTINGS_BANK_ID_LABEL"));
    bankIDField_ = makeField(&KvAccountSettingsPaneCtrl::changeBankID);
    bankIDLabel_->show();
    bankIDField_->show();
    // Choosing a completion ends in changeBankID, which reads the text from the field, so a chosen
    // bank id is stored the same way as a typed one.
    bankIDAutoCompletionCtrl_ = std::make_unique<KvBankleitzahlAutocompletionCtrl>(
        bankIDField_, nullptr, onlineManager(), [this](const QVariant&) { changeBankID(); }, this);
  }
  // The new fields have neither a place in the tab chain nor a frame yet.
  setTabOrder();
  layout();
}

void KvAccountSettingsPaneCtrl::setTabOrder() {
  const QList<QWidget*> chain = tabOrder();
  // Links neighbours pair by pair; a chain of one widget or none leaves nothing to link.
  for (qsizetype i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

// Lists the input widgets in reading order. In the French form the account number comes after the
// two codes, otherwise before the bank id, matching layout(). The RIB key is left out because it
// is disabled, and widgets that don't exist are skipped.
QList<QWidget*> KvAccountSettingsPaneCtrl::tabOrder() const {
  QList<QWidget*> chain;
  const auto add = [&chain](QWidget* w) {
    if (w) chain << w;
  };
  add(holderField_);
  if (currentCountryID_ == kFrenchCountry) {
    add(codeBanqueField_);
    add(codeGuichetField_);
    add(accountIDField_);
  } else {
    add(accountIDField_);
    add(bankIDField_);
  }
  for (QWidget* w :
       {static_cast<QWidget*>(ibanField_.data()), static_cast<QWidget*>(bicField_.data()),
        static_cast<QWidget*>(bankNameField_.data()), static_cast<QWidget*>(homepageField_.data()),
        static_cast<QWidget*>(cityField_.data()), static_cast<QWidget*>(countryPopUp_.data())})
    add(w);
  return chain;
}

void KvAccountSettingsPaneCtrl::updateGui() {
  if (!holderField_) return;
  KvCDAccount* account = currentAcc_;
  // An unset country is told apart from a stored 0 by asking for the raw value first; without an
  // account or a country the result is −1.
  const qint64 country = account && account->valueForKey(QStringLiteral("country_id")).isValid()
                             ? account->country_id()
                             : -1;
  // Comes before any text is set, because it may replace the bank fields.
  setUpGUIForCountryID(country);
  const QString bankID = account ? account->bank_id() : QString();
  if (bankIDField_) bankIDField_->setText(bankID);
  if (codeBanqueField_) {
    // The first five characters are the bank code and the rest the branch code: "2004101005"
    // becomes "20041" and "01005". With five characters or fewer there is no branch code yet.
    const QString banque = bankID.size() < 6 ? bankID : bankID.left(5);
    const QString guichet = bankID.size() < 6 ? QString() : bankID.mid(5);
    codeBanqueField_->setText(banque);
    codeGuichetField_->setText(guichet);
    ribField_->setText(cleRIBFromCodeBanqueCodeGuichetAccountID(
        banque, guichet, account ? account->account_id() : QString()));
  }
  accountIDField_->setText(account ? account->account_id() : QString());
  holderField_->setText(account ? account->holder_name() : QString());
  bankNameField_->setText(account ? account->bank_name() : QString());
  homepageField_->setText(account ? account->homepage() : QString());
  ibanField_->setText(account ? account->iban() : QString());
  const QString upIban = account && onlineManager()
                             ? onlineManager()->ibanFromUPDAccountInfosForAccount(account)
                             : QString();
  // The IBAN reported by the bank appears as a placeholder, so it can be seen without being taken
  // for the stored value.
  ibanField_->setPlaceholder(upIban);
  bicField_->setText(account ? account->bic() : QString());
  cityField_->setText(account ? account->city() : QString());
  // A country missing from the menu falls back to the entry tagged −1.
  if (!countryPopUp_->selectItemWithTag(country)) countryPopUp_->selectItemWithTag(-1);
  updatePlaceholder();
  // While loading, the form's first layout() has usually cleared the flag by now. That check saw
  // empty fields, so this one looks at the account's real values.
  if (!checkAfterLayout_) checkIfIbanAndBicAreValidAndToggleWarningSigns();
}

// Shows what the online manager knows about the bank as placeholders. They derive from the stored
// bank id and country, so this has to run again after either changes. Without a manager or an
// account, old hints are cleared so that they don't appear to belong to the next account.
void KvAccountSettingsPaneCtrl::updatePlaceholder() {
  if (!bankNameField_) return;
  KvCOnlineManager* online = onlineManager();
  KvCDAccount* account = currentAcc_;
  if (!online || !account) {
    for (KvTextField* f :
         {bankNameField_.data(), cityField_.data(), homepageField_.data(), bicField_.data()})
      f->setPlaceholder(QString());
    return;
  }
  const QString bankID = account->bank_id();
  const int country = int(account->country_id());
  bankNameField_->setPlaceholder(online->bankNameForBankIDAndCountry(bankID, country));
  cityField_->setPlaceholder(online->cityNameForBankIDAndCountry(bankID, country));
  homepageField_->setPlaceholder(online->hompageURLForBankIDAndCountry(bankID, country));
  bicField_->setPlaceholder(online->bicForBankIDAndCountry(bankID, country));
}

// ---- Storing -----------------------------------------------------------------------------------

void KvAccountSettingsPaneCtrl::changeAccountHolder() {
  // canStore() comes first here and in the methods below, because accountsManager_ is then used
  // without a null test of its own.
  if (canStore()) accountsManager_->changeHolderNameForAccount(holderField_->text(), currentAcc_);
}

void KvAccountSettingsPaneCtrl::changeAccountID() {
  if (canStore()) accountsManager_->changeAccountIDForAccount(accountIDField_->text(), currentAcc_);
}

// The shared way for the bank id field and both French code fields to store; the placeholders are
// refreshed here because they depend on the bank id.
void KvAccountSettingsPaneCtrl::storeBankID(const QString& bankID) {
  if (!canStore()) return;
  accountsManager_->changeBankIDForAccount(bankID, currentAcc_);
  updatePlaceholder();
}

void KvAccountSettingsPaneCtrl::changeBankID() {
  if (bankIDField_) storeBankID(bankIDField_->text());
}

void KvAccountSettingsPaneCtrl::changeCodeBanque() {
  if (!canStore() || !codeBanqueField_) return;
  const QString text = codeBanqueField_->text().left(5);
  const QString stored = currentAcc_->bank_id();
  // With a branch code stored, the bank code is padded to five characters so that the branch still
  // starts at index 5: typing "3004" over "1000700123" stores "0300400123". Without one, the text
  // is stored as typed.
  if (stored.size() > 5)
    storeBankID(text.rightJustified(5, QLatin1Char('0')) + stored.mid(5));
  else
    storeBankID(text);
}

void KvAccountSettingsPaneCtrl::changeCodeGuichet() {
  if (!canStore() || !codeGuichetField_) return;
  // Rebuilds the whole id from the stored bank code and the typed branch code, both padded: "3004"
  // and "123" become "0300400123". A missing bank code turns into "00000", which keeps the branch
  // at its position.
  const QString banque = currentAcc_->bank_id().rightJustified(5, QLatin1Char('0')).left(5);
  storeBankID(banque + codeGuichetField_->text().rightJustified(5, QLatin1Char('0')));
}

void KvAccountSettingsPaneCtrl::changeIBAN() {
  if (canStore()) accountsManager_->changeIBANForAccount(ibanField_->text(), currentAcc_);
}

void KvAccountSettingsPaneCtrl::changeBIC() {
  if (canStore()) accountsManager_->changeBICForAccount(bicField_->text(), currentAcc_);
}

void KvAccountSettingsPaneCtrl::changeBankname() {
  if (canStore()) accountsManager_->changeBankNameForAccount(bankNameField_->text(), currentAcc_);
}

void KvAccountSettingsPaneCtrl::changeHomepage() {
  if (canStore()) accountsManager_->changeHomepageForAccount(homepageField_->text(), currentAcc_);
}

void KvAccountSettingsPaneCtrl::changeCity() {
  if (canStore()) accountsManager_->changeCityForAccount(cityField_->text(), currentAcc_);
}

void KvAccountSettingsPaneCtrl::changeCountry() {
  if (!countryPopUp_) return;
  KvMenuItem* item = countryPopUp_->selectedItem();
  // Read before the running edit is ended, so the choice still counts if ending it refreshes the
  // pop-up.
  const qint64 tag = item ? item->tag() : -1;
  if (!finishFirstResponder() || !canStore()) return;
  std::optional<qint64> country;
  // A negative tag is the entry for no country and is passed on as an empty optional, not as a
  // number.
  if (tag >= 0) country = tag;
  accountsManager_->changeCountryForAccount(country, currentAcc_);
  updatePlaceholder();
}

// ---- Checks and warning signs ------------------------------------------------------------------

void KvAccountSettingsPaneCtrl::controlTextDidChange(KvTextField& field) {
  if (&field == ibanField_.data() || &field == bicField_.data())
    checkIfIbanAndBicAreValidAndToggleWarningSigns();
}

// Checks both fields independently and adds or removes their signs. warnings_ also provides the
// errors that showWarningPopover displays, so the check has to run before a popover can explain
// anything.
void KvAccountSettingsPaneCtrl::checkIfIbanAndBicAreValidAndToggleWarningSigns() {
  if (ibanField_) {
    if (warnings_.checkIban(ibanField_->text()))
      hideWarningSign(true);
    else
      showWarningSign(true);
  }
  if (bicField_) {
    if (warnings_.checkBic(bicField_->text()))
      hideWarningSign(false);
    else
      showWarningSign(false);
  }
}

void KvAccountSettingsPaneCtrl::showWarningSign(bool iban) {
  // A reference to the member itself, so one body serves both signs and the assignment below
  // changes the right pointer.
  QPointer<KvButton>& sign = iban ? ibanSign_ : bicSign_;
  // Further typing in a field that is still wrong keeps the existing sign instead of adding
  // another.
  if (sign) return;
  // The sign's action is unnamed: nothing looks it up by name.
  auto* button = addScrollable(KvIbanBicWarnings::newSign(
      nullptr, QString(), this, [this, iban] { showWarningPopover(iban); }));
  button->show();
  // Assigned before layout(), which moves the label aside for signs it finds in the members.
  sign = button;
  layout();
}

void KvAccountSettingsPaneCtrl::hideWarningSign(bool iban) {
  QPointer<KvButton>& sign = iban ? ibanSign_ : bicSign_;
  if (!sign) return;
  sign->hide();
  sign->deleteLater();
  // Cleared before layout(), so the label moves back over the freed space although the button is
  // deleted later.
  sign = nullptr;
  layout();
}

void KvAccountSettingsPaneCtrl::closeWarningPopover() {
  if (!warningPopover_) return;
  // Moving the pointer out empties the member first, while the local copy keeps the popover alive
  // until close() returns. With the delegate removed, closing doesn't call back into
  // popoverDidClose.
  std::shared_ptr<KvPopover> popover = std::move(warningPopover_);
  popover->setDelegate(nullptr);
  popover->close();
}

void KvAccountSettingsPaneCtrl::showWarningPopover(bool iban) {
  // A second click on either sign closes the open popover.
  if (warningPopover_) {
    closeWarningPopover();
    return;
  }
  const KvErrorPtr& error = iban ? warnings_.ibanError() : warnings_.bicError();
  KvButton* sign = iban ? ibanSign_ : bicSign_;
  // Without an error text, or without a sign to point at, there is nothing to show.
  if (!error || error->title().isEmpty() || !sign) return;
  auto* label = new KvLabel();
  label->setLineBreakMode(0);
  label->setText(error->title());
  const QSizeF needed = label->currentNeededSizeForWidth(320);
  // The height is rounded up so that the last line isn't cut off. Text measuring 300 × 33.2 gets a
  // label of 300 × 34 in a view of 316 × 50, with a margin of 8 on each side.
  const QSizeF size(needed.width(), std::ceil(needed.height()));
  auto* view = new KvView(QRectF(0, 0, size.width() + 16, size.height() + 16));
  label->setFrame(QRectF(8, 8, size.width(), size.height()));
  view->addSubview(label);
  auto popover = std::make_shared<KvPopover>(view);
  popover->setDelegate(this);
  // Kept in the member before showing, which holds the popover alive and lets popoverDidClose
  // recognise it.
  warningPopover_ = popover;
  popover->showAtPositionOfViewWithArrowDirectionAnimated(sign->bounds(), sign, 1, true);
}

void KvAccountSettingsPaneCtrl::popoverDidClose(KvPopover& popover) {
  // A popover that is no longer the current one must not clear its successor.
  if (warningPopover_.get() != &popover) return;
  popover.setDelegate(nullptr);
  // This may release the last reference, so the popover must not be touched after it.
  warningPopover_.reset();
}

// ---- Print and copy ----------------------------------------------------------------------------

void KvAccountSettingsPaneCtrl::printAccountSettings(QObject* sender) {
  // Ending the edit comes first, so that the sheet can include the last entry; if that is refused
  // or no print target is set, nothing is printed.
  if (finishFirstResponder() && printTarget_) printTarget_->kavaroPrint(sender);
}

// Builds the text for the clipboard from the stored account, one "label: value" line per detail,
// leaving out empty values. No account gives an empty text.
QString KvAccountSettingsPaneCtrl::accountInfoText() const {
  KvCDAccount* account = currentAcc_;
  if (!account) return QString();
  QStringList lines;
  const auto line = [&lines](const QString& label, const QString& value) {
    if (!value.isEmpty()) lines << label + QStringLiteral(": ") + value;
  };
  const QString bankID = account->bank_id();
  const qint64 country =
      account->valueForKey(QStringLiteral("country_id")).isValid() ? account->country_id() : -1;
  line(kvp::tr("_ACC_SETTINGS_ACCOUNT_HOLDER_LABEL"), account->holder_name());
  if (country == kFrenchCountry) {
    const QString banque = bankID.size() < 6 ? bankID : bankID.left(5);
    const QString guichet = bankID.size() < 6 ? QString() : bankID.mid(5);
    const QString accountID = account->account_id();
    // Tested before padding, since an empty code would otherwise be shown as "00000".
    if (!banque.isEmpty())
      line(QStringLiteral("Code Banque"), banque.rightJustified(5, QLatin1Char('0')));
    if (!guichet.isEmpty())
      line(QStringLiteral("Code Guichet"), guichet.rightJustified(5, QLatin1Char('0')));
    line(kvp::tr("_ACC_SETTINGS_ACCOUNT_ID_LABEL"), accountID);
    // The full RIB needs all three parts; if one is missing, the line is left out.
    if (!banque.isEmpty() && !guichet.isEmpty() && !accountID.isEmpty()) {
      const QString b = banque.rightJustified(5, QLatin1Char('0'));
      const QString g = guichet.left(5);
      // The account number is brought to exactly 11 characters: "123456" becomes "00000123456",
      // and a longer one loses its end. Leading zeros don't change the key.
      const QString a = accountID.size() > 11 ? accountID.left(11)
                                              : accountID.rightJustified(11, QLatin1Char('0'));
      line(QStringLiteral("RIB"),
           QStringLiteral("%1 %2 %3 %4")
               .arg(b, g, a, cleRIBFromCodeBanqueCodeGuichetAccountID(b, g, a))
               .trimmed());
    }
  } else {
    line(kvp::tr("_ACC_SETTINGS_ACCOUNT_ID_LABEL"), account->account_id());
    line(kvp::tr("_ACC_SETTINGS_BANK_ID_LABEL"), bankID);
  }
  line(kvp::tr("_ACC_SETTINGS_IBAN_LABEL"), account->iban());
  KvCOnlineManager* online = onlineManager();
  QString bic = account->bic();
  // When the account has no BIC of its own, the copy takes the one looked up for its bank, the
  // same lookup that fills the field's placeholder. The bank name below works alike.
  if (bic.isEmpty() && !bankID.isEmpty() && online)
    bic = online->bicForBankIDAndCountry(bankID, int(country));
  line(kvp::tr("_ACC_SETTINGS_BIC_LABEL"), bic);
  QString bankName = account->bank_name();
  if (bankName.isEmpty() && !bankID.isEmpty() && online)
    bankName = online->bankNameForBankIDAndCountry(bankID, int(country));
  line(kvp::tr("_ACC_SETTINGS_BANK_NAME_LABEL"), bankName);
  return lines.join(QLatin1Char('\n'));
}

void KvAccountSettingsPaneCtrl::copyAccountInfos() {
  // The result is ignored, unlike for printing: if the edit can't be ended, the values stored so
  // far are still copied.
  finishFirstResponder();
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(accountInfoText());
}

// ---- Layout ------------------------------------------------------------------------------------

void KvAccountSettingsPaneCtrl::layout() {
  // There is nothing to place before loading or after unloading.
  if (!holderField_) return;
  const QSizeF size = contentSize();
  const double m = paneViewBorderMargin;
  const double W = size.width();
  const double H = size.height();
  const double w = W - 2 * m;
  // Two columns with one margin between them. For example, a margin of 20 and a width of 600 give
  // w = 560, half = 280 − 10 = 270 and R = 310, so the right column ends at 580, one margin from
  // the edge. A quarter is then floor(135 − 10) = 125.
  const double half = std::floor(w / 2) - std::floor(m / 2);
  const double quarter = std::floor(half / 2 - std::floor(m / 2));
  const double R = 2 * m + half;
  // Puts a field 24 below the top of its label, both 22 high. A pair is thus 46 high, and rows 54
  // apart leave a gap of 8. A null label places the field alone.
  const auto pair = [](KvLabel* label, QWidget* field, double x, double y, double width) {
    if (label) label->setFrame(QRectF(x, y, width, 22));
    if (auto* view = kvp::ViewInterface::viewOf(field))
      view->setFrame(QRectF(x, y + 24, width, 22));
  };
  pair(holderLabel_, holderField_, m, m, w);
  const double row2 = m + 54;
  if (currentCountryID_ == kFrenchCountry) {
    // With the same example numbers, the bank code spans 20 to 145, the branch code 165 to 290,
    // the account number 310 to 516 and the key 536 to 580.
    pair(codeBanqueLabel_, codeBanqueField_, m, row2, quarter);
    pair(codeGuichetLabel_, codeGuichetField_, m + half - quarter, row2, quarter);
    pair(accountIDLabel_, accountIDField_, R, row2, half - 44 - m);
    pair(ribLabel_, ribField_, 2 * m + 2 * half - 44, row2, 44);
  } else {
    pair(accountIDLabel_, accountIDField_, m, row2, half);
    pair(bankIDLabel_, bankIDField_, R, row2, half);
  }
  const double row3 = m + 108;
  // A sign 22 wide moves its label 27 to the right and takes the same from its width, so the
  // label's right edge stays where it was. That is why these two labels are placed separately from
  // their fields.
  const double ibanShift = ibanSign_ ? ibanSign_->frame().width() + 5 : 0;
  const double bicShift = bicSign_ ? bicSign_->frame().width() + 5 : 0;
  pair(nullptr, ibanField_, m, row3, half);
  pair(nullptr, bicField_, R, row3, half);
  ibanLabel_->setFrame(QRectF(m + ibanShift, row3, half - ibanShift, 22));
  bicLabel_->setFrame(QRectF(R + bicShift, row3, half - bicShift, 22));
  if (ibanSign_) ibanSign_->setFrame(QRectF(m, row3, 22, 22));
  if (bicSign_) bicSign_->setFrame(QRectF(R, row3, 22, 22));
  pair(bankNameLabel_, bankNameField_, m, m + 162, w);
  pair(homepageLabel_, homepageField_, m, m + 216, w);
  const double row6 = m + 270;
  // The pop-up gets the width it needs at the right edge, and the city takes what is left, less
  // one margin as the gap.
  const double p = std::ceil(countryPopUp_->neededWidth());
  pair(cityLabel_, cityField_, m, row6, w - m - p);
  pair(countryLabel_, countryPopUp_, std::ceil(W - p - m), row6, p);
  // In a tall pane the buttons stay at the bottom edge; in a low one they follow 62 below the top
  // of the last row. With a margin of 20 that row starts at 290: a height of 400 puts the buttons
  // at 358, a height of 300 at 352.
  const double buttons = H > row6 + 76 + m ? H - m - 22 : row6 + 62;
  const double printWidth = std::ceil(printButton_->neededWidth());
  printButton_->setFrame(QRectF(m, buttons, printWidth, 22));
  const double copyWidth = std::ceil(copyButton_->neededWidth());
  copyButton_->setFrame(QRectF(W - copyWidth - m, buttons, copyWidth, 22));
  // Reports the height the content needs: 400 in the first example, 394 in the second, which is
  // more than the pane has.
  finishLayout(buttons + 22 + m);
  if (checkAfterLayout_) {
    // Cleared before the check, because a new sign calls layout() again and would otherwise start
    // the check a second time.
    checkAfterLayout_ = false;
    checkIfIbanAndBicAreValidAndToggleWarningSigns();
  }
}

// ---- Accessors ---------------------------------------------------------------------------------

KvAccountSettings* KvAccountSettingsPaneCtrl::printTarget() const { return printTarget_; }
KvTextField* KvAccountSettingsPaneCtrl::accountHolderTextField() const { return holderField_; }
KvTextField* KvAccountSettingsPaneCtrl::accountIDTextField() const { return accountIDField_; }
// Null while the French form is shown; the three accessors for its code and key fields are null
// while the other form is.
KvTextField* KvAccountSettingsPaneCtrl::bankIDTextField() const { return bankIDField_; }
KvTextField* KvAccountSettingsPaneCtrl::codeBanqueTextField() const { return codeBanqueField_; }
KvTextField* KvAccountSettingsPaneCtrl::codeGuichetTextField() const { return codeGuichetField_; }
KvTextField* KvAccountSettingsPaneCtrl::ribValueTextField() const { return ribField_; }
KvTextField* KvAccountSettingsPaneCtrl::ibanTextField() const { return ibanField_; }
KvTextField* KvAccountSettingsPaneCtrl::bicTextField() const { return bicField_; }
KvTextField* KvAccountSettingsPaneCtrl::bankNameTextField() const { return bankNameField_; }
KvTextField* KvAccountSettingsPaneCtrl::homepageTextField() const { return homepageField_; }
KvTextField* KvAccountSettingsPaneCtrl::cityTextField() const { return cityField_; }
KvPopUpButton* KvAccountSettingsPaneCtrl::countryPopUp() const { return countryPopUp_; }
// Null as long as no warning is shown for the field.
KvButton* KvAccountSettingsPaneCtrl::ibanWarningSign() const { return ibanSign_; }
KvButton* KvAccountSettingsPaneCtrl::bicWarningSign() const { return bicSign_; }
KvButton* KvAccountSettingsPaneCtrl::printButton() const { return printButton_; }
KvButton* KvAccountSettingsPaneCtrl::copyButton() const { return copyButton_; }
// Until a target is set, printAccountSettings ends the running edit but prints nothing.
void KvAccountSettingsPaneCtrl::setPrintTarget(KvAccountSettings* target) { printTarget_ = target; }
