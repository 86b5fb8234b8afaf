// Transactions end to end: packages made by the database manager, a byte copy edited on both
// sides, merged by the real engine with a scripted merge window. Questions about values,
// comments and tags; moves to another day or account; transfers under the always answers; a
// failing search; attachments of an encrypted and a plain package.

#include "../database/DemoDatabaseTestSupport.h"
#include "KvCDateFormatter.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCMergeConflictQuest.h"
#include "MergeTestSupport.h"

using namespace mergetest;

namespace {

// Checks how two edited copies of one database come back together when their transactions differ.
// A test builds a base with edit, doubles it with copyOf, edits one or both sides, runs merge and
// reads the outcome back. What a user would click is scripted beforehand in gui.mergeGui, as a
// list of answers or as a policy function, while factory->lastSync and factory->searchFailure
// change the conditions the merge runs under. Packages are closed between the steps, because they
// are copied and compared as files on disk. Expected questions are looked up through the
// translation table, so no test depends on their wording.
QString txQuestion(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// Fetches without a predicate or a sort order, so callers must not rely on the order of the list.
// A failing fetch gives an empty list, which looks the same as an entity without objects.
QList<kvp::ManagedObject*> txEndObjects(kvp::ManagedObjectContext* context, const QString& entity) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  return context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>());
}

// Linear scan that returns the first match, so the titles in the test data have to be unique per
// entity. Most callers use the result at once without a null check: a mistyped title crashes the
// test instead of failing an expectation.
kvp::ManagedObject* txEndTitled(kvp::ManagedObjectContext* context, const char* entity,
                                const QString& title) {
  for (kvp::ManagedObject* object : txEndObjects(context, entity))
    if (object->stringValue("title") == title) return object;
  return nullptr;
}

// Fixture with the steps shared by the tests: edit and inspect each open a package, hand its
// context to a callback and close it again; account, day and entry build the chain from the root
// folder down to one transaction.
class TransactionEndToEndTest : public LocalMergeTest {
 protected:
  using Edit = std::function<void(kvp::ManagedObjectContext*, kvp::ManagedObject* root)>;
  // Runs one complete editing session on a closed package. ASSERT_* needs a function returning
  // void, and a failure leaves this helper, not the test that called it.
  void edit(const QUrl& url, const Edit& change, const QString& password = QString()) {
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, password));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
    change(handle->managedObjectContext(),
           handle->currentUser()->relatedObject(QStringLiteral("mainAccountList")));
    // The order matters: save first, then wait for the background thread, then close. Callers copy
    // or digest the package files right afterwards, so no work may still be writing to them.
    ASSERT_TRUE(handle->saveChanges(nullptr));
    handle->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  }
  QUrl copyOf(const QUrl& url, const QString& name) {
    // A new database ID starts the file name, so the copy stands beside its source under a name of
    // its own, while the objects inside keep their identity and can be matched by the merge.
    const QString copy =
        QDir(manager->databasesFolderURL().toLocalFile())
            .filePath(KvCDatabaseManager::newDatabaseID() + " - " + name + ".kvdb");
    copyPackage(url.toLocalFile(), copy);
    // The package was placed in the folder behind the manager's back, so the list of databases has
    // to be read again before the copy is opened or merged.
    manager->reloadAvailableDatabases();
    return QUrl::fromLocalFile(copy);
  }
  static kvp::ManagedObject* account(kvp::ManagedObjectContext* context, const QString& title,
                                     kvp::ManagedObject* root) {
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName("Account");
    object->setValueForKey(title, "title");
    // "list" is the link to the parent folder; the tests pass the root folder here, which edit
    // hands to its callback.
    object->setRelatedObject("list", root);
    return object;
  }
  static kvp::ManagedObject* day(kvp::ManagedObjectContext* context, kvp::ManagedObject* owner,
                                 int month, int dayOfMonth) {
    // One balance object stands for one day of one account. Noon UTC keeps the calendar date the
    // same in time zones from twelve hours behind UTC to just under twelve hours ahead, so the
    // tests can compare dates alone.
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName("DayBalance");
    object->setValueForKey(
        QDateTime(QDate(2026, month, dayOfMonth), QTime(12, 0), QTimeZone::utc()), "date");
    object->setRelatedObject("account", owner);
    return object;
  }
  static kvp::ManagedObject* entry(kvp::ManagedObjectContext* context, kvp::ManagedObject* owner,
                                   const QString& title) {
    // Each entry starts with the amount 10 and as active, so two sides differ only where a test
    // changes something on purpose. The day balance given as owner decides both the date and the
    // account of the entry.
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName("Entry");
    object->setValueForKey(title, "title");
    object->setValueForKey(QVariant::fromValue(kvp::Decimal::fromString(u"10")), "amount");
    object->setValueForKey(true, "is_active");
    object->setRelatedObject("day_balance", owner);
    return object;
  }
  // Marks a change of `object` at `when` (the store keeps what it is given).
  static void changedAt(kvp::ManagedObject* object, const QDateTime& when) {
    // Tests call this after the other changes to an object, so that the date given here is the one
    // that gets saved.
    object->setValueForKey(when, "sync_last_change_date");
  }
  // Opens `url`, hands its context to `check`, closes it.
  void inspect(const QUrl& url, const std::function<void(kvp::ManagedObjectContext*)>& check,
               const QString& password = QString()) {
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, password));
    // A failed ASSERT inside the callback ends only the callback, so the database is still closed
    // below. Managed objects belong to the open context and should not be kept beyond the
    // callback.
    check(manager->openDatabaseManagerForURL(url)->managedObjectContext());
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  }
  // Gives the texts in the order the questions were put, so comparing the whole list checks
  // number, order and kind at once. The list of questions grows across merges; tests that merge in
  // a loop clear it first.
  QStringList askedTexts() const {
    QStringList texts;
    for (const auto& quest : gui.mergeGui->questions) texts << quest->question();
    return texts;
  }
  // Read once when the fixture is built, which googletest does anew for each test. All offsets of
  // a test therefore share one base, and a date such as addDays(-1) surely lies before the start
  // of the merge.
  const QDateTime now = QDateTime::currentDateTimeUtc();
};

// Neither side wins by date here, because no last sync date is set. Of four entries changed on
// both sides three raise a question; the one whose tags merely stand in another order does not.
TEST_F(TransactionEndToEndTest, ValuesCommentsAndTagsAreAskedWithoutAWinner) {
  const QUrl a = makeDatabase("Values");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    kvp::ManagedObject* d = day(context, account(context, "Giro", root), 3, 1);
    for (const char* title : {"Comment", "Tags", "Value", "Empty comment"}) {
      kvp::ManagedObject* e = entry(context, d, title);
      // All four entries start with the tags "a b"; later only A's "Tags" entry turns them round,
      // so that entry compares "b a" with "a b".
      e->setValueForKey(QStringLiteral("a b"), "tags");
      changedAt(e, now.addDays(-10));
    }
  });
  const QUrl b = copyOf(a, "Values copy");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
    kvp::ManagedObject* comment = txEndTitled(context, "Entry", "Comment");
    comment->setValueForKey(QStringLiteral("x"), "comment");
    kvp::ManagedObject* tags = txEndTitled(context, "Entry", "Tags");
    tags->setValueForKey(QStringLiteral("b a"), "tags");
    // Every entry gets a new change date on both sides, two days ago in A and one day ago in B,
    // even where nothing else changed. The "Tags" entry thereby shows that differing dates alone
    // raise no question.
    for (kvp::ManagedObject* e : txEndObjects(context, "Entry")) changedAt(e, now.addDays(-2));
  });
  edit(b, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
    txEndTitled(context, "Entry", "Comment")->setValueForKey(QStringLiteral("y"), "comment");
    txEndTitled(context, "Entry", "Empty comment")->setValueForKey(QStringLiteral("z"), "comment");
    kvp::ManagedObject* value = txEndTitled(context, "Entry", "Value");
    // The amount goes from 10 to 20 in B only. Still it is asked about, since without a last sync
    // date both sides count as changed.
    value->setValueForKey(QVariant::fromValue(kvp::Decimal::fromString(u"20")), "amount");
    for (kvp::ManagedObject* e : txEndObjects(context, "Entry")) changedAt(e, now.addDays(-1));
  });
  // Comment x/y: both; the value: B's; A's empty comment against z: both gives z.
  gui.mergeGui->answers = {3, 2, 3};
  const QUrl merged = merge(a, b);
  ASSERT_FALSE(merged.isEmpty());
  // The comment question comes up for an empty comment against "z" too, so the list has two
  // comment texts around the general one. A missing or additional question would also shift the
  // scripted answers to the wrong entry.
  EXPECT_EQ(askedTexts(), (QStringList{txQuestion("_TRANSACTIONS_CONFLICT_COMMENT"),
                                       txQuestion("_TRANSACTIONS_CONFLICT_QUEST"),
                                       txQuestion("_TRANSACTIONS_CONFLICT_COMMENT")}));
  inspect(merged, [&](kvp::ManagedObjectContext* context) {
    // "Both" puts A's comment first, then a line break, then B's. With an empty side there is no
    // break, as the plain "z" further down shows.
    EXPECT_EQ(txEndTitled(context, "Entry", "Comment")->stringValue("comment"), "x\ny");
    // A's order of the tags stays, as the entry counts as equal in content.
    EXPECT_EQ(txEndTitled(context, "Entry", "Tags")->stringValue("tags"), "b a");
    EXPECT_EQ(txEndTitled(context, "Entry", "Value")->decimalValue("amount"),
              kvp::Decimal::fromString(u"20"));
    EXPECT_EQ(txEndTitled(context, "Entry", "Empty comment")->stringValue("comment"), "z");
    // Four pairs give four entries: no answer, not even "both", may leave a second copy of a
    // transaction behind.
    EXPECT_EQ(txEndObjects(context, "Entry").size(), 4);
    // The result's change dates are the later of the two, never after the merge.
    for (kvp::ManagedObject* e : txEndObjects(context, "Entry"))
      EXPECT_LE(e->dateValue("sync_last_change_date"), QDateTime::currentDateTimeUtc());
  });
}

// Runs the same two moves twice, with fresh copies of one base each time. Only B is edited, and
// both rounds must end with B's places: once because the answer 2 takes B, once because B's change
// is the only one after the last sync.
TEST_F(TransactionEndToEndTest, MovesAreAskedWithBothDatesOrAccountsUnlessBWins) {
  const QUrl base = makeDatabase("Moves");
  edit(base, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    kvp::ManagedObject* giro = account(context, "Giro", root);
    kvp::ManagedObject* savings = account(context, "Savings", root);
    // Day used as the starting point of both moves. One entry later goes to March 2nd in the same
    // account, the other to the same date in Savings, so each move differs in just one respect and
    // leads to its own question.
    kvp::ManagedObject* first = day(context, giro, 3, 1);
    // The anchors stay where they are. They keep an entry on each target day and let the later
    // edit find that day by the anchor's title, as pointers from this session cannot be used in
    // the next.
    entry(context, day(context, giro, 3, 2), "Anchor of March 2nd");
    entry(context, day(context, savings, 3, 1), "Anchor of savings");
    entry(context, first, "Anchor of March 1st");
    entry(context, first, "To another day");
    entry(context, first, "To another account");
    // Ten days back puts every base entry before the last sync date of five days ago that the
    // second round sets.
    for (kvp::ManagedObject* e : txEndObjects(context, "Entry")) changedAt(e, now.addDays(-10));
  });
  for (const bool bWins : {false, true}) {
    SCOPED_TRACE(bWins ? "B wins by date" : "no winner");
    const QUrl a = copyOf(base, bWins ? "A2" : "A1");
    const QUrl b = copyOf(base, bWins ? "B2" : "B1");
    edit(b, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
      // Moving means pointing the entry at another day balance. The date has no field of its own
      // on the entry, so this one link carries the whole change.
      kvp::ManagedObject* toDay = txEndTitled(context, "Entry", "To another day");
      toDay->setRelatedObject(
          "day_balance",
          txEndTitled(context, "Entry", "Anchor of March 2nd")->relatedObject("day_balance"));
      changedAt(toDay, now.addDays(-1));
      kvp::ManagedObject* toAccount = txEndTitled(context, "Entry", "To another account");
      toAccount->setRelatedObject(
          "day_balance",
          txEndTitled(context, "Entry", "Anchor of savings")->relatedObject("day_balance"));
      changedAt(toAccount, now.addDays(-1));
    });
    // With the sync five days ago, A's state of ten days ago is unchanged since then and B's move
    // of yesterday is new, so B wins without a question.
    if (bWins) factory->lastSync = now.addDays(-5);
    gui.mergeGui->questions.clear();
    QStringList shown;
    gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
      // In these questions the two objects are display texts, not records. They are collected
      // during the merge and checked afterwards.
      shown << quest.question() + ": " + quest.objectA().toString() + " | " +
                   quest.objectB().toString();
      return 2;
    };
    const QUrl merged = merge(a, b);
    // The policy holds a reference to `shown`, which lives for one round only. It is removed
    // before the ASSERT below, which could leave the test early, and the sync date is reset with
    // it.
    gui.mergeGui->policy = nullptr;
    factory->lastSync.reset();
    ASSERT_FALSE(merged.isEmpty());
    if (bWins) {
      EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
    } else {
      shown.sort();
      // Exactly two questions, one per moved entry. The order in which they arrive is left open,
      // so the checks search the joined text.
      ASSERT_EQ(shown.size(), 2) << shown.join("\n").toStdString();
      EXPECT_TRUE(shown.join("\n").contains(txQuestion("_DIFFERENT_ACCOUNTS_FOR_TRANSACTION")));
      EXPECT_TRUE(shown.join("\n").contains(txQuestion("_DIFFERENT_DATES_FOR_TRANSACTION")));
      // The question about the day has to name both dates, the old and the new one, in the same
      // format the application uses for display.
      for (const QDate date : {QDate(2026, 3, 1), QDate(2026, 3, 2)})
        EXPECT_TRUE(
            shown.join("\n").contains(KvCDateFormatter::standardDateFormatter()->stringFromDate(
                QDateTime(date, QTime(12, 0), QTimeZone::utc()))))
            << shown.join("\n").toStdString();
    }
    inspect(merged, [&](kvp::ManagedObjectContext* context) {
      // Five entries went in and five come out: a moved transaction is recognised as the same one
      // and is not added again at its new place.
      EXPECT_EQ(txEndObjects(context, "Entry").size(), 5);
      kvp::ManagedObject* toDay = txEndTitled(context, "Entry", "To another day");
      EXPECT_EQ(toDay->relatedObject("day_balance")->dateValue("date").date(), QDate(2026, 3, 2));
      kvp::ManagedObject* toAccount = txEndTitled(context, "Entry", "To another account");
      EXPECT_EQ(
          toAccount->relatedObject("day_balance")->relatedObject("account")->stringValue("title"),
          "Savings");
    });
  }
}

// Checks that an answer for all further conflicts also decides about links between transactions. B
// cuts the transfer from "Out" to "In" and renames another entry; one answer has to settle both.
TEST_F(TransactionEndToEndTest, TransfersStayUnderAlwaysAAndFollowBUnderAlwaysB) {
  const QUrl base = makeDatabase("Transfers");
  edit(base, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    kvp::ManagedObject* giro = account(context, "Giro", root);
    kvp::ManagedObject* savings = account(context, "Savings", root);
    kvp::ManagedObject* out = entry(context, day(context, giro, 3, 1), "Out");
    kvp::ManagedObject* in = entry(context, day(context, savings, 3, 1), "In");
    // Makes the two entries a transfer across accounts; only the side of "Out" is set here, and
    // only that side is checked in the result.
    out->setRelatedObject("transfer_entry", in);
    entry(context, out->relatedObject("day_balance"), "Asked first");
    for (kvp::ManagedObject* e : txEndObjects(context, "Entry")) changedAt(e, now.addDays(-10));
  });
  // Answer 4 means A for this and all later conflicts, 5 the same for B. The number also goes into
  // the copies' names, giving A4 and B4, then A5 and B5.
  for (const quint64 always : {quint64(4), quint64(5)}) {
    SCOPED_TRACE(always == 4 ? "always A" : "always B");
    const QUrl a = copyOf(base, QStringLiteral("A%1").arg(always));
    const QUrl b = copyOf(base, QStringLiteral("B%1").arg(always));
    edit(b, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
      kvp::ManagedObject* out = txEndTitled(context, "Entry", "Out");
      out->setRelatedObject("transfer_entry", nullptr);
      kvp::ManagedObject* first = txEndTitled(context, "Entry", "Asked first");
      // The titles of "Out" and "In" stay untouched, so both can still be found by title in either
      // result; only this third entry is renamed.
      first->setValueForKey(QStringLiteral("Asked first in B"), "title");
      for (kvp::ManagedObject* e : txEndObjects(context, "Entry")) changedAt(e, now.addDays(-1));
    });
    gui.mergeGui->questions.clear();
    // A single answer is scripted on purpose: the expectation of exactly one question below proves
    // that nothing was asked after it.
    gui.mergeGui->answers = {always};
    const QUrl merged = merge(a, b);
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_EQ(askedTexts(), QStringList{txQuestion("_TRANSACTIONS_CONFLICT_QUEST")});
    inspect(merged, [&](kvp::ManagedObjectContext* context) {
      // Found by title under both answers, as B never renamed it. The ASSERT guards the
      // dereferences that follow.
      kvp::ManagedObject* out = txEndTitled(context, "Entry", "Out");
      ASSERT_TRUE(out);
      if (always == 4)
        EXPECT_EQ(out->relatedObject("transfer_entry"), txEndTitled(context, "Entry", "In"));
      else
        EXPECT_FALSE(out->relatedObject("transfer_entry"));
    });
  }
}

// Covers transactions made by a recurring rule separately on both sides. Their IDs agree up to the
// last part, so they may be the same booking, and the user is asked about one candidate after
// another until one fits.
TEST_F(TransactionEndToEndTest, GeneratedTransactionsAreAskedAboutOneCandidateAtATime) {
  const QUrl a = makeDatabase("Generated");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    entry(context, day(context, account(context, "Giro", root), 3, 1), "Anchor");
  });
  const QUrl b = copyOf(a, "Generated copy");
  // One rule, one day, created on each side under its own final part of the ID.
  const auto generated = [&](kvp::ManagedObjectContext* context, const QString& own,
                             const QString& title, int daysAgo) {
    kvp::ManagedObject* e = entry(
        context, txEndTitled(context, "Entry", "Anchor")->relatedObject("day_balance"), title);
    // All three IDs share rule and day and differ in the part after "#id#": A1 in A, B1 and B2 in
    // B. The day written in the ID matches March 1st, where the anchor lies.
    e->setValueForKey("#r#RULE#d#20260301#id#" + own, "sync_unique_id");
    changedAt(e, now.addDays(-daysAgo));
  };
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
    generated(context, "A1", "Generated in A", 2);
  });
  edit(b, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
    // Two candidates in B for one entry in A. They carry the same title, because which of them is
    // offered first is not fixed.
    generated(context, "B1", "Generated in B", 1);
    generated(context, "B2", "Generated in B", 1);
  });
  int same = 0;
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    // Once a pair is accepted its differing titles can lead to an ordinary conflict; answering 1
    // keeps A's values, so the pair ends as "Generated in A".
    if (!quest.isSameObjectQuestion()) return 1;
    EXPECT_EQ(quest.question(), txQuestion("_TRANSACTIONS_SAME_QUEST"));
    // 7 rejects the first candidate, 6 accepts the second. Accepting at once would end the
    // questions at one and leave the step to the next candidate untested.
    return ++same == 1 ? 7 : 6;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  // Not the first candidate, the second: paired; the other B transaction is new.
  EXPECT_EQ(same, 2);
  inspect(merged, [&](kvp::ManagedObjectContext* context) {
    QStringList ids;
    for (kvp::ManagedObject* e : txEndObjects(context, "Entry"))
      ids << e->stringValue("title") + "|" + e->stringValue("sync_unique_id").section("#id#", 1);
    // Sorted by title, the anchor comes first, the pair with A's title and A's own ID part second,
    // the rejected candidate last. The last may be B1 or B2, depending on which was offered first.
    ids.sort();
    ASSERT_EQ(ids.size(), 3) << ids.join(", ").toStdString();
    EXPECT_EQ(ids.at(1), "Generated in A|A1");
    EXPECT_TRUE(ids.at(2) == "Generated in B|B1" || ids.at(2) == "Generated in B|B2")
        << ids.join(", ").toStdString();
  });
}

TEST_F(TransactionEndToEndTest, AnAttachmentConflictShowsBothFilesAsPreviewsOfAtMost128Points) {
  using Kind = KvDatabaseMergeDelegateProtocol::ResourceKind;
  const QUrl a = makeDatabase("Previews");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    kvp::ManagedObject* e = entry(context, day(context, account(context, "Giro", root), 3, 1), "E");
    // The name serves as file name and title alike. The file name is what ties the record to its
    // file in the media folder, so the files written below must bear exactly these names.
    for (const char* name : {"photo.png", "notes.txt"}) {
      kvp::ManagedObject* media = context->insertNewObjectForEntityForName("MediaObject");
      media->setValueForKey(QString::fromLatin1(name), "file_name");
      media->setValueForKey(QString::fromLatin1(name), "title");
      media->setRelatedObject("entry", e);
      changedAt(media, now.addDays(-10));
    }
  });
  const QString plainA =
      KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(Kind::DecryptedMediaFiles, a)
          .toLocalFile();
  // The files are put into A's folder before the copy is made, so both packages hold the same
  // picture and the same text.
  QDir().mkpath(plainA);
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(plainA + "/photo.png", "PNG"));
  ASSERT_TRUE(dbtest::writeFile(plainA + "/notes.txt", "plain text, no picture"));
  const QUrl b = copyOf(a, "Previews copy");
  // Both sides get a title of their own, "photo.png A" against "photo.png B", so that each
  // attachment is a conflict although its file is the same.
  for (const auto& [url, side, daysAgo] :
       {std::tuple{a, QString("A"), 2}, std::tuple{b, QString("B"), 1}})
    edit(url, [&, &side = side, &daysAgo = daysAgo](kvp::ManagedObjectContext* context,
                                                    kvp::ManagedObject*) {
      for (kvp::ManagedObject* media : txEndObjects(context, "MediaObject")) {
        media->setValueForKey(media->stringValue("file_name") + " " + side, "title");
        changedAt(media, now.addDays(-daysAgo));
      }
    });
  QList<std::optional<QVariantMap>> infos;
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    EXPECT_EQ(quest.question(), txQuestion("_MEDIA_OBJECT_CONFLICT_QUEST"));
    // The details are copied here and examined once the merge has finished.
    infos << quest.userInfoDict();
    return 2;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  ASSERT_EQ(infos.size(), 2);
  int pictures = 0;
  for (const auto& info : infos) {
    // An attachment may come without previews, as a text file can, so such a question is passed
    // over.
    if (!info || !info->contains("mediaAPreviewImage")) continue;
    for (const char* key : {"mediaAPreviewImage", "mediaBPreviewImage"}) {
      const QVariant value = info->value(key);
      // A preview may be handed over as an image or as encoded image data; both forms are
      // accepted.
      const QImage image = value.canConvert<QImage>() ? value.value<QImage>()
                                                      : QImage::fromData(value.toByteArray());
      ASSERT_FALSE(image.isNull()) << key;
      EXPECT_LE(image.width(), 128);
      EXPECT_LE(image.height(), 128);
      // Only the scaled picture reaches the full width: 300 x 200 shrunk to 128 wide gives 200 *
      // 128 / 300 = 85.3, hence 85 with one point of tolerance for rounding. Smaller images count
      // as icons.
      if (image.width() == 128) {
        ++pictures;
        EXPECT_NEAR(image.height(), 85, 1) << "the proportions of the picture";
      }
    }
  }
  // The picture file gives two previews; the text file at most icons.
  EXPECT_EQ(pictures, 2);
  inspect(merged, [&](kvp::ManagedObjectContext* context) {
    QStringList titles;
    for (kvp::ManagedObject* media : txEndObjects(context, "MediaObject"))
      titles << media->stringValue("title");
    titles.sort();
    // Answer 2 took B's title for both attachments, and there are still just two records.
    EXPECT_EQ(titles, (QStringList{"notes.txt B", "photo.png B"}));
  });
}

// An error in the middle of a merge must leave no trace: no new database in the list, no store
// left in the merge folder, and both sources byte for byte as they were.
TEST_F(TransactionEndToEndTest, AFailingSearchEndsTheMergeWithoutAResultAndLeavesTheSources) {
  const QUrl a = makeDatabase("Search");
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* root) {
    entry(context, day(context, account(context, "Giro", root), 3, 1), "Both");
  });
  const QUrl b = copyOf(a, "Search copy");
  // Only in A: searched in B, in case it moved there.
  edit(a, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
    entry(context, txEndTitled(context, "Entry", "Both")->relatedObject("day_balance"), "Only A");
  });
  // Taken after the last edit, since every session in edit changes the package.
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const QByteArray digestB = packageDigest(b.toLocalFile());
  // Makes each search for entries fail while the hook is set. "Only A" has no partner in B, which
  // is what sends the merge searching there.
  factory->searchFailure = [](kvp::ManagedObjectContext*, const QString& entity) {
    return entity == "Entry";
  };
  const QList<QUrl> before = listed();
  KvErrorPtr error;
  // True says only that the merge was started. The failure happens while it runs, so the test
  // waits until no merge is running before it looks at the outcome.
  ASSERT_TRUE(manager->mergeDatabaseAWithDatabaseBError(a, b, &error));
  EXPECT_TRUE(kvtest::waitUntil([&] { return manager->countOfRunningMerges() == 0; },
                                std::chrono::seconds(60)));
  factory->searchFailure = nullptr;
  EXPECT_EQ(listed(), before);
  EXPECT_TRUE(mergeFolderHoldsNoStore());
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
  EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
}

// Joins an encrypted A with a plain B, each with an attachment the other lacks. Both records must
// arrive linked to an entry, and both files must be readable from the result with their original
// bytes.
TEST_F(TransactionEndToEndTest, AttachmentsOfBothSidesArriveWithTheirFilesInAnEncryptedResult) {
  using Kind = KvDatabaseMergeDelegateProtocol::ResourceKind;
  const QString databases = manager->databasesFolderURL().toLocalFile();
  QDir().mkpath(databases);
  const QUrl a = demotest::makeDemo(databases, 41, demotest::gmt(2026, 4, 1));
  ASSERT_FALSE(a.isEmpty());
  manager->reloadAvailableDatabases();
  const QByteArray bytesA = "%PDF bytes of A's attachment";
  const QByteArray bytesB = "\x89PNG bytes of B's attachment";
  // Fetches come without an order, so sorting by the unique ID lets an index mean the same entry
  // in A and in its copy.
  const auto sortedEntries = [](kvp::ManagedObjectContext* context) {
    QList<kvp::ManagedObject*> entries = demotest::objectsOf(context, "Entry");
    std::sort(entries.begin(), entries.end(), [](auto* x, auto* y) {
      return x->stringValue("sync_unique_id") < y->stringValue("sync_unique_id");
    });
    return entries;
  };
  // Adds the record in one session and then writes the file of the same name into the folder for
  // unencrypted media. Index 0 is used in A and 1 in B, so the two attachments never meet on one
  // entry.
  const auto attach = [&](const QUrl& url, int which, const QString& name,
                          const QByteArray& bytes) {
    edit(url, [&](kvp::ManagedObjectContext* context, kvp::ManagedObject*) {
      kvp::ManagedObject* media = context->insertNewObjectForEntityForName("MediaObject");
      media->setValueForKey(name, "file_name");
      media->setValueForKey(name, "title");
      media->setRelatedObject("entry", sortedEntries(context).at(which));
    });
    const QString plain =
        KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(Kind::DecryptedMediaFiles, url)
            .toLocalFile();
    QDir().mkpath(plain);
    ASSERT_TRUE(dbtest::writeFile(plain + "/" + name, bytes));
  };
  // Copied before anything is attached, so that each attachment exists on one side only.
  const QUrl b = copyOf(a, "Attachments copy");
  attach(a, 0, "a.pdf", bytesA);
  attach(b, 1, "b.png", bytesB);
  // A becomes encrypted, its attachment file with it.
  const QString password = "secret";
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, QString()));
  KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(a);
  // The old password is empty because the demo database has none. The wait that follows lets the
  // work started by the change finish before the database is closed.
  ASSERT_TRUE(handle->setNewPasswordWithOldPasswordError(password, QString(), nullptr));
  handle->waitForCryptAndSyncThread();
  // Files are encrypted with a key kept in the database, not with the user's password. It can be
  // read only while the database is open, and it must exist once a password is set.
  const QString keyA = handle->passwordForResourceType("MediaFiles");
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(a, false, false);
  ASSERT_FALSE(keyA.isEmpty());
  const QString plainA =
      KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(Kind::DecryptedMediaFiles, a)
          .toLocalFile();
  const QString cryptA =
      KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(Kind::EncryptedMediaFiles, a)
          .toLocalFile();
  QDir().mkpath(cryptA);
  // Brings the attachment into the state of an encrypted database: the encrypted file is written
  // first and the plain one removed only after that succeeded.
  ASSERT_TRUE(KvCFileEncryptDecrypt().encryptFileAtPathIntoFolderPathWithPasswordError(
      plainA + "/a.pdf", cryptA, keyA));
  QFile::remove(plainA + "/a.pdf");

  // The one password the scripted window can give, needed for A. The result is opened with the
  // same password below.
  gui.passwords = {password};
  const QUrl merged = merge(a, b);
  ASSERT_FALSE(merged.isEmpty());
  // Additions on one side are no conflict, so nothing may be asked.
  EXPECT_TRUE(gui.mergeGui->questions.isEmpty()) << askedTexts().join("\n").toStdString();

  QMap<QString, QByteArray> files;
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(merged, password));
  KvCOpenDatabaseManager* result = manager->openDatabaseManagerForURL(merged);
  // The result's own key, read from the result itself; the encrypted files in it are decrypted
  // with this one, not with keyA.
  const QString key = result->passwordForResourceType("MediaFiles");
  for (kvp::ManagedObject* media :
       demotest::objectsOf(result->managedObjectContext(), "MediaObject")) {
    EXPECT_TRUE(media->relatedObject("entry")) << media->stringValue("file_name").toStdString();
    const QString name = media->stringValue("file_name");
    const QString plain =
        KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(Kind::DecryptedMediaFiles, merged)
            .toLocalFile() +
        "/" + name;
    const QString crypt =
        KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(Kind::EncryptedMediaFiles, merged)
            .toLocalFile() +
        "/" + name + ".crypt";
    // Prefers the encrypted file and falls back to the plain one, so the test checks the content
    // and leaves open in which form it is stored.
    if (QFile::exists(crypt))
      files.insert(
          name, KvCFileEncryptDecrypt().decryptDataWithPasswordError(dbtest::readFile(crypt), key));
    else
      files.insert(name, dbtest::readFile(plain));
  }
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(merged, false, false);
  EXPECT_EQ(files.value("a.pdf"), bytesA);
  EXPECT_EQ(files.value("b.png"), bytesB);
  // Together with the two comparisons this rules out a third attachment under another name.
  EXPECT_EQ(files.size(), 2);
}

}  // namespace
