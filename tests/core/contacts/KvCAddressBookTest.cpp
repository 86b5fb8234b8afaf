/*
 * Checks the vCard address book from parsing to its use by the contact manager. The first tests
 * compare the parsed cards with those read by python3-vobject and try escapes and unreadable input
 * on the reader directly. The fixture tests write cards into a temporary folder and go on to the
 * search, the choice of the folder, the comparison of a contact with a person and the creation of
 * a contact from a person. The folder choice lives in the process-wide user defaults, so tests
 * that set it clear it again at their end.
 */
#include "ContactsTestSupport.h"

#include "AddressBook.h"
#include "AddressBookPerson.h"
#include "KvCAddressBookContactManager.h"
#include "KvCAddressBookPerson.h"
#include "UserDefaults.h"
#include "VCardReader.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

namespace {

using namespace contactstest;

// A JSON null becomes a null QString. The comparisons do not tell null from empty, as QString
// treats the two as equal.
QString orNull(const QJsonValue& value) { return value.isNull() ? QString() : value.toString(); }

// The fixture folder and what python3-vobject reads from it. Deliberate differences of our
// reader, applied on both sides by the script: a tel: URI is reduced to its number; a 4.0 data
// URI picture (which vobject cuts at its comma) is decoded from the card text; the label is the
// first TYPE other than "pref", "internet" and "voice".
TEST(VCardOracle, TheReaderAgreesWithVobject) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess script;
  // The script writes the cards into the folder and prints what vobject read as JSON on its
  // standard output. A missing interpreter makes waitForFinished() return false and so fails the
  // test.
  script.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_TEST_DATA_DIR "/make_vcard_fixture.py"), dir.path()});
  ASSERT_TRUE(script.waitForFinished(60000));
  ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
  const QJsonObject oracle = QJsonDocument::fromJson(script.readAllStandardOutput()).object();
  const QJsonArray cards = oracle.value("cards").toArray();
  // Output that is not JSON would parse to zero cards, so the fixed count stops the test here
  // instead of letting the loop below check nothing.
  ASSERT_EQ(cards.size(), 4);

  const kvp::AddressBook book(dir.path());
  ASSERT_EQ(book.people().size(), cards.size());
  for (const QJsonValue& value : cards) {
    const QJsonObject card = value.toObject();
    // A card without a UID is identified by its file name and its index in the file, such as
    // "multi.vcf#1" for index 1. People are looked up by this id, so the two lists need not have
    // the same order.
    const QString id = card.value("uid").isNull() ? QStringLiteral("%1#%2")
                                                        .arg(card.value("file").toString())
                                                        .arg(card.value("index").toInt())
                                                  : card.value("uid").toString();
    SCOPED_TRACE(id.toStdString());
    const auto it = std::find_if(book.people().begin(), book.people().end(),
                                 [&](const auto& person) { return person->uniqueId == id; });
    ASSERT_NE(it, book.people().end());
    const kvp::AddressBookPerson& person = **it;
    EXPECT_EQ(person.firstName, orNull(card.value("first")));
    EXPECT_EQ(person.lastName, orNull(card.value("last")));
    EXPECT_EQ(person.title, orNull(card.value("prefix")));
    EXPECT_EQ(person.suffix, orNull(card.value("suffix")));
    EXPECT_EQ(person.nickname, orNull(card.value("nickname")));
    EXPECT_EQ(person.organization, orNull(card.value("org")));
    EXPECT_EQ(person.note, orNull(card.value("note")));
    EXPECT_EQ(person.isCompany, card.value("company").toBool());
    EXPECT_EQ(person.imageData.size(), card.value("photo").toInt());
    // Labels and values must agree in the same order. The size assertion returns from the lambda
    // alone, which keeps the index in range while the test goes on with the next fields.
    const auto compareLabeled = [](const QList<kvp::AddressBookPerson::LabeledValue>& ours,
                                   const QJsonArray& theirs) {
      ASSERT_EQ(ours.size(), theirs.size());
      for (qsizetype i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].label, orNull(theirs[i].toArray()[0]));
        EXPECT_EQ(ours[i].value, theirs[i].toArray()[1].toString());
      }
    };
    compareLabeled(person.emails, card.value("emails").toArray());
    compareLabeled(person.phones, card.value("phones").toArray());
    const QJsonArray addresses = card.value("addresses").toArray();
    ASSERT_EQ(person.addresses.size(), addresses.size());
    for (qsizetype i = 0; i < addresses.size(); ++i) {
      const QJsonObject a = addresses[i].toObject();
      EXPECT_EQ(person.addresses[i].label, orNull(a.value("label")));
      EXPECT_EQ(person.addresses[i].street, orNull(a.value("street")));
      EXPECT_EQ(person.addresses[i].city, orNull(a.value("city")));
      EXPECT_EQ(person.addresses[i].state, orNull(a.value("state")));
      EXPECT_EQ(person.addresses[i].zip, orNull(a.value("zip")));
      EXPECT_EQ(person.addresses[i].country, orNull(a.value("country")));
    }
  }
  // The broken cards and the oversized file are skipped and named; the .txt file is not read.
  const QString problems = book.problems().join('\n');
  EXPECT_TRUE(problems.contains("multi.vcf: card 1 cannot be read")) << problems.toStdString();
  EXPECT_TRUE(problems.contains("multi.vcf: card 2 has no END")) << problems.toStdString();
  EXPECT_TRUE(problems.contains("big.vcf: larger than")) << problems.toStdString();

  // The person view: the picture decodes, labels as the contact manager takes them.
  const auto anna = std::find_if(book.people().begin(), book.people().end(),
                                 [](const auto& p) { return p->uniqueId == "anna-1"; });
  const KvCAddressBookPerson view(*anna);
  EXPECT_EQ(view.image().size(), QSize(3, 2));
  EXPECT_EQ(view.full_name(), QString::fromUtf8("Dr. Anna Müller MBA"));
  EXPECT_EQ(view.emails()[1].toMap(), (QVariantMap{{"email", "anna@home.example"}}));
  const auto shop = std::find_if(book.people().begin(), book.people().end(),
                                 [](const auto& p) { return p->uniqueId == "urn:uuid:shop-2"; });
  EXPECT_EQ(KvCAddressBookPerson(*shop).addresses().first().toMap().value("type"), "other");
  EXPECT_TRUE(KvCAddressBookPerson(*shop).description().startsWith("AddressBookPerson: Company: "));
}

TEST(VCardReader, EscapesAndBadInput) {
  // Both \n and \N become a line break, and an escaped comma, semicolon or backslash loses its
  // escaping backslash. An unknown escape such as \x stays as it is, backslash included.
  EXPECT_EQ(kvp::VCardReader::unescape("a\\nb\\Nc\\,d\\;e\\\\f\\x"), "a\nb\nc,d;e\\f\\x");
  // An escaped separator does not split, and empty parts are kept: the two semicolons at the end
  // give two empty strings.
  EXPECT_EQ(kvp::VCardReader::splitStructured("a\\;b;c\\,d;;", u';'),
            (QStringList{"a;b", "c,d", "", ""}));
  QStringList problems;
  // A huge picture is left out, the card kept; no VERSION makes a card unreadable.
  const QByteArray big = "BEGIN:VCARD\nVERSION:3.0\nN:A;B;;;\nPHOTO;ENCODING=b:" +
                         QByteArray(kvp::VCardReader::kMaxPhotoBytes + 10, 'A').toBase64() +
                         "\nEND:VCARD\nBEGIN:VCARD\nN:C;D;;;\nEND:VCARD\n";
  const auto people = kvp::VCardReader::read(big, "x.vcf", &problems);
  ASSERT_EQ(people.size(), 1);
  EXPECT_TRUE(people[0].imageData.isEmpty());
  // One problem is for the picture that was left out, the other for the card without VERSION.
  EXPECT_EQ(problems.size(), 2);
  // Undecodable picture bytes give no image, without failing.
  kvp::AddressBookPerson junk;
  junk.imageData = "not a picture";
  EXPECT_TRUE(
      KvCAddressBookPerson(std::make_shared<const kvp::AddressBookPerson>(junk)).image().isNull());
}

class AddressBookContacts : public ContactsFixture {
 protected:
  // Each call overwrites the same cards.vcf, which also stays in the folder for code that later
  // opens the folder by its path. EXPECT_TRUE is used because a fatal gtest assertion cannot stand
  // in a function that returns a value.
  std::shared_ptr<const kvp::AddressBook> book(const QString& cards) {
    QFile file(QDir(folder.path()).filePath("cards.vcf"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cards.toUtf8());
    file.close();
    return std::make_shared<const kvp::AddressBook>(folder.path());
  }
  QTemporaryDir folder;
};

TEST_F(AddressBookContacts, SearchMatchesPrefixesOfEveryWord) {
  const KvCAddressBookContactManager manager(
      book("BEGIN:VCARD\nVERSION:3.0\nUID:1\nN:Adler;Anna;;;\nORG:Nordbank\nEND:VCARD\n"
           "BEGIN:VCARD\nVERSION:3.0\nUID:2\nN:Berg;Anton;;;\nNICKNAME:Toni\nEND:VCARD\n"
           "BEGIN:VCARD\nVERSION:3.0\nUID:3\nN:;;;;\nORG:Bank Nord\nEND:VCARD\n"));
  // Flattens a missing result to an empty list, so the cases that must give no result at all are
  // checked on the optional itself.
  const auto ids = [](const std::optional<QList<KvCAddressBookPerson>>& people) {
    QStringList list;
    for (const KvCAddressBookPerson& p : people.value_or(QList<KvCAddressBookPerson>()))
      list << p.addressbook_id();
    return list;
  };
  // "an" begins both Anna and Anton. With two words each has to begin some name of the person, so
  // "AN BERG" leaves out Anna Adler, who has nothing beginning with "berg".
  EXPECT_EQ(ids(manager.findAddressBookPeopleWithSearchString("an")), (QStringList{"1", "2"}));
  EXPECT_EQ(ids(manager.findAddressBookPeopleWithSearchString("AN BERG")), QStringList{"2"});
  EXPECT_EQ(ids(manager.findAddressBookPeopleWithSearchString("toni")), QStringList{"2"});
  // "Nordbank" begins with the word, "Bank Nord" only holds it in its middle.
  EXPECT_EQ(ids(manager.findAddressBookPeopleWithSearchString("nord")), QStringList{"1"});
  // Blanks alone count as a search that finds nobody, while a null search string gives no result
  // at all.
  EXPECT_EQ(ids(manager.findAddressBookPeopleWithSearchString("  ")), QStringList{});
  EXPECT_FALSE(manager.findAddressBookPeopleWithSearchString(QString()));
  EXPECT_FALSE(manager.findAddressBookPeopleWithOneWordSearchString(""));
  EXPECT_EQ(manager.allAddressBookPeople()->size(), 3);
  // Without a configured folder there is no access: nothing found.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QVariant(),
                                                            kvp::AddressBook::folderDefaultsKey());
  // A manager made without a book takes the folder from the user defaults; the one above keeps the
  // book it was given.
  EXPECT_FALSE(KvCAddressBookContactManager().allAddressBookPeople());
  EXPECT_EQ(cm->searchAddressbookContacts("an"), QList<KvCAddressBookPerson>());
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(folder.path(),
                                                            kvp::AddressBook::folderDefaultsKey());
  EXPECT_EQ(cm->searchAddressbookContacts("an")->size(), 2);
  EXPECT_FALSE(cm->searchAddressbookContacts(""));
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QVariant(),
                                                            kvp::AddressBook::folderDefaultsKey());
}

// Names in the folder are joined as plain components only: a card or collection whose name
// begins with ':' (Qt would read one of its own resources for it) is skipped and named among the
// problems; the other cards are read.
TEST_F(AddressBookContacts, NamesBeginningWithAColonAreSkippedAndNamed) {
  const QByteArray card = "BEGIN:VCARD\nVERSION:3.0\nUID:%1\nN:Berg;Anna;;;\nEND:VCARD\n";
  const auto write = [&](const QString& relative, const char* uid) {
    // Joined by hand because QDir::filePath() returns absolute paths unchanged, and Qt counts a
    // name beginning with ':' as absolute. The file would then not land in the folder.
    QFile file(folder.path() + QLatin1Char('/') + relative);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    file.write(QString::fromLatin1(card).arg(QLatin1String(uid)).toUtf8());
  };
  ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/:collection")));
  write(QStringLiteral("plain.vcf"), "plain");
  write(QStringLiteral(":colon.vcf"), "colon");
  write(QStringLiteral(":collection/inner.vcf"), "inner");
  const kvp::AddressBook book(folder.path());
  ASSERT_EQ(book.people().size(), 1);
  const QString problems = book.problems().join(QLatin1Char('\n'));
  // The collection is reported under its own name, and the card inside it, itself a plain name, is
  // not among the people.
  for (const char* name : {":colon.vcf", ":collection"})
    EXPECT_TRUE(problems.contains(QStringLiteral("%1: not a plain file name").arg(name)))
        << problems.toStdString();
}

// Without a setting the user's standard vCard folder ($XDG_DATA_HOME/contacts) is the address
// book; a folder the user chose wins over it.
TEST_F(AddressBookContacts, TheStandardVCardFolderServesUntilTheUserChoosesAnother) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  // qgetenv() returns an empty array both for an unset and for an empty variable, so whether it
  // was set is remembered separately for the restoration at the end.
  const bool hadPrevious = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey(kvp::AddressBook::folderDefaultsKey());
  const QString standard = QDir(data.path()).filePath(QStringLiteral("contacts"));
  // standardFolder() names the path whether or not it exists; folderPath() stays empty until the
  // folder is there.
  EXPECT_EQ(kvp::AddressBook::standardFolder(), standard);
  EXPECT_TRUE(kvp::AddressBook::folderPath().isEmpty()) << "no such folder yet";
  EXPECT_FALSE(kvp::AddressBook::sharedAddressBook());
  // The card goes one level down, into a collection folder, and is still found.
  ASSERT_TRUE(QDir().mkpath(standard + QStringLiteral("/default")));
  QFile card(standard + QStringLiteral("/default/anna.vcf"));
  ASSERT_TRUE(card.open(QIODevice::WriteOnly));
  card.write(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nN:Berg;Anna;;;\r\nFN:Anna Berg\r\n"
      "END:VCARD\r\n");
  card.close();
  EXPECT_EQ(kvp::AddressBook::folderPath(), standard);
  ASSERT_TRUE(KvCAddressBookContactManager().allAddressBookPeople());
  EXPECT_EQ(KvCAddressBookContactManager().allAddressBookPeople()->size(), 1);
  EXPECT_EQ(cm->searchAddressbookContacts("ber")->size(), 1);
  // The user's own folder wins.
  defaults.setObjectForKey(folder.path(), kvp::AddressBook::folderDefaultsKey());
  EXPECT_EQ(kvp::AddressBook::folderPath(), folder.path());
  // The chosen folder holds no cards. The result is an empty list, so the card of the standard
  // folder is not mixed in.
  EXPECT_EQ(KvCAddressBookContactManager().allAddressBookPeople()->size(), 0);
  defaults.removeObjectForKey(kvp::AddressBook::folderDefaultsKey());
  if (hadPrevious)
    qputenv("XDG_DATA_HOME", previous);
  else
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(AddressBookContacts, WhetherAContactStandsForAPerson) {
  const auto people =
      KvCAddressBookContactManager(
          book("BEGIN:VCARD\nVERSION:3.0\nUID:plain\nN:Adler;Anna;;;\nEND:VCARD\n"
               "BEGIN:VCARD\nVERSION:3.0\nUID:mail\nN:Adler;Anna;;;\nEMAIL:Anna@Example.org\nEND:"
               "VCARD\n"
               "BEGIN:VCARD\nVERSION:3.0\nUID:noname\nN:;;;;\nORG:Firm\nEND:VCARD\n"))
          .allAddressBookPeople()
          .value();
  KvCDContact* bare = person("Anna", "Adler");
  KvCDContact* mailed = person("Anna", "Adler");
  cm->addEmailTypeForContact("anna@example.ORG", QString(), mailed);
  KvCDContact* other = person("anna", "Adler");
  KvCDContact* nameless = cm->addNewContact();
  struct Case {
    KvCDContact* contact;
    // Index into people, in the order of the cards: 0 has no e-mail, 1 has one and 2 has an
    // organization but no name.
    int person;
    bool equal;
  };
  // The names must be equal, and a contact with an e-mail address must also share one with the
  // person. So mailed matches person 1 but not person 0, and nameless matches person 2 because
  // both names are empty.
  const Case cases[] = {
      {bare, 0, true},     {bare, 1, true},    // no e-mail on the contact
      {mailed, 0, false},  {mailed, 1, true},  // a shared address, case ignored
      {other, 0, false},                       // names compare exactly
      {nameless, 2, true}, {bare, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KvCContactManager::isEqualContactToAddressBookContact(c.contact, &people[c.person]),
              c.equal)
        << c.person;
  EXPECT_FALSE(KvCContactManager::isEqualContactToAddressBookContact(bare, nullptr));
}

TEST_F(AddressBookContacts, CreatingAContactFromAPerson) {
  const auto people =
      KvCAddressBookContactManager(
          book("BEGIN:VCARD\nVERSION:4.0\nUID:s\nKIND:org\nORG:Shop\nNOTE:Open "
               "late\nEMAIL:a@shop.example\n"
               "EMAIL;TYPE=work:b@shop.example\nADR:;;Markt 1;Wien;;1010;Austria\nEND:VCARD\n"))
          .allAddressBookPeople()
          .value();
  // Drops earlier callbacks, so the comparison below shows that creating the contact with all its
  // details reports just one change of the company list.
  gui.calls.clear();
  KvCDContact* contact = cm->createNewContactFromAddressbookContact(&people[0]);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(gui.calls, QStringList{"company"});
  EXPECT_TRUE(cm->companies().contains(contact));
  EXPECT_FALSE(contact->is_person());
  EXPECT_TRUE(contact->addressbook_sync());
  EXPECT_EQ(contact->company_name(), "Shop");
  EXPECT_EQ(contact->comment(), "Open late");
  ASSERT_EQ(contact->countOfEmails(), 2);
  ASSERT_EQ(contact->countOfAddresses(), 1);
  KvCDAddress* address = contact->addresses().first();
  // The card gives the address no TYPE, and its country name Austria is stored as the code AT.
  EXPECT_EQ(address->address_type(), "other");
  EXPECT_EQ(address->country(), "AT");
  EXPECT_EQ(cm->createNewContactFromAddressbookContact(nullptr), nullptr);
  save();
}

}  // namespace
