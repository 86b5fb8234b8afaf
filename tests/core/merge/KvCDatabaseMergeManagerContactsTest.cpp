// The contacts phase end to end: packages made by the database manager, edited through their own
// contexts, merged by the real engine with a scripted merge window.

#include "KvCDContact.h"
#include "KvColor.h"
#include "KvCTagKeywordManager.h"
#include "MergeTestSupport.h"

using namespace mergetest;

namespace {

// Categories raise same-object questions too, so the tests below need this text to tell the
// contact questions from those.
QString contactQuestion(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// A failed fetch gives an empty list, so an expected count above zero fails on it as well.
QList<kvp::ManagedObject*> contactTestObjects(kvp::ManagedObjectContext* context,
                                              const QString& entity) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  return context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>());
}

// A contact given by a few fields; details as "kind:value[:type]" ("iban:DE12", "acct:1:2:280"
// for account, bank and country, "mail:x@y:work", "phone:1:home", "other:name", "addr:…").
struct ContactSpec {
  // The defaults let a test name just the leading fields: {"Anna"} is a person with a first name
  // and nothing else. The order is first name, last name, company, nickname, details, and the flag
  // for an empty last name.
  ContactSpec(QString f = {}, QString l = {}, QString c = {}, QString n = {}, QStringList d = {},
              bool e = false)
      : first(std::move(f)),
        last(std::move(l)),
        company(std::move(c)),
        nick(std::move(n)),
        details(std::move(d)),
        lastEmpty(e) {}
  QString first, last, company, nick;
  QStringList details;
  bool lastEmpty;  // an empty last name rather than none
};

// Inserts the contact and its details into the given context; edit saves them afterwards. A spec
// with a company name becomes a company, one without becomes a person.
kvp::ManagedObject* addContact(kvp::ManagedObjectContext* context, const ContactSpec& spec) {
  auto* contact = context->insertNewObject<KvCDContact>("Contact");
  contact->setValueForKey(spec.company.isEmpty(), "is_person");
  // An empty field of the spec is not written, so the attribute stays missing instead of becoming
  // an empty string. The merge treats the two differently, and the names test depends on it.
  if (!spec.first.isEmpty()) contact->setValueForKey(spec.first, "first_name");
  if (!spec.last.isEmpty()) contact->setValueForKey(spec.last, "last_name");
  // The one way to get an empty but present last name, because the line above skips empty strings.
  if (spec.lastEmpty) contact->setValueForKey(QString(""), "last_name");
  if (!spec.company.isEmpty()) contact->setValueForKey(spec.company, "company_name");
  if (!spec.nick.isEmpty()) contact->setValueForKey(spec.nick, "nick_name");
  for (const QString& detail : spec.details) {
    // The colon separates the parts, so a value cannot contain one. "acct:1:2:280" gives part[1] =
    // "1" as the account, part[2] = "2" as the bank and part[3] = "280" as the country.
    const QStringList part = detail.split(':');
    kvp::ManagedObject* object = nullptr;
    if (part[0] == "iban" || part[0] == "acct") {
      object = context->insertNewObjectForEntityForName("AccountRelationship");
      if (part[0] == "iban") {
        object->setValueForKey(part[1], "iban");
        // The written and the clean form get the same text, which fits because the test's IBANs
        // contain no blanks. The same goes for the account and bank numbers below.
        object->setValueForKey(part[1], "iban_clean");
      } else {
        object->setValueForKey(part[1], "account_id_clean");
        object->setValueForKey(part[2], "bank_id_clean");
        object->setValueForKey(part[1], "account_id");
        object->setValueForKey(part[2], "bank_id");
        // Without a fourth part the country is not set at all. "acct:1:2" is how the tests express
        // an account whose country is missing.
        if (part.size() > 3) object->setValueForKey(part[3].toInt(), "country");
      }
    } else if (part[0] == "mail") {
      object = context->insertNewObjectForEntityForName("Email");
      object->setValueForKey(part[1], "email");
      if (part.size() > 2) object->setValueForKey(part[2], "email_type");
    } else if (part[0] == "phone") {
      object = context->insertNewObjectForEntityForName("PhoneNumber");
      object->setValueForKey(part[1], "number");
      if (part.size() > 2) object->setValueForKey(part[2], "number_type");
    } else if (part[0] == "other") {
      object = context->insertNewObjectForEntityForName("ContactOtherName");
      object->setValueForKey(part[1], "name");
    } else if (part[0] == "addr") {  // addr:street:city:zip:state:country:type, "-" for none
      object = context->insertNewObjectForEntityForName("Address");
      const char* keys[] = {"street", "city", "zip", "state", "country", "address_type"};
      // A shorter spec stops early and leaves the remaining attributes unset, as "-" does for a
      // single one. In "addr:Weg 1:Ort:123:-:DE:home" the state is missing, while "DE" still lands
      // in country.
      for (int i = 0; i < 6 && i + 1 < part.size(); ++i)
        if (part[i + 1] != "-") object->setValueForKey(part[i + 1], keys[i]);
    }
    // An unknown kind leaves the pointer null and adds nothing. The link is set from the detail's
    // side; the tests read it from the contact's side, through emails, addresses and the like.
    if (object) object->setRelatedObject("contact", contact);
  }
  return contact;
}

// Works like the category tests: build packages, script the answers, merge, read the result.
// Contacts of two separately made databases have to be recognised by content, those of a copy by
// their common sync_unique_id, and the tests choose between makeDatabase twice and copyOf
// accordingly.
class ContactMergeTest : public LocalMergeTest {
 protected:
  // Changes reach the package through saveChanges here and not through the close, which is told
  // not to save. A change that skips this helper would be missing in the merge.
  void edit(const QUrl& url, const std::function<void(kvp::ManagedObjectContext*)>& change) {
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
    change(handle->managedObjectContext());
    ASSERT_TRUE(handle->saveChanges(nullptr));
    handle->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  }
  // Call it after the common contacts are saved and before the two sides are edited apart; later
  // edits of the source do not reach the copy.
  QUrl copyOf(const QUrl& url, const QString& name) {
    const QString copy =
        QDir(manager->databasesFolderURL().toLocalFile())
            .filePath(KvCDatabaseManager::newDatabaseID() + " - " + name + ".kvdb");
    copyPackage(url.toLocalFile(), copy);
    manager->reloadAvailableDatabases();
    return QUrl::fromLocalFile(copy);
  }
  // Reads a package's context.
  void read(const QUrl& url, const std::function<void(kvp::ManagedObjectContext*)>& look) {
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    look(manager->openDatabaseManagerForURL(url)->managedObjectContext());
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  }
  // Looks at the first name and the company name alike, so persons and companies are found by one
  // call. It returns nullptr if nothing matches, which the deletion test uses as its check.
  static kvp::ManagedObject* withFirstName(kvp::ManagedObjectContext* context,
                                           const QString& name) {
    for (kvp::ManagedObject* contact : contactTestObjects(context, "Contact"))
      if (contact->stringValue("first_name") == name ||
          contact->stringValue("company_name") == name)
        return contact;
    return nullptr;
  }
  // Counts by kind and wording together, so the questions about the standard categories do not get
  // in.
  int sameContactQuestions() const {
    int count = 0;
    for (const auto& quest : gui.mergeGui->questions)
      if (quest->isSameObjectQuestion() &&
          quest->question() == contactQuestion("_CONTACT_SAME_CONTACTS_QUEST"))
        ++count;
    return count;
  }
};

TEST_F(ContactMergeTest, BankAccountsAndAddressesLeadToAQuestionOnlyWhenUniqueOnBothSides) {
  struct Case {
    const char* title;
    QList<ContactSpec> inA, inB;
    // 6 says that the two are the same contact, 7 that they are not. It is given to each contact
    // question of the case.
    quint64 sameAnswer;
    // Expected number of same-contact questions. It is 0 where the shared detail occurs twice on
    // one side, since there is no telling which contact is meant.
    int questions;
    // A's contacts plus those of B that found no partner. "IBAN twice in B" gives 1 + 2 = 3, "IBAN
    // once on each side, same" gives 1 + 0 = 1.
    int contactsAfter;  // in the result
  } cases[] = {
      {"IBAN once on each side, same",
       {{"Ann", "", "", "", {"iban:DE01"}}},
       {{"Bob", "", "", "", {"iban:DE01"}}},
       6,
       1,
       1},
      {"IBAN once on each side, not the same: the next tests find nothing, a copy",
       {{"Ann", "", "", "", {"iban:DE01"}}},
       {{"Bob", "", "", "", {"iban:DE01"}}},
       7,
       1,
       2},
      {"IBAN twice in B",
       {{"Ann", "", "", "", {"iban:DE01"}}},
       {{"Bob", "", "", "", {"iban:DE01"}}, {"Cid", "", "", "", {"iban:DE01"}}},
       6,
       0,
       3},
      {"IBAN twice in A",
       {{"Ann", "", "", "", {"iban:DE01"}}, {"Dan", "", "", "", {"iban:DE01"}}},
       {{"Bob", "", "", "", {"iban:DE01"}}},
       6,
       0,
       3},
      {"IBAN twice in A, one of them matched before by e-mail: still ambiguous",
       {{"Ann", "", "", "", {"iban:DE01", "mail:a@x"}}, {"Dan", "", "", "", {"iban:DE01"}}},
       {{"Bob", "", "", "", {"mail:a@x"}}, {"Cid", "", "", "", {"iban:DE02", "iban:DE01"}}},
       6,
       1,
       3},
      {"account numbers with countries 280 and 40: the first B contact is asked",
       {{"Ann", "", "", "", {"acct:1:2"}}},
       {{"Bob", "", "", "", {"acct:1:2:280"}}, {"Cid", "", "", "", {"acct:1:2:40"}}},
       6,
       1,
       2},
      {"account numbers, one country missing: no question",
       {{"Ann", "", "", "", {"acct:1:2:280"}}},
       {{"Bob", "", "", "", {"acct:1:2:280"}}, {"Cid", "", "", "", {"acct:1:2"}}},
       6,
       0,
       3},
      {"phone and other name unique",
       {{"Ann", "", "", "", {"phone:123"}}, {"Eve", "", "", "", {"other:Evi"}}},
       {{"Bob", "", "", "", {"phone:123"}}, {"Fay", "", "", "", {"other:EVI"}}},
       6,
       2,
       2},
  };
  // In the case with an earlier e-mail match, Bob joins Ann, yet DE01 still counts twice in A, so
  // Cid is copied: 2 + 1 = 3. With countries 280 and 40, B's accounts differ from one another and
  // both fit Ann's account without a country; Bob comes first and Cid is copied, giving 2. With
  // 280 and a missing country, B's two accounts fit each other, neither is unique, and the result
  // is 1 + 2 = 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The position in the array, from 0 upwards, gives each case its own pair of database names.
    // It works because c is a reference into the array; a copy would have an unrelated address.
    const QUrl a = makeDatabase(QStringLiteral("KA %1").arg(&c - cases));
    const QUrl b = makeDatabase(QStringLiteral("KB %1").arg(&c - cases));
    edit(a, [&](kvp::ManagedObjectContext* context) {
      for (const ContactSpec& spec : c.inA) addContact(context, spec);
    });
    edit(b, [&](kvp::ManagedObjectContext* context) {
      for (const ContactSpec& spec : c.inB) addContact(context, spec);
    });
    gui.mergeGui->questions.clear();
    const QString sameText = contactQuestion("_CONTACT_SAME_CONTACTS_QUEST");
    gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
      if (quest.isSameObjectQuestion())
        return quest.question() == sameText ? c.sameAnswer : 6;  // categories: the same
      return 1;
    };
    const QUrl merged = merge(a, b);
    // The script refers to locals of this pass of the loop and is taken away before they end.
    gui.mergeGui->policy = nullptr;
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_EQ(sameContactQuestions(), c.questions);
    read(merged, [&](kvp::ManagedObjectContext* context) {
      EXPECT_EQ(contactTestObjects(context, "Contact").size(), c.contactsAfter);
    });
  }
}

TEST_F(ContactMergeTest, NamesAskEveryQualifyingContactAndAMissingNameIsNotAnEmptyOne) {
  const QUrl a = makeDatabase("Names A");
  const QUrl b = makeDatabase("Names B");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    // Four near misses for B's "Anna" with nickname "Annie". The nicknames "one" and "two" are
    // there to tell the first two apart in the questions, as their first names differ just in
    // case.
    addContact(context, {"anna", "", "", "one", {}});
    addContact(context, {"Anna", "", "", "two", {}, true});  // empty last name
    addContact(context, {"", "", "Anna", "", {}});           // a company
    addContact(context, {"Zed", "", "", "annie", {}});
  });
  edit(b, [&](kvp::ManagedObjectContext* context) {
    addContact(context, {"Anna", "", "", "Annie", {}});
  });
  gui.mergeGui->questions.clear();
  QStringList askedNicks;
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    if (!quest.isSameObjectQuestion()) return 1;
    if (quest.question() != contactQuestion("_CONTACT_SAME_CONTACTS_QUEST")) return 6;
    // objectA is the map of A's contact, and its nickname shows which of the four was offered. The
    // list keeps the order of the questions, which is checked as well.
    askedNicks << quest.objectA().toMap().value("nick_name").toString();
    // Refusing each offer makes the matching go on to the next test; a 6 for "one" would hide
    // whether the nickname is tried at all.
    return 7;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  // Test 6 asks about "anna" only (empty is not missing, a company is no person); test 7 then
  // asks about the nickname; "not the same" to both makes a copy.
  EXPECT_EQ(askedNicks, (QStringList{"one", "annie"}));
  read(merged, [&](kvp::ManagedObjectContext* context) {
    // Four contacts of A and the copy of B's "Anna", which was refused twice: 4 + 1 = 5.
    EXPECT_EQ(contactTestObjects(context, "Contact").size(), 5);
  });
}

TEST_F(ContactMergeTest, ACancelledSameContactQuestionEndsTheMergeWithoutAResult) {
  const QUrl a = makeDatabase("Cancel A");
  const QUrl b = makeDatabase("Cancel B");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    // Two matching pairs are needed here. With Anna alone, a single question would not show that
    // the matching stopped.
    addContact(context, {"Anna"});
    addContact(context, {"Bert"});
  });
  edit(b, [&](kvp::ManagedObjectContext* context) {
    addContact(context, {"Anna"});
    addContact(context, {"Bert"});
  });
  gui.mergeGui->questions.clear();
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    if (!quest.isSameObjectQuestion()) return 1;
    if (quest.question() != contactQuestion("_CONTACT_SAME_CONTACTS_QUEST")) return 6;
    // 0 stands for a cancelled question. The category questions before it are answered normally,
    // so the merge gets as far as the contacts.
    return 0;
  };
  // A cancelled merge reports itself by an empty URL.
  EXPECT_TRUE(merge(a, b).isEmpty());
  gui.mergeGui->policy = nullptr;
  EXPECT_EQ(sameContactQuestions(), 1);  // the matching stopped at the first answer
  // The store the merge was working on must not be left behind in the merge folder either.
  EXPECT_TRUE(mergeFolderHoldsNoStore());
}

// One family without a last synchronisation: every differing field is asked in the table's order.
TEST_F(ContactMergeTest, FieldsFollowTheAnswersCommentAndKeywordsMayKeepBoth) {
  const QUrl a = makeDatabase("Fields");
  QString id;
  edit(a, [&](kvp::ManagedObjectContext* context) {
    kvp::ManagedObject* contact = addContact(context, {"Anna", "Alt", "", "", {"mail:a@x:work"}});
    contact->setValueForKey(QString("x"), "comment");
    contact->setValueForKey(QString("k1 k2"), "keywords");
    contact->setValueForKey(false, "addressbook_sync");
    // Remembered to prove later that the merged contact is still the same object and not a new one
    // with the same fields.
    id = contact->stringValue("sync_unique_id");
  });
  const QUrl b = copyOf(a, "Fields copy");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    kvp::ManagedObject* contact = withFirstName(context, "Anna");
    // The nickname is changed on both sides after the copy, the last name just in B. Without a
    // last synchronisation this makes no difference: both are asked.
    contact->setValueForKey(QString("A-Nick"), "nick_name");
  });
  edit(b, [&](kvp::ManagedObjectContext* context) {
    kvp::ManagedObject* contact = withFirstName(context, "Anna");
    contact->setValueForKey(QString("Neu"), "last_name");
    contact->setValueForKey(QString("B-Nick"), "nick_name");
    contact->setValueForKey(QString("y"), "comment");
    contact->setValueForKey(QString("k2 k3"), "keywords");
    // A has false here. The two values are combined rather than asked about, so true must come out
    // although the script would answer 1, for A.
    contact->setValueForKey(true, "addressbook_sync");
    // A has no unique_id, so there is nothing to conflict with and B's value is filled in.
    contact->setValueForKey(QString("U-1"), "unique_id");
    addContact(context, {"Only", "B", "", "", {"phone:9"}});
    // A second e-mail of the same address and another type, and a new one.
    kvp::ManagedObject* mail = context->insertNewObjectForEntityForName("Email");
    mail->setValueForKey(QString("b@x"), "email");
    mail->setRelatedObject("contact", contact);
  });
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const QByteArray digestB = packageDigest(b.toLocalFile());
  gui.mergeGui->questions.clear();
  QStringList asked;
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    if (quest.isSameObjectQuestion()) return 6;
    // Records the field of each question that is not about sameness, in the order asked. The
    // fields settled without a question must not turn up in this list.
    asked << quest.propertyToHighlight();
    if (quest.propertyToHighlight() == "last_name") return 2;
    if (quest.propertyToHighlight() == "nick_name") return 1;
    // These two fields allow answer 3, keep both. Comments are then joined by a line break, A's
    // first: "x" and "y" give "x", a new line, "y". Keywords are united, so k2 occurs once.
    if (quest.propertyToHighlight() == "comment" || quest.propertyToHighlight() == "keywords")
      return 3;
    return 1;
  };
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
  EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
  // Four questions, in this order. addressbook_sync, unique_id, the added e-mail and the contact
  // "Only" are missing from the list because they are merged without asking.
  EXPECT_EQ(asked, (QStringList{"last_name", "nick_name", "comment", "keywords"}));
  read(merged, [&](kvp::ManagedObjectContext* context) {
    kvp::ManagedObject* anna = withFirstName(context, "Anna");
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->stringValue("sync_unique_id"), id);
    EXPECT_EQ(anna->stringValue("last_name"), "Neu");
    EXPECT_EQ(anna->stringValue("nick_name"), "A-Nick");
    EXPECT_EQ(anna->stringValue("comment"), "x\ny");
    QStringList tags = KvCTagKeywordManager::tagsFromString(anna->stringValue("keywords"));
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"k1", "k2", "k3"}));
    EXPECT_TRUE(anna->boolValue("addressbook_sync"));  // YES and NO make YES, unasked
    EXPECT_EQ(anna->stringValue("unique_id"), "U-1");  // A had none
    // Values taken from B carry the merge's time.
    EXPECT_GE(anna->dateValue("sync_last_change_date").toSecsSinceEpoch(), before - 2);
    QStringList mails;
    for (kvp::ManagedObject* mail : anna->relatedObjects("emails"))
      mails << mail->stringValue("email");
    mails.sort();
    // a@x came into B with the copy and is recognised as the same e-mail, so it appears once; b@x
    // is added from B.
    EXPECT_EQ(mails, (QStringList{"a@x", "b@x"}));
    kvp::ManagedObject* only = withFirstName(context, "Only");
    ASSERT_TRUE(only);
    // A contact that exists just in B has to bring its details along, not merely its own fields.
    ASSERT_EQ(only->relatedObjects("phone_numbers").size(), 1);
    EXPECT_EQ(only->relatedObjects("phone_numbers").first()->stringValue("number"), "9");
  });
}

// A conflict answered with A's values must not be reopened by the next synchronisation: B's later
// date would otherwise make B the winner then and overwrite the user's choice.
TEST_F(ContactMergeTest, AConflictKeptForAStaysDecidedWhenBIsMergedAgain) {
  const QUrl a = makeDatabase("Again");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    addContact(context, {"Anna", "Alt", "", "", {}});
  });
  const QUrl b = copyOf(a, "Again copy");
  // Two hours and one hour ago: B's edit is the later one, and both are over before the
  // synchronisation date set for the second merge.
  const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-7200);
  const QDateTime later = earlier.addSecs(3600);
  for (const auto& [url, comment, when] :
       {std::tuple{a, QString("from A"), earlier}, std::tuple{b, QString("from B"), later}})
    edit(url, [&comment = comment, &when = when](kvp::ManagedObjectContext* context) {
      kvp::ManagedObject* contact = withFirstName(context, "Anna");
      contact->setValueForKey(comment, "comment");
      // Written last and by the primitive setter, so that the given moment is stored and the check
      // can compare with it to the second.
      contact->setPrimitiveValueForKey(when, "sync_last_change_date");
    });
  gui.mergeGui->policy = [](const KvCMergeConflictQuest& quest) -> quint64 {
    return quest.isSameObjectQuestion() ? 6 : 1;
  };
  const QUrl merged = merge(a, b);
  ASSERT_FALSE(merged.isEmpty());
  const auto check = [&](const QUrl& url) {
    read(url, [&](kvp::ManagedObjectContext* context) {
      kvp::ManagedObject* anna = withFirstName(context, "Anna");
      ASSERT_TRUE(anna);
      EXPECT_EQ(anna->stringValue("comment"), "from A");
      // A's comment was kept, but the contact takes over B's later date. This is what removes B's
      // advantage in the next merge.
      EXPECT_EQ(anna->dateValue("sync_last_change_date").toSecsSinceEpoch(),
                later.toSecsSinceEpoch());
    });
  };
  check(merged);

  // Lies after both edits, so the second merge sees B's change as older than the last
  // synchronisation.
  factory->lastSync = QDateTime::currentDateTimeUtc();
  gui.mergeGui->questions.clear();
  gui.mergeGui->policy = [](const KvCMergeConflictQuest& quest) -> quint64 {
    // Would now choose B. A reopened conflict would turn the comment into "from B", and the final
    // check would fail.
    return quest.isSameObjectQuestion() ? 6 : 2;
  };
  // The first result takes the place of A, while B is the same unchanged package as before.
  const QUrl again = merge(merged, b);
  // The date is cleared before the assertions, so that an early return cannot leave it set.
  factory->lastSync.reset();
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(again.isEmpty());
  for (const auto& quest : gui.mergeGui->questions)
    EXPECT_NE(quest->propertyToHighlight(), "comment");
  check(again);
}

// Two families: details of a contact matched by content are matched by content too.
TEST_F(ContactMergeTest, DetailsOfAMatchedContactMatchByContentOrAreAdded) {
  const QUrl a = makeDatabase("Details A");
  const QUrl b = makeDatabase("Details B");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    // Each detail here has a counterpart in B that is equal or differs in one point: the type of
    // c@x, the missing state of "Weg 1", the missing country of account 77.
    addContact(context,
               {"Anna",
                "Berg",
                "",
                "",
                {"iban:DE01", "mail:a@x:work", "mail:c@x:home", "addr:Weg 1:Ort:123:-:DE:home",
                 "addr:Weg 2:Ort:123:BY:DE:home", "acct:77:88"}});
  });
  edit(b, [&](kvp::ManagedObjectContext* context) {
    kvp::ManagedObject* anna = addContact(
        context, {"Anna",
                  "Berg",
                  "",
                  "",
                  {"iban:DE01", "mail:a@x:work", "mail:c@x:work", "addr:Weg 1:Ort:123:-:DE:home",
                   "addr:Weg 2:Ort:123:BY:DE:home", "acct:77:88:280"}});
    for (kvp::ManagedObject* relation : anna->relatedObjects("account_relationship"))
      if (relation->stringValue("iban_clean") == "DE01")
        relation->setValueForKey(QString("OTHER"), "account_id_clean");
  });
  gui.mergeGui->questions.clear();
  gui.mergeGui->policy = [](const KvCMergeConflictQuest& quest) -> quint64 {
    return quest.isSameObjectQuestion() ? 6 : 1;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  read(merged, [&](kvp::ManagedObjectContext* context) {
    // The two Annas must have become one contact first; the counts of details below make sense
    // just for a joined one.
    ASSERT_EQ(contactTestObjects(context, "Contact").size(), 1);
    kvp::ManagedObject* anna = withFirstName(context, "Anna");
    QStringList mails;
    for (kvp::ManagedObject* mail : anna->relatedObjects("emails"))
      mails << mail->stringValue("email") + "/" + mail->stringValue("email_type");
    mails.sort();
    // Same address and type matched once; same address, other type created.
    EXPECT_EQ(mails, (QStringList{"a@x/work", "c@x/home", "c@x/work"}));
    // The address without a state never matches by content: a further one; the full one matched.
    EXPECT_EQ(anna->relatedObjects("addresses").size(), 3);
    // IBAN equal with other account numbers: matched; account numbers without IBAN and one
    // country missing: matched.
    EXPECT_EQ(anna->relatedObjects("account_relationship").size(), 2);
  });
}

TEST_F(ContactMergeTest, DeletedContactsAndDetailsStayDeletedOnEitherSide) {
  const QUrl a = makeDatabase("Gone");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    // Each kind of deletion occurs once per side: a whole contact, and a detail of a contact that
    // stays. "Kept" loses its account in A and its e-mail in B.
    addContact(context, {"GoneInA"});
    addContact(context, {"GoneInB", "", "", "", {"mail:g@x:work"}});
    addContact(context, {"Kept", "", "", "", {"mail:k@x:work", "iban:DE09"}});
  });
  // The common ids are what lets the merge tell a deleted contact from one that the other side has
  // added.
  const QUrl b = copyOf(a, "Gone copy");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    context->deleteObject(withFirstName(context, "GoneInA"));
    for (kvp::ManagedObject* relation :
         withFirstName(context, "Kept")->relatedObjects("account_relationship"))
      context->deleteObject(relation);
  });
  edit(b, [&](kvp::ManagedObjectContext* context) {
    context->deleteObject(withFirstName(context, "GoneInB"));
    for (kvp::ManagedObject* mail : withFirstName(context, "Kept")->relatedObjects("emails"))
      context->deleteObject(mail);
  });
  gui.mergeGui->questions.clear();
  gui.mergeGui->policy = [](const KvCMergeConflictQuest& quest) -> quint64 {
    // Answering 1, for A, must not bring back what B has deleted: a deletion is carried over
    // without being put to the user.
    return quest.isSameObjectQuestion() ? 6 : 1;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  // Contacts of one family are paired by id, so the question whether two are the same must not
  // come up.
  EXPECT_EQ(sameContactQuestions(), 0);
  read(merged, [&](kvp::ManagedObjectContext* context) {
    EXPECT_FALSE(withFirstName(context, "GoneInA"));
    EXPECT_FALSE(withFirstName(context, "GoneInB"));
    kvp::ManagedObject* kept = withFirstName(context, "Kept");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->relatedObjects("emails").isEmpty());
    EXPECT_TRUE(kept->relatedObjects("account_relationship").isEmpty());
    // Looks at the whole store and not just at "Kept": the e-mail of the deleted "GoneInB" must be
    // gone as well and not remain without a contact.
    EXPECT_TRUE(contactTestObjects(context, "Email").isEmpty());
  });
}

}  // namespace
