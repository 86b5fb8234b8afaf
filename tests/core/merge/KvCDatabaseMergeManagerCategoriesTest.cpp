// The category phase end to end: packages made by the database manager, edited through their
// own contexts, merged by the real engine with a scripted merge window.

#include "KvAppEntityManagerFactory.h"
#include "KvCDCategory.h"
#include "KvColor.h"
#include "KvCTagKeywordManager.h"
#include "MergeTestSupport.h"
#include "../database/DemoDatabaseTestSupport.h"

using namespace mergetest;

namespace {

// Looks the text up by the same key and table name as the expectations below, so a test recognises
// a question by its wording without spelling that wording out.
QString mergeQuestion(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// The tests share one path: makeDatabase gives a package, edit fills it, copyOf makes a relative
// of it if one family is wanted, merge runs with a scripted policy, and categoriesOf reads the
// result back. copyOf has to come between the common edit and the differing ones, since the copy
// takes over whatever is saved in the package by then, the sync_unique_id values included.
class CategoryMergeTest : public LocalMergeTest {
 protected:
  // Opens `url`, hands its context to `change`, saves and closes.
  void edit(const QUrl& url, const std::function<void(kvp::ManagedObjectContext*)>& change) {
    // A fatal assertion needs a function returning void and leaves just that function. This is why
    // edit may use ASSERT here, while categoriesOf, which returns a list, has to use EXPECT.
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
    change(handle->managedObjectContext());
    ASSERT_TRUE(handle->saveChanges(nullptr));
    // The wait stands between saving and closing because callers copy the package or take its
    // digest right afterwards, and a background write at that moment would change the bytes under
    // them.
    handle->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  }
  // A byte copy of `url` listed beside it: a database of the same family.
  QUrl copyOf(const QUrl& url, const QString& name) {
    // The new database ID in the file name keeps the copy apart from its source, while the objects
    // inside keep their ids. That is what makes the merge treat the two as one family.
    const QString copy =
        QDir(manager->databasesFolderURL().toLocalFile())
            .filePath(KvCDatabaseManager::newDatabaseID() + " - " + name + ".kvdb");
    copyPackage(url.toLocalFile(), copy);
    // The package was written behind the manager's back, so its list has to be read again before
    // the copy is opened by URL.
    manager->reloadAvailableDatabases();
    return QUrl::fromLocalFile(copy);
  }
  // The categories of a package, by name (several of one name listed once each).
  QList<std::pair<QString, QString>> categoriesOf(const QUrl& url,
                                                  QMap<QString, QString>* parents = nullptr,
                                                  QMap<QString, QString>* keywords = nullptr) {
    // Holds pairs of name and sync_unique_id. The two optional maps are keyed by name alone, so of
    // several categories with one name the last one read wins there.
    QList<std::pair<QString, QString>> found;
    EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    kvp::ManagedObjectContext* context =
        manager->openDatabaseManagerForURL(url)->managedObjectContext();
    for (kvp::ManagedObject* object : dbtestObjects(context, "Category")) {
      auto* category = dynamic_cast<KvCDCategory*>(object);
      found.append({category->name(), category->sync_unique_id()});
      // A top-level category gets no entry, so a test can check for the top level with
      // parents.contains being false.
      if (parents && category->super_category())
        parents->insert(category->name(), category->super_category()->name());
      if (keywords) keywords->insert(category->name(), category->key_words());
    }
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    // Pairs sort by name and then by id, which makes the list independent of the order the fetch
    // delivers.
    std::sort(found.begin(), found.end());
    return found;
  }
  static QList<kvp::ManagedObject*> dbtestObjects(kvp::ManagedObjectContext* context,
                                                  const QString& entity) {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    // A failed fetch looks the same as an entity without objects: both give an empty list.
    return context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>());
  }
  // Returns the first match in fetch order and nullptr if there is none. The comparison is exact,
  // so "Food" does not find "food".
  static KvCDCategory* named(kvp::ManagedObjectContext* context, const QString& name) {
    for (kvp::ManagedObject* object : dbtestObjects(context, "Category"))
      if (object->stringValue("name") == name) return dynamic_cast<KvCDCategory*>(object);
    return nullptr;
  }
  // The new category lives in the context handed in and reaches the package when edit saves.
  // Without a parent it stays at the top level.
  static KvCDCategory* add(kvp::ManagedObjectContext* context, const QString& name,
                           KvCDCategory* parent = nullptr) {
    KvCDCategory* category = KvCDCategory::insertNewObjectInContext(context);
    category->setName(name);
    if (parent) category->setSuper_category(parent);
    return category;
  }
  // The whole text must be equal, so a text with a placeholder has to be filled in by the caller
  // first. The list has one entry per matching question, and its size is the count.
  QStringList questionsWithText(const QString& text) const {
    QStringList asked;
    for (const auto& quest : gui.mergeGui->questions)
      if (quest->question() == text) asked << quest->question();
    return asked;
  }
};

TEST_F(CategoryMergeTest, DatabasesOfTwoFamiliesMatchCategoriesByNameIgnoringCaseAndMarks) {
  struct Case {
    const char* title;
    QStringList inA, inB;
    // The answer to a same-object question about the test's own categories: 6 maps B's category
    // onto A's, 7 keeps them apart.
    quint64 sameAnswer;
    int expectedNew;  // B's categories created in A
    // How many same-object questions are expected for names from inB. With two of B onto one of A,
    // "Food" and "FOOD" are each held against "food", which makes 2.
    int sameQuestions;
  } cases[] = {
      // Food/food and Café/Cafe are offered as one; "same" maps them, no duplicate.
      {"same", {"food", "Café"}, {"Food", "Cafe"}, 6, 0, 2},
      // Two of B onto one of A.
      {"two onto one", {"food"}, {"Food", "FOOD"}, 6, 0, 2},
      // "Not the same" creates B's category anew.
      {"not same", {"food"}, {"Food"}, 7, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const QUrl a = makeDatabase(QStringLiteral("FA %1").arg(c.title));
    const QUrl b = makeDatabase(QStringLiteral("FB %1").arg(c.title));
    edit(a, [&](kvp::ManagedObjectContext* context) {
      for (const QString& name : c.inA) add(context, name);
    });
    edit(b, [&](kvp::ManagedObjectContext* context) {
      for (const QString& name : c.inB) add(context, name);
    });
    // Counted after the edit, so it covers the standard categories as well as those of inA. The
    // expectation on the result is relative to it: countA + 0 for "same", countA + 1 for "not
    // same".
    const int countA = categoriesOf(a).size();
    // The digests of both sources are compared after the merge to prove that it wrote into neither
    // of them.
    const QByteArray digestA = packageDigest(a.toLocalFile());
    const QByteArray digestB = packageDigest(b.toLocalFile());
    // The window records questions across merges, so those of the case before must go or they
    // would be counted again.
    gui.mergeGui->questions.clear();
    const QString sameText = mergeQuestion("_CAT_SAME_CATS_QUEST");
    const QStringList testNames = c.inB;
    gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
      if (quest.isSameObjectQuestion()) {
        // The standard categories of both are the same; the test's pairs answer as the case says.
        const QString nameB = quest.objectB().toMap().value("name").toString();
        return testNames.contains(nameB) ? c.sameAnswer : 6;
      }
      return 1;  // keep A's attributes
    };
    const QUrl merged = merge(a, b);
    // The policy refers to locals of this pass of the loop, so it is taken away before they end
    // and before an assertion can leave the test.
    gui.mergeGui->policy = nullptr;
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
    int sameAsked = 0;
    for (const auto& quest : gui.mergeGui->questions)
      if (quest->isSameObjectQuestion() && quest->question() == sameText &&
          testNames.contains(quest->objectB().toMap().value("name").toString()))
        ++sameAsked;
    EXPECT_EQ(sameAsked, c.sameQuestions);
    const auto result = categoriesOf(merged);
    EXPECT_EQ(result.size(), countA + c.expectedNew);
    if (c.expectedNew == 0) {
      // removeDuplicates returns how many entries it dropped, so 0 means that no name occurs
      // twice. It compares exactly: a "Food" left beside "food" would show up in the size check
      // above, not here.
      QStringList names;
      for (const auto& [name, id] : result) names << name;
      EXPECT_EQ(names.removeDuplicates(), 0) << names.join(",").toStdString();
    }
  }
}

TEST_F(CategoryMergeTest, OneFamilyMergesAttributesDeletionsAndParentsByTheRules) {
  const QUrl a = makeDatabase("Cats");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    KvCDCategory* y = add(context, "Y");
    add(context, "X", y);
    add(context, "Words")->setKey_words("a b");
    add(context, "GoneInA");
    add(context, "GoneInB");
    add(context, "Renamed");
  });
  // From here on the two packages share ids and differ just by the edits that follow. "GoneInA" is
  // still present in B and "GoneInB" still present in A when the merge starts.
  const QUrl b = copyOf(a, "Cats copy");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    context->deleteObject(named(context, "GoneInA"));
  });
  QString newID;
  edit(b, [&](kvp::ManagedObjectContext* context) {
    context->deleteObject(named(context, "GoneInB"));
    named(context, "Renamed")->setName("Renamed in B");
    named(context, "Words")->setKey_words("b c");
    // Y under X in B while X lies under Y in A: answered B both times, no loop.
    named(context, "X")->setSuper_category(nullptr);
    named(context, "Y")->setSuper_category(named(context, "X"));
    KvCDCategory* created = add(context, "OnlyB", named(context, "X"));
    // The id is read while the context is still open and kept for the check that the merge creates
    // "OnlyB" under the same identity.
    newID = created->sync_unique_id();
  });
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const QByteArray digestB = packageDigest(b.toLocalFile());
  gui.mergeGui->questions.clear();
  gui.mergeGui->policy = [](const KvCMergeConflictQuest& quest) -> quint64 {
    // Answer 3 keeps both sides and is given for the keywords; 2 takes B's value for the rest.
    // "Words" holds "a b" in A and "b c" in B, so the union has a, b and c, with b once.
    if (quest.question() == mergeQuestion("_CAT_CONFLICT_KEYWORDS")) return 3;
    return 2;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
  EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);

  QMap<QString, QString> parents, keywords;
  const auto result = categoriesOf(merged, &parents, &keywords);
  QMap<QString, QString> ids;
  for (const auto& [name, id] : result) ids.insert(name, id);
  EXPECT_FALSE(ids.contains("GoneInA"));
  EXPECT_FALSE(ids.contains("GoneInB"));
  EXPECT_TRUE(ids.contains("Renamed in B"));
  EXPECT_FALSE(ids.contains("Renamed"));
  EXPECT_EQ(ids.value("OnlyB"), newID);    // created with B's identity
  EXPECT_EQ(parents.value("OnlyB"), "X");  // under the mapped parent, without a question
  // X takes B's top level; Y follows B under X unless the guard met A's old tree first (the
  // order of B's categories decides). Never a loop.
  EXPECT_FALSE(parents.contains("X"));
  // value gives an empty string for a missing key, so the first half of the condition stands for Y
  // at the top level.
  EXPECT_TRUE(parents.value("Y").isEmpty() || parents.value("Y") == "X");
  QStringList tags = KvCTagKeywordManager::tagsFromString(keywords.value("Words"));
  // Sorted because the test fixes which tags survive, not their order.
  tags.sort();
  EXPECT_EQ(tags, (QStringList{"a", "b", "c"}));
  // "Renamed" is the one category whose name differs between the copies, so a single name question
  // is due. Categories deleted or added on one side must not raise one.
  EXPECT_EQ(questionsWithText(mergeQuestion("_CAT_CONFLICT_NAME")).size(), 1);
}

// A conflict answered with A's values must not be reopened by the next synchronisation: B's later
// date would otherwise make B the winner then and overwrite the user's choice.
TEST_F(CategoryMergeTest, AConflictKeptForAStaysDecidedWhenBIsMergedAgain) {
  const QUrl a = makeDatabase("Again");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    add(context, "Kept");
    add(context, "Taken");
  });
  const QUrl b = copyOf(a, "Again copy");
  // Both dates lie in the past, two hours and one hour ago. B is thus the later side, and both lie
  // before the synchronisation date set for the second merge.
  const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-7200);
  const QDateTime later = earlier.addSecs(3600);
  const auto change = [&](const QUrl& url, const QString& kept, const QString& taken,
                          const QDateTime& when) {
    edit(url, [&](kvp::ManagedObjectContext* context) {
      for (const auto& [name, words] : {std::pair{"Kept", kept}, std::pair{"Taken", taken}}) {
        KvCDCategory* category = named(context, name);
        category->setKey_words(words);
        // The date is written after the words and through the primitive setter, because the checks
        // compare with exactly this moment and not with the time of the edit.
        category->setPrimitiveValueForKey(when, "sync_last_change_date");
      }
    });
  };
  change(a, "ka", "ta", earlier);
  change(b, "kb", "tb", later);
  gui.mergeGui->policy = [](const KvCMergeConflictQuest& quest) -> quint64 {
    // A's value identifies the category: "ta" belongs to "Taken" and is answered with B, while
    // "Kept" with "ka" stays with A.
    return quest.objectA().toString() == "ta" ? 2 : 1;
  };
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const QUrl merged = merge(a, b);
  ASSERT_FALSE(merged.isEmpty());
  const auto check = [&](const QUrl& url) {
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    kvp::ManagedObjectContext* context =
        manager->openDatabaseManagerForURL(url)->managedObjectContext();
    KvCDCategory* kept = named(context, "Kept");
    KvCDCategory* taken = named(context, "Taken");
    ASSERT_TRUE(kept && taken);
    EXPECT_EQ(kept->key_words(), "ka");
    // The point of the test: "Kept" has A's words but B's later date. With equal dates on both
    // sides in the next merge, B no longer counts as the newer one.
    EXPECT_EQ(kept->sync_last_change_date().toSecsSinceEpoch(), later.toSecsSinceEpoch());
    EXPECT_EQ(taken->key_words(), "tb");
    // "Taken" got B's words during the merge and carries the merge's time, well after B's own date
    // of an hour ago. The 2 seconds allow for rounding.
    EXPECT_GE(taken->sync_last_change_date().toSecsSinceEpoch(), before - 2);
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  };
  check(merged);

  // Set after the first merge, so B's changes of an hour ago count as older than the last
  // synchronisation.
  factory->lastSync = QDateTime::currentDateTimeUtc();
  gui.mergeGui->questions.clear();
  gui.mergeGui->policy = [](const KvCMergeConflictQuest& quest) -> quint64 {
    // The script now favours B. If the conflict were reopened, "Kept" would end up with "kb" and
    // the second check would fail, besides the question being recorded.
    return quest.isSameObjectQuestion() ? 6 : 2;
  };
  const QUrl again = merge(merged, b);
  factory->lastSync.reset();
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(again.isEmpty());
  EXPECT_TRUE(questionsWithText(mergeQuestion("_CAT_CONFLICT_KEYWORDS")).isEmpty());
  check(again);
}

TEST_F(CategoryMergeTest, AParentThatWouldCloseALoopIsRefusedWithoutAQuestion) {
  const QUrl a = makeDatabase("Loop");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    KvCDCategory* y = add(context, "Y");
    add(context, "X", y);
  });
  const QUrl b = copyOf(a, "Loop copy");
  edit(b, [&](kvp::ManagedObjectContext* context) {
    named(context, "X")->setSuper_category(nullptr);
    named(context, "Y")->setSuper_category(named(context, "X"));
  });
  // Keep A's parent for the first category asked; the second change would put Y under its own
  // child X and is refused before any question.
  gui.mergeGui->questions.clear();
  // Answer 1 leaves X under Y. B wants Y under X, which closes the loop whether X or Y is handled
  // first, so one question, the one about X, is expected in either order.
  gui.mergeGui->policy = [](const KvCMergeConflictQuest&) -> quint64 { return 1; };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  QMap<QString, QString> parents;
  categoriesOf(merged, &parents);
  EXPECT_EQ(parents.value("X"), "Y");
  EXPECT_FALSE(parents.contains("Y"));
  // The text has a placeholder for what is filled in at run time. Comparing just the part before
  // "%1" finds the question whichever category it names.
  const QString superText = mergeQuestion("_CAT_CONFLICT_SUPERCATEGORY");
  int asked = 0;
  for (const auto& quest : gui.mergeGui->questions)
    if (quest->question().startsWith(superText.section(QStringLiteral("%1"), 0, 0))) ++asked;
  EXPECT_EQ(asked, 1);
}

TEST_F(CategoryMergeTest, TwoDemoDatabasesOfDifferentSeedsShareEveryCategoryName) {
  const QString folder = manager->databasesFolderURL().toLocalFile();
  QDir().mkpath(folder);
  // Different seeds and dates give two databases that are no copies of one another, so their
  // categories have to be matched by name.
  const QUrl a = demotest::makeDemo(folder, 21, demotest::gmt(2026, 3, 15));
  const QUrl b = demotest::makeDemo(folder, 22, demotest::gmt(2026, 5, 2));
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  // The demo packages are made directly in the folder, without the manager, which has to list them
  // before they can be opened.
  manager->reloadAvailableDatabases();
  const int countA = categoriesOf(a).size();
  gui.mergeGui->questions.clear();
  int same = 0;
  const QString categoryText = mergeQuestion("_CAT_SAME_CATS_QUEST");
  gui.mergeGui->policy = [&same, &categoryText](const KvCMergeConflictQuest& quest) -> quint64 {
    if (!quest.isSameObjectQuestion()) return 1;
    // Other kinds of objects may raise same-object questions as well. They are answered with 6 too
    // but not counted.
    if (quest.question() == categoryText) ++same;
    return 6;
  };
  const QUrl merged = merge(a, b);
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(merged.isEmpty());
  const auto result = categoriesOf(merged);
  QStringList names;
  for (const auto& [name, id] : result) names << name;
  EXPECT_EQ(result.size(), countA);
  EXPECT_EQ(names.removeDuplicates(), 0) << names.join(",").toStdString();
  EXPECT_EQ(same, countA);  // one confirmation per category of B
}

TEST_F(CategoryMergeTest, TwoSymbolsAreAskedAboutAsPicturesTintedWithAsColour) {
  // Supplies the function that draws a symbol in a given colour, so the questions can carry
  // pictures instead of names.
  factory->symbolRenderer = &KvAppEntityManagerFactory::symbolPictureWithColor;
  const QUrl a = makeDatabase("Symbols");
  edit(a, [&](kvp::ManagedObjectContext* context) {
    KvCDCategory* category = add(context, "Sym");
    category->setImage_name("#bank");
    category->setColorObject(KvColor::colorWithRedGreenBlueAlpha(0.8, 0.1, 0.1, 1.0));
  });
  const QUrl b = copyOf(a, "Symbols copy");
  edit(b, [&](kvp::ManagedObjectContext* context) {
    KvCDCategory* category = named(context, "Sym");
    category->setImage_name("#contact_person");
    // The colours are as far apart as the symbols: red 0.8 against blue 0.8. A picture of B drawn
    // in B's own colour would have more blue than red and fail the check below.
    category->setColorObject(KvColor::colorWithRedGreenBlueAlpha(0.1, 0.1, 0.8, 1.0));
  });
  gui.mergeGui->questions.clear();
  gui.mergeGui->policy = [](const KvCMergeConflictQuest&) -> quint64 { return 1; };
  ASSERT_FALSE(merge(a, b).isEmpty());
  gui.mergeGui->policy = nullptr;
  std::shared_ptr<const KvCMergeConflictQuest> symbols;
  for (const auto& quest : gui.mergeGui->questions)
    if (quest->question() == mergeQuestion("_CAT_CONFLICT_SYMBOLS").arg("Sym")) symbols = quest;
  ASSERT_TRUE(symbols);
  // The pictures survive the wire format, as a peer would see them.
  const auto decoded = KvCMergeConflictQuest::questionFromArchivedData(symbols->archivedData());
  ASSERT_TRUE(decoded);
  // With KV_PICTURES_DIR set, the pictures land in that folder and can be looked at after the run;
  // otherwise they go to the test's temporary home.
  const QString folder = qEnvironmentVariableIsSet("KV_PICTURES_DIR")
                             ? qEnvironmentVariable("KV_PICTURES_DIR")
                             : kvtest::temporaryHome();
  for (const auto& [side, value] :
       {std::pair{"A", decoded->objectA()}, std::pair{"B", decoded->objectB()}}) {
    // Checks the type first, since value<QImage>() on anything else would just give a null image
    // and a less telling failure.
    ASSERT_EQ(value.metaType().id(), QMetaType::QImage) << side;
    const QImage picture = value.value<QImage>();
    EXPECT_EQ(picture.width(), 128);
    // Both tinted with A's colour: the red of A dominates the drawn pixels.
    qint64 red = 0, blue = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor pixel = picture.pixelColor(x, y);
        // Pixels less than half opaque are left out, so the empty background and faint edges do
        // not blur the comparison. In a plain pixel of A's colour red is about 204 and blue about
        // 26.
        if (pixel.alpha() < 128) continue;
        red += pixel.red();
        blue += pixel.blue();
      }
    EXPECT_GT(red, blue) << side;
    EXPECT_TRUE(picture.save(QStringLiteral("%1/merge_symbol_%2@2x.png").arg(folder, side)));
    // The 128 pixel picture is the @2x version, so the plain one beside it is half as wide, 64.
    EXPECT_TRUE(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .save(QStringLiteral("%1/merge_symbol_%2.png").arg(folder, side)));
  }
}

}  // namespace
