#pragma once

class KvCAddressBookPerson;
class KvCDContact;

// One row of the contacts list: a contact of the database or, while searching, a person of the
// address book; never both. Neither is owned.
struct KvContactElement {
  KvCDContact* contact = nullptr;
  const KvCAddressBookPerson* person = nullptr;
  bool operator==(const KvContactElement& other) const = default;
};
