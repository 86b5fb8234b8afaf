// Merging two local databases end to end: real packages made by the database manager, the real
// engine, a scripted merge window and scripted password answers. Every case checks that the two
// source packages are byte-identical afterwards.

#include "../cryptstore/SqlcipherCli.h"
#include "../database/DemoDatabaseTestSupport.h"
#include "MergeTestSupport.h"

#include "CryptStoreConnection.h"
#include "KvCOrdersInDoubt.h"
#include "KvKeyDerivation.h"
#include "KvKeyDerivationCost.h"

#include <QtCore/QStorageInfo>

using namespace mergetest;

namespace {

// The main currency, which the root account folder shares.
void setCurrency(KvCDUser* user, const char* code) {
  // Two databases given the same code here leave the merge no currency question, and two given
  // different codes produce one. A user without a root account folder still gets the code on its
  // own record.
  user->setValueForKey(QString::fromLatin1(code), QStringLiteral("main_currency"));
  if (kvp::ManagedObject* root = user->relatedObject(QStringLiteral("mainAccountList")))
    root->setValueForKey(QString::fromLatin1(code), QStringLiteral("currency"));
}

TEST_F(LocalMergeTest, TwoDatabasesBecomeANewThirdWithAUniqueNameAndTheSourcesStayAsTheyWere) {
  // Both sides get EUR so that the merge runs through unattended: the window has no scripted
  // answers here, and the check below expects that no question was asked.
  const QUrl home = makeDatabase("Home", {}, [](KvCDUser* u) { setCurrency(u, "EUR"); });
  const QUrl office = makeDatabase("Office", {}, [](KvCDUser* u) { setCurrency(u, "EUR"); });
  const QByteArray homeBefore = packageDigest(home.toLocalFile());
  const QByteArray officeBefore = packageDigest(office.toLocalFile());
  // The image goes straight into A's package after the first digest, so A now has two digests.
  // Only the second one, taken with the image in place, can be compared with the package after the
  // merge.
  ASSERT_TRUE(dbtest::writeFile(
      KvCOpenDatabaseManager::databaseCategoryImagesURLForDatabaseURL(home).toLocalFile() +
          "/food.png",
      "png of A"));
  const QByteArray homeWithImage = packageDigest(home.toLocalFile());

  const QUrl first = merge(home, office);
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(readableName(first), "Home+Office");
  EXPECT_TRUE(gui.mergeGui->questions.isEmpty());
  EXPECT_EQ(gui.errors.size(), 0);
  // The merged package opens, holds A's resources and B's settings merged in.
  EXPECT_TRUE(QFileInfo::exists(
      KvCOpenDatabaseManager::databaseCategoryImagesURLForDatabaseURL(first).toLocalFile() +
      "/food.png"));
  withUser(first, {}, [](KvCDUser* user) {
    ASSERT_TRUE(user);
    EXPECT_EQ(user->stringValue("main_currency"), "EUR");
  });
  // Shows that the digest notices an added resource file. Without this, the equality on the next
  // line could hold even if the digest ignored the folder of category images.
  EXPECT_NE(homeWithImage, homeBefore);
  EXPECT_EQ(packageDigest(home.toLocalFile()), homeWithImage);
  EXPECT_EQ(packageDigest(office.toLocalFile()), officeBefore);
  EXPECT_TRUE(mergeFolderHoldsNoStore());

  // "Home+Office" exists and so does "home+office 2" in other letter case: the next is 3.
  makeDatabase("home+office 2");
  // The first merge took "Home+Office", and the database made just before takes number 2 although
  // its letter case differs. A case-sensitive search for a free name would stop at "Home+Office 2"
  // instead of reaching 3.
  const QUrl third = merge(home, office);
  EXPECT_EQ(readableName(third), "Home+Office 3");
  EXPECT_EQ(packageDigest(office.toLocalFile()), officeBefore);
}

// An order in doubt of the first database (its answer never came) stays in doubt in the merged
// database made from it: the next opening of that one reminds of it too.
TEST_F(LocalMergeTest, TheMergedDatabaseKeepsTheOrdersInDoubtOfTheFirst) {
  // Both databases share one password, so the single answer queued further down is enough: it
  // opens B and is then tried on A.
  const QUrl home = makeDatabase("Home", "Zweifel 1!");
  const QUrl office = makeDatabase("Office", "Zweifel 1!");
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(home, "Zweifel 1!"));
  KvCOrdersInDoubt::Order order;
  order.what = QStringLiteral("Transfer");
  order.sentAt = QDateTime::currentDateTime();
  // The handle is dereferenced, so the database has to be open at this point. A non-empty result
  // is taken as the sign that the order was recorded.
  ASSERT_FALSE(
      KvCOrdersInDoubt::record(*manager->openDatabaseManagerForURL(home), order).isEmpty());
  // Closed without asking for a save, so the order must already lie in the package through the
  // recording itself. The merge that follows can then carry it over.
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(home, false, false);
  gui.passwords.push_back(QStringLiteral("Zweifel 1!"));
  const QUrl merged = merge(home, office);
  ASSERT_FALSE(merged.isEmpty());
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(merged, "Zweifel 1!"));
  const QList<KvCOrdersInDoubt::Order> kept =
      KvCOrdersInDoubt::kept(*manager->openDatabaseManagerForURL(merged));
  // This has to be an ASSERT, since first() on the next line needs a non-empty list. The exact
  // count also catches an order that was carried over twice.
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept.first().what, QStringLiteral("Transfer"));
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(merged, false, false);
}

// A database is locked by its part in a running merge, whichever side it stands on. Three
// databases are enough to show it: A and B are busy, C stays free, and the later attempts pair a
// busy one first with C and then with the other busy one.
TEST_F(LocalMergeTest, DatabasesOfARunningMergeCannotTakePartInAnotherOrBeOpened) {
  const QUrl a = makeDatabase("A");
  const QUrl b = makeDatabase("B");
  const QUrl c = makeDatabase("C");
  // The first merge runs until its end report reaches the main thread.
  KvErrorPtr error;
  // Started directly rather than through the merge helper, which hands back the merged database.
  // The test body runs no event loop of its own, so the end report stays undelivered and the
  // checks below see the merge as still running.
  ASSERT_TRUE(manager->mergeDatabaseAWithDatabaseBError(a, b, &error));
  EXPECT_TRUE(manager->workingOnDatabaseMergeFor(a));
  EXPECT_FALSE(manager->workingOnDatabaseMergeFor(c));
  EXPECT_FALSE(manager->openDatabaseAtURL(b));

  KvErrorPtr one;
  // One busy database gives a single flat error that names it. C is free and so adds no sub-error.
  EXPECT_FALSE(manager->mergeDatabaseAWithDatabaseBError(a, c, &one));
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->subErrors().isEmpty());
  EXPECT_TRUE(one->description().contains("“A”")) << one->description().toStdString();

  KvErrorPtr two;
  // With both databases busy, the main error names the first argument and its one sub-error names
  // the second. The arguments are swapped against the running merge, so the main error names B
  // here although B is the second database there.
  EXPECT_FALSE(manager->mergeDatabaseAWithDatabaseBError(b, a, &two));
  ASSERT_TRUE(two);
  ASSERT_EQ(two->subErrors().size(), 1);
  EXPECT_TRUE(two->description().contains("“B”"));
  EXPECT_TRUE(two->subErrors().first()->description().contains("“A”"));
  // The two refused attempts must not have been counted or registered as merges.
  EXPECT_EQ(manager->countOfRunningMerges(), 1);
}

// Two settings differ between the databases, the main currency and the days ahead, so a complete
// run raises two questions. Each row scripts the answers and states what the merged database must
// hold afterwards.
TEST_F(LocalMergeTest, AnswersToSettingConflictsDecideAndCancelLeavesNothingBehind) {
  struct Case {
    const char* name;
    // Consumed in the order of the questions: 1 keeps A's value, 2 takes B's, 5 takes B's for this
    // and later conflicts, and 0 cancels. The length is also the expected number of questions, so
    // {5} says that the second conflict was settled without asking.
    std::vector<quint64> answers;
    bool finished;
    const char* currency;  // of the merged database
    qint64 pendingDays;    // "changeRecDaysInFuture"
  } cases[] = {
      {"keep A everywhere", {1, 1}, true, "EUR", 30},
      {"take B everywhere", {2, 2}, true, "USD", 60},
      {"always B answers the second question too", {5}, true, "USD", 60},
      {"cancel at the first question", {0}, false, "", 0},
      {"cancel at the second question", {2, 0}, false, "", 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The row's name is part of the database name because the packages of all rows lie side by
    // side in the same fixture; each row thus works on databases of its own.
    const QUrl a = makeDatabase(QStringLiteral("A %1").arg(row.name), {}, [](KvCDUser* u) {
      setCurrency(u, "EUR");
      // The second conflict: 30 days in A against 60 in B. The pending value expected at the end
      // is one of these two numbers, according to the answer given.
      u->setValueForKey(30, "future_days");
    });
    const QUrl b = makeDatabase(QStringLiteral("B %1").arg(row.name), {}, [](KvCDUser* u) {
      setCurrency(u, "USD");
      u->setValueForKey(60, "future_days");
    });
    const QByteArray digestA = packageDigest(a.toLocalFile());
    const QByteArray digestB = packageDigest(b.toLocalFile());
    gui.mergeGui->answers.assign(row.answers.begin(), row.answers.end());
    gui.mergeGui->questions.clear();
    const QUrl merged = merge(a, b);
    // The two checks belong together. An empty queue means that each scripted answer was used, and
    // the count of questions means that none was asked beyond them.
    EXPECT_TRUE(gui.mergeGui->answers.empty());
    EXPECT_EQ(gui.mergeGui->questions.size(), qsizetype(row.answers.size()));
    // A setting can hold only one value, so keeping both is not offered, while an answer for all
    // further conflicts is.
    for (const auto& question : gui.mergeGui->questions) {
      EXPECT_TRUE(question->showAlwaysButtons());
      EXPECT_FALSE(question->showBothButton());
    }
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
    EXPECT_TRUE(mergeFolderHoldsNoStore());
    // A cancelled merge yields an empty URL, and there is no merged database for the checks below
    // to open. The checks above apply to both outcomes, including that no store remains in the
    // merge folder.
    if (!row.finished) {
      EXPECT_TRUE(merged.isEmpty());
      continue;
    }
    ASSERT_FALSE(merged.isEmpty());
    withUser(merged, {}, [&](KvCDUser* user) {
      EXPECT_EQ(user->stringValue("main_currency"), row.currency);
      // The days ahead change only when the database next opens: A's value until then, the
      // pending value in the preferences.
      EXPECT_EQ(user->prefsDictionary()
                    .value_or(QVariantMap())
                    .value("changeRecDaysInFuture")
                    .toLongLong(),
                row.pendingDays);
    });
  }
  EXPECT_TRUE(gui.errors.isEmpty());
}

// With nobody to ask, a conflict ends the merge just as a cancel answer does: no merged database,
// no error message and no store left in the merge folder. Different currencies are what raises the
// conflict.
TEST_F(LocalMergeTest, WithoutAMergeWindowTheFirstConflictCancelsTheMerge) {
  const QUrl a = makeDatabase("NA", {}, [](KvCDUser* u) { setCurrency(u, "EUR"); });
  const QUrl b = makeDatabase("NB", {}, [](KvCDUser* u) { setCurrency(u, "USD"); });
  const QByteArray digestA = packageDigest(a.toLocalFile());
  gui.withMergeWindow = false;
  const QUrl merged = merge(a, b);
  EXPECT_TRUE(merged.isEmpty());
  EXPECT_TRUE(gui.errors.isEmpty());  // cancelled, not failed
  EXPECT_TRUE(mergeFolderHoldsNoStore());
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
}

// B's password is asked for first and is then tried on A; only if it does not open A is A's own
// asked for. Each row therefore needs one or two answers, and the number of questions is checked
// against that.
TEST_F(LocalMergeTest, PasswordsAreTriedAcrossAndAskedAtMostOncePerDatabase) {
  struct Case {
    const char* name;
    const char* passwordA;
    const char* passwordB;
    // In the order of asking, B's before A's. With "alpha" and "beta", the answer "beta" opens B
    // but not A, so "alpha" follows as the second. An empty optional stands for a question that
    // was cancelled.
    std::vector<std::optional<QString>> answers;
    bool finished;
    // Kept apart from the finished flag because there are two ways to end without a result: a
    // wrong password reports an error, a cancelled question ends silently.
    bool wrongPasswordError;
  } cases[] = {
      {"same password: asked for B only", "secret", "secret", {QString("secret")}, true, false},
      {"different passwords", "alpha", "beta", {QString("beta"), QString("alpha")}, true, false},
      {"only B has one", "", "beta", {QString("beta")}, true, false},
      {"wrong answer for A", "alpha", "beta", {QString("beta"), QString("nope")}, false, true},
      {"cancelled question", "alpha", "beta", {std::nullopt}, false, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const QUrl a = makeDatabase(QStringLiteral("PA %1").arg(row.name), row.passwordA);
    const QUrl b = makeDatabase(QStringLiteral("PB %1").arg(row.name), row.passwordB);
    const QByteArray digestA = packageDigest(a.toLocalFile());
    const QByteArray digestB = packageDigest(b.toLocalFile());
    gui.passwords.assign(row.answers.begin(), row.answers.end());
    gui.passwordQuestions.clear();
    // The fixture collects errors over the whole test. Without clearing them, the error of the
    // wrong-password row would also be counted against the cancelled row after it.
    gui.errors.clear();
    gui.mergeGui->answers.clear();
    const QUrl merged = merge(a, b);
    EXPECT_TRUE(gui.passwords.empty());
    EXPECT_EQ(gui.passwordQuestions.size(), qsizetype(row.answers.size()));
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
    EXPECT_TRUE(mergeFolderHoldsNoStore());
    EXPECT_EQ(!merged.isEmpty(), row.finished);
    EXPECT_EQ(!gui.errors.isEmpty(), row.wrongPasswordError);
    if (row.wrongPasswordError && !gui.errors.isEmpty()) {
      EXPECT_EQ(gui.errors.first()->title(),
                kvp::tr("_DB_MERGE_WRONG_PASSWORD", "KvCDatabaseMerge"));
      // The expected text is the part of the translated message before its %1 placeholder,
      // followed by the name of A. This ties the error to the database whose password was wrong,
      // whatever the wording in the current language.
      EXPECT_TRUE(gui.errors.first()->error_description().startsWith(
          kvp::tr("_DB_MERGE_WRONG_PASSWORD_DESC", "KvCDatabaseMerge").section("%1", 0, 0) +
          QStringLiteral("PA %1").arg(row.name)));
    }
    if (!row.finished) continue;
    // The merged database opens with A's password (or none) and keeps A's key file.
    const QString password = QString::fromUtf8(row.passwordA);
    // Only A decides whether there is a key file. In the row where just B has a password, B brings
    // a key file of its own, yet the merged database opens without a password and must have none.
    EXPECT_EQ(
        QFileInfo::exists(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(merged).toLocalFile()),
        !password.isEmpty());
    if (!password.isEmpty()) {
      // Both files are decrypted with openssl and their contents compared, so the encrypted bytes
      // of the merged key file may differ from those of A's.
      EXPECT_EQ(
          dbtest::keyFileThroughOpenssl(
              KvCOpenDatabaseManager::keyFileURLForDatabaseURL(merged).toLocalFile(), password),
          dbtest::keyFileThroughOpenssl(
              KvCOpenDatabaseManager::keyFileURLForDatabaseURL(a).toLocalFile(), password));
    }
    withUser(merged, password, [](KvCDUser* user) { EXPECT_TRUE(user); });
  }
}

// A merge derives each secret of each database once: the store key of A (its metadata and its
// working copy) and of B (its metadata, its store and the check of its pages), and each key file
// once, its key then writing the merged key file. At most four in all.
TEST_F(LocalMergeTest, AMergeDerivesEachKeyOfEachDatabaseOnce) {
  struct Case {
    const char* name;
    const char* passwordA;
    const char* passwordB;
    std::vector<std::optional<QString>> answers;
    // Zero means that no exact number is expected and the upper limit below applies instead: 4 + 1
    // = 5 when the current store rounds equal the legacy ones, otherwise 4 + 2 = 6.
    quint64 derivations;
  } cases[] = {
      {"same password", "secret", "secret", {QString("secret")}, 4},
      {"different passwords", "alpha", "beta", {QString("beta"), QString("alpha")}, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const QUrl a = makeDatabase(QStringLiteral("DA %1").arg(row.name), row.passwordA);
    const QUrl b = makeDatabase(QStringLiteral("DB %1").arg(row.name), row.passwordB);
    gui.passwords.assign(row.answers.begin(), row.answers.end());
    gui.errors.clear();
    gui.mergeGui->answers.clear();
    // The counter keeps running across merges, so only a difference says something about one of
    // them. It is read after both databases are made, because making them with passwords may
    // derive keys as well.
    const quint64 before = KvKeyDerivation::count();
    const QUrl merged = merge(a, b);
    ASSERT_FALSE(merged.isEmpty());
    // Taken directly after the merge, before the checks below open anything, so that only the
    // merge's own derivations are counted.
    const quint64 derived = KvKeyDerivation::count() - before;
    // With different passwords A is first tried with B's: one store derivation that fails
    // (both counts when they differ), then A's own.
    if (row.derivations)
      EXPECT_EQ(derived, row.derivations);
    else
      EXPECT_LE(derived, 4u + (KvKeyDerivationCost::storeRounds() ==
                                       CryptStoreConnection::legacyKdfIterations
                                   ? 1u
                                   : 2u));
    // The merged key file reads with A's password and holds A's keys.
    const QString password = QString::fromUtf8(row.passwordA);
    EXPECT_EQ(dbtest::keyFileThroughOpenssl(
                  KvCOpenDatabaseManager::keyFileURLForDatabaseURL(merged).toLocalFile(), password),
              dbtest::keyFileThroughOpenssl(
                  KvCOpenDatabaseManager::keyFileURLForDatabaseURL(a).toLocalFile(), password));
  }
}

// A missing key file is not a reason to fail the merge. It finishes, and the merged database
// simply has no key file either, even though A has a password and B still has its key file.
TEST_F(LocalMergeTest, WithoutAKeyFileTheDelegateAnswersNothingAndTheMergeEnds) {
  const QUrl a = makeDatabase("KA", "same");
  const QUrl b = makeDatabase("KB", "same");
  ASSERT_TRUE(QFile::remove(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(a).toLocalFile()));
  // The digest is taken after the key file is removed, so it describes the package as the merge
  // finds it and would also reveal a key file put back into A.
  const QByteArray digestA = packageDigest(a.toLocalFile());
  gui.passwords = {QString("same")};
  const QUrl merged = merge(a, b);
  EXPECT_FALSE(merged.isEmpty());
  EXPECT_FALSE(
      QFileInfo::exists(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(merged).toLocalFile()));
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
}

// The user record is merged field by field under different rules: preferences are united with A
// winning a shared key, the set-up version comes from B here, and the context key is taken from
// neither side.
TEST_F(LocalMergeTest, TheUserRecordGetsAFreshContextKeyAndPreferencesOfBothSides) {
  QString keyA, keyB;
  const QUrl a = makeDatabase("UA", {}, [&](KvCDUser* u) {
    // The key "both" holds "A" here and "B" on the other side, while the other two keys exist on
    // one side only. The merged preferences must have all three, with "A" for the shared one.
    u->setPrefsDictionary(QVariantMap{{"onlyA", 1}, {"both", "A"}});
    keyA = u->stringValue("uniqueContextKey");
  });
  const QUrl b = makeDatabase("UB", {}, [&](KvCDUser* u) {
    u->setPrefsDictionary(QVariantMap{{"onlyB", 2}, {"both", "B"}});
    // Set on B only, so finding 99 in the merged record shows that this field was taken over from
    // B although A is the basis of the merged database.
    u->setValueForKey(99, "last_running_setup_version");
    keyB = u->stringValue("uniqueContextKey");
  });
  const QUrl merged = merge(a, b);
  ASSERT_FALSE(merged.isEmpty());
  withUser(merged, {}, [&](KvCDUser* user) {
    const QVariantMap prefs = user->prefsDictionary().value_or(QVariantMap());
    EXPECT_EQ(prefs.value("onlyA").toInt(), 1);
    EXPECT_EQ(prefs.value("onlyB").toInt(), 2);
    EXPECT_EQ(prefs.value("both").toString(), "A");
    EXPECT_EQ(user->integerValue("last_running_setup_version"), 99);
    const QString key = user->stringValue("uniqueContextKey");
    // An empty key would also differ from both sources and pass the two comparisons below, so it
    // has to be ruled out separately.
    EXPECT_FALSE(key.isEmpty());
    EXPECT_NE(key, keyA);
    EXPECT_NE(key, keyB);
  });
}

// The question is built around a live object of an open database, archived, and read back after
// that database is closed. What comes back must be plain values, because the object itself is gone
// by then.
TEST_F(LocalMergeTest, AConflictQuestionArchivesContactsAsValueDictionariesReadableByPlistlib) {
  const QUrl url = makeDatabase("Q");
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
  kvp::ManagedObjectContext* context =
      manager->openDatabaseManagerForURL(url)->managedObjectContext();
  kvp::ManagedObject* contact = context->insertNewObjectForEntityForName("Contact");
  ASSERT_TRUE(contact);
  contact->setValueForKey("Ada", "first_name");
  kvp::ManagedObject* phone = context->insertNewObjectForEntityForName("PhoneNumber");
  ASSERT_TRUE(phone);
  // One to-many relation is filled and the e-mail relation is left empty. The archive must hold a
  // list of one phone number but no key at all for the e-mails, rather than an empty list.
  contact->addRelatedObject("phone_numbers", phone);
  QImage picture(4, 3, QImage::Format_ARGB32);
  picture.fill(Qt::red);

  KvCMergeConflictQuest quest("Which one?", QVariant::fromValue(contact), QString("text B"));
  quest.setUserInfoDict(QVariantMap{{"contactAImage", picture}});
  quest.setShowAlwaysButtons(true);
  // Archiving has to come before the database is closed: it reads the contact's values, and the
  // contact belongs to the context that closing takes away.
  const QByteArray archive = quest.archivedData();
  ASSERT_FALSE(archive.isEmpty());
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);

  // The question no longer refers to the context that is gone.
  const auto back = KvCMergeConflictQuest::questionFromArchivedData(archive);
  ASSERT_TRUE(back);
  const QVariantMap a = back->objectA().toMap();
  // The archive names the class of the object, KvCDContact, and not the entity name "Contact" with
  // which it was inserted.
  EXPECT_EQ(a.value("ObjectClass").toString(), "KvCDContact");
  EXPECT_EQ(a.value("first_name").toString(), "Ada");
  EXPECT_FALSE(a.contains("emails"));
  EXPECT_EQ(a.value("phone_numbers").toList().size(), 1);
  EXPECT_EQ(back->objectB().toString(), "text B");
  EXPECT_EQ(back->userInfoDict()->value("contactAImage").value<QImage>().size(), QSize(4, 3));
  EXPECT_TRUE(back->showAlwaysButtons());
  EXPECT_FALSE(back->showBothButton());

  // The independent reader.
  QTemporaryDir folder;
  // A second reader in Python checks the archive from a file, so a mistake made alike by the
  // program's own writing and reading code does not go unnoticed.
  const QString path = folder.filePath("quest.plist");
  ASSERT_TRUE(dbtest::writeFile(path, archive));
  QProcess python;
  python.start("/usr/bin/python3", {kvtest::fixturePath("oracle/read_quest.py"), path});
  ASSERT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QString out = QString::fromUtf8(python.readAllStandardOutput());
  EXPECT_TRUE(out.contains("class=KvCMergeConflictQuest")) << out.toStdString();
  EXPECT_TRUE(out.contains("objectA.ObjectClass=KvCDContact")) << out.toStdString();
  EXPECT_TRUE(out.contains("objectA.emails=absent")) << out.toStdString();
  EXPECT_TRUE(out.contains("userInfoDict.contactAImage=png")) << out.toStdString();
}

TEST_F(LocalMergeTest, ADatabaseMergedWithACopyOfItselfAsksNothingAndKeepsEveryRow) {
  // The apostrophe would break any place that pastes the password unescaped into an SQL literal.
  // The same password goes to the database manager, to the merge and to the Python check.
  const QString password = "pass'word";
  const QUrl a = makeDatabase("Identity", password, [](KvCDUser* user) {
    setCurrency(user, "CHF");
    user->setValueForKey(14, "future_days");
    user->setPrefsDictionary(QVariantMap{{"userPrefDictIosProtectScreenTimeout", 0}});
  });
  // Some objects and deletions besides the standard contents.
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, password));
  kvp::ManagedObjectContext* context =
      manager->openDatabaseManagerForURL(a)->managedObjectContext();
  // Three contacts and three delete logs give six rows, the least number of identical rows that
  // the Python check has to report at the end.
  for (int i = 0; i < 3; ++i) {
    kvp::ManagedObject* contact = context->insertNewObjectForEntityForName("Contact");
    contact->setValueForKey(QStringLiteral("Person %1").arg(i), "first_name");
    kvp::ManagedObject* log = context->insertNewObjectForEntityForName("SyncDeleteLog");
    log->setValueForKey(QStringLiteral("gone-%1").arg(i), "id_of_deleted_object");
    log->setValueForKey("Contact", "object_kind");
  }
  ASSERT_TRUE(manager->openDatabaseManagerForURL(a)->saveChanges(nullptr));
  // The package is copied below as plain files, so the background work started by the save has to
  // be finished first; otherwise the copy could miss part of it.
  manager->openDatabaseManagerForURL(a)->waitForCryptAndSyncThread();
  manager->closeDatabaseAtURL(a);

  // The copy gets a new database ID in its file name while its contents stay the same, so both
  // packages can lie in one folder.
  const QString copy = QDir(manager->databasesFolderURL().toLocalFile())
                           .filePath(KvCDatabaseManager::newDatabaseID() + " - Copy.kvdb");
  copyPackage(a.toLocalFile(), copy);
  // The copy was placed in the folder without the manager's help, so its list of databases has to
  // be read again before the merge can work with it.
  manager->reloadAvailableDatabases();
  const QByteArray digestA = packageDigest(a.toLocalFile());

  gui.passwords = {password};  // B starts without a password; A then opens with B's
  const QUrl merged = merge(a, QUrl::fromLocalFile(copy));
  ASSERT_FALSE(merged.isEmpty());
  EXPECT_TRUE(gui.mergeGui->questions.isEmpty());
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);

  QProcess oracle;
  // The script opens A's store and the merged store with the same password and compares them
  // without using the program's own code. Its exit code must be 0, and its output is kept for the
  // failure message.
  oracle.start(
      "/usr/bin/python3",
      {kvtest::fixturePath("oracle/merge_model.py"), "identity",
       KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(a).toLocalFile(),
       KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(merged).toLocalFile(), password});
  ASSERT_TRUE(oracle.waitForFinished(120000));
  const QString out = QString::fromUtf8(oracle.readAllStandardOutput());
  EXPECT_EQ(oracle.exitCode(), 0) << out.toStdString()
                                  << oracle.readAllStandardError().toStdString();
  // Rows of every table were compared (the contacts and logs made above among them).
  EXPECT_GE(out.section("identical rows: ", 1).trimmed().toInt(), 6) << out.toStdString();
}

// The rows of a store as the independent sqlcipher shell dumps them, by table.
QMap<QString, QStringList> dumpedRows(const QString& store, const QString& password) {
  const SqlcipherCli::Result dump = SqlcipherCli::run(store, ".dump", password);
  EXPECT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
  // Rows are collected under the name between the first pair of double quotes: a line that starts
  // with INSERT INTO "TE_USER" goes under TE_USER. The order of the dump is kept within a table,
  // and a table without rows gets no entry.
  QMap<QString, QStringList> rows;
  for (const QString& line : dump.output.split('\n'))
    if (line.startsWith("INSERT INTO ")) rows[line.section('"', 1, 1)] << line;
  return rows;
}

// A merge with an unchanged copy writes no row but the user record's (a fresh context key and
// the check date of the delete logs, which every merge records); the root folders keep their
// stamps and versions, locally and between databases synchronised before.
TEST_F(LocalMergeTest, AMergeWithAnUnchangedCopyRewritesNoRowButTheUserRecord) {
  // The second round differs only in the date of the last synchronisation handed to the merge.
  // Both rounds must leave the same rows untouched.
  for (const bool synchronised : {false, true}) {
    SCOPED_TRACE(synchronised ? "synchronised before" : "local");
    const QString password = "same";
    const QUrl a = makeDatabase(QStringLiteral("Unchanged %1").arg(synchronised), password,
                                [](KvCDUser* user) { setCurrency(user, "CHF"); });
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, password));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(a);
    kvp::ManagedObjectContext* context = handle->managedObjectContext();
    auto* user = dynamic_cast<KvCDUser*>(handle->currentUser());
    ASSERT_TRUE(user);
    kvp::ManagedObject* root = user->relatedObject("mainAccountList");
    ASSERT_TRUE(root);
    // The stock tree's root follows the main currency too; it is set here so nothing needs to.
    if (kvp::ManagedObject* stocks = user->relatedObject("mainStockList"))
      stocks->setValueForKey(QStringLiteral("CHF"), "currency");
    // The root is stamped three days back and the folder below it two days back. In the
    // synchronised round the last synchronisation lies one day back, so neither stamp counts as a
    // change made since then.
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-3);
    root->setValueForKey(stamp, "sync_last_change_date");
    kvp::ManagedObject* folder = context->insertNewObjectForEntityForName("AccountList");
    folder->setValueForKey(stamp.addDays(1), "sync_last_change_date");
    folder->setRelatedObject("list", root);
    // One account goes into the new folder and one directly into the root, so that the merge meets
    // filled lists on both levels, where rewriting a list would alter the rows of its folder.
    context->insertNewObjectForEntityForName("Account")->setRelatedObject("list", folder);
    context->insertNewObjectForEntityForName("Account")->setRelatedObject("list", root);
    ASSERT_TRUE(handle->saveChanges(nullptr));
    handle->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURL(a);
    const QString copy =
        QDir(manager->databasesFolderURL().toLocalFile())
            .filePath(KvCDatabaseManager::newDatabaseID() + " - Unchanged copy.kvdb");
    copyPackage(a.toLocalFile(), copy);
    manager->reloadAvailableDatabases();

    // The factory supplies this date to the merge, so it must be set before the merge starts. It
    // is reset right after, ahead of the ASSERT, so that an early end does not leave it set.
    if (synchronised) factory->lastSync = QDateTime::currentDateTimeUtc().addDays(-1);
    gui.passwords = {password};
    const QUrl merged = merge(a, QUrl::fromLocalFile(copy));
    factory->lastSync.reset();
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_TRUE(gui.mergeGui->questions.isEmpty());
    QMap<QString, QStringList> before = dumpedRows(
        KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(a).toLocalFile(), password);
    QMap<QString, QStringList> after = dumpedRows(
        KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(merged).toLocalFile(), password);
    // Guards against an empty comparison: if the dump could not be split by table, both maps would
    // be empty and the checks below would pass without having compared anything.
    ASSERT_GT(before.value("TE_ACCOUNTLISTOBJECT").size(), 3);
    // The contents of these two tables may differ after a merge, so only their number of rows is
    // compared. They are then taken out of both maps, and the rest must match line by line.
    for (const char* table : {"TE_USER", "T_METADATA"}) {
      EXPECT_EQ(after.value(table).size(), before.value(table).size()) << table;
      before.remove(table);
      after.remove(table);
    }
    EXPECT_EQ(after.keys(), before.keys());
    for (const QString& table : before.keys())
      EXPECT_EQ(after.value(table), before.value(table)) << table.toStdString();
  }
}

// The columns of the user record but those every merge writes, as the sqlcipher shell reads them.
QString userRecordWithoutMergeStamps(const QString& store, const QString& password) {
  const SqlcipherCli::Result names =
      SqlcipherCli::run(store, "PRAGMA table_info(TE_USER);", password);
  EXPECT_EQ(names.exitCode, 0) << names.errors.toStdString();
  // Each output line describes one column with its parts separated by bars, and the name is the
  // second part: "3|ZNAME|VARCHAR" gives ZNAME. Three columns are left out: the version, the
  // preferences and the context key.
  QStringList columns;
  for (const QString& line : names.output.split('\n', Qt::SkipEmptyParts))
    if (const QString name = line.section('|', 1, 1); !name.isEmpty() && name != "Z_VERSION" &&
                                                      name != "ZPREFS_DATA" &&
                                                      name != "ZUNIQUECONTEXTKEY")
      columns << QStringLiteral("quote(\"%1\")").arg(name);
  // A wrongly split listing would leave few or no columns, and two stores compared on those would
  // look equal for no good reason.
  EXPECT_GT(columns.size(), 5);
  // The columns are read through quote(), which keeps NULL, an empty text and binary data
  // distinguishable in the output, so a change from one to another is not missed.
  const SqlcipherCli::Result row = SqlcipherCli::run(
      store, QStringLiteral("SELECT %1 FROM TE_USER;").arg(columns.join(", ")), password);
  EXPECT_EQ(row.exitCode, 0) << row.errors.toStdString();
  return row.output;
}

// A database made through the program's own set-up paths (accounts in a folder, transactions
// with splits and transfers, recurring series, categories, budgets, a chart), merged with an
// unchanged copy of itself: a byte copy, the same between databases synchronised before, and a
// copy that went through an opening and a save. Every row of every table stays as it was, with
// its version, but the user record's: the merge gives the merged database a context key of its
// own (its banking caches must not be A's) and records the check date of its delete-log pruning
// in the preferences. Lists the ledger keeps in its own order (an account's day balances, a
// series' transactions) were stored sorted anew before, rewriting their rows and their owners'.
TEST_F(LocalMergeTest, AMergeOfARealDatabaseWithAnUnchangedCopyRewritesOnlyTheUserRecord) {
  const QString databases = manager->databasesFolderURL().toLocalFile();
  // The demo database is written straight into this folder, so the folder is created here in case
  // it does not exist yet.
  QDir().mkpath(databases);
  enum class Copy { Bytes, BytesSynchronised, SavedAgain };
  for (const Copy kind : {Copy::Bytes, Copy::BytesSynchronised, Copy::SavedAgain}) {
    SCOPED_TRACE(int(kind));
    // The second argument runs through 51, 52 and 53 for the three kinds of copy, and the date is
    // fixed, so the contents do not depend on the day on which the test runs.
    const QUrl a = demotest::makeDemo(databases, 51 + int(kind), demotest::gmt(2026, 4, 1));
    ASSERT_FALSE(a.isEmpty());
    manager->reloadAvailableDatabases();
    const QString password = "unchanged";
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(a);
    // The demo database comes without a password. Setting one before the copy is made gives both
    // packages the same password, so one answer is enough for the merge.
    ASSERT_TRUE(handle->setNewPasswordWithOldPasswordError(password, QString(), nullptr));
    handle->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(a, false, false);
    const QUrl copy = QUrl::fromLocalFile(
        QDir(databases).filePath(KvCDatabaseManager::newDatabaseID() +
                                 QStringLiteral(" - Unchanged %1.kvdb").arg(int(kind))));
    copyPackage(a.toLocalFile(), copy.toLocalFile());
    manager->reloadAvailableDatabases();
    // Only this kind gives the copy a life of its own: it is opened, saved and closed with a save.
    // Its file may then differ from A's, but no row may count as changed by it.
    if (kind == Copy::SavedAgain) {
      ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(copy, password));
      EXPECT_TRUE(manager->openDatabaseManagerForURL(copy)->saveChanges(nullptr));
      manager->openDatabaseManagerForURL(copy)->waitForCryptAndSyncThread();
      manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(copy, true, false);
    }
    const QString storeA =
        KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(a).toLocalFile();
    // The bytes and the rows of A's store are both read before the merge. The bytes show
    // afterwards that A was left alone, and the rows serve as the pattern for the merged store.
    const QByteArray bytesA = dbtest::readFile(storeA);
    const QMap<QString, QStringList> rowsA = dumpedRows(storeA, password);
    ASSERT_GT(rowsA.value("TE_DAYBALANCE").size(), 50);
    ASSERT_GT(rowsA.value("TE_RECURRINGRULE").size(), 2);

    if (kind == Copy::BytesSynchronised)
      factory->lastSync = QDateTime::currentDateTimeUtc().addDays(-1);
    gui.passwords = {password};
    const QUrl merged = merge(a, copy);
    factory->lastSync.reset();
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_TRUE(gui.mergeGui->questions.isEmpty());
    EXPECT_EQ(dbtest::readFile(storeA), bytesA);
    const QString storeM =
        KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(merged).toLocalFile();
    QMap<QString, QStringList> rowsM = dumpedRows(storeM, password);
    // Only the user table is taken out here, so all other tables in the dump, the metadata among
    // them, have to match row by row. The user record is compared separately, without the columns
    // that a merge writes.
    QMap<QString, QStringList> rowsWithoutUser = rowsA;
    rowsWithoutUser.remove("TE_USER");
    rowsM.remove("TE_USER");
    EXPECT_EQ(rowsM.keys(), rowsWithoutUser.keys());
    for (const QString& table : rowsWithoutUser.keys())
      EXPECT_EQ(rowsM.value(table).join('\n').toStdString(),
                rowsWithoutUser.value(table).join('\n').toStdString())
          << table.toStdString();
    EXPECT_EQ(userRecordWithoutMergeStamps(storeM, password),
              userRecordWithoutMergeStamps(storeA, password));
    // The demo database brings no preferences of its own, so the date of the delete-log check must
    // be the only key. Any further key would have been added by the merge.
    withUser(merged, password, [](KvCDUser* user) {
      ASSERT_TRUE(user);
      EXPECT_EQ(user->prefsDictionary().value_or(QVariantMap()).keys(),
                QStringList{"lastSyncLogsCleanDate"});
    });
  }
}

}  // namespace

namespace {

// An engine that only records the answers it is given.
class RecordingEngine : public KvCDatabaseMergeEngineInterface {
 public:
  RecordingEngine(QUrl a, QUrl b) : a_(std::move(a)), b_(std::move(b)) {}
  // One entry for each answer, in the order in which they arrive, whatever their kind. The tests
  // use both the position and the number of entries to check that each question was answered
  // exactly once.
  QList<QVariant> answers;
  // Handed out by reference, so what the delegate stores in it during a call can be read here by
  // the test afterwards.
  QVariantMap cache;
  QUrl databaseAURL() const override { return a_; }
  QUrl databaseBURL() const override { return b_; }
  void setMergeDelegate(KvDatabaseMergeDelegateProtocol*) override {}
  KvDatabaseMergeDelegateProtocol* mergeDelegate() const override { return nullptr; }
  void setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool) override {}
  bool ignoreMergeOfResourceFilesFromDatabase_A_To_B() const override { return true; }
  void setLastSyncDateBetweenDatabases(const QDateTime&) override {}
  QDateTime lastSyncDateBetweenDatabases() const override { return {}; }
  void setExtraDevicesInformation(const std::optional<QVariantMap>&) override {}
  std::optional<QVariantMap> extraDevicesInformation() const override { return {}; }
  QVariantMap& delegateCacheDict() override { return cache; }
  bool isMergeInProgress() const override { return true; }
  bool startMergeWithError(KvErrorPtr*) override { return false; }
  void cancelMerge() override {}
  void questionFinishedWithAnswer(quint64 answer) override { answers << answer; }
  void fileURLAnswer(const QUrl& url) override { answers << url; }
  // No list becomes an invalid QVariant, while an empty list stays a valid one. The tests can thus
  // tell a folder that does not exist from a folder without files.
  void fileNamesArrayForContentsOfFolderAnswer(const std::optional<QStringList>& names) override {
    answers << (names ? QVariant(*names) : QVariant());
  }
  void databasePasswordAnswer(const QString& password) override { answers << password; }

 private:
  QUrl a_, b_;
};

// The manager is called directly as the delegate, without a running merge. The first half covers
// the questions it answers, the second half the new files it is handed and either keeps or
// removes.
TEST_F(LocalMergeTest, TheDelegateAnswersEveryResourceQuestionOnceAndKeepsOnlyAsNewFiles) {
  const QUrl a = makeDatabase("RA");
  const QUrl b = makeDatabase("RB");
  using Kind = KvDatabaseMergeDelegateProtocol::ResourceKind;
  const QString images =
      KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(Kind::DecryptedCategoryImages, a)
          .toLocalFile();
  ASSERT_TRUE(dbtest::writeFile(images + "/cat.png", "png"));
  EXPECT_EQ(KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(Kind::EncryptedMediaFiles, a)
                .toLocalFile(),
            a.toLocalFile() + "/Encrypted/MediaObjects");
  RecordingEngine engine(a, b);

  // Listings and files: a list or nothing, a file inside the folder or nothing.
  manager->contentsOfDecryptedCategoryImageFolderForDatabaseURLForMergeManager(a, &engine);
  // Nothing has put encrypted contact images into this database, so the answer must be no list at
  // all, which the recorder stores as an invalid value.
  manager->contentsOfEncryptedContactImageFolderForDatabaseURLForMergeManager(a, &engine);
  manager->localDecryptedCategoryImageURLForImageNameForDatabaseURLForMergeManager("cat.png", a,
                                                                                   &engine);
  manager->localDecryptedCategoryImageURLForImageNameForDatabaseURLForMergeManager("dog.png", a,
                                                                                   &engine);
  // A name that leaves the folder and comes back must get an empty answer, even though cat.png
  // itself exists: only plain file names inside the folder are served.
  manager->localDecryptedCategoryImageURLForImageNameForDatabaseURLForMergeManager(
      "../CategoryImages/cat.png", a, &engine);
  manager->localURLOfKeyFileForDatabaseURLForMergeManager(a, &engine);  // no password: no file
  // Six questions must have given six answers. The count is asserted first because the entries are
  // read by index afterwards, where 3 to 5 are the missing image, the name with a path and the key
  // file.
  ASSERT_EQ(engine.answers.size(), 6);
  EXPECT_EQ(engine.answers[0].toStringList(), QStringList{"cat.png"});
  EXPECT_FALSE(engine.answers[1].isValid());
  EXPECT_EQ(engine.answers[2].toUrl(), QUrl::fromLocalFile(images + "/cat.png"));
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(engine.answers[i].toUrl().isEmpty()) << i;

  // New folders and key files: kept for A in the container, removed for any other database.
  QTemporaryDir temp;
  const QString forA = temp.filePath("newA");
  const QString forB = temp.filePath("newB");
  const QString keyForB = temp.filePath("keyB.kvk");
  ASSERT_TRUE(dbtest::writeFile(forA + "/x.png", "x"));
  ASSERT_TRUE(dbtest::writeFile(forB + "/y.png", "y"));
  ASSERT_TRUE(dbtest::writeFile(keyForB, "k"));
  // The same call is made for both databases, and the database decides the outcome. A's folder
  // moves into the container that later serves the merged database, while B's folder and key file
  // are deleted, so none of the three sources remains.
  manager->saveNewLocalDecryptedContactImageFolderURLForDatabaseURLForMergeManager(
      QUrl::fromLocalFile(forA), a, &engine);
  manager->saveNewLocalDecryptedContactImageFolderURLForDatabaseURLForMergeManager(
      QUrl::fromLocalFile(forB), b, &engine);
  manager->saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(QUrl::fromLocalFile(keyForB), b,
                                                                   &engine);
  EXPECT_FALSE(QFileInfo::exists(forA));
  EXPECT_FALSE(QFileInfo::exists(forB));
  EXPECT_FALSE(QFileInfo::exists(keyForB));
  // The delegate notes under this key where it put the files it kept. B's key file was dropped, so
  // it must leave no entry here.
  const QVariantMap infos = engine.cache.value("finalDatabaseInfos").toMap();
  const QString kept = infos.value("newContactImageFiles").toUrl().toLocalFile();
  EXPECT_TRUE(QFileInfo::exists(kept + "/x.png"));
  EXPECT_TRUE(kept.startsWith(KvCMainAppManager::mergeFolderURL().toLocalFile()));
  EXPECT_FALSE(infos.contains("keyFileURL"));
  // No merge finishes here that would use up the container, so the test removes it itself.
  QDir(infos.value("finalRessourceContainer").toUrl().toLocalFile()).removeRecursively();
}

// The engine's folders may live on another file system than the databases (a temporary folder
// in memory): the hand-over must still arrive whole, and a hand-over that cannot arrive must not
// pass as complete.
TEST_F(LocalMergeTest, NewFilesOnAnotherFileSystemArriveWholeOrAreReportedMissing) {
  const QString memory = QStringLiteral("/dev/shm");
  if (!QFileInfo(memory).isDir() || !QFileInfo(memory).isWritable())
    GTEST_SKIP() << "no writable /dev/shm";
  QTemporaryDir elsewhere(memory + "/kv-merge-XXXXXX");
  ASSERT_TRUE(elsewhere.isValid());
  // A rename works only within one file system. If both folders were on the same device, the
  // copying that this test is about would not be exercised, so the test is skipped rather than
  // passed.
  if (QStorageInfo(elsewhere.path()).device() ==
      QStorageInfo(KvCMainAppManager::basisFolderURL().toLocalFile()).device())
    GTEST_SKIP() << "/dev/shm is on the databases' file system here";
  const QUrl a = makeDatabase("FA");
  const QUrl b = makeDatabase("FB");
  RecordingEngine engine(a, b);

  const QString moved = elsewhere.filePath("newA");
  ASSERT_TRUE(dbtest::writeFile(moved + "/x.png", "x"));
  // Directory listings in Qt leave out hidden files unless asked for them, so a copy made file by
  // file could easily lose this one. The source folder must also be gone once everything has
  // arrived.
  ASSERT_TRUE(dbtest::writeFile(moved + "/.hidden", "h"));
  manager->saveNewLocalDecryptedContactImageFolderURLForDatabaseURLForMergeManager(
      QUrl::fromLocalFile(moved), a, &engine);
  QVariantMap infos = engine.cache.value("finalDatabaseInfos").toMap();
  const QString kept = infos.value("newContactImageFiles").toUrl().toLocalFile();
  ASSERT_FALSE(kept.isEmpty());
  EXPECT_EQ(dbtest::readFile(kept + "/x.png"), "x");
  EXPECT_EQ(dbtest::readFile(kept + "/.hidden"), "h");
  EXPECT_FALSE(QFileInfo::exists(moved));

  // A folder that cannot be copied (its place in the container is taken by a file) stays where
  // it is, and the hand-over is listed as missing.
  const QString stuck = elsewhere.filePath("newB");
  ASSERT_TRUE(dbtest::writeFile(stuck + "/y.png", "y"));
  const QString container = infos.value("finalRessourceContainer").toUrl().toLocalFile();
  // The container holds each folder under its own name, so a plain file called "newB" blocks the
  // place meant for the folder "newB".
  ASSERT_TRUE(dbtest::writeFile(container + "/newB", "in the way"));
  manager->saveNewLocalEncryptedContactImageFolderURLForDatabaseURLForMergeManager(
      QUrl::fromLocalFile(stuck), a, &engine);
  // Read again from the cache, because toMap() returned a copy that does not show what the second
  // call has added.
  infos = engine.cache.value("finalDatabaseInfos").toMap();
  EXPECT_FALSE(infos.contains("newEncryptedContactImageFiles"));
  // The failed hand-over appears with its original path, and the check after it confirms that the
  // files still lie there. Removing the source before the copy is complete would lose them.
  EXPECT_EQ(infos.value("lostNewFiles").toStringList(), QStringList{stuck});
  EXPECT_TRUE(QFileInfo::exists(stuck + "/y.png"));
  QDir(infos.value("finalRessourceContainer").toUrl().toLocalFile()).removeRecursively();
}

}  // namespace
