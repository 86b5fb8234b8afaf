#include "ImportTestSupport.h"

#include "../database/DatabaseTestSupport.h"

#include "KvCCategoryImportCategoryDummyObject.h"
#include "KvCCategoryImportManager.h"
#include "KvErrorButtonDefinition.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>

namespace {

// Category files written by make_category_files.py, with the script's own reading of each.
class KvCCategoryImportManager_ : public importtest::ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    window = std::make_shared<dbtest::RecordingWindow>();
    db->setOpenDatabaseGuiCtrl(window);
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(KV_TEST_DATA_DIR "/make_category_files.py"), dir.filePath("cats")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    readings = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    ASSERT_FALSE(readings.isEmpty());
  }
  void TearDown() override {
    importers.clear();
    ImportFixture::TearDown();
  }
  QUrl fixture(const QString& name) const {
    return QUrl::fromLocalFile(dir.filePath("cats/" + name + ".kvo3cat"));
  }
  KvCCategoryImportManager* start(const QUrl& file) {
    importers.push_back(std::make_unique<KvCCategoryImportManager>(file));
    KvCCategoryImportManager* importer = importers.back().get();
    importer->setOpenDBManager(db.get());
    importer->startImport();
    return importer;
  }
  static QJsonArray tree(
      const std::vector<std::unique_ptr<KvCCategoryImportCategoryDummyObject>>& list) {
    QJsonArray result;
    for (const auto& d : list)
      result.append(QJsonObject{
          {"name", d->categoryName()},
          {"color", QJsonArray{d->redColorValue(), d->greenColorValue(), d->blueColorValue()}},
          {"keywords", d->keywords()},
          {"children", tree(d->subcategories())}});
    return result;
  }
  KvCDCategory* root(const QString& name, int index = 0) const {
    int seen = 0;
    for (KvCDCategory* c : cm->rootCategories())
      if (c->name() == name && seen++ == index) return c;
    return nullptr;
  }
  static KvCDCategory* child(KvCDCategory* parent, const QString& name) {
    for (KvCDCategory* c : parent->sub_categories())
      if (c->name() == name) return c;
    return nullptr;
  }
  QString lastSummary() const {
    return window->errors.isEmpty() ? QString() : window->errors.last()->error_description();
  }

  std::shared_ptr<dbtest::RecordingWindow> window;
  QJsonObject readings;
  std::vector<std::unique_ptr<KvCCategoryImportManager>> importers;
};

}  // namespace

// Our tree equals the script's reading of every file; categories outside "categories" import
// nothing and end quietly.
TEST_F(KvCCategoryImportManager_, TreeEqualsTheScriptsReading) {
  for (const QString& name :
       {QStringLiteral("nested"), QStringLiteral("standard"), QStringLiteral("outside")}) {
    SCOPED_TRACE(name.toStdString());
    const qsizetype before = window->errors.size();
    KvCCategoryImportManager* importer = start(fixture(name));
    const QJsonArray ours = tree(importer->foundMainCategories());
    const QJsonArray theirs = readings.value(name).toArray();
    EXPECT_EQ(QJsonDocument(ours).toJson(QJsonDocument::Compact).toStdString(),
              QJsonDocument(theirs).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_TRUE(importer->hasEnded());
    EXPECT_EQ(window->errors.size(), before + (theirs.isEmpty() ? 0 : 1));
  }
}

// The created tree: names under the right parents, colours (black without colour elements),
// key words as written, standard symbols by name in the user's language, and the summary.
TEST_F(KvCCategoryImportManager_, CreatesTheTree) {
  start(fixture("nested"));
  KvCDCategory* food = root("Food");
  ASSERT_TRUE(food);
  EXPECT_EQ(food->key_words(), QStringLiteral("bread \"whole milk\" cheese"));
  const KvColor colour = food->colorObject().value();
  EXPECT_DOUBLE_EQ(colour.red(), 0.5);
  EXPECT_DOUBLE_EQ(colour.green(), 0.25);
  EXPECT_DOUBLE_EQ(colour.blue(), 1.0);
  KvCDCategory* birthday = child(child(child(food, "Bakery"), "Cakes"), "Birthday");
  ASSERT_TRUE(birthday);
  EXPECT_DOUBLE_EQ(birthday->colorObject().value().red(), 1.0);
  EXPECT_DOUBLE_EQ(birthday->colorObject().value().blue(), 0.0);
  KvCDCategory* market = child(food, "Market");
  ASSERT_TRUE(market);
  EXPECT_DOUBLE_EQ(market->colorObject().value().red() + market->colorObject().value().green(),
                   0.0);
  EXPECT_TRUE(root(QString::fromUtf8("Ö-Bahn & Co")));
  EXPECT_EQ(lastSummary(), QStringLiteral("7 categories were added."));
  EXPECT_EQ(window->errors.last()->type(), KvError::Information);

  start(fixture("standard"));
  EXPECT_EQ(root("ELECTRICITY")->image_name(), QStringLiteral("#light"));
  EXPECT_EQ(root("Rent")->image_name(), QStringLiteral("#rent"));
  EXPECT_EQ(root("travel")->image_name(), QStringLiteral("#case"));
  EXPECT_EQ(child(root("Rent"), "fuel")->image_name(), QStringLiteral("#fuel"));
  EXPECT_FALSE(root("Strom")->image_name() == QStringLiteral("#light"));
  EXPECT_FALSE(root("Miete")->image_name() == QStringLiteral("#rent"));
}

// An existing root category of the same name (any case) asks; merging adds only the missing
// key words (compared case-insensitively) and counts a category only when it gained one;
// not merging creates a second root category of that name.
TEST_F(KvCCategoryImportManager_, MergeAnsweredBothWays) {
  for (const bool merge : {true, false}) {
    SCOPED_TRACE(merge);
    for (KvCDCategory* c : cm->rootCategories()) context()->deleteObject(c);
    context()->processPendingChanges();
    KvCDCategory* food = cm->addNewCategoryWithNameSuperCategory("FOOD", nullptr);
    cm->changeKeywordsForCategory("Bread butter", food);
    KvCDCategory* car = cm->addNewCategoryWithNameSuperCategory("car", nullptr);
    cm->changeKeywordsForCategory("GARAGE", car);
    window->errors.clear();
    KvCCategoryImportManager* importer = start(fixture("nested"));
    ASSERT_EQ(window->errors.size(), 1);
    const KvErrorPtr question = window->errors[0];
    EXPECT_EQ(question->type(), KvError::Question);
    EXPECT_TRUE(question->error_description().contains("nested.kvo3cat"));
    ASSERT_EQ(question->buttonDefinitions().size(), 2);
    EXPECT_FALSE(importer->hasEnded());
    question->buttonDefinitions()[merge ? 0 : 1]->perform();
    EXPECT_TRUE(importer->hasEnded());
    if (merge) {
      EXPECT_EQ(food->key_words(), QStringLiteral("Bread butter \"whole milk\" cheese"));
      EXPECT_EQ(car->key_words(), QStringLiteral("GARAGE"));
      ASSERT_TRUE(child(food, "Bakery"));
      EXPECT_EQ(importer->mergedCategories(), 1);
      // "car" lacks no key word of the file's "Car": neither merged nor added.
      EXPECT_EQ(importer->importedCategories(), 5);
      EXPECT_EQ(lastSummary(), QStringLiteral("One category was merged and 5 were added."));
    } else {
      EXPECT_TRUE(root("Food"));
      EXPECT_TRUE(root("Car"));
      EXPECT_EQ(food->key_words(), QStringLiteral("Bread butter"));
      EXPECT_EQ(lastSummary(), QStringLiteral("7 categories were added."));
    }
  }
}

// Names are literal text: a file category "*" or "?" matches no existing category.
TEST_F(KvCCategoryImportManager_, WildcardNamesAreLiteral) {
  cm->addNewCategoryWithNameSuperCategory("Salary", nullptr);
  const QUrl file = writeFile(
      "w.kvo3cat",
      "<x><categories><category name=\"*\"/><category name=\"?alary\"/></categories></x>");
  KvCCategoryImportManager* importer = start(file);
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->type(), KvError::Information);
  EXPECT_EQ(importer->importedCategories(), 2);
  EXPECT_TRUE(root("*"));
}

// The summary's key for each pair of counts, and its text filled as the key says.
TEST(KvCCategoryImportManagerSummary, KeyPerCount) {
  struct Row {
    qint64 merged, added;
    const char* key;
  };
  const Row rows[] = {
      {0, 0, "NO_CHANGES"},
      {0, 1, "IMPORTING_WITH_SINGLE_ADDING"},
      {0, 5, "IMPORTING_WITH_MULTIPLE_ADDING"},
      {1, 0, "IMPORTING_WITH_SINGLE_MERGE"},
      {2, 0, "IMPORTING_WITH_MULTIPLE_MERGE"},
      {1, 1, "IMPORTING_WITH_SINGLE_MERGING_AND_SINGLE_ADDING"},
      {1, 3, "IMPORTING_WITH_SINGLE_MERGING_AND_MULTIPLE_ADDING"},
      {4, 1, "IMPORTING_WITH_MULTIPLE_MERGING_AND_SINGLE_ADDING"},
      {2, 9, "IMPORTING_WITH_MULTIPLE_MERGING_AND_MULTIPLE_ADDING"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(KvCCategoryImportManager::summaryKeyForMergedAdded(row.merged, row.added),
              QStringLiteral("_IMPORT_CATEGORIES_FINISHED_%1_DESC").arg(QLatin1String(row.key)));
}

// A missing file, broken XML, entity definitions and nesting deeper than the limit end the
// import without message or change; the end reaches the open database from the event loop.
TEST_F(KvCCategoryImportManager_, BadFilesEndQuietly) {
  QByteArray deep = "<x><categories>";
  for (int i = 0; i < KvCCategoryImportManager::kMaxDepth + 5; ++i)
    deep += "<category name=\"d\"><subcategories>";
  const QList<QUrl> files{
      QUrl::fromLocalFile(dir.filePath("missing.kvo3cat")),
      writeFile("broken.kvo3cat", "<x><categories><category name=\"A\"></categories>"),
      writeFile(
          "entities.kvo3cat",
          "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b "
          "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
          "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
          "<x><categories><category name=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"/></categories></x>"),
      writeFile("external.kvo3cat",
                "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x><categories><category "
                "name=\"&e;\"/></categories></x>"),
      writeFile("deep.kvo3cat", deep),
      writeFile("empty.kvo3cat", "<x><categories/></x>"),
  };
  for (const QUrl& file : files) {
    SCOPED_TRACE(file.toLocalFile().toStdString());
    KvCCategoryImportManager* importer = start(file);
    EXPECT_TRUE(importer->hasEnded());
    EXPECT_TRUE(importer->foundMainCategories().empty());
  }
  EXPECT_TRUE(window->errors.isEmpty());
  EXPECT_TRUE(cm->rootCategories().isEmpty());
}

// Seeded mutations of a generated category file (byte flips, truncation, huge attributes):
// each import ends, with or without categories, and never crashes. KV_CATEGORY_HOSTILE_ROUNDS
// raises the count (default 60).
TEST_F(KvCCategoryImportManager_, HostileInput) {
  QFile in(fixture("nested").toLocalFile());
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray base = in.readAll();
  const int rounds = qEnvironmentVariableIsSet("KV_CATEGORY_HOSTILE_ROUNDS")
                         ? qEnvironmentVariableIntValue("KV_CATEGORY_HOSTILE_ROUNDS")
                         : 60;
  QRandomGenerator random(116);
  for (int round = 0; round < rounds; ++round) {
    QByteArray data = base;
    switch (round % 3) {
      case 0:
        for (int i = 0; i < 3; ++i) data[random.bounded(data.size())] = char(random.bounded(256));
        break;
      case 1:
        data.truncate(random.bounded(data.size()));
        break;
      default:
        data.replace("name=\"Market\"", "name=\"" + QByteArray(300000, 'M') + "\"");
        break;
    }
    KvCCategoryImportManager* importer =
        start(writeFile(QStringLiteral("h%1.kvo3cat").arg(round), data));
    // A question stays open until answered: answer it so the import ends.
    if (!importer->hasEnded()) importer->noMergeWithExistingCategories();
    EXPECT_TRUE(importer->hasEnded());
  }
}
