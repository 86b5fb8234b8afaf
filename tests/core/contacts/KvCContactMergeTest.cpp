/*
 * Drives contact merges from start to finish and checks the resulting contact, the questions put
 * to the GUI and what the database holds afterwards. The manager hands a disagreement to the GUI
 * protocol; the test double picks an index at once but delivers it from the event loop, so those
 * tests run the loop until the merge has finished before they look at the result. Merges of a
 * single contact, of invalid input or without a GUI are finished when startMerge returns. Contact
 * counts are compared with a number taken before the merge, since contacts of earlier steps may
 * still be there.
 */
#include "ContactsTestSupport.h"

#include "KvCContactMergeGuiProtocol.h"
#include "KvCContactMergeManager.h"
#include "KvCDAnalyserObject.h"
#include "KvCTagKeywordManager.h"
#include "KvColor.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include <functional>

namespace {

using namespace contactstest;

// Answers each conflict later through the event loop, with the index `choose` gives (or
// cancels when it gives -1), and records the questions.
class LaterGui : public KvCContactMergeGuiProtocol {
 public:
  // Runs inside the question itself, so a test can also use it to change the database while the
  // merge is waiting. The default takes the first candidate.
  std::function<qsizetype(int type, const QVariantList& values)> choose =
      [](int, const QVariantList&) { return 0; };
  QList<int> asked;
  QList<QVariantList> values;
  // Counts the calls instead of setting a flag, so that a second finish would show.
  int finished = 0;
  void solveConflictTypeAndValuesForMergeManager(int type, const QVariantList& v,
                                                 KvCContactMergeManager* merge) override {
    asked << type;
    values << v;
    const qsizetype index = choose(type, v);
    // The timer holds the bare manager pointer, so a test must run the merge to its end before the
    // manager goes out of scope. The index is already fixed here; only its delivery waits for the
    // loop.
    QTimer::singleShot(0, [merge, type, index] {
      if (index < 0)
        merge->cancelMerge();
      else
        merge->solveConflictWithTypeWithIndex(type, index);
    });
  }
  void mergeFinished(KvCContactMergeManager*) override { ++finished; }
};

class ContactMerge : public ContactsFixture {
 protected:
  // Runs the event loop until the merge has finished (bounded).
  void runToEnd(KvCContactMergeManager& merge) {
    // A failed assertion leaves only this helper, not the calling test, so the checks after the
    // call still run.
    kvtest::waitUntil([&] { return merge.isFinished(); });
    ASSERT_TRUE(merge.isFinished());
  }
  QImage picture(Qt::GlobalColor color) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return image;
  }
  // Two contacts disagreeing on the first name (case), the kind, the colour and the picture.
  QList<kvp::ManagedObject*> conflicting() {
    // The equal last names are there to raise no question: four disagreements give four questions.
    KvCDContact* a = person("anna", "Adler");
    KvCDContact* b = person("Anna", "Adler");
    cm->setIsPersonForContact(false, b);
    cm->setColorForContact(KvColor(1, 0, 0, 1), a);
    cm->setColorForContact(KvColor(0, 0, 1, 1), b);
    cm->setImageForContact(picture(Qt::red), a);
    cm->setImageForContact(picture(Qt::blue), b);
    // Saved here so that the context starts without changes; the cancel test relies on that when
    // it checks hasChanges.
    save();
    return {a, b};
  }
  int contactCount() { return int(all<KvCDContact>(QStringLiteral("Contact")).size()); }
};

TEST_F(ContactMerge, ConflictsAreAskedAndTheAnswersTaken) {
  KvCDAccount* account = newAccount("Giro");
  const QList<kvp::ManagedObject*> contacts = conflicting();
  auto* a = static_cast<KvCDContact*>(contacts[0]);
  auto* b = static_cast<KvCDContact*>(contacts[1]);
  // Only one side has a comment, so it is taken over without a question.
  cm->setCommentForContact("first", a);
  // The quotes keep "corner shop" together as one tag. "shop" is on both sides and must appear
  // once in the result, which makes three tags out of four.
  cm->setKeywordsForContact("shop \"corner shop\"", a);
  cm->setKeywordsForContact("shop bakery", b);
  cm->addEmailTypeForContact("anna@example.org", "work", a);
  cm->addEmailTypeForContact("anna@example.org", "work", b);
  cm->addEmailTypeForContact("anna@example.org", "home", b);
  cm->addAddressWithStreetCityStateZipCountryTypeForContact("Main St", "Town", QString(), QString(),
                                                            std::nullopt, "home", a);
  cm->addAddressWithStreetCityStateZipCountryTypeForContact("Main St", "Town", QString(), QString(),
                                                            std::nullopt, "home", b);
  // Both contacts get the same IBAN, once without and once with spaces. The merge has to see one
  // account in them and keep a single relationship.
  KvCDAccountRelationship* ra =
      cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QString(), QString(), QString(), QString(), "DE89370400440532013000", std::nullopt,
          QString(), a);
  KvCDAccountRelationship* rb =
      cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
          QString(), QString(), QString(), QString(), "DE89 3704 0044 0532 0130 00", std::nullopt,
          QString(), b);
  KvCDEntry* ea = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("-1"), account);
  KvCDEntry* eb = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 2), dec("-2"), account);
  // The entries point at different relationships, one of which goes away in the merge; both must
  // end up at the one that is kept.
  cm->assignAccountRelationToTransaction(ra, ea);
  cm->assignAccountRelationToTransaction(rb, eb);
  auto* budget = context()->insertNewObject<KvCDAnalyserObject>(QStringLiteral("Budget"));
  ASSERT_NE(budget, nullptr);
  // Linked to the second contact only, to show that the link moves to the merged contact.
  b->addAnalyser_objectsObject(budget);
  save();

  LaterGui gui;
  // Looks up the position of `true` for the kind, so the answer does not depend on the order of
  // the candidates. For the rest, index 1 takes the second contact's value: "Anna", blue and the
  // blue picture.
  gui.choose = [](int type, const QVariantList& values) {
    return type == KvCContactMergeManager::IsPerson ? values.indexOf(true) : 1;
  };
  const int before = contactCount();
  KvCContactMergeManager merge(contacts, db.get(), &gui);
  merge.startMerge();
  // Nothing changes while the GUI is asking.
  EXPECT_FALSE(merge.isFinished());
  // The answer is still waiting in the event loop, which has not run since startMerge.
  EXPECT_EQ(contactCount(), before);
  runToEnd(merge);
  EXPECT_EQ(gui.asked, (QList<int>{1, 7, 8, 9}));
  EXPECT_EQ(gui.values[0], (QVariantList{"anna", "Anna"}));
  EXPECT_EQ(gui.finished, 1);
  EXPECT_FALSE(merge.errorOccured());
  KvCDContact* merged = merge.mergedContact();
  ASSERT_NE(merged, nullptr);
  // The result is a new contact and neither of the two sources.
  EXPECT_NE(merged, a);
  EXPECT_NE(merged, b);
  EXPECT_TRUE(a->isDeleted() || !a->managedObjectContext());
  EXPECT_EQ(merged->first_name(), "Anna");
  EXPECT_EQ(merged->last_name(), "Adler");
  EXPECT_TRUE(merged->is_person());
  EXPECT_EQ(merged->colorObject(), KvColor(0, 0, 1, 1));
  EXPECT_EQ(merged->image().pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(merged->comment(), "first");
  EXPECT_EQ(KvCTagKeywordManager::tagsFromString(merged->keywords()),
            (QStringList{"shop", "corner shop", "bakery"}));
  // The same address and type once, a different type twice; an address without zip twice.
  EXPECT_EQ(merged->countOfEmails(), 2);
  EXPECT_EQ(merged->countOfAddresses(), 2);
  ASSERT_EQ(merged->countOfAccount_relationship(), 1);
  KvCDAccountRelationship* kept = merged->account_relationship().first();
  EXPECT_EQ(ea->transfer_account_relation(), kept);
  EXPECT_EQ(eb->transfer_account_relation(), kept);
  EXPECT_EQ(ea->transfer_contact(), merged);
  EXPECT_TRUE(merged->analyser_objects().contains(budget));
  // Two contacts go and one comes, hence one fewer than before.
  EXPECT_EQ(contactCount(), before - 1);
  // A late answer changes nothing and does not finish again.
  merge.solveConflictWithTypeWithIndex(1, 0);
  EXPECT_EQ(gui.finished, 1);
  save();
}

TEST_F(ContactMerge, CancelAtEachConflictLeavesTheDatabaseUnchanged) {
  // One round for each of the four questions. With cancelAt 2, the first two are answered with
  // index 0 and the third with -1, which the GUI turns into cancelMerge.
  for (int cancelAt = 0; cancelAt < 4; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    const QList<kvp::ManagedObject*> contacts = conflicting();
    // Taken anew in each round, because the two contacts of a cancelled round stay in the
    // database.
    const int before = contactCount();
    LaterGui gui;
    int asked = 0;
    gui.choose = [&](int, const QVariantList&) {
      return asked++ == cancelAt ? qsizetype(-1) : qsizetype(0);
    };
    KvCContactMergeManager merge(contacts, db.get(), &gui);
    merge.startMerge();
    runToEnd(merge);
    EXPECT_EQ(gui.finished, 1);
    // Cancelling is not an error: it is told apart by a missing merged contact with no error set.
    EXPECT_FALSE(merge.errorOccured());
    EXPECT_EQ(merge.mergedContact(), nullptr);
    EXPECT_EQ(contactCount(), before);
    EXPECT_FALSE(context()->hasChanges());
    for (kvp::ManagedObject* c : contacts) EXPECT_FALSE(c->isDeleted());
  }
}

TEST_F(ContactMerge, ErrorsEndWithoutChange) {
  // An index beyond the candidates.
  {
    const QList<kvp::ManagedObject*> contacts = conflicting();
    const int before = contactCount();
    LaterGui gui;
    // One past the last valid index: with two candidates it answers 2.
    gui.choose = [](int, const QVariantList& values) { return values.size(); };
    KvCContactMergeManager merge(contacts, db.get(), &gui);
    merge.startMerge();
    runToEnd(merge);
    EXPECT_TRUE(merge.errorOccured());
    EXPECT_EQ(contactCount(), before);
    EXPECT_EQ(gui.finished, 1);
  }
  // A contact deleted while the GUI asks.
  {
    const QList<kvp::ManagedObject*> contacts = conflicting();
    LaterGui gui;
    bool deleted = false;
    gui.choose = [&](int, const QVariantList&) {
      // The flag limits the deletion to the first question, as a later one would find the contact
      // gone. The answer 0 is valid in itself, so the error comes from the missing contact.
      if (!deleted) cm->deleteContact(static_cast<KvCDContact*>(contacts[1]));
      deleted = true;
      return 0;
    };
    const int before = contactCount();
    KvCContactMergeManager merge(contacts, db.get(), &gui);
    merge.startMerge();
    runToEnd(merge);
    EXPECT_TRUE(merge.errorOccured());
    EXPECT_EQ(merge.mergedContact(), nullptr);
    // The one missing contact is the one the test deleted; the merge itself removed nothing.
    EXPECT_EQ(contactCount(), before - 1);
    EXPECT_FALSE(contacts[0]->isDeleted());
  }
  // Something that is not a contact; an empty list.
  {
    KvCDAccount* account = newAccount("Giro");
    // Counted before person() runs in the list below, so the expected `before + 1` is that new
    // contact and not a result of the merge.
    const int before = contactCount();
    KvCContactMergeManager merge({person("A", "B"), account}, db.get(), nullptr);
    merge.startMerge();
    EXPECT_TRUE(merge.isFinished());
    EXPECT_TRUE(merge.errorOccured());
    EXPECT_EQ(contactCount(), before + 1);
    KvCContactMergeManager empty({}, db.get(), nullptr);
    empty.startMerge();
    EXPECT_TRUE(empty.errorOccured());
  }
}

TEST_F(ContactMerge, ASaveWhileAskingDoesNotLoseTheContacts) {
  KvCDContact* a = person("anna", "Adler");
  KvCDContact* b = person("Anna", "Adler");  // unsaved: their IDs change with the save below
  LaterGui gui;
  // Saves between the question and its answer, so the manager has to find both contacts again
  // under their new IDs. Index 1 then picks "Anna".
  gui.choose = [&](int, const QVariantList&) {
    save();
    return 1;
  };
  KvCContactMergeManager merge({a, b}, db.get(), &gui);
  merge.startMerge();
  runToEnd(merge);
  EXPECT_FALSE(merge.errorOccured());
  ASSERT_NE(merge.mergedContact(), nullptr);
  EXPECT_EQ(merge.mergedContact()->first_name(), "Anna");
  EXPECT_TRUE(a->isDeleted());
}

TEST_F(ContactMerge, OneContactAndNoGui) {
  KvCDContact* only = person("Anna", "Adler");
  LaterGui gui;
  // With nothing to merge, the contact itself is the result, and the GUI is still told once that
  // the merge has finished.
  KvCContactMergeManager one({only}, db.get(), &gui);
  one.startMerge();
  EXPECT_TRUE(one.isFinished());
  EXPECT_EQ(one.mergedContact(), only);
  EXPECT_FALSE(one.errorOccured());
  EXPECT_EQ(gui.finished, 1);
  // Without GUI every conflict takes its first value; no contact with a kind gives a company
  // and no colour leaves the new contact's random one.
  auto* x = context()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
  auto* y = context()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
  x->setFirst_name("Xa");
  y->setFirst_name("Ya");
  x->setComment("one");
  y->setComment("two");
  KvCContactMergeManager merge({x, y}, db.get(), nullptr);
  merge.startMerge();
  // No event loop is needed: without a GUI there is no answer to wait for.
  ASSERT_TRUE(merge.isFinished());
  ASSERT_NE(merge.mergedContact(), nullptr);
  EXPECT_EQ(merge.mergedContact()->first_name(), "Xa");
  EXPECT_FALSE(merge.mergedContact()->is_person());
  EXPECT_TRUE(cm->companies().contains(merge.mergedContact()));
  EXPECT_TRUE(merge.mergedContact()->colorObject().has_value());
  // Differing comments are no conflict: they are joined by a line break in the order of the
  // contacts.
  EXPECT_EQ(merge.mergedContact()->comment(), "one\ntwo");
}

}  // namespace
