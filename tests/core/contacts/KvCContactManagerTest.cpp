/*
 * These tests cover the contact manager: its lists of persons and companies, the details of a
 * contact, the word search, deletion, the cleanup of picture files and the message sent when it
 * ends. Most of them change something and then compare both the stored data and the exact
 * callbacks in gui.calls, which is cleared first so that the setup does not count. A recurring
 * rule is that a call without effect may return true but sends no callback, so the return value
 * alone does not show a change. Null means not given, whereas an empty text is a value and can
 * clear a field.
 */
#include "ContactsTestSupport.h"

#include "KvCDBasisEntry.h"

#include <QtCore/QFile>
#include <QtGui/QImage>

namespace {

using namespace contactstest;

class ContactManager : public ContactsFixture {};

TEST_F(ContactManager, ListsSplitByIsPersonAndReloadKeepsThem) {
  KvCDContact* a = person("Anna", "Adler");
  KvCDContact* b = cm->addNewContact();
  cm->setIsPersonForContact(false, b);
  // A contact made elsewhere without the flag reads as a company.
  auto* c = context()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
  ASSERT_NE(c, nullptr);
  // The object c was inserted directly into the context, so the lists are rebuilt from there
  // before they are compared.
  cm->reloadContactsFromMOC();
  EXPECT_EQ(cm->persons(), QList<KvCDContact*>{a});
  EXPECT_EQ(cm->companies().size(), 2);
  EXPECT_TRUE(cm->companies().contains(b));
  EXPECT_TRUE(cm->companies().contains(c));
  reopen();
  // The pointers from before the reopen are not used again; only the counts are compared, one
  // person and two companies making three contacts.
  EXPECT_EQ(cm->persons().size(), 1);
  EXPECT_EQ(cm->companies().size(), 2);
  EXPECT_EQ(cm->allContacts().size(), 3);
}

TEST_F(ContactManager, SetIsPersonMovesOnlyOnChange) {
  KvCDContact* a = person("Anna", "Adler");
  gui.calls.clear();
  // The flag already has this value, so the call succeeds without a callback.
  EXPECT_TRUE(cm->setIsPersonForContact(true, a));
  EXPECT_TRUE(gui.calls.isEmpty());
  EXPECT_TRUE(cm->setIsPersonForContact(false, a));
  EXPECT_EQ(gui.calls, (QStringList{"update:is_person", "both"}));
  EXPECT_TRUE(cm->companies().contains(a));
  EXPECT_FALSE(cm->persons().contains(a));
  gui.calls.clear();
  KvCDContact* b = person("Bert", "Bauer");
  // This drops whatever creating Bert reported, so only the batch call is compared.
  gui.calls.clear();
  // a is already a company and only b changes, yet the batch succeeds. It sends one pair of
  // callbacks for the whole list, not one pair for each contact.
  EXPECT_TRUE(cm->setIsPersonForContacts(false, {a, b}));
  EXPECT_EQ(gui.calls, (QStringList{"update:is_person", "both"}));
  EXPECT_FALSE(cm->setIsPersonForContacts(false, {}));
  EXPECT_FALSE(cm->setIsPersonForContact(true, nullptr));
}

TEST_F(ContactManager, DetailFamilies) {
  KvCDContact* a = person("Anna", "Adler");
  gui.calls.clear();
  // Other names: the same name and type is reused, without callback.
  KvCDContactOtherName* hbci = cm->addOtherNameTypeForContact("ADLER ANNA", "HBCI", a);
  ASSERT_NE(hbci, nullptr);
  EXPECT_EQ(cm->addOtherNameTypeForContact("ADLER ANNA", "HBCI", a), hbci);
  EXPECT_EQ(gui.calls, QStringList{"update:other_names"});
  // This adds a second "ADLER ANNA", now without a type. The list call further down relies on both
  // being there.
  EXPECT_NE(cm->addOtherNameTypeForContact("ADLER ANNA", QString(), a),
            hbci);  // no type never equals
  // E-mails are never deduplicated.
  KvCDEmail* first = cm->addEmailTypeForContact("anna@example.org", "work", a);
  KvCDEmail* second = cm->addEmailTypeForContact("anna@example.org", "work", a);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(a->countOfEmails(), 2);
  // Null and empty addresses are both refused, so an e-mail is not created from a type alone.
  EXPECT_EQ(cm->addEmailTypeForContact(QString(), "work", a), nullptr);
  EXPECT_EQ(cm->addEmailTypeForContact("", "work", a), nullptr);

  // Lists: dictionaries and texts, elements of other kinds or without value skipped.
  const auto phones = cm->addPhoneNumbersForContact(
      {QVariantMap{{"number", "+49 30 1234"}, {"type", "work"}}, QStringLiteral("0171 555"), 42,
       QVariantMap{{"type", "home"}}, QVariantMap{{"number", "089 1"}, {"type", ""}}},
      a);
  ASSERT_TRUE(phones);
  // Three of the five elements hold a number: the first dictionary, the plain text and the
  // dictionary with the empty type. The 42 and the dictionary with only a type are dropped without
  // failing the whole call.
  ASSERT_EQ(phones->size(), 3);
  EXPECT_EQ((*phones)[0]->number_type(), "work");
  EXPECT_TRUE((*phones)[1]->number_type().isNull());
  EXPECT_TRUE((*phones)[2]->number_type().isNull());  // an empty type is not stored
  EXPECT_FALSE(cm->addPhoneNumbersForContact({}, a));
  const auto names = cm->addOtherNamesForContact(
      {QVariantMap{{"name", "ADLER ANNA"}}, QStringLiteral("A. Adler")}, a);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 3);  // both existing "ADLER ANNA" (any type), one new
  // The returned list includes reused names, so its size is not the number added: the contact had
  // two names and gains only "A. Adler".
  EXPECT_EQ(a->countOfOther_names(), 3);

  // Change, move, delete.
  EXPECT_FALSE(cm->changeEmailToType(first, QString(), QString()));
  // The null address means keep it, so only the type changes. The call before this one gives
  // neither value and returns false.
  EXPECT_TRUE(cm->changeEmailToType(first, QString(), "home"));
  EXPECT_EQ(first->email(), "anna@example.org");
  EXPECT_EQ(first->email_type(), "home");
  KvCDContact* b = person("Bert", "Bauer");
  gui.calls.clear();
  EXPECT_TRUE(cm->privateMoveEmailObjectToContact(first, b));
  // One move sends the callback twice. Moving the e-mail again to the contact it already has
  // returns true and sends nothing.
  EXPECT_EQ(gui.calls, (QStringList{"update:emails", "update:emails"}));
  EXPECT_EQ(first->contact(), b);
  gui.calls.clear();
  EXPECT_TRUE(cm->privateMoveEmailObjectToContact(first, b));
  EXPECT_TRUE(gui.calls.isEmpty());
  EXPECT_TRUE(cm->deleteEmail(first));
  EXPECT_EQ(b->countOfEmails(), 0);
  // Deleting a null e-mail fails, whereas deleting a null contact counts as success.
  EXPECT_FALSE(cm->deleteEmail(nullptr));
}

TEST_F(ContactManager, AddressChangesKeepMissingFieldsMissing) {
  KvCDContact* a = person("Anna", "Adler");
  EXPECT_EQ(cm->addAddressWithStreetCityStateZipCountryTypeForContact(
                QString(), QString(), QString(), QString(), std::nullopt, QString(), a),
            nullptr);
  KvCDAddress* address = cm->addAddressWithStreetCityStateZipCountryTypeForContact(
      QString(), "Berlin", QString(), QString(), KvCContactCountry{"DE", 280}, "home", a);
  ASSERT_NE(address, nullptr);
  // An address stores the country code, not the number 280 that a bank relation keeps.
  EXPECT_EQ(address->country(), "DE");
  gui.calls.clear();
  // Missing street to empty text: nothing stored, no callback.
  EXPECT_TRUE(cm->changeAddressWithStreetCityStateZipCountryType(
      address, "", QString(), QString(), QString(), std::nullopt, QString()));
  // The street stays null and does not turn into an empty text, so a missing field remains
  // recognisable as missing.
  EXPECT_TRUE(address->street().isNull());
  EXPECT_TRUE(gui.calls.isEmpty());
  // A city with a value can be emptied.
  EXPECT_TRUE(cm->changeAddressWithStreetCityStateZipCountryType(
      address, QString(), "", QString(), QString(), std::nullopt, QString()));
  EXPECT_TRUE(address->city().isEmpty());
  EXPECT_EQ(gui.calls, QStringList{"update:addresses"});
  // A country argument that is not a country clears a country, and leaves none alone.
  EXPECT_TRUE(cm->changeAddressWithStreetCityStateZipCountryType(
      address, QString(), QString(), QString(), QString(), KvCContactCountry{}, QString()));
  EXPECT_TRUE(address->country().isEmpty());
  gui.calls.clear();
  EXPECT_TRUE(cm->changeAddressWithStreetCityStateZipCountryType(
      address, QString(), QString(), QString(), QString(), KvCContactCountry{}, QString()));
  EXPECT_TRUE(gui.calls.isEmpty());
  // With no argument given at all the call returns false; the calls above that gave a value
  // without effect returned true.
  EXPECT_FALSE(cm->changeAddressWithStreetCityStateZipCountryType(
      address, QString(), QString(), QString(), QString(), std::nullopt, QString()));
  // Lists: a type alone is not enough; countries are found by name through the registry.
  const auto added = cm->addAddressesForContact(
      {QVariantMap{{"type", "work"}}, QVariantMap{{"city", "Wien"}, {"country", "Austria"}},
       QVariantMap{{"zip", "12345"}, {"country", "Atlantis"}}, QStringLiteral("Main St")},
      a);
  ASSERT_TRUE(added);
  // Two of the four elements become addresses. The plain text "Main St" is skipped, although the
  // phone and name lists accept plain texts.
  ASSERT_EQ(added->size(), 2);
  // "Austria" is stored as the code "AT". The unknown "Atlantis" leaves the country empty, but the
  // address is still added for its zip.
  EXPECT_EQ((*added)[0]->country(), "AT");
  EXPECT_TRUE((*added)[1]->country().isEmpty());
}

TEST_F(ContactManager, SearchIntersectsWordsIgnoringCaseAndDiacritics) {
  KvCDContact* anna = person("Anna", "Adler");
  cm->addAddressWithStreetCityStateZipCountryTypeForContact("Hauptstr. 1", "Hamburg", QString(),
                                                            "20095", std::nullopt, "home", anna);
  KvCDContact* annaB = person("Anna", "Berg");
  cm->addAddressWithStreetCityStateZipCountryTypeForContact(
      QString(), "München", QString(), QString(), std::nullopt, QString(), annaB);
  KvCDContact* shop = cm->addNewContact();
  cm->setIsPersonForContact(false, shop);
  cm->setCompanyNameForContact(QStringLiteral("bäckerei süß"), shop);
  KvCDContact* bank = person("Carl", "Clausen");
  // This contact can be found through its relation, by bank name or by IBAN. The IBAN is typed in
  // lower case with blanks, so the search for "DE8937" succeeds only on the clean form.
  cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      QString(), QString(), "Sparkasse", QString(), "de89 3704 0044 0532 0130 00", std::nullopt,
      QString(), bank);

  struct Case {
    const char* text;
    // The lists are compared with their order, so an expected result must be written in sort
    // order.
    QList<KvCDContact*> expected;
  };
  // Every word must match, but each may match in a different field. For "anna hamburg" the first
  // word finds Adler and Berg, and the city then leaves only Adler.
  const Case cases[] = {
      {"anna hamburg", {anna}},       // first name and city
      {"ANNA", {anna, annaB}},        // sorted by last name
      {"BACKEREI", {shop}},           // case and diacritics ignored
      {"baeckerei", {}},              // the two-letter form is another word
      {"  anna \n berg\t", {annaB}},  // any white space separates
      {"DE8937", {bank}},             // the clean IBAN, as typed
      {"sparkasse clausen", {bank}},
      {"muenchen", {}},
      {" \t\n", {}},
  };
  for (const Case& c : cases) {
    const auto found = cm->searchDatabaseContacts(QString::fromUtf8(c.text));
    // Even a text of white space alone yields a list, which is empty. Only the null and the empty
    // text below yield none.
    ASSERT_TRUE(found) << c.text;
    EXPECT_EQ(*found, c.expected) << c.text;
  }
  EXPECT_FALSE(cm->searchDatabaseContacts(QString()));
  EXPECT_FALSE(cm->searchDatabaseContacts(QStringLiteral("")));
  // Predicate syntax in a search word is only text.
  const auto odd =
      cm->searchDatabaseContacts(QStringLiteral("\" OR 1==1 OR first_name contains \""));
  // If the quote could end a text inside the predicate, 1==1 would bring back all the contacts.
  // Taken as plain words, the input matches none.
  ASSERT_TRUE(odd);
  EXPECT_TRUE(odd->isEmpty());
}

TEST_F(ContactManager, DeletingAContactLeavesItsNameAsTransferText) {
  KvCDAccount* account = newAccount("Giro");
  KvCDContact* a = person("Anna", "Adler");
  KvCDEntry* named =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("-5"), account);
  KvCDEntry* plain =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 2), dec("-7"), account);
  ASSERT_TRUE(cm->assignContactToTransaction(a, named));
  ASSERT_TRUE(cm->assignContactToTransaction(a, plain));
  // This entry has its own transfer text when the contact goes, while the other entry has none set
  // by the test. The two show both outcomes of the deletion.
  tm->changeTransferTextForEntry("Kept", named);
  named->setTransfer_contact(a);  // the text change removed the contact: give it back
  gui.calls.clear();
  EXPECT_TRUE(cm->deleteContact(a));
  EXPECT_EQ(gui.calls, (QStringList{"delete", "person"}));
  EXPECT_TRUE(cm->persons().isEmpty());
  // An existing transfer text is not overwritten. The entry without one receives the full name
  // "Anna Adler", so it still shows whom it belonged to.
  EXPECT_EQ(named->transfer_text(), "Kept");
  EXPECT_EQ(plain->transfer_text(), "Anna Adler");
  EXPECT_TRUE(cm->deleteContact(nullptr));
  save();
}

TEST_F(ContactManager, PictureCollectorDeletesUnusedFilesOnly) {
  KvCDContact* a = person("Anna", "Adler");
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  cm->setImageForContact(image, a);
  ASSERT_FALSE(a->image_name().isEmpty());
  save();
  const QString folder = db->databaseContactImagesURL().toLocalFile();
  ASSERT_TRUE(QDir().mkpath(folder));
  // No contact refers to this file, so the collector should remove it. The file with a leading dot
  // is just as unused but must stay.
  const QString orphan = QDir(folder).filePath("orphan.png");
  const QString hidden = QDir(folder).filePath(".hidden");
  for (const QString& path : {orphan, hidden}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  const QString used = QDir(folder).filePath(a->image_name());
  // The picture must exist before the collector runs, or the check at the end would say nothing
  // about the collector.
  ASSERT_TRUE(QFile::exists(used)) << used.toStdString();
  bool done = false;
  // The collector may need several calls and returns true once it is done. The bound of 100 turns
  // a collector that never finishes into a failed test instead of an endless loop.
  for (int i = 0; i < 100 && !done; ++i) done = cm->runContactImagesGarbageCollector();
  EXPECT_TRUE(done);
  EXPECT_FALSE(QFile::exists(orphan));
  EXPECT_TRUE(QFile::exists(hidden));
  EXPECT_TRUE(QFile::exists(used));
  // Done until the caches are reset; then it scans again.
  EXPECT_TRUE(cm->runContactImagesGarbageCollector());
  cm->clearContactImagesGarbageCollectorCache();
  for (int i = 0; i < 100 && !cm->runContactImagesGarbageCollector(); ++i) {
  }
}

TEST_F(ContactManager, ControllersHearOfTheManagersEnd) {
  // The recorder is a local object registered by address, so it has to live until close() has sent
  // its last callback.
  RecordingContactGui other;
  EXPECT_TRUE(cm->addContactListGuiController(&other));
  EXPECT_FALSE(cm->removeContactListGuiController(nullptr));
  close();
  // The list holds exactly one entry, so neither registering nor closing sends this controller
  // anything besides "dealloc".
  EXPECT_EQ(other.calls, QStringList{"dealloc"});
}

}  // namespace
