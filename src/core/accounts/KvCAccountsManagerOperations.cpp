// The changes of accounts and folders: attributes, creation and moves within the tree.
#include "KvCAccountsManager.h"

#include "KvCBankAccountDescription.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDDayBalance.h"
#include "KvCDUser.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOFXAccountDescription.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStoredValue.h"
#include "KvCTransactionsManagerInterface.h"
#include "KvColor.h"

#include "ManagedObjectContext.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImage>

namespace {

// Precondition of the change methods below: an object that is deleted or no longer belongs to a
// context must not be written to. They return false in that case, before anything is changed or
// any view is told.
bool usable(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

}  // namespace

// ---- Accounts.

bool KvCAccountsManager::changeStringForAccount(const QString& value, KvCDAccount* account,
                                                const QString& key, bool unchangedWhenEqual,
                                                bool widget) {
  if (!usable(account)) return false;
  // An unset attribute does not count as equal, not even to an empty text, so the first assignment
  // goes through. When the texts do match, the method reports success without stamping the account
  // or telling the views.
  if (unchangedWhenEqual && !account->valueForKey(key).isNull() &&
      account->stringValue(key) == value)
    return true;
  // The value is in place before anyone is told. The widget request only queues the account, and
  // its file is written later from the values the account has by then.
  account->setStampedValueForKey(KvCDEntityObject::stringOrNil(value), key);
  if (widget) setNeedsWidgetUpdateForAccount(account);
  guiUpdateAccountKeyPath(account, key);
  return true;
}

// The two flags at the end mean that an equal text is left alone and that the widget is queued.
// Title, account number, IBAN and holder name pass true for both, and these are the texts that
// setWidgetValuesForAccount copies into the widget's record.
bool KvCAccountsManager::changeTitleForAccount(const QString& title, KvCDAccount* account) {
  return changeStringForAccount(title, account, QStringLiteral("title"), true, true);
}
// The record refreshed for the widget has no field for this text, so no widget update is asked
// for. With the first flag false, an equal text is written again and the views are told again.
bool KvCAccountsManager::changeCommentForAccount(const QString& comment, KvCDAccount* account) {
  return changeStringForAccount(comment, account, QStringLiteral("comment"), false, false);
}
bool KvCAccountsManager::changeBankIDForAccount(const QString& value, KvCDAccount* account) {
  return changeStringForAccount(value, account, QStringLiteral("bank_id"), false, false);
}
bool KvCAccountsManager::changeBICForAccount(const QString& value, KvCDAccount* account) {
  return changeStringForAccount(value, account, QStringLiteral("bic"), false, false);
}
bool KvCAccountsManager::changeAccountIDForAccount(const QString& value, KvCDAccount* account) {
  return changeStringForAccount(value, account, QStringLiteral("account_id"), true, true);
}
bool KvCAccountsManager::changeIBANForAccount(const QString& value, KvCDAccount* account) {
  return changeStringForAccount(value, account, QStringLiteral("iban"), true, true);
}
bool KvCAccountsManager::changeHolderNameForAccount(const QString& value, KvCDAccount* account) {
  return changeStringForAccount(value, account, QStringLiteral("holder_name"), true, true);
}
bool KvCAccountsManager::changeBankNameForAccount(const QString& value, KvCDAccount* account) {
  return changeStringForAccount(value, account, QStringLiteral("bank_name"), false, false);
}
bool KvCAccountsManager::changeHomepageForAccount(const QString& value, KvCDAccount* account) {
  return changeStringForAccount(value, account, QStringLiteral("homepage"), false, false);
}
bool KvCAccountsManager::changeCityForAccount(const QString& value, KvCDAccount* account) {
  return changeStringForAccount(value, account, QStringLiteral("city"), false, false);
}

bool KvCAccountsManager::changeImageForAccount(const QImage& image, KvCDAccount* account) {
  if (!usable(account)) return false;
  account->setImage(image);
  guiUpdateAccountKeyPath(account, QStringLiteral("image"));
  return true;
}

bool KvCAccountsManager::changeSymbolToFileNameForAccount(const QString& fileName,
                                                          KvCDAccount* account) {
  if (!usable(account)) return false;
  // One attribute serves two kinds of picture: a name that starts with '#' is a built-in symbol,
  // and another non-empty name belongs to a custom picture. The distinction decides below whether
  // an image has to be removed first.
  const QString current = account->image_name();
  const bool hasCustomPicture = !current.isEmpty() && !current.startsWith(QLatin1Char('#'));
  // No symbol wanted and none set is success. An empty file name while a picture is set ends in
  // false below, so this method cannot be used to remove a picture.
  if (fileName.isEmpty() && current.isEmpty()) return true;
  // Folder and last suffix are dropped before the mark is added: "icons/creditcard.svg" gives
  // "#creditcard", the form that addNewAccountBasedOnToAccountList stores as well.
  const QString name = QFileInfo(fileName).completeBaseName();
  if (name.isEmpty()) return false;
  const QString symbol = QLatin1Char('#') + name;
  if (current == symbol) return true;
  // The custom image goes before the symbol name is written, so that the symbol is what the
  // account is left with.
  if (hasCustomPicture) account->setImage(QImage());
  account->setImage_name(symbol);
  setNeedsWidgetUpdateForAccount(account);
  // The views are told under "image", the key path that changeImageForAccount uses too, although
  // the attribute written here is image_name.
  guiUpdateAccountKeyPath(account, QStringLiteral("image"));
  return true;
}

bool KvCAccountsManager::changeColorForAccount(const std::optional<KvColor>& color,
                                               KvCDAccount* account) {
  if (!usable(account)) return false;
  account->setColorObject(color);
  guiUpdateAccountKeyPath(account, QStringLiteral("color"));
  return true;
}

bool KvCAccountsManager::changeColorMarkedForAccount(bool marked, KvCDAccount* account) {
  if (!usable(account)) return false;
  // The stored value is tested for null first, because a plain bool cannot tell an unset mark from
  // false. Setting false on an unset mark is therefore a real change and gets stored.
  if (!account->valueForKey(QStringLiteral("color_marked")).isNull() &&
      account->color_marked() == marked)
    return true;
  account->setColor_marked(marked);
  guiUpdateAccountKeyPath(account, QStringLiteral("color_marked"));
  return true;
}

// Wraps a change that can alter which budgets refer to the account. Asking only before would miss
// a budget that gains the account, and asking only afterwards would miss one that loses it. The
// change is passed as a function so that it runs exactly between the two queries.
void KvCAccountsManager::budgetsChangedForAccount(KvCDAccount* account,
                                                  const std::function<void()>& change, bool chain,
                                                  const QString& keyPath) {
  const QList<kvp::ManagedObject*> before = m_services->budgetsWithRelationsToAccounts({account});
  change();
  // The folder sums are redone only when the caller says that the change affects them, and only if
  // the account lies in a folder.
  if (chain && account->list())
    updateAccountListBalancesDownFromWithGUIUpdates(account->list(), true);
  m_services->cleanUpManagedReports();
  const QList<kvp::ManagedObject*> after = m_services->budgetsWithRelationsToAccounts({account});
  if (!before.isEmpty() || !after.isEmpty()) {
    // Each budget is updated once. With A and B before and B and C after the change, the update
    // gets A, B and C.
    QList<kvp::ManagedObject*> joined = before;
    for (kvp::ManagedObject* budget : after)
      if (!joined.contains(budget)) joined.append(budget);
    m_services->updateBudgetsFromArray(joined);
  }
  guiUpdateAccountKeyPath(account, keyPath);
}

bool KvCAccountsManager::changeIncludedInFundsForAccount(bool included, KvCDAccount* account) {
  if (!usable(account)) return false;
  if (!account->valueForKey(QStringLiteral("included_in_funds")).isNull() &&
      account->included_in_funds() == included)
    return true;
  // The lambda can capture by reference because budgetsChangedForAccount runs it before it
  // returns. The flag behind it is true, as this setting decides whether the account counts in the
  // sums of its folders.
  budgetsChangedForAccount(
      account, [&] { account->setIncluded_in_funds(included); }, true,
      QStringLiteral("included_in_funds"));
  return true;
}

bool KvCAccountsManager::changeOldAccountForAccount(bool old, KvCDAccount* account) {
  if (!usable(account)) return false;
  if (!account->valueForKey(QStringLiteral("old_account")).isNull() &&
      account->old_account() == old)
    return true;
  // Passes false for the chain: closing or reopening an account updates the budgets and reports
  // but starts no recalculation of the folders here.
  budgetsChangedForAccount(
      account, [&] { account->setOld_account(old); }, false, QStringLiteral("old_account"));
  return true;
}

// Moves existing balances by the difference instead of adding up the entries again. Going from 100
// to 130 shifts the day balances and the account balance by 30 each. NaN is refused, as it would
// spoil every sum it was added to.
bool KvCAccountsManager::changeStartAmountForAccount(const kvp::Decimal& amount,
                                                     KvCDAccount* account) {
  if (!usable(account) || amount.isNaN()) return false;
  const kvp::Decimal current = KvCStoredValue::decimal(account, QStringLiteral("start_amount"));
  if (!current.isNaN() && current == amount) return true;
  m_services->cleanUpManagedReports();
  // An unset start amount is NaN in the comparison above but zero in the arithmetic. Setting zero
  // on such an account therefore still stores the value, with a difference of zero.
  const kvp::Decimal old = current.isNaN() ? kvp::Decimal::zero() : current;
  account->setStart_amount(amount);
  const kvp::Decimal difference = amount - old;
  if (KvCTransactionsManagerInterface* transactions = transactionsManager()) {
    // The entries themselves do not change, so one and the same difference fits all days of the
    // account.
    transactions->updateDayBalancesInArrayWithDiffAmount(account->day_balances(), difference);
    transactions->guiUpdateForOutstandingDayBalances();
  }
  // The account's own balance gets the same difference as its days. Leaving out either step would
  // break the agreement that checkAndRepairDataForAccountResultErrorObject tests.
  updateAccountBalanceWithDifferenceForAccount(difference, account);
  guiUpdateAccountKeyPath(account, QStringLiteral("start_amount"));
  return true;
}

bool KvCAccountsManager::changeCurrencyForAccount(const QString& isoCode, KvCDAccount* account) {
  if (!usable(account) || isoCode.isEmpty()) return false;
  if (isoCode == account->currency()) return true;
  // Only the currency code is replaced; no amount is converted here. Folder sums, reports and
  // budgets are redone because they draw on the account under its new currency.
  account->setCurrency(isoCode);
  if (account->list()) updateAccountListBalancesDownFromWithGUIUpdates(account->list(), true);
  setNeedsWidgetUpdateForAccount(account);
  m_services->cleanUpManagedReports();
  m_services->updateBudgetsWithRelationsToAccounts({account});
  guiUpdateAccountKeyPath(account, QStringLiteral("currency"));
  return true;
}

bool KvCAccountsManager::changeCountryForAccount(std::optional<qint64> hbciCode,
                                                 KvCDAccount* account) {
  if (!usable(account)) return false;
  const QVariant current = account->valueForKey(QStringLiteral("country_id"));
  // A missing code means that the country is to be unset, which is stored as a null value and not
  // as code 0. Both branches return early when the account already is in the wanted state.
  if (hbciCode) {
    if (!current.isNull() && current.toLongLong() == *hbciCode) return true;
    account->setCountry_id(*hbciCode);
  } else {
    if (current.isNull()) return true;
    account->setStampedValueForKey(QVariant(), QStringLiteral("country_id"));
  }
  guiUpdateAccountKeyPath(account, QStringLiteral("country_id"));
  return true;
}

// ---- Folders.

bool KvCAccountsManager::changeTitleForAccountList(const QString& title, KvCDAccountList* list) {
  if (!usable(list)) return false;
  list->setTitle(title);
  guiUpdateAccountListKeyPath(list, QStringLiteral("title"));
  return true;
}

bool KvCAccountsManager::changeColorForAccountList(const std::optional<KvColor>& color,
                                                   KvCDAccountList* list) {
  if (!usable(list)) return false;
  list->setColorObject(color);
  guiUpdateAccountListKeyPath(list, QStringLiteral("color"));
  return true;
}

bool KvCAccountsManager::changeColorMarkedForAccountList(bool marked, KvCDAccountList* list) {
  if (!usable(list)) return false;
  if (!list->valueForKey(QStringLiteral("color_marked")).isNull() && list->color_marked() == marked)
    return true;
  list->setColor_marked(marked);
  guiUpdateAccountListKeyPath(list, QStringLiteral("color_marked"));
  return true;
}

bool KvCAccountsManager::changeCurrencyForAccountList(const QString& isoCode,
                                                      KvCDAccountList* list) {
  if (!usable(list) || isoCode.isEmpty()) return false;
  if (isoCode == list->currency()) return true;
  list->setCurrency(isoCode);
  // Starts with the folder itself, because its own sum is kept in the currency that has just
  // changed. A change of an account's currency starts one level up, at the folder that holds the
  // account.
  updateAccountListBalancesDownFromWithGUIUpdates(list, true);
  guiUpdateAccountListKeyPath(list, QStringLiteral("currency"));
  return true;
}

void KvCAccountsManager::changeCurrencyForAccountList(const QString& isoCode,
                                                      kvp::ManagedObject* list) {
  // Overload for callers that hold only the general object type. Anything that is not a folder
  // becomes null in the cast and is turned away by the method above; the result is dropped.
  changeCurrencyForAccountList(isoCode, dynamic_cast<KvCDAccountList*>(list));
}

bool KvCAccountsManager::changeEnabledStateForAccountList(bool enabled, KvCDAccountList* list) {
  if (!usable(list)) return false;
  if (!list->valueForKey(QStringLiteral("enabled")).isNull() && list->enabled() == enabled)
    return true;
  list->setEnabled(enabled);
  // The recalculation begins at the parent, since the switch concerns how this folder counts
  // there. A folder at the top has no parent, and the step is left out.
  if (list->list()) updateAccountListBalancesDownFromWithGUIUpdates(list->list(), true);
  guiUpdateAccountListKeyPath(list, QStringLiteral("enabled"));
  return true;
}

bool KvCAccountsManager::changeIsOpenForAccountList(bool open, KvCDAccountList* list) {
  if (!usable(list)) return false;
  if (!list->valueForKey(QStringLiteral("is_open")).isNull() && list->is_open() == open)
    return true;
  list->setIs_open(open);
  updateAccountListBalancesDownFromWithGUIUpdates(list, true);
  guiUpdateAccountListKeyPath(list, QStringLiteral("is_open"));
  return true;
}

// ---- Creating.

KvCDAccountList* KvCAccountsManager::rootOr(KvCDAccountList* list) const {
  // Without a given folder the new object goes into the user's main folder. If there is no current
  // user either, the result is null and the object is created without a folder.
  if (list) return list;
  KvCDUser* user = currentUser();
  return user ? user->mainAccountList() : nullptr;
}

// Common start of the three ways to create an account. It does not tell the views: its callers do
// so after filling in their values, so the list is refreshed with a finished account. The result
// is null without a context or when the insertion fails.
KvCDAccount* KvCAccountsManager::insertAccount(KvCDAccountList* list) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  KvCDAccount* account = context ? KvCDAccount::insertNewObjectInContext(context) : nullptr;
  if (!account) return nullptr;
  account->setColorObject(KvColor::randomColorWithAlpha(1.0));
  // A new account starts with nothing: no start amount, no balance, active and not closed.
  account->setStart_amount(kvp::Decimal::zero());
  account->setBalance(kvp::Decimal::zero());
  account->setIncluded_in_funds(true);
  account->setOld_account(false);
  account->setList(rootOr(list));
  return account;
}

KvCDAccount* KvCAccountsManager::addNewAccountToAccountList(KvCDAccountList* list) {
  KvCDAccount* account = insertAccount(list);
  if (account) {
    // The main currency of the open database comes first and the one of the system's locale
    // second. If neither is known, the account's currency is left as the insertion made it.
    QString currency = m_openDatabaseManager ? m_openDatabaseManager->mainCurrency() : QString();
    if (currency.isEmpty()) currency = m_services->currencyIsoCodeForCurrentLocale();
    if (!currency.isEmpty()) account->setCurrency(currency);
    account->setStampedValueForKey(QVariant(), QStringLiteral("country_id"));
  }
  guiUpdateAccountsList();
  return account;
}

KvCDAccountList* KvCAccountsManager::addNewAccountListToAccountList(KvCDAccountList* list) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  KvCDAccountList* folder = context ? KvCDAccountList::insertNewObjectInContext(context) : nullptr;
  if (folder) {
    // A folder finds its currency in the same order as a new account: first the database, then the
    // locale.
    QString currency = m_openDatabaseManager ? m_openDatabaseManager->mainCurrency() : QString();
    if (currency.isEmpty()) currency = m_services->currencyIsoCodeForCurrentLocale();
    if (!currency.isEmpty()) folder->setCurrency(currency);
    folder->setColorObject(KvColor::randomColorWithAlpha(1.0));
    folder->setEnabled(true);
    folder->setIs_open(true);
    folder->setList(rootOr(list));
  }
  guiUpdateAccountsList();
  return folder;
}

KvCDAccount* KvCAccountsManager::addNewAccountBasedOnToAccountList(
    const KvCBankAccountDescription* description, KvCDAccountList* list) {
  if (!description) return nullptr;
  KvCDAccount* account = insertAccount(list);
  if (account) {
    // Only fields the bank has filled are copied, so an empty one does not overwrite what the new
    // account already holds.
    if (!description->bank_id().isEmpty()) account->setBank_id(description->bank_id());
    if (!description->accountID().isEmpty()) account->setAccount_id(description->accountID());
    if (!description->iban().isEmpty()) account->setIban(description->iban());
    if (!description->account_name().isEmpty()) account->setTitle(description->account_name());
    if (!description->account_holder_name().isEmpty())
      account->setHolder_name(description->account_holder_name());
    // The second part of the holder name is appended after a blank, so "A" and "B" give "A B". It
    // stands alone if there is no first part. The arg call applies to the appended piece only, so
    // a percent sign in the first part is not taken for a placeholder.
    if (!description->account_holder_name2().isEmpty()) {
      const QString first = account->holder_name();
      account->setHolder_name(
          first.isEmpty() ? description->account_holder_name2()
                          : first + QStringLiteral(" %1").arg(description->account_holder_name2()));
    }
    // A currency the bank names but the lookup does not know becomes EUR. If the bank names none,
    // nothing is set here.
    if (!description->currency().isEmpty()) {
      const QString iso = m_services->currencyIsoCodeForCode(description->currency());
      account->setCurrency(iso.isEmpty() ? QStringLiteral("EUR") : iso);
    }
    // The conversion gives 0 for text that is not a number, so only a positive numeric code is
    // stored.
    if (description->country_code().toLongLong() > 0)
      account->setCountry_id(description->country_code().toLongLong());
    const QStringList jobs = description->allowedJobCodes();
    // One of the two job codes is enough to give the account the credit card symbol.
    if (jobs.contains(QStringLiteral("DKKKS")) || jobs.contains(QStringLiteral("DKKKU")))
      account->setImage_name(QStringLiteral("#creditcard"));
  }
  guiUpdateAccountsList();
  return account;
}

KvCDAccount* KvCAccountsManager::addNewAccountBasedOnOFXAccountToAccountList(
    const KvCOFXAccountDescription* description, KvCDAccountList* list) {
  if (!description) return nullptr;
  KvCDAccount* account = insertAccount(list);
  if (account) {
    if (!description->bankingBankID().isEmpty()) account->setBank_id(description->bankingBankID());
    if (!description->bankingAccountID().isEmpty())
      account->setAccount_id(description->bankingAccountID());
    if (!description->accountDescription().isEmpty())
      account->setTitle(description->accountDescription());
    // The structure is read only after a successful lookup. This path ends with a currency in each
    // case: that of the country, or USD when the country is missing, unknown or listed without
    // one.
    KvCLedgerServicesInterface::Country country;
    if (!description->country().isEmpty() &&
        m_services->countryForIsoCode(description->country(), &country)) {
      if (country.hbciCode > 0) account->setCountry_id(country.hbciCode);
      account->setCurrency(country.currencyCode.isEmpty() ? QStringLiteral("USD")
                                                          : country.currencyCode);
    } else {
      account->setCurrency(QStringLiteral("USD"));
    }
  }
  guiUpdateAccountsList();
  return account;
}

// ---- Moving.

bool KvCAccountsManager::moveListObject(qsizetype index, KvCDAccountListObject* object,
                                        KvCDAccountList* target) {
  QList<KvCDAccountListObject*> members = target->listObjects();
  bool result = false;
  const qsizetype position = members.indexOf(object);
  if (position < 0) {
    // From another folder the index is an insertion position among the target's members; past
    // the end is refused rather than inserted somewhere else.
    if (index > members.size()) {
      // A refused move refreshes the list as well, as does every other way out of this method.
      guiUpdateAccountsList();
      return false;
    }
    // The old folder is read before the insertion, which gives the object its new one. Both
    // folders need new balances afterwards, as one has lost the object and the other has gained
    // it.
    KvCDAccountList* oldFolder = object->list();
    target->insertObjectInListObjectsAtIndex(object, index);
    if (oldFolder) updateAccountListBalancesDownFromWithGUIUpdates(oldFolder, false);
    updateAccountListBalancesDownFromWithGUIUpdates(target, false);
    result = true;
  } else if (position == index) {
    result = true;
  } else if (index <= members.size()) {
    // Within the same folder the index is the position the object is to have. The object is
    // already among the members, so an index equal to their number means the last place: with
    // three members, 3 becomes 2. If it is there already, nothing is moved, and an index beyond
    // that number returns false.
    const qsizetype destination = index == members.size() ? index - 1 : index;
    if (destination != position) target->insertObjectInListObjectsAtIndex(object, destination);
    result = true;
  }
  guiUpdateAccountsList();
  return result;
}

bool KvCAccountsManager::setAccountIndexInAccountListToIndexForAccountInAccountList(
    qsizetype index, KvCDAccount* account, KvCDAccountList* target) {
  if (!account || !target || index < 0) return false;
  return moveListObject(index, account, target);
}

bool KvCAccountsManager::setAccountListIndexInAccountListToIndexForAccountListInAccountList(
    qsizetype index, KvCDAccountList* list, KvCDAccountList* target) {
  if (!list || !target || index < 0) return false;
  // A folder must not end up inside itself. The loop climbs from the target to the top and refuses
  // when it meets the moved folder: if A contains B, moving A into B visits B, then A, and stops.
  // The set of visited folders ends the walk even if the stored links already form a circle.
  QSet<KvCDAccountList*> visited;
  for (KvCDAccountList* folder = target; folder && !visited.contains(folder);
       folder = folder->list()) {
    if (folder == list) return false;
    visited.insert(folder);
  }
  return moveListObject(index, list, target);
}

// ---- Building contents.

KvCEntryBuilderInterface* KvCAccountsManager::entryBuilder() { return transactionsManager(); }
