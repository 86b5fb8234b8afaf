/*
 * Connects entries with contacts through the partner's bank data in the import dictionary.
 * Matching normalises the bank and account values, searches the relations first by IBAN and BIC
 * and then by account and bank number, and hands the hit to the contact manager for assignment.
 * Creation sorts the same two values into the fields of a new relation and assigns that. Both
 * paths store the partner's name lines as an other name of the contact, and both need the contact
 * manager, which does the actual inserting and changing.
 */
#include "KvCContactAutoAssignManager.h"

#include "KvCContactManager.h"
#include "KvCDAccountRelationship.h"
#include "KvCDBankDetailServices.h"
#include "KvCDBasisEntry.h"
#include "KvCDContact.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCOpenDatabaseManager.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "SortDescriptor.h"
#include "StoreError.h"

namespace {

const QString kBankKey = QStringLiteral("bank_id_of_transfer_partner");
const QString kAccountKey = QStringLiteral("account_id_of_transfer_partner");
const QString kNamesKey = QStringLiteral("names_of_transfer_partner");
const QString kOtherNameType = QStringLiteral("HBCI");

}  // namespace

KvCContactAutoAssignManager::KvCContactAutoAssignManager(KvCContactManager* contactManager)
    : m_contactManager(contactManager) {}

QString KvCContactAutoAssignManager::importDataSource() { return QStringLiteral("hbci_mt940"); }

QString KvCContactAutoAssignManager::partnerNameOfEntry(const KvCDBasisEntry* entry) {
  const auto data =
      entry ? entry->importDataDictionaryForDataSource(importDataSource()) : std::nullopt;
  if (!data) return QString();
  QStringList lines;
  // Name lines "  Bakery ", "" and "North" give "Bakery, North".
  for (const QVariant& line : data->value(kNamesKey).toList()) {
    const QString trimmed = line.toString().trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  return lines.join(QStringLiteral(", "));
}

bool KvCContactAutoAssignManager::assignAutomaticContactToHBCIEntry(KvCDBasisEntry* entry) {
  if (!entry || !m_contactManager) return false;
  const auto data = entry->importDataDictionaryForDataSource(importDataSource());
  if (!data) return false;
  const QString bankValue = data->value(kBankKey).toString();
  if (bankValue.isEmpty()) return false;
  const std::shared_ptr<const KvCDBankDetailServices> services =
      KvCDBankDetailServices::installed();
  // Bank data may arrive in groups: "100 200 30" is searched as "10020030". As that is no valid
  // BIC, `bic` stays empty and only the search by account and bank number can run.
  const QString bank = KvCContactManager::filterStringWithoutWhitespacesAndNewlinesFor(bankValue);
  const QString bic = services && services->isValidBIC(bank) ? bank : QString();
  const QString account = KvCContactManager::filterStringWithoutWhitespacesAndNewlinesFor(
      data->value(kAccountKey).toString());
  // Without installed bank services nothing can be validated, so `bic` and `iban` both stay empty.
  const QString iban =
      services && !account.isEmpty() && services->isValidIBAN(account) ? account : QString();
  const QString partnerName = partnerNameOfEntry(entry);

  // Only the first relation is tried. If it has no contact or the assignment fails, the result is
  // false and the caller goes on to its next search. The name is stored after the assignment, so a
  // failed attempt leaves the contact unchanged.
  const auto tryRelations = [&](const QList<KvCDAccountRelationship*>& relations) {
    if (relations.isEmpty()) return false;
    KvCDAccountRelationship* relation = relations.first();
    KvCDContact* contact = relation->contact();
    if (!contact || !m_contactManager->assignAccountRelationToTransaction(relation, entry))
      return false;
    if (!partnerName.isEmpty())
      m_contactManager->addOtherNameTypeForContact(partnerName, kOtherNameType, contact);
    return true;
  };
  // The relations keep IBAN and BIC upper-cased: so are the import values, or a bank's lower-case
  // IBAN would never find its own relation.
  if (!iban.isEmpty() && !bic.isEmpty() &&
      tryRelations(m_contactManager->relationsMatchingCleanForms(
          QStringLiteral("(iban_clean == %@) AND (bic_clean == %@)"), iban.toUpper(),
          bic.toUpper())))
    return true;
  // This second search also runs for a valid IBAN and BIC that found nothing, with the values as
  // cleaned and not upper-cased.
  if (!bank.isEmpty() && !account.isEmpty() &&
      tryRelations(m_contactManager->relationsMatchingCleanForms(
          QStringLiteral("(account_id_clean == %@) AND (bank_id_clean == %@)"), account, bank)))
    return true;
  return false;
}

bool KvCContactAutoAssignManager::assignAutomaticContactToEntryOnlyWithHBCIImportData(
    KvCDBasisEntry* entry, bool /*onlyHBCI*/) {
  return entry && assignAutomaticContactToHBCIEntry(entry);
}

bool KvCContactAutoAssignManager::createContactFromEntryAndConnect(KvCDBasisEntry* entry) {
  if (!entry || !m_contactManager) return false;
  const auto data = entry->importDataDictionaryForDataSource(importDataSource());
  if (!data) return false;
  const QString bankValue = data->value(kBankKey).toString();
  const QString accountValue = data->value(kAccountKey).toString();
  // Checked before the contact is inserted, so that missing bank data leave no empty contact
  // behind.
  if (bankValue.isEmpty() || accountValue.isEmpty()) return false;
  const QString partnerName = partnerNameOfEntry(entry);
  KvCDContact* contact = m_contactManager->addNewContact();
  if (!contact) return false;
  if (!partnerName.isEmpty())
    m_contactManager->addOtherNameTypeForContact(partnerName, kOtherNameType, contact);

  const std::shared_ptr<const KvCDBankDetailServices> services =
      KvCDBankDetailServices::installed();
  QString bankID, bic, bankName, accountID, iban;
  std::optional<KvCContactCountry> country;
  // The bank value fills either `bic` or `bankID`, and below the account value either `iban` or
  // `accountID`. The other one of each pair stays null. Country and bank name are looked up for a
  // BIC only.
  if (services && services->isValidBIC(bankValue)) {
    bic = bankValue;
    const QString isoCode = services->countryCodeFromBIC(bankValue);
    if (const auto found = services->countryForIsoCode(isoCode))
      country = KvCContactCountry{isoCode, found->hbci_code};
    // The bank name needs a database and its online manager. Without them it stays null and the
    // relation is created all the same.
    KvCOpenDatabaseManager* database = m_contactManager->openDatabaseManager();
    if (KvCOnlineManagerInterface* online = database ? database->onlineManager() : nullptr)
      bankName = online->bankNameForBIC(bankValue);
  } else {
    bankID = bankValue;
  }
  if (services && services->isValidIBAN(accountValue))
    iban = accountValue;
  else
    accountID = accountValue;
  KvCDAccountRelationship* relation =
      m_contactManager
          ->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
              bankID, accountID, bankName, bic, iban, country, QString(), contact);
  // Assigning the relation is preferred, as it ties the entry to the bank data too. If no relation
  // could be made, the entry still gets the contact itself.
  if (relation)
    m_contactManager->assignAccountRelationToTransaction(relation, entry);
  else
    m_contactManager->assignContactToTransaction(contact, entry);
  return true;
}
