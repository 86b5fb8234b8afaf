// The key-word assignment: the score of each key in each text, negative keys, ties, the settings,
// the information about objects left without category, and a run from a worker thread.
#include "CategoryTestSupport.h"

#include "KvCAutoCategoryManager.h"
#include "Localization.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <atomic>
#include <functional>

using namespace categorytest;
using Auto = KvCAutoCategoryManager;

namespace {

// The English text of an information key, its "%d" filled with the counts in order.
QString autoText(const char* key, const QList<int>& counts = {}) {
  QString text = kvp::tr(key);
  for (int count : counts) {
    const qsizetype at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(count));
  }
  return text;
}

float scoreOf(const char* keyWords, const Auto::Texts& texts) {
  return Auto::scoresForTexts({Auto::keysFromKeyWords(QString::fromUtf8(keyWords))}, texts).front();
}

Auto::Texts in(const char* where, const char* text) {
  Auto::Texts texts;
  const QString t = QString::fromUtf8(text);
  const std::string w = where;
  if (w == "title") texts.title = t;
  if (w == "comment") texts.comment = t;
  if (w == "tags") texts.tags = t;
  if (w == "payee") texts.payee = t;
  return texts;
}

TEST(AutoCategoryScoreTest, WeightsOfEachTextAndMatchKind) {
  struct Row {
    const char* where;
    const char* text;
    const char* keys;
    float score;
  } rows[] = {
      {"payee", "rewe", "rewe", 4.0f},
      {"payee", "REWE", "rewe", 3.6f},
      {"payee", "rewemarkt", "rewe", 2.0f},
      {"payee", "xrewe", "rewe", 2.0f},
      {"payee", "xrewex", "rewe", 0.0f},
      {"title", "rewe", "rewe", 3.0f},
      {"title", "Rewe", "rewe", 2.7f},
      {"title", "Rewe-Markt", "rewe", 1.5f},
      {"tags", "rewe", "rewe", 1.0f},
      {"tags", "REWE", "rewe", 0.9f},
      {"tags", "rewes", "rewe", 0.5f},
      {"comment", "rewe", "rewe", 0.5f},
      {"comment", "rEwE", "rewe", 0.45f},
      {"comment", "prewe", "rewe", 0.25f},
      // A word found twice scores twice; runs of blanks cut no empty pieces.
      {"title", "rewe  at rewe", "rewe", 6.0f},
      // A phrase found twice (not overlapping) in the comment: 2 × 0.8 × 0.5.
      {"comment", "fast food and FAST FOOD", "\"fast food\"", 0.8f},
      {"comment", "fast food", "\"fast food\"", 0.5f},
      {"comment", "Fast Food", "\"fast food\"", 0.45f},
      {"comment", "aaaa", "\"aa a\"", 0.0f},
      // Only U+0020 cuts: a line break keeps the words one piece (begins-with only).
      {"title", "rewe\nmarkt", "rewe", 1.5f},
      {"title", "rewe\tmarkt", "rewe", 1.5f},
      // Umlauts compare case-insensitively and lower-case for the begins/ends test.
      {"payee", "BÄCKER", "bäcker", 3.6f},
      {"payee", "Bäckerei", "bäcker", 2.0f},
      // Several keys add up in key order.
      {"title", "rewe markt", "rewe markt", 6.0f},
      // A lone "!" is dropped instead of ruling the category out for every text.
      {"title", "bread", "! bread", 3.0f},
      // A negative key found anywhere rules the category out.
      {"title", "rewe tank", "rewe !tank", 0.0f},
      {"title", "rewe", "rewe !tank", 3.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.where) + " '" + row.text + "' keys '" + row.keys + "'");
    EXPECT_FLOAT_EQ(scoreOf(row.keys, in(row.where, row.text)), row.score);
  }
  EXPECT_EQ(Auto::keysFromKeyWords(QStringLiteral("! !x \"a b\" y")).negative, QStringList({"x"}));
  EXPECT_EQ(Auto::keysFromKeyWords(QStringLiteral("! !x \"a b\" y")).positive,
            QStringList({"a b", "y"}));
  EXPECT_FLOAT_EQ(Auto::testKeyOnString(QString(), QStringLiteral("a")), 0.0f);
  EXPECT_FLOAT_EQ(Auto::testKeyOnString(QStringLiteral("a"), QString()), 0.0f);
}

TEST(AutoCategoryScoreTest, TiesGoToTheFirstCategoryOfTheWalkAndNothingBelowZeroWins) {
  const QList<Auto::Keys> keys = {Auto::keysFromKeyWords(QStringLiteral("zzz")),
                                  Auto::keysFromKeyWords(QStringLiteral("rewe")),
                                  Auto::keysFromKeyWords(QStringLiteral("REWE"))};
  // "REWE" in the payee: 3.6 for the first, 4.0 for the second: the exact one wins.
  EXPECT_EQ(Auto::bestCategoryIndex(keys, in("payee", "REWE")), 2);
  // "Rewe": 3.6 for both: the earlier wins.
  EXPECT_EQ(Auto::bestCategoryIndex(keys, in("payee", "Rewe")), 1);
  EXPECT_EQ(Auto::bestCategoryIndex(keys, in("payee", "nothing")), -1);
  EXPECT_EQ(Auto::bestCategoryIndex({}, in("payee", "rewe")), -1);
  // Per-text sums are weighted once: three case-insensitive words in the comment give
  // (0.9 + 0.9 + 0.9) × 0.5, two word endings in the tags (0.5 + 0.5) × 1.
  const QList<Auto::Keys> tie = {Auto::keysFromKeyWords(QStringLiteral("ab")),
                                 Auto::keysFromKeyWords(QStringLiteral("cd"))};
  Auto::Texts texts;
  texts.comment = QStringLiteral("AB AB AB");
  texts.tags = QStringLiteral("xcd xcd");
  const std::vector<float> scores = Auto::scoresForTexts(tie, texts);
  EXPECT_FLOAT_EQ(scores[0], 1.35f);
  EXPECT_FLOAT_EQ(scores[1], 1.0f);
}

class AutoCategoryRunTest : public CategoryFixture {
 protected:
  void SetUp() override {
    CategoryFixture::SetUp();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("auto_categories_only_for_nocat_entries"));
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("auto_categories_for_spit_entries"));
  }
};

TEST_F(AutoCategoryRunTest, AssignsByWalkOrderAndLeavesCategorisedObjectsAlone) {
  KvCDCategory* food = add(QStringLiteral("Food"), nullptr, QStringLiteral("rewe"));
  KvCDCategory* groceries = add(QStringLiteral("Groceries"), food, QStringLiteral("rewe"));
  KvCDCategory* car = add(QStringLiteral("Car"), nullptr, QStringLiteral("tank !rewe"));
  KvCDEntry* a = entry(nullptr, QStringLiteral("REWE sagt danke"));
  KvCDEntry* b = entry(nullptr, QStringLiteral("tank rewe"));
  KvCDEntry* c = entry(groceries, QStringLiteral("tank"));
  KvCDEntry* d = entry(nullptr, QStringLiteral("tank"));
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(d);
  split->setTitle(QStringLiteral("rewe"));
  KvErrorPtr error;
  cm->autoCategoryForTransactionsError({a, b, c, d}, &error);
  EXPECT_EQ(a->category(), food);       // the root ties with its child and comes first
  EXPECT_EQ(b->category(), food);       // Car is ruled out by "!rewe"
  EXPECT_EQ(c->category(), groceries);  // left alone
  EXPECT_EQ(d->category(), car);
  EXPECT_EQ(split->category(), food);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), autoText("_AUTO_CATEGORY"));
  EXPECT_NE(error->title(), QStringLiteral("_AUTO_CATEGORY"));
  // Three found, one (the categorised one) not: the mixed text.
  EXPECT_EQ(error->error_description(),
            autoText("_AUTO_CATEGORY_RESULT_CAT_AND_NO_CAT_FOR_ENTRIES", {3, 1}));

  // With the setting off, categorised objects are scored too; the split setting off skips splits.
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      false, QStringLiteral("auto_categories_only_for_nocat_entries"));
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      false, QStringLiteral("auto_categories_for_spit_entries"));
  split->setCategory(nullptr);
  KvErrorPtr none;
  cm->autoCategoryForTransactionsError({c}, &none);
  EXPECT_EQ(c->category(), car);
  EXPECT_FALSE(none);
  cm->autoCategoryForTransactions({d});
  EXPECT_EQ(split->category(), nullptr);
}

// The walk of the tree and its key words are read once and kept across runs while no category
// changes; every kind of change of a category, through the manager or straight on the object
// (seen in the context's change notice), makes the next run read them again.
TEST_F(AutoCategoryRunTest, KeyWordsAreKeptAcrossRunsUntilACategoryChanges) {
  KvCDCategory* food = add(QStringLiteral("Food"), nullptr, QStringLiteral("bread"));
  KvCDCategory* car = add(QStringLiteral("Car"), nullptr, QStringLiteral("fuel"));
  context()->processPendingChanges();
  const auto kept = cm->keyWordWalk();
  KvCDEntry* bread = entry(nullptr, QStringLiteral("bread"));
  cm->autoCategoryForTransactions({bread});
  context()->processPendingChanges();  // new entries and their categories: no category changed
  EXPECT_EQ(bread->category(), food);
  EXPECT_EQ(cm->keyWordWalk(), kept);
  EXPECT_EQ(kept->categories, (QList<KvCDCategory*>{food, car}));

  KvCDCategory* bus = nullptr;
  struct Change {
    const char* name;
    std::function<void()> make;
    const char* title;  // of a new entry, run after the change
    std::function<KvCDCategory*()> expected;
  };
  const Change changes[] = {
      {"key words set on the object",
       [&] {
         car->setKey_words(QStringLiteral("diesel"));
         context()->processPendingChanges();
       },
       "diesel", [&] { return car; }},
      {"key words through the manager", [&] { cm->changeKeywordsForCategory("tyre", car); }, "tyre",
       [&] { return car; }},
      {"a new category",
       [&] {
         bus = cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Bus"), nullptr);
         bus->setKey_words(QStringLiteral("ticket"));
       },
       "ticket", [&] { return bus; }},
      {"moved below another", [&] { cm->changeSupercategoryForCategoryTo(bus, car); }, "ticket",
       [&] { return bus; }},
      {"deleted", [&] { cm->deleteCategoryUseSuperCatForEntriesIfPossible(bus, false); }, "ticket",
       [] { return nullptr; }},
  };
  for (const Change& change : changes) {
    const auto before = cm->keyWordWalk();
    change.make();
    KvCDEntry* object = entry(nullptr, QString::fromUtf8(change.title));
    cm->autoCategoryForTransactions({object});
    EXPECT_NE(cm->keyWordWalk(), before) << change.name;
    EXPECT_EQ(object->category(), change.expected()) << change.name;
  }
}

TEST_F(AutoCategoryRunTest, InformationTextsAndProgress) {
  add(QStringLiteral("Food"), nullptr, QStringLiteral("rewe"));
  KvCDEntry* miss1 = entry(nullptr, QStringLiteral("x"));
  KvCDEntry* miss2 = entry(nullptr, QStringLiteral("y"));
  struct Row {
    QList<KvCDBasisEntry*> objects;
    bool preset;
    const char* description;  // nullptr: no information
  } rows[] = {
      {{miss1}, false, "_AUTO_CATEGORY_RESULT_NO_CAT_FOR_ENTRY"},
      {{miss1, miss2}, false, "_AUTO_CATEGORY_RESULT_NO_CAT_FOR_ENTRIES"},
      {{miss1}, true, "_AUTO_CATEGORY_RESULT_NO_CAT_FOR_ENTRY"},
  };
  for (const Row& row : rows) {
    KvErrorPtr error;
    if (row.preset)
      error = KvError::errorWithTitleDescription(QStringLiteral("earlier"), QString());
    cm->autoCategoryForTransactionsError(row.objects, &error);
    ASSERT_TRUE(error);
    const KvErrorPtr info = row.preset ? error->subErrors().value(0) : error;
    ASSERT_TRUE(info);
    EXPECT_EQ(info->error_description(), autoText(row.description));
    if (row.preset) {
      EXPECT_EQ(error->title(), QStringLiteral("earlier"));
    }
  }
  KvCDEntry* hit = entry(nullptr, QStringLiteral("rewe"));
  KvErrorPtr error;
  cm->autoCategoryForTransactionsError({hit}, &error);
  EXPECT_FALSE(error);

  QList<double> progress;
  KvCAutoCategoryManager run({miss1, miss2}, cm);
  run.doAutoCategoryAssignProgress([&](double value) { progress << value; }, 99, nullptr);
  EXPECT_EQ(progress, QList<double>({1, 2, 99}));
}

TEST_F(AutoCategoryRunTest, TransfersBetweenOwnAccountsAreScoredWithoutPayee) {
  add(QStringLiteral("Food"), nullptr, QStringLiteral("rewe"));
  KvCDEntry* plain = entry(nullptr, QStringLiteral("x"));
  plain->setTransfer_text(QStringLiteral("rewe"));
  KvCDEntry* transfer = entry(nullptr, QStringLiteral("x"));
  transfer->setTransfer_text(QStringLiteral("rewe"));
  transfer->setTransfer_entry(entry(nullptr, QStringLiteral("y")));
  cm->autoCategoryForTransactions({plain, transfer});
  EXPECT_NE(plain->category(), nullptr);
  EXPECT_EQ(transfer->category(), nullptr);
}

TEST_F(AutoCategoryRunTest, ARunFromAWorkerThreadReadsAndChangesObjectsOnlyOnTheMainThread) {
  KvCDCategory* food = add(QStringLiteral("Food"), nullptr, QStringLiteral("rewe"));
  QList<KvCDBasisEntry*> objects;
  for (int i = 0; i < 20; ++i)
    objects << entry(nullptr, i % 2 ? QStringLiteral("rewe") : QStringLiteral("other"));
  std::atomic<bool> finished = false;
  KvErrorPtr error;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    cm->autoCategoryForTransactionsError(objects, &error);
    finished = true;
  }));
  worker->start();
  kvtest::waitUntil([&] { return bool(finished); });
  ASSERT_TRUE(finished);
  worker->wait();
  for (int i = 0; i < objects.size(); ++i)
    EXPECT_EQ(objects[i]->category(), i % 2 ? food : nullptr) << i;
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(),
            autoText("_AUTO_CATEGORY_RESULT_CAT_AND_NO_CAT_FOR_ENTRIES", {10, 10}));
}

}  // namespace
