/*
 * Checks the rules that model objects share: a unique id given at insertion, a change stamp set by
 * some setters and not by others, a user's preferences kept as an archive, and values that survive
 * a save and reopen. The tests drive a fixture's clock, so a stamp can be compared with an exact
 * time instead of a range. Objects are inserted into the fixture's context, changed through their
 * setters and read back either directly or after saveAndReopen. After a reopen the objects are
 * fetched again by entity name, and the pointers from before it are no longer used.
 */
#include "ModelFixture.h"

#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDSyncDeleteLog.h"
#include "KvCDTag.h"
#include "KvCDUser.h"
#include "LogCapture.h"

#include "KeyedArchiver.h"

#include <functional>

namespace {

// The two times lie 86,400 seconds, one day, apart, so a stamp shows which clock setting it was
// made under.
const QDateTime kInsertTime = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QDateTime kChangeTime = QDateTime::fromSecsSinceEpoch(1'700'086'400, Qt::UTC);

}  // namespace

// GoogleTest builds a new fixture object for each test, so a test must insert the objects it needs
// itself.
class CommonRulesTest : public ModelFixture {};

TEST_F(CommonRulesTest, InsertionGivesIdentityButNoStamp) {
  setClock(kInsertTime);
  auto* account = KvCDAccount::insertNewObjectInContext(context.get());
  auto* contact = KvCDContact::insertNewObjectInContext(context.get());
  auto* provider = KvCDHBCIProvider::insertNewObjectInContext(context.get());
  ASSERT_TRUE(account && contact && provider);
  QSet<QString> ids;
  // The three entities are handled through their common base class, and the attributes are read by
  // key. An invalid date here means that insertion left the stamp unset, although the clock was
  // already running at kInsertTime.
  for (KvCDEntityObject* object : QList<KvCDEntityObject*>{account, contact, provider}) {
    EXPECT_FALSE(object->stringValue(QStringLiteral("sync_unique_id")).isEmpty());
    EXPECT_FALSE(object->dateValue(QStringLiteral("sync_last_change_date")).isValid());
    ids.insert(object->stringValue(QStringLiteral("sync_unique_id")));
  }
  // A set drops duplicates, so two objects sharing an id would leave a size of 2.
  EXPECT_EQ(ids.size(), 3);

  // A tag has neither identity nor stamp.
  auto* tag = KvCDTag::insertNewObjectInContext(context.get());
  tag->setName(QStringLiteral("trip"));
  EXPECT_FALSE(tag->entity()->attributeNamed(QStringLiteral("sync_unique_id")));
}

TEST_F(CommonRulesTest, UserIsStampedAtInsertionWithTheSystemUsersName) {
  // The clock must be set before the insertion, because the stamp is expected to equal this time
  // exactly.
  setClock(kInsertTime);
  auto* user = KvCDUser::insertNewObjectInContext(context.get());
  ASSERT_TRUE(user);
  EXPECT_FALSE(user->sync_unique_id().isEmpty());
  EXPECT_EQ(user->sync_last_change_date(), kInsertTime);
  EXPECT_EQ(user->name(), KvCDUser::systemUserFullName());
  EXPECT_FALSE(user->name().isEmpty());
}

// Which setters stamp: each row changes one value of a fresh, saved object at a later time.
TEST_F(CommonRulesTest, StampingAndExemptSetters) {
  // `change` alters one value and returns the object whose stamp is then judged. With `stamps`
  // true that stamp must be exactly kChangeTime; with false it must still be invalid.
  struct Row {
    const char* what;
    std::function<KvCDEntityObject*(KvCManagedObjectContext*)> change;
    bool stamps;
  };
  // Objects made before the clock moves; each row works on its own.
  setClock(kInsertTime);
  auto* account = KvCDAccount::insertNewObjectInContext(context.get());
  auto* folder = KvCDAccountList::insertNewObjectInContext(context.get());
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context.get());
  auto* dayBalance = KvCDDayBalance::insertNewObjectInContext(context.get());
  save();

  // The rows run in order on the same four objects, captured by reference, so values set by one
  // row are still there for the next.
  const std::vector<Row> rows{
      {"account title",
       [&](auto*) {
         account->setTitle(QStringLiteral("Giro"));
         return account;
       },
       true},
      {"account same title again",
       [&](auto*) {
         // Writes back the title the object already has: assigning an equal value still counts as
         // a change and stamps.
         account->setTitle(account->title());
         return account;
       },
       true},
      {"account start amount",
       [&](auto*) {
         account->setStart_amount(kvp::Decimal(5));
         return account;
       },
       true},
      {"account flag",
       [&](auto*) {
         account->setIncluded_in_funds(true);
         return account;
       },
       true},
      {"account folder (to-one)",
       [&](auto*) {
         // The account is returned, so this row judges the side holding the to-one reference and
         // says nothing about the folder's stamp.
         account->setList(folder);
         return account;
       },
       true},
      {"account balance",
       [&](auto*) {
         account->setBalance(kvp::Decimal(7));
         return account;
       },
       false},
      {"folder gains a member",
       [&](auto*) {
         // Returns the folder, so only its stamp is judged; the account's stamp is not looked at
         // here.
         folder->addListObjectsObject(account);
         return folder;
       },
       false},
      {"folder title",
       [&](auto*) {
         folder->setTitle(QStringLiteral("Banks"));
         return folder;
       },
       true},
      {"relation online amount",
       [&](auto*) {
         relation->setOnline_amount(kvp::Decimal(3));
         return relation;
       },
       false},
      {"relation last import",
       [&](auto*) {
         relation->setLast_import_date(kChangeTime);
         return relation;
       },
       false},
      {"relation last try",
       [&](auto*) {
         relation->setLast_import_try_date(kChangeTime);
         return relation;
       },
       false},
      {"day balance end",
       [&](auto*) {
         dayBalance->setEnd_balance(kvp::Decimal(9));
         return dayBalance;
       },
       false},
      {"day balance start",
       [&](auto*) {
         dayBalance->setStart_balance(kvp::Decimal(1));
         return dayBalance;
       },
       false},
      {"day balance prefs",
       [&](auto*) {
         // Shows that the exemption belongs to single setters and not to the entity: the same
         // object stays unstamped for its start and end balance but is stamped for its
         // preferences.
         dayBalance->setPrefs_data(QByteArray("x"));
         return dayBalance;
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    setClock(kInsertTime);
    // Clears the stamps left by earlier rows. Without this the account would still carry
    // kChangeTime from the title row, and the balance row, which expects no stamp, would fail.
    for (KvCDEntityObject* object : QList<KvCDEntityObject*>{account, folder, relation, dayBalance})
      object->setPrimitiveValueForKey(QVariant(), QStringLiteral("sync_last_change_date"));
    setClock(kChangeTime);
    KvCDEntityObject* changed = row.change(context.get());
    const QDateTime stamp = changed->dateValue(QStringLiteral("sync_last_change_date"));
    if (row.stamps)
      EXPECT_EQ(stamp, kChangeTime);
    else
      EXPECT_FALSE(stamp.isValid());
  }
}

TEST_F(CommonRulesTest, UserPreferencesArchive) {
  auto* user = KvCDUser::insertNewObjectInContext(context.get());
  // A user whose preferences were never set gives no dictionary at all, which is distinct from an
  // empty one.
  EXPECT_FALSE(user->prefsDictionary().has_value());

  setClock(kChangeTime);
  const QVariantMap prefs{{QStringLiteral("last_build"), qint64(412)},
                          {QStringLiteral("name"), QStringLiteral("x")}};
  user->setPrefsDictionary(prefs);
  // The user was inserted before the clock was set to kChangeTime, so this stamp comes from
  // setPrefsDictionary.
  EXPECT_EQ(user->sync_last_change_date(), kChangeTime);
  saveAndReopen();
  // value(0) yields a null pointer for an empty list, so a lost user fails the assertion below
  // instead of being read out of range.
  user = fetchAllAs<KvCDUser>(QStringLiteral("User")).value(0);
  ASSERT_TRUE(user);
  ASSERT_TRUE(user->prefsDictionary().has_value());
  EXPECT_EQ(user->prefsDictionary()->value(QStringLiteral("last_build")).toLongLong(), 412);
  EXPECT_EQ(user->prefsDictionary()->value(QStringLiteral("name")).toString(), QStringLiteral("x"));

  // A damaged archive reads as none, is logged and stays stored.
  user->setPrefs_data(QByteArray("bplist00 broken"));
  // Capturing starts after the damaged bytes are stored and before they are read, so the logged
  // exception belongs to the reading.
  LogCapture log;
  EXPECT_FALSE(user->prefsDictionary().has_value());
  EXPECT_TRUE(log.contains(QStringLiteral("Exception: ")));
  // Reading must not erase or replace what it cannot decode.
  EXPECT_EQ(user->prefs_data(), QByteArray("bplist00 broken"));
  // An archive of something that is no dictionary also reads as none.
  user->setPrefs_data(
      kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(QStringLiteral("text"))));
  EXPECT_FALSE(user->prefsDictionary().has_value());

  // Passing no dictionary removes the stored archive. The attribute is checked by key, so that
  // null is told apart from an empty byte array.
  user->setPrefsDictionary(std::nullopt);
  EXPECT_TRUE(user->valueForKey(QStringLiteral("prefs_data")).isNull());
}

TEST_F(CommonRulesTest, ValuesSurviveSaveAndReopen) {
  auto* account = KvCDAccount::insertNewObjectInContext(context.get());
  account->setBank_name(QStringLiteral("Savings"));
  // The amount is built from text because 1234.56 has no exact binary floating-point form.
  account->setStart_amount(kvp::Decimal::fromString(u"1234.56"));
  account->setIncluded_in_funds(true);
  account->setCountry_id(276);
  // Id and stamp are copied after the last setter and before the reopen, since they are the values
  // the fetched account must match.
  const QString id = account->sync_unique_id();
  const QDateTime stamp = account->sync_last_change_date();
  saveAndReopen();
  auto accounts = fetchAllAs<KvCDAccount>(QStringLiteral("Account"));
  // Stops the test on a wrong count, because the lines below index the first element directly.
  ASSERT_EQ(accounts.size(), 1);
  EXPECT_EQ(accounts[0]->bank_name(), QStringLiteral("Savings"));
  EXPECT_EQ(accounts[0]->start_amount(), kvp::Decimal::fromString(u"1234.56"));
  EXPECT_TRUE(accounts[0]->included_in_funds());
  EXPECT_EQ(accounts[0]->country_id(), 276);
  EXPECT_EQ(accounts[0]->sync_unique_id(), id);
  // Equality here also means that saving and loading neither renew the stamp nor lose part of its
  // precision.
  EXPECT_EQ(accounts[0]->sync_last_change_date(), stamp);
}

// Sibling entities that share a store table and an attribute name (Account and AccountList both
// have `title`) keep their own values through a save and reopen.
TEST_F(CommonRulesTest, SharedColumnOfSiblingEntitiesSurvivesReopen) {
  // The titles differ on purpose: if the siblings overwrote each other in the store, one of them
  // would come back with the other's text.
  KvCDAccount::insertNewObjectInContext(context.get())->setTitle(QStringLiteral("Giro"));
  KvCDAccountList::insertNewObjectInContext(context.get())->setTitle(QStringLiteral("Banks"));
  saveAndReopen();
  EXPECT_EQ(fetchAllAs<KvCDAccount>(QStringLiteral("Account")).value(0)->title(),
            QStringLiteral("Giro"));
  EXPECT_EQ(fetchAllAs<KvCDAccountList>(QStringLiteral("AccountList")).value(0)->title(),
            QStringLiteral("Banks"));
}
