// The contact manager's work with address-book persons.
#include "KvCContactManager.h"

#include "KvCAddressBookContactManager.h"
#include "KvCAddressBookPerson.h"
#include "KvCDContact.h"
#include "KvCDEmail.h"
#include "KvColor.h"

#include "ManagedObjectContext.h"

// Empty text gives nullopt, so a caller can tell "nothing was searched" from a search that found
// nobody.
std::optional<QList<KvCAddressBookPerson>> KvCContactManager::searchAddressbookContacts(
    const QString& text) const {
  if (text.isEmpty()) return std::nullopt;
  const KvCAddressBookContactManager book;
  return book.findAddressBookPeopleWithSearchString(text);
}

// Names decide first: both parts must match and be filled, or all four must be missing. "Ann" with
// no last name therefore never equals another "Ann" with no last name. Emails then confirm the
// match. A contact without emails passes on names alone, while a contact with emails fails against
// a person who has none.
bool KvCContactManager::isEqualContactToAddressBookContact(KvCDContact* contact,
                                                           const KvCAddressBookPerson* person) {
  if (!contact || !person) return false;
  const QString first = contact->first_name(), last = contact->last_name();
  const QString personFirst = person->first_name(), personLast = person->last_name();
  // A missing name never equals; an empty one reads as missing, as the entity stores it.
  const bool namesEqual =
      !first.isEmpty() && first == personFirst && !last.isEmpty() && last == personLast;
  const bool allMissing =
      first.isEmpty() && last.isEmpty() && personFirst.isEmpty() && personLast.isEmpty();
  if (!namesEqual && !allMissing) return false;
  const QList<KvCDEmail*> emails = contact->emails();
  if (emails.isEmpty()) return true;
  const QVariantList personEmails = person->emails();
  if (personEmails.isEmpty()) return false;
  for (const QVariant& element : personEmails) {
    // Elements are maps holding the address under "email". One without it reads as empty and is
    // skipped, so it can't match a contact email that is empty too.
    const QString address = element.toMap().value(QStringLiteral("email")).toString().toLower();
    if (address.isEmpty()) continue;
    for (KvCDEmail* email : emails)
      if (email->email().toLower() == address) return true;
  }
  return false;
}

KvCDContact* KvCContactManager::createNewContactFromAddressbookContact(
    const KvCAddressBookPerson* person) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!person || !context) return nullptr;
  auto* contact = context->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
  if (!contact) return nullptr;
  // Read once, because the same flag is stored in the contact and later picks the list; the two
  // must agree.
  const bool isPerson = !person->is_company_contact();
  contact->setIs_person(isPerson);
  contact->setFirst_name(person->first_name());
  contact->setLast_name(person->last_name());
  contact->setName_prefix(person->name_prefix());
  contact->setName_suffix(person->name_suffix());
  contact->setColorObject(KvColor::randomColorWithAlpha(1.0));
  contact->setCompany_name(person->company_name());
  contact->setNick_name(person->nick_name());
  contact->setComment(person->note());
  const QImage image = person->image();
  if (!image.isNull()) contact->setImage(image);
  // These three calls pass false for the GUI update; the list refresh at the end covers the new
  // contact.
  addEmailsForContactUpdateGUI(person->emails(), contact, false);
  addPhoneNumbersForContactUpdateGUI(person->phone_numbers(), contact, false);
  addAddressesForContactUpdateGUI(person->addresses(), contact, false);
  contact->setAddressbook_sync(true);
  // The contact joins exactly one of the two cached lists, and only that list is refreshed.
  if (isPerson) {
    m_persons.append(contact);
    guiUpdatePersonsList();
  } else {
    m_companies.append(contact);
    guiUpdateCompaniesList();
  }
  return contact;
}
