#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <cstdint>
#include <memory>

#include "KvIbanBicWarnings.h"
#include "KvAccountPaneBase.h"
#include "KvError.h"
#include "KvPopoverDelegate.h"
#include "KvTextFieldDelegate.h"

class KvAccountSettings;
class KvBankleitzahlAutocompletionCtrl;
class KvButton;
class KvCAccountsManager;
class KvCDAccount;
class KvCOnlineManager;
class KvCOpenDatabaseManager;
class KvLabel;
class KvPopUpButton;
class KvPopover;
class KvTextField;

// The data segment of an account's settings: holder, account number, bank code (for French
// accounts code banque and code guichet with the RIB key), IBAN and BIC checked on every keystroke
// with a warning sign and its reason, bank name, homepage, city and country, the bank directory's
// values as placeholders, copying as text and the data sheet's print button. Every edit is stored
// at once through the accounts manager; an invalid IBAN or BIC is stored as typed, with the sign.
// Managers, account and print target are not owned. Main thread only.
class KvAccountSettingsPaneCtrl : public KvAccountPaneBase,
                                  public KvTextFieldDelegate,
                                  public KvPopoverDelegate {
 public:
  static constexpr qint64 kFrenchCountry = 250;

  KvAccountSettingsPaneCtrl();
  ~KvAccountSettingsPaneCtrl() override;

  void setOpenDBManager(KvCOpenDatabaseManager* manager);
  KvCDAccount* currentAcc() const { return currentAcc_; }
  void setCurrentAcc(KvCDAccount* account) { currentAcc_ = account; }
  KvAccountSettings* printTarget() const;
  void setPrintTarget(KvAccountSettings* target);

  void loadGuiElements() override;
  void unloadGuiElements() override;
  void updateGui() override;
  void layout() override;

  // The French RIB key of the three parts: letters count as the standard RIB digits (A, J → 1;
  // B, K, S → 2; … I, R, Z → 9), the code banque and code guichet are read up to 5 characters and
  // the account number up to 11. Two digits; empty when a part holds any character other than
  // a digit or a letter (no key is better than a wrong one). Three empty parts give "97".
  static QString cleRIBFromCodeBanqueCodeGuichetAccountID(const QString& codeBanque,
                                                          const QString& codeGuichet,
                                                          const QString& accountID);
  // The layout built: −2 none yet, 250 French, anything else the standard layout.
  qint64 currentCountryID() const { return currentCountryID_; }
  void setUpGUIForCountryID(qint64 countryID);
  void updatePlaceholder();
  void checkIfIbanAndBicAreValidAndToggleWarningSigns();

  // Actions.
  void changeAccountHolder();
  void changeAccountID();
  void changeBankID();
  void changeCodeBanque();
  void changeCodeGuichet();
  void changeIBAN();
  void changeBIC();
  void changeBankname();
  void changeHomepage();
  void changeCity();
  void changeCountry();
  void showWarningPopover(bool iban);
  void printAccountSettings(QObject* sender);
  QString accountInfoText() const;
  void copyAccountInfos();

  // ---- KvTextFieldDelegate / KvPopoverDelegate.
  void controlTextDidChange(KvTextField& field) override;
  void kvTextFieldDidBecomeFirstResponder(KvTextField* field);
  void popoverDidClose(KvPopover& popover) override;

  // Controls, for tests and the gallery (null when absent in the layout).
  KvTextField* accountHolderTextField() const;
  KvTextField* accountIDTextField() const;
  KvTextField* bankIDTextField() const;
  KvTextField* codeBanqueTextField() const;
  KvTextField* codeGuichetTextField() const;
  KvTextField* ribValueTextField() const;
  KvTextField* ibanTextField() const;
  KvTextField* bicTextField() const;
  KvTextField* bankNameTextField() const;
  KvTextField* homepageTextField() const;
  KvTextField* cityTextField() const;
  KvPopUpButton* countryPopUp() const;
  KvButton* ibanWarningSign() const;
  KvButton* bicWarningSign() const;
  KvButton* printButton() const;
  KvButton* copyButton() const;
  KvPopover* warningPopover() const { return warningPopover_.get(); }
  const KvErrorPtr& ibanError() const { return warnings_.ibanError(); }
  const KvErrorPtr& bicError() const { return warnings_.bicError(); }
  // The Tab chain from the holder field, in order.
  QList<QWidget*> tabOrder() const;

 private:
  KvCOnlineManager* onlineManager() const;
  KvLabel* makeLabel(const QString& text);
  KvTextField* makeField(void (KvAccountSettingsPaneCtrl::*action)());
  void setTabOrder();
  void showWarningSign(bool iban);
  void hideWarningSign(bool iban);
  void closeWarningPopover();
  bool canStore() const { return accountsManager_ && currentAcc_; }
  void storeBankID(const QString& bankID);

  KvCOpenDatabaseManager* openDBManager_ = nullptr;  // not owned
  KvCAccountsManager* accountsManager_ = nullptr;    // not owned
  KvCDAccount* currentAcc_ = nullptr;                // not owned
  QPointer<KvAccountSettings> printTarget_;
  qint64 currentCountryID_ = -2;
  QList<std::uint64_t> observers_;
  bool checkAfterLayout_ = false;
  KvIbanBicWarnings warnings_;
  std::shared_ptr<KvPopover> warningPopover_;
  std::unique_ptr<KvBankleitzahlAutocompletionCtrl> bankIDAutoCompletionCtrl_;

  QPointer<KvLabel> holderLabel_, accountIDLabel_, bankIDLabel_, codeBanqueLabel_,
      codeGuichetLabel_, ribLabel_, ibanLabel_, bicLabel_, bankNameLabel_, homepageLabel_,
      cityLabel_, countryLabel_;
  QPointer<KvTextField> holderField_, accountIDField_, bankIDField_, codeBanqueField_,
      codeGuichetField_, ribField_, ibanField_, bicField_, bankNameField_, homepageField_,
      cityField_;
  QPointer<KvPopUpButton> countryPopUp_;
  QPointer<KvButton> printButton_, copyButton_, ibanSign_, bicSign_;
};
