// The category tree: creation, changes, moves without cycles, deletion with and without
// replacement, merge into the parent, searches, the list order and the picture clean-up.
#include "CategoryTestSupport.h"

#include <QtCore/QFile>
#include <QtGui/QImage>

using namespace categorytest;

namespace {

// Adds nothing to CategoryFixture, so the tests share its `cm`, `tm`, `db` and the recording
// `gui`. Where a test counts the calls of one step, it clears `gui.calls` first, because building
// the tree is recorded as well.
class CategoryManagerTest : public CategoryFixture {};

TEST_F(CategoryManagerTest, ComparatorOrdersNamedBeforeUnnamedIgnoringCaseAndDiacritics) {
  KvCDCategory* unnamed = add(QString());
  struct Row {
    const char* a;
    const char* b;  // nullptr: the category without name
    // Expected sign of compareCategories(a, b): -1 puts a first, 1 puts b first, 0 treats them as
    // equal. An empty name sorts after a named one, so {"", "x"} expects 1.
    int sign;
  } rows[] = {
      {"apple", "Banana", -1},
      {"Äpfel", "apfel", 0},
      {"école", "Ecole", 0},
      {"Zoo", "zebra", 1},
      {"", "x", 1},
      {"x", "", -1},
      {"", "", 0},
      {"x", nullptr, -1},
      {"", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " / " + (row.b ? row.b : "(none)"));
    KvCDCategory* a = add(QString::fromUtf8(row.a));
    KvCDCategory* b = row.b ? add(QString::fromUtf8(row.b)) : unnamed;
    // A category created through the manager with a null name gets an empty, non-null text, as the
    // next test checks. A name that is really missing therefore has to be set on the object
    // itself.
    if (!row.b) b->setName(QString());
    const int c = KvCCategoryManager::compareCategories(a, b);
    // Reduces the result to -1, 0 or 1, so the comparator may return a value of any size: -5
    // becomes 0 - 1 = -1, and 7 becomes 1 - 0 = 1.
    EXPECT_EQ((c > 0) - (c < 0), row.sign);
  }
  // Both names missing: equal.
  KvCDCategory* none2 = add(QString());
  none2->setName(QString());
  EXPECT_EQ(KvCCategoryManager::compareCategories(unnamed, none2), 0);
}

TEST_F(CategoryManagerTest, NewCategoriesTakeColourAndOnlyBuiltInSymbolsFromTheirParent) {
  KvCDCategory* symbolParent = add(QStringLiteral("Car"));
  ASSERT_TRUE(
      cm->changeSymbolToFileNameForCategory(QStringLiteral("/icons/car.svg"), symbolParent));
  // Directory and extension are dropped and "#" is put in front: "/icons/car.svg" is stored as
  // "#car". The "#" is what tells a built-in symbol from the name of a picture file.
  EXPECT_EQ(symbolParent->image_name(), QStringLiteral("#car"));
  KvCDCategory* pictureParent = add(QStringLiteral("House"));
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(cm->setImageForCategory(picture, pictureParent));
  ASSERT_FALSE(pictureParent->image_name().isEmpty());
  // The missing "#" marks the name as a custom picture. The check on Rent below depends on this: a
  // child must not take over its parent's picture file.
  ASSERT_FALSE(pictureParent->image_name().startsWith(u'#'));

  KvCDCategory* a = add(QStringLiteral("Fuel"), symbolParent);
  KvCDCategory* b = add(QStringLiteral("Rent"), pictureParent);
  EXPECT_EQ(a->image_name(), QStringLiteral("#car"));
  // The parent has an image name at this point, so an empty one here shows that the picture was
  // left out on purpose, while the colour on the next line is still inherited.
  EXPECT_TRUE(b->image_name().isEmpty());
  EXPECT_EQ(b->colorObject(), pictureParent->colorObject());
  EXPECT_EQ(a->super_category(), symbolParent);
  ASSERT_TRUE(symbolParent->colorObject().has_value());
  EXPECT_EQ(symbolParent->colorObject()->alphaComponent(), 1.0);

  // A nil name is the empty text and sorts after every named root.
  KvCDCategory* nameless = cm->addNewCategoryWithNameSuperCategory(QString(), nullptr);
  EXPECT_TRUE(nameless->name().isEmpty());
  EXPECT_FALSE(nameless->name().isNull());
  // The roots are Car, House and the nameless one. Fuel and Rent have parents and do not appear in
  // this list.
  EXPECT_EQ(cm->sortedRootCategories().last(), nameless);
  // Five categories were created: Car, House, Fuel, Rent and the nameless one. The count leaves no
  // room for a list update from setting the symbol or the picture.
  EXPECT_EQ(gui.calls.count("list"), 5);
}

TEST_F(CategoryManagerTest, ChangesReportOnceAndRefuseDeletedCategories) {
  KvCDCategory* c = add(QString());
  // Drops what creating the category reported, so that the list compared below holds the changes
  // alone.
  gui.calls.clear();
  EXPECT_TRUE(cm->changeNameForCategory(QString(), c));  // empty over empty: nothing
  EXPECT_TRUE(cm->changeNameForCategory(QStringLiteral("Food"), c));
  EXPECT_TRUE(cm->changeNameForCategory(QStringLiteral("Food"), c));
  EXPECT_TRUE(cm->changeKeywordsForCategory(QStringLiteral("bread"), c));
  EXPECT_TRUE(cm->changeKeywordsForCategory(QStringLiteral("bread"), c));
  // Five successful calls leave two reports, since setting a value that is already there answers
  // YES without telling the controllers. The name in the report is the new one, "Food", so it is
  // sent after the change.
  EXPECT_EQ(gui.calls, QStringList({"Food:name", "Food:key_words"}));

  // A custom picture is given up before a symbol; a path that is only an extension answers NO.
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(cm->setImageForCategory(picture, c));
  // The picture goes before the file name is examined. "/x/.svg" has no base name, so the call
  // fails, yet the image name is empty afterwards: a NO here does not mean that nothing changed.
  EXPECT_FALSE(cm->changeSymbolToFileNameForCategory(QStringLiteral("/x/.svg"), c));
  EXPECT_TRUE(c->image_name().isEmpty());
  EXPECT_TRUE(cm->changeSymbolToFileNameForCategory(QStringLiteral("cart.png"), c));
  EXPECT_EQ(c->image_name(), QStringLiteral("#cart"));
  // A null file name is a valid request to remove the symbol and answers YES, unlike the path
  // without a base name above.
  EXPECT_TRUE(cm->changeSymbolToFileNameForCategory(QString(), c));
  EXPECT_TRUE(c->image_name().isEmpty());

  context()->deleteObject(c);
  // Lets the context process the deletion before the manager is asked. The calls below must then
  // recognise the deleted object through the pointer the test still holds, and answer NO.
  context()->processPendingChanges();
  EXPECT_FALSE(cm->changeNameForCategory(QStringLiteral("x"), c));
  EXPECT_FALSE(cm->changeKeywordsForCategory(QStringLiteral("x"), c));
  EXPECT_FALSE(cm->changeColorForCategory(KvColor::randomColorWithAlpha(1), c));
  EXPECT_FALSE(cm->changeSymbolToFileNameForCategory(QStringLiteral("a"), c));
  EXPECT_FALSE(cm->changeNameForCategory(QStringLiteral("x"), nullptr));
}

// The rows only ask whether a move would be allowed, so the tree stays A > B > C beside D for the
// whole loop. The moves after it change the tree, and their order matters for the final list of
// roots.
TEST_F(CategoryManagerTest, MovesNeverMakeACycle) {
  KvCDCategory* a = add(QStringLiteral("A"));
  KvCDCategory* b = add(QStringLiteral("B"), a);
  KvCDCategory* c = add(QStringLiteral("C"), b);
  KvCDCategory* d = add(QStringLiteral("D"));
  struct Row {
    KvCDCategory* category;
    KvCDCategory* parent;
    // False for the category itself, for a parent inside its own subtree (A below C, since C lies
    // below B and B below A) and for no category at all. A null parent is allowed and means moving
    // to the root.
    bool allowed;
  } rows[] = {{a, a, false},      {a, b, false}, {a, c, false}, {nullptr, a, false},
              {c, nullptr, true}, {c, a, true},  {b, d, true},  {d, c, true}};
  for (const Row& row : rows)
    EXPECT_EQ(cm->isChangeFromSupercategoryAllowedForTo(row.category, row.parent), row.allowed);

  // The manager must make the same check itself when it moves: the call answers NO and A stays a
  // root.
  EXPECT_FALSE(cm->changeSupercategoryForCategoryTo(a, c));
  EXPECT_EQ(a->super_category(), nullptr);
  EXPECT_TRUE(cm->changeSupercategoryForCategoryTo(c, a));
  EXPECT_EQ(c->super_category(), a);
  EXPECT_TRUE(cm->changeSupercategoryForCategoryTo(b, nullptr));
  // C was moved from B to A before B became a root, so it stays below A and is not among the
  // roots.
  EXPECT_EQ(names(cm->sortedRootCategories()), QStringList({"A", "B", "D"}));
}

// Each row builds A > B > C with an entry in B, an entry in C and a split in C, then deletes B.
// The subtree goes with it, so all three objects must end in the same place: A with the flag, no
// category without it.
TEST_F(CategoryManagerTest, DeletionGivesTheSubtreesEntriesToTheTopCategorysReplacement) {
  struct Row {
    const char* name;
    bool flag;
    bool listChildToo;     // the array holds the child before its parent
    const char* expected;  // category of all moved entries ("" none)
  } rows[] = {{"with parent", true, false, "A"},
              {"without flag", false, false, ""},
              {"child and parent listed", true, true, "A"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvCDCategory* a = add(QStringLiteral("A"));
    KvCDCategory* b = add(QStringLiteral("B"), a);
    KvCDCategory* c = add(QStringLiteral("C"), b);
    KvCDEntry* eb = entry(b);
    KvCDEntry* ec = entry(c);
    // The parent entry has no category; only the split does. This shows that splits are moved in
    // their own right and not by way of the entry they belong to.
    KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry(nullptr));
    split->setCategory(c);
    gui.calls.clear();
    // With the child first, C is deleted by its own listing and would be met again in the subtree
    // of B. It must still be announced once, and its entries must end in A and not in the deleted
    // B.
    const QList<KvCDCategory*> list =
        row.listChildToo ? QList<KvCDCategory*>{c, b} : QList<KvCDCategory*>{b};
    EXPECT_TRUE(row.listChildToo
                    ? cm->deleteCategoriesUseSuperCatForEntriesIfPossible(list, row.flag)
                    : cm->deleteCategoryUseSuperCatForEntriesIfPossible(b, row.flag));
    EXPECT_TRUE(b->isDeleted());
    EXPECT_TRUE(c->isDeleted());
    EXPECT_FALSE(a->isDeleted());
    // Row two expects "" while a missing category gives a null QString; Qt compares the two as
    // equal.
    for (KvCDBasisEntry* e : QList<KvCDBasisEntry*>{eb, ec, split})
      EXPECT_EQ(e->category() ? e->category()->name() : QString(),
                QString::fromLatin1(row.expected));
    // Children are announced before their parent, each once; one list update at the end.
    EXPECT_EQ(gui.calls.filter("delete:"), QStringList({"delete:C", "delete:B"}));
    EXPECT_EQ(gui.calls.last(), QStringLiteral("list"));
    // Removes A so that the next row builds its tree without a second root of that name. The
    // entries of this row stay behind without category.
    cm->deleteCategoryUseSuperCatForEntriesIfPossible(a, false);
  }
  // Nothing to delete counts as success here, whereas changing or merging a null category answers
  // NO.
  EXPECT_TRUE(cm->deleteCategoryUseSuperCatForEntriesIfPossible(nullptr, true));
  EXPECT_TRUE(cm->deleteCategoriesUseSuperCatForEntriesIfPossible({}, true));
  // A root with the flag: its entries end without category.
  KvCDCategory* root = add(QStringLiteral("R"));
  KvCDEntry* e = entry(root);
  EXPECT_TRUE(cm->deleteCategoryUseSuperCatForEntriesIfPossible(root, true));
  EXPECT_EQ(e->category(), nullptr);
}

TEST_F(CategoryManagerTest, DeletingSeveralAnswersYesOnlyWhenEveryDeletionDid) {
  KvCDCategory* a = add(QStringLiteral("A"));
  KvCDCategory* gone = add(QStringLiteral("Gone"));
  // Deleted straight in the context, behind the manager's back, so that the manager meets an
  // object that is already gone.
  context()->deleteObject(gone);
  context()->processPendingChanges();
  // The deleted one fails, the later live one succeeds: the answer is NO, not the last one's YES.
  EXPECT_FALSE(cm->deleteCategoriesUseSuperCatForEntriesIfPossible({gone, a}, false));
  // A failure early in the list does not stop the run: the categories after it are still deleted,
  // although the answer is NO.
  EXPECT_TRUE(a->isDeleted());
}

// Key words are merged as whole pieces: the parent's come first in their order, then those of the
// child that are not there yet. "a !b" with "!b a c" gives "a !b c". The comparison is exact, so
// "A" and "a" both stay, and a quoted phrase keeps its quotes.
TEST_F(CategoryManagerTest, MergeMovesEverythingToTheParentAndMergesKeyWords) {
  struct Row {
    const char* parentWords;
    const char* childWords;
    const char* expected;
  } rows[] = {
      {"food", "food \"fast food\"", "food \"fast food\""},
      {"", "a !b", "a !b"},
      {"a !b", "!b a c", "a !b c"},
      {"A", "a", "A a"},
      {"x", "", "x"},
      {"x", "  ", "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.childWords);
    KvCDCategory* parent = add(QStringLiteral("P"), nullptr, QString::fromUtf8(row.parentWords));
    KvCDCategory* child = add(QStringLiteral("C"), parent, QString::fromUtf8(row.childWords));
    // Shows that the level below is kept: the grandchild moves up to the parent and is not merged
    // or deleted.
    KvCDCategory* grandchild = add(QStringLiteral("G"), child);
    KvCDEntry* e = entry(child);
    gui.calls.clear();
    ASSERT_TRUE(cm->mergeCategoryAndSubCategorysIntoSupercategory(child));
    EXPECT_TRUE(child->isDeleted());
    EXPECT_EQ(e->category(), parent);
    EXPECT_EQ(grandchild->super_category(), parent);
    EXPECT_EQ(parent->key_words(), QString::fromUtf8(row.expected));
    EXPECT_EQ(gui.calls.last(), QStringLiteral("list"));
    // Moving the entries, lifting the grandchild and deleting the child together cause a single
    // list update, sent last.
    EXPECT_EQ(this->gui.calls.count("list"), 1);
  }
  KvCDCategory* root = add(QStringLiteral("Root"));
  // A root has no parent to merge into. The call answers YES and leaves the category alone, so YES
  // does not prove that a merge took place.
  EXPECT_TRUE(cm->mergeCategoryAndSubCategorysIntoSupercategory(root));
  EXPECT_FALSE(root->isDeleted());
  EXPECT_FALSE(cm->mergeCategoryAndSubCategorysIntoSupercategory(nullptr));
}

TEST_F(CategoryManagerTest, SearchesTreatTheTextAsLiteralArguments) {
  add(QStringLiteral("Haus Miete"), nullptr, QStringLiteral("rent"));
  add(QStringLiteral("Haus Strom"));
  add(QStringLiteral("Café"), nullptr, QStringLiteral("coffee"));
  add(QStringLiteral("50% off"));
  // Text made of blanks and line breaks holds no word to search for and gives no value, the same
  // as a null text.
  EXPECT_FALSE(cm->searchDatabaseCategories(QStringLiteral("   \n")).has_value());
  EXPECT_FALSE(cm->searchDatabaseCategories(QString()).has_value());
  // Both words must match, which excludes "Haus Strom". The value_or turns a missing result into
  // an empty list, so a failed search shows up as a wrong list of names and no empty optional is
  // read.
  EXPECT_EQ(names(cm->searchDatabaseCategories(QStringLiteral("haus miete"))
                      .value_or(QList<KvCDCategory*>())),
            QStringList({"Haus Miete"}));
  // "haus" alone would find two categories, but none matches "kino" as well. A search without hits
  // gives no value, not an empty list.
  EXPECT_FALSE(cm->searchDatabaseCategories(QStringLiteral("haus kino")).has_value());
  EXPECT_EQ(names(cm->searchCategoriesWithSort(QStringLiteral("cafe"), true)
                      .value_or(QList<KvCDCategory*>())),
            QStringList({"Café"}));
  // The name does not contain "rent"; the hit comes from the key words and ignores case.
  EXPECT_EQ(names(cm->searchCategoriesWithSort(QStringLiteral("RENT"), false)
                      .value_or(QList<KvCDCategory*>())),
            QStringList({"Haus Miete"}));
  EXPECT_EQ(names(cm->searchCategoriesWithSort(QStringLiteral("haus"), true)
                      .value_or(QList<KvCDCategory*>())),
            QStringList({"Haus Miete", "Haus Strom"}));
  // Predicate syntax in the text is only text.
  EXPECT_FALSE(
      cm->searchCategoriesWithSort(QStringLiteral("' OR TRUEPREDICATE OR name == '"), false)
          .has_value());
  // "%@" is a placeholder in predicate formats. If the text became part of the format, it would
  // ask for an argument; as an argument itself it is two characters that no category contains.
  EXPECT_FALSE(cm->searchCategoriesWithSort(QStringLiteral("%@"), false).has_value());
  EXPECT_EQ(names(cm->searchCategoriesWithSort(QStringLiteral("50%"), false)
                      .value_or(QList<KvCDCategory*>())),
            QStringList({"50% off"}));
  // The lookup of one word keeps two cases apart: a word without hits gives an empty set, an empty
  // word gives no value. The searches above give no value in both cases.
  EXPECT_EQ(KvCCategoryManager::categoriesInDatabaseForOneWordInManagedContext(
                QStringLiteral("zzz"), context()),
            QSet<KvCDCategory*>());
  EXPECT_FALSE(
      KvCCategoryManager::categoriesInDatabaseForOneWordInManagedContext(QString(), context())
          .has_value());
}

TEST_F(CategoryManagerTest, PictureCollectorDeletesOnlyFilesNoCategoryNames) {
  KvCDCategory* pictured = add(QStringLiteral("P"));
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(cm->setImageForCategory(picture, pictured));
  // A symbol and not a picture: the file shared.png created below is kept merely because its base
  // name occurs in this image name.
  add(QStringLiteral("S"))->setImage_name(QStringLiteral("#shared"));
  const QString folder = db->databaseCategoryImagesURL().toLocalFile();
  // The encrypted folder is derived from the encrypted path of the picture folder by cutting off
  // the last extension, since completeBaseName removes only what follows the last dot.
  const QString encrypted = QFileInfo(db->encryptedFilePathFor(folder)).path() + u'/' +
                            QFileInfo(db->encryptedFilePathFor(folder)).completeBaseName();
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(encrypted));
  auto touch = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
  };
  const QString used = folder + u'/' + pictured->image_name();
  // Uses the picture file if the manager has already written it and creates it otherwise, so the
  // test does not depend on when pictures reach this folder.
  ASSERT_TRUE(QFileInfo::exists(used) || touch(used));
  const QString usedCrypt =
      encrypted + u'/' + QFileInfo(used).completeBaseName() + QStringLiteral(".png.crypt");
  const QString symbolName = folder + QStringLiteral("/shared.png");
  const QString orphan = folder + QStringLiteral("/orphan.png");
  const QString orphanCrypt = encrypted + QStringLiteral("/orphan.png.crypt");
  const QString dotFile = folder + QStringLiteral("/.hidden");
  for (const QString& path : {usedCrypt, symbolName, orphan, orphanCrypt, dotFile})
    ASSERT_TRUE(touch(path)) << path.toStdString();

  bool done = false;
  // The collector works in slices and answers YES once its pass is complete. The limit of 50 calls
  // turns a pass that never ends into a failed assertion instead of a hanging test.
  for (int slice = 0; slice < 50 && !done; ++slice) done = cm->runCategoryImagesGarbageCollector();
  ASSERT_TRUE(done);
  EXPECT_TRUE(QFileInfo::exists(used));
  EXPECT_TRUE(QFileInfo::exists(usedCrypt));
  EXPECT_TRUE(QFileInfo::exists(symbolName));  // its base name is inside "#shared"
  EXPECT_TRUE(QFileInfo::exists(dotFile));     // empty base name: kept when in doubt
  EXPECT_FALSE(QFileInfo::exists(orphan));
  EXPECT_FALSE(QFileInfo::exists(orphanCrypt));

  // The pass is over until the cache is cleared: a new orphan waits for the next pass.
  ASSERT_TRUE(touch(orphan));
  // A finished pass answers YES without looking at the folder again, which is why the orphan just
  // created is still there on the next line.
  EXPECT_TRUE(cm->runCategoryImagesGarbageCollector());
  EXPECT_TRUE(QFileInfo::exists(orphan));
  cm->clearCategoryImagesGarbageCollectorCache();
  // The loop has no body because the call in its condition does the work. It does not check that
  // the pass ended; the orphan's absence afterwards does.
  for (int slice = 0; slice < 50 && !cm->runCategoryImagesGarbageCollector(); ++slice) {
  }
  EXPECT_FALSE(QFileInfo::exists(orphan));
}

TEST_F(CategoryManagerTest, ControllersAreToldAboutTheManagersEnd) {
  // Declared before the inner scope so that it outlives the local manager, whose end is reported
  // to it.
  RecordingCategoryGui other;
  EXPECT_FALSE(cm->addCategoryGuiController(nullptr));
  EXPECT_TRUE(cm->addCategoryGuiController(&other));
  EXPECT_TRUE(cm->removeCategoryGuiController(&other));
  // The second removal finds nothing registered and answers NO.
  EXPECT_FALSE(cm->removeCategoryGuiController(&other));
  {
    KvCCategoryManager local(db.get());
    local.addCategoryGuiController(&other);
  }
  // The local manager reports its end when the inner scope closes. Being added to and removed from
  // `cm` left no call, so "dealloc" stands alone.
  EXPECT_EQ(other.calls, QStringList({"dealloc"}));
}

}  // namespace

namespace {

// What the store holds after a reopen: a deleted category leaves no entry or split pointing at
// it, also when the entries were never loaded in the context that deleted it.
TEST_F(CategoryManagerTest, ADeletedCategoryLeavesNoStoredReferenceAfterAReopen) {
  KvCDCategory* food = add(QStringLiteral("Food"));
  entry(food, QStringLiteral("plain"));
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry(nullptr, QStringLiteral("parent")));
  split->setCategory(food);
  ASSERT_TRUE(db->saveChanges(nullptr));
  // Work on the file may still be running in the background after the save, so the test waits for
  // it before closing.
  db->waitForCryptAndSyncThread();
  // Copied now because `reopen` replaces `db` and needs the address of the same file to build the
  // new manager.
  const QUrl url = db->databaseURL();
  // The manager tells its controllers when it ends, so `gui` is taken off before the database
  // closes and is added to the new manager in `reopen`.
  cm->removeCategoryGuiController(&gui);
  ASSERT_TRUE(db->closeDatabase());

  auto reopen = [&] {
    db = std::make_unique<KvCOpenDatabaseManager>(url, std::make_shared<CategoryFactory>(services));
    bool wrong = true;
    EXPECT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    // The managers belong to the database manager just replaced, so the fixture's pointers must be
    // fetched again. Objects from before the close, such as `food` and `split`, are not used after
    // this either; the category is looked up anew.
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    cm = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    cm->addCategoryGuiController(&gui);
  };
  reopen();
  const QList<KvCDCategory*> categories = cm->allCategories().value_or(QList<KvCDCategory*>());
  ASSERT_EQ(names(categories), QStringList{"Food"});
  ASSERT_TRUE(cm->deleteCategoryUseSuperCatForEntriesIfPossible(categories.first(), false));
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  cm->removeCategoryGuiController(&gui);
  ASSERT_TRUE(db->closeDatabase());

  reopen();
  kvp::FetchRequest request;
  // Asks for the base entity so that one request returns both entries and splits.
  request.setEntityName(QStringLiteral("BasisEntry"));
  const auto entries = context()->executeFetchRequest(request, nullptr);
  ASSERT_TRUE(entries);
  int seen = 0;
  for (kvp::ManagedObject* object : *entries) {
    auto* basis = dynamic_cast<KvCDBasisEntry*>(object);
    ASSERT_NE(basis, nullptr);
    EXPECT_EQ(basis->category(), nullptr) << basis->title().toStdString();
    ++seen;
  }
  // The plain entry, the parent and its split make three. Without this check an empty result would
  // skip the loop and the test would pass without having looked at anything.
  EXPECT_GE(seen, 3);
}

}  // namespace
