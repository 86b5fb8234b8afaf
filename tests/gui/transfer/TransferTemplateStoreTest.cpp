/*
 * Checks how KvTransferTemplateStore loads, sorts, saves, names and imports transfer template
 * packages, and how it converts units. A package here is a folder ending in .kvotmpl that holds
 * data.tempdat, a property list, and optionally image.png or image.jpg. The tests build packages
 * with makePackage, pass their paths to the store and then look at the store's dictionary, its
 * picture and the files on disk. Packages are built in a temporary folder owned by the fixture,
 * but saving by name and importing write to the user's template folder, which outlives it, so
 * those tests remove what they create.
 */
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"
#include "StandardPaths.h"
#include "TransferTestSupport.h"
#include "UserDefaults.h"

using transfertest::loadPlist;
using transfertest::makePackage;
namespace K = KvTransferTemplateKeys;

namespace {

// Rows run from high y to low y and, within a row, from low x to high x. The elements stand here
// out of that order, so a load that sorts gives x 2 (y 4.5), then 1 and 5 (both y 3.0). The stored
// country is a name, which loading turns into a code.
const QByteArray kThreeElements = R"({
  "name": "Giro", "country": "England", "bankName": "", "unit": "cm",
  "document_width": 21.0, "document_height": 10.16, "printer_right": false,
  "text_elements": [
    {"x": 5.0, "y": 3.0, "width": 4.0, "height": 0.5, "type": 12},
    {"x": 1.0, "y": 3.0, "width": 2.0, "height": 0.5, "alignment": "center"},
    {"x": 2.0, "y": 4.5, "width": 2.0, "height": 0.5, "use_boxes": true, "num_boxes": 8,
     "prefix": "DE", "suffix": "", "max_chars": 27, "relevantTransactionIndex": 1}
  ]})";

QStringList xsInOrder(const KvTransferTemplateDictionary& dict) {
  QStringList xs;
  for (const auto& element : dict.textElements)
    xs << QString::number(element->value(K::kX).toDouble());
  return xs;
}

class TransferTemplateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString folder() const { return dir_.path(); }
  QTemporaryDir dir_;
};

TEST_F(TransferTemplateStoreTest, LoadCasesAcceptOnlyPackagesWithADictionary) {
  const QString good = makePackage(folder(), QStringLiteral("Good.kvotmpl"), kThreeElements);
  const QString xml =
      makePackage(folder(), QStringLiteral("Xml.kvotmpl"), kThreeElements, /*binary=*/false);
  // This package and the next hold valid data, so the folder name alone turns them down: the
  // extension must match, including its case.
  const QString wrongExtension = makePackage(folder(), QStringLiteral("Good.tmpl"), kThreeElements);
  const QString upperExtension =
      makePackage(folder(), QStringLiteral("Good.KVOTMPL"), kThreeElements);
  const QString rootArray =
      makePackage(folder(), QStringLiteral("Array.kvotmpl"), R"([{"x": 1.0}])");
  const QString noData = QDir(folder()).filePath(QStringLiteral("Empty.kvotmpl"));
  QDir().mkpath(noData);
  const QString garbage = QDir(folder()).filePath(QStringLiteral("Garbage.kvotmpl"));
  QDir().mkpath(garbage);
  {
    QFile file(QDir(garbage).filePath(QStringLiteral("data.tempdat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a property list");
  }
  const QString huge = makePackage(folder(), QStringLiteral("Huge.kvotmpl"), kThreeElements);
  {
    QFile file(QDir(huge).filePath(QStringLiteral("data.tempdat")));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Appending kMaximumFileSize bytes to data that is not empty makes the file longer than the
    // limit, whatever the limit's value.
    file.write(QByteArray(KvTransferTemplateStore::kMaximumFileSize, ' '));
  }
  const struct {
    QString path;
    bool loads;
  } cases[] = {{good, true},
               {xml, true},
               {wrongExtension, false},
               {upperExtension, false},
               {rootArray, false},
               {noData, false},
               {garbage, false},
               {huge, false},
               {QDir(folder()).filePath(QStringLiteral("Missing.kvotmpl")), false},
               {QString(), false}};
  for (const auto& c : cases) {
    // A new store for each case: after a successful load the path would stay set, and the check
    // for an empty path in a failing case would then mean nothing. The empty template gives a
    // failing load something to leave in place.
    KvTransferTemplateStore store;
    store.createEmptyTemplate();
    const auto before = store.templateDict();
    EXPECT_EQ(store.loadTemplateAtPath(c.path), c.loads) << c.path.toStdString();
    // checkPath must agree with the load for each path, so a caller can ask about a path without
    // changing a store's template.
    EXPECT_EQ(KvTransferTemplateStore::checkPath(c.path), c.loads) << c.path.toStdString();
    if (c.loads) {
      EXPECT_EQ(store.currentTemplatePath(), c.path);
      EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().stringForKey(
                    KvTransferTemplateStore::lastUsedTemplatePathKey()),
                c.path);
    } else {
      EXPECT_EQ(store.templateDict(), before) << "a failed load keeps the template";
      EXPECT_TRUE(store.currentTemplatePath().isEmpty());
    }
  }
}

TEST_F(TransferTemplateStoreTest, LoadingSortsByRowsAndMapsOldCountryNames) {
  for (const bool binary : {true, false}) {
    const QString path =
        makePackage(folder(), binary ? QStringLiteral("B.kvotmpl") : QStringLiteral("X.kvotmpl"),
                    kThreeElements, binary);
    KvTransferTemplateStore store;
    ASSERT_TRUE(store.loadTemplateAtPath(path));
    const KvTransferTemplateDictionary& dict = *store.templateDict();
    EXPECT_EQ(xsInOrder(dict), (QStringList{"2", "1", "5"}));
    EXPECT_EQ(dict.stringValue(K::kCountry), QStringLiteral("GB"));
    EXPECT_FALSE(dict.value(K::kPrinterRight).toBool());
    // Index 0 is the element at y 4.5, the one of the three with use_boxes, so this also depends
    // on the sorting.
    EXPECT_TRUE(dict.textElements[0]->value(K::kUseBoxes).toBool());
  }
  // Known country names become two-letter codes. A text without a mapping passes through
  // unchanged, whether it is a name such as "Österreich" or already a code such as "FR".
  const struct {
    const char* stored;
    const char* shown;
  } countries[] = {{"Deutschland", "DE"}, {"Czech Republic", "CZ"},     {"Belgium", "BE"},
                   {"Poland", "PL"},      {"Switzerland", "CH"},        {"USA", "US"},
                   {"England", "GB"},     {"Österreich", "Österreich"}, {"FR", "FR"}};
  for (const auto& c : countries) {
    const QByteArray json = QByteArray(R"({"name": "n", "country": ")") + c.stored + "\"}";
    const QString path = makePackage(folder(), QStringLiteral("C.kvotmpl"), json);
    KvTransferTemplateStore store;
    ASSERT_TRUE(store.loadTemplateAtPath(path));
    EXPECT_EQ(store.templateDict()->stringValue(K::kCountry), QString::fromUtf8(c.shown));
  }
}

TEST_F(TransferTemplateStoreTest, SortIsStableAndUsesSinglePrecision) {
  // 3.0000001 is 3.0 as a 32-bit number: the x decides, the order of equal rows is kept.
  auto element = [](double x, double y) {
    return std::make_shared<QVariantMap>(QVariantMap{{K::kX, x}, {K::kY, y}});
  };
  // As doubles, 3.0000001 would put x 5 ahead of both x 1 elements. As floats the three rows are
  // equal, so the order is 9, 1, 1, 5, 0.
  QList<KvTransferTemplateElementRef> elements{element(5, 3.0000001), element(1, 3.0),
                                               element(1, 3.0), element(0, 2.0), element(9, 4.5)};
  // The two elements at x 1 have equal contents; keeping the reference lets the check tell them
  // apart by identity and so notice a swap.
  const auto firstOfEqual = elements[1];
  KvTransferTemplateStore::sortElements(elements);
  EXPECT_EQ(elements[0]->value(K::kX).toDouble(), 9);
  EXPECT_EQ(elements[1], firstOfEqual);
  EXPECT_EQ(elements[3]->value(K::kX).toDouble(), 5);
  EXPECT_EQ(elements[4]->value(K::kX).toDouble(), 0);
}

TEST_F(TransferTemplateStoreTest, PngIsPreferredOverJpgAndABrokenPictureIsNone) {
  const QString both = makePackage(folder(), QStringLiteral("Both.kvotmpl"), kThreeElements);
  transfertest::writePicture(QDir(both).filePath(QStringLiteral("image.png")), Qt::red, "png");
  transfertest::writePicture(QDir(both).filePath(QStringLiteral("image.jpg")), Qt::blue, "jpg");
  KvTransferTemplateStore store;
  ASSERT_TRUE(store.loadTemplateAtPath(both));
  ASSERT_FALSE(store.picture().isNull());
  EXPECT_EQ(QColor(store.picture().pixel(0, 0)), QColor(Qt::red));

  const QString jpg = makePackage(folder(), QStringLiteral("Jpg.kvotmpl"), kThreeElements);
  transfertest::writePicture(QDir(jpg).filePath(QStringLiteral("image.jpg")), Qt::blue, "jpg");
  ASSERT_TRUE(store.loadTemplateAtPath(jpg));
  // JPEG is lossy, so the blue channel is checked against a threshold instead of the exact 255.
  // The same store is reused, so this also shows that the red picture was replaced.
  EXPECT_GT(qBlue(store.picture().pixel(0, 0)), 200);

  const QString broken = makePackage(folder(), QStringLiteral("Broken.kvotmpl"), kThreeElements);
  {
    QFile file(QDir(broken).filePath(QStringLiteral("image.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes begin with the PNG signature, but no valid image data follows, so the file looks
    // like a picture and fails to decode.
    file.write("\x89PNG\r\n\x1a\n broken");
  }
  // A picture that cannot be read does not fail the load; the store is left without one, and the
  // blue picture of the previous package must not remain.
  ASSERT_TRUE(store.loadTemplateAtPath(broken));
  EXPECT_TRUE(store.picture().isNull());
}

TEST_F(TransferTemplateStoreTest, HostileValuesCountAsMissingKeys) {
  // The first element has x as text, the third entry a y that is not a usable number, the fourth a
  // width of 10001. Each bad value is dropped as if its key were absent, while the package itself
  // still loads. The last element has a usable frame: x may be negative and a width of 10000 is
  // still accepted.
  const QString path = makePackage(folder(), QStringLiteral("Hostile.kvotmpl"), R"({
    "name": ["not", "a", "name"], "unit": "cm", "document_width": "#real:nan",
    "document_height": 1e9, "printer_right": "yes",
    "text_elements": [
      {"x": "1.0", "y": 1.0, "width": 2.0, "height": 0.5},
      [1, 2, 3],
      {"x": 1.0, "y": "#real:inf", "width": 2.0, "height": 0.5},
      {"x": 1.0, "y": 2.0, "width": 10001.0, "height": 0.5, "type": "amount",
       "alignment": 2, "use_boxes": {"a": 1}},
      {"x": -3.0, "y": 2.0, "width": 10000.0, "height": 0.5, "type": 2}
    ]})");
  KvTransferTemplateStore store;
  ASSERT_TRUE(store.loadTemplateAtPath(path));
  const KvTransferTemplateDictionary& dict = *store.templateDict();
  EXPECT_FALSE(dict.contains(K::kName));
  EXPECT_FALSE(dict.contains(K::kDocumentWidth));
  // A number can be dropped too: 1e9 has the right type but is out of range.
  EXPECT_FALSE(dict.contains(K::kDocumentHeight));
  EXPECT_FALSE(dict.contains(K::kPrinterRight));
  ASSERT_EQ(dict.textElements.size(), 4) << "the array entry is left out";
  int framed = 0;
  for (const auto& element : dict.textElements) {
    if (KvTransferTemplateDictionary::hasFrame(*element)) {
      ++framed;
      EXPECT_EQ(element->value(K::kX).toDouble(), -3.0);
      EXPECT_EQ(element->value(K::kType).toInt(), 2);
    } else {
      // These would be left from the fourth entry: its type is text, its alignment a number and
      // its use_boxes a dictionary. The other elements without a frame never had the keys.
      EXPECT_FALSE(element->contains(K::kType));
      EXPECT_FALSE(element->contains(K::kAlignment));
      EXPECT_FALSE(element->contains(K::kUseBoxes));
    }
  }
  // Without this count the loop would also pass if no element had a frame.
  EXPECT_EQ(framed, 1);

  const QString notArray = makePackage(folder(), QStringLiteral("NotArray.kvotmpl"),
                                       R"({"name": "n", "text_elements": {"x": 1.0}})");
  ASSERT_TRUE(store.loadTemplateAtPath(notArray));
  EXPECT_FALSE(store.templateDict()->hasTextElements);
}

TEST_F(TransferTemplateStoreTest, SavedDataReadsBackInPlistlibWithTheStoredTypes) {
  const QString source = makePackage(folder(), QStringLiteral("Src.kvotmpl"), kThreeElements,
                                     /*binary=*/false);
  KvTransferTemplateStore store;
  ASSERT_TRUE(store.loadTemplateAtPath(source));
  // A new element as the edit controls add it: single-precision numbers.
  store.templateDict()->textElements.append(std::make_shared<QVariantMap>(
      QVariantMap{{K::kWidth, 4.0f}, {K::kHeight, 0.5f}, {K::kX, 1.0f}, {K::kY, 1.0f}}));
  // The folder Out does not exist yet, so saving has to create the parents of the package as well.
  const QString target = QDir(folder()).filePath(QStringLiteral("Out/Saved.kvotmpl"));
  KvErrorPtr error;
  ASSERT_TRUE(store.forceSaveActualTemplate(target, &error));
  EXPECT_EQ(store.currentTemplatePath(), target);

  QFile data(QDir(target).filePath(QStringLiteral("data.tempdat")));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  EXPECT_TRUE(data.read(8).startsWith("bplist00")) << "saved as a binary property list";

  // Read through plistlib instead of the store, so a mistake shared by the store's reader and
  // writer cannot hide.
  const QJsonArray root = loadPlist(data.fileName());
  ASSERT_EQ(root.at(0).toString(), QStringLiteral("dict"));
  const QJsonObject top = root.at(1).toObject();
  // Each value arrives as a [type, value] pair. A missing key gives an empty array and then an
  // empty string, so it fails the comparison instead of crashing.
  auto typeOf = [](const QJsonObject& map, const char* key) {
    return map.value(QString::fromUtf8(key)).toArray().at(0).toString();
  };
  EXPECT_EQ(typeOf(top, "name"), "string");
  EXPECT_EQ(typeOf(top, "country"), "string");
  EXPECT_EQ(top.value("country").toArray().at(1).toString(), "GB");
  EXPECT_EQ(typeOf(top, "document_width"), "real");
  EXPECT_EQ(typeOf(top, "unit"), "string");
  EXPECT_EQ(typeOf(top, "printer_right"), "bool");
  ASSERT_EQ(typeOf(top, "text_elements"), "array");
  const QJsonArray elements = top.value("text_elements").toArray().at(1).toArray();
  ASSERT_EQ(elements.size(), 4);
  const QJsonObject first = elements.at(0).toArray().at(1).toObject();
  EXPECT_EQ(first.value("x").toArray().at(1).toDouble(), 2.0) << "saved in row order";
  for (const char* key : {"x", "y", "width", "height"}) EXPECT_EQ(typeOf(first, key), "real");
  EXPECT_EQ(typeOf(first, "use_boxes"), "bool");
  EXPECT_EQ(typeOf(first, "num_boxes"), "integer");
  EXPECT_EQ(typeOf(first, "max_chars"), "integer");
  EXPECT_EQ(typeOf(first, "prefix"), "string");
  // The appended element has y 1.0, the lowest row, so it comes last. Its float values are stored
  // as reals like the others.
  const QJsonObject added = elements.at(3).toArray().at(1).toObject();
  EXPECT_EQ(added.value("y").toArray().at(1).toDouble(), 1.0);
  EXPECT_EQ(typeOf(added, "width"), "real");

  // Reloading gives the same dictionary key by key.
  KvTransferTemplateStore reloaded;
  ASSERT_TRUE(reloaded.loadTemplateAtPath(target));
  const QVariantMap a = store.templateDict()->propertyList();
  const QVariantMap b = reloaded.templateDict()->propertyList();
  EXPECT_EQ(a.keys(), b.keys());
  for (const QString& key : a.keys()) {
    // A list has no text form in QVariant, so toString would compare two empty strings; the
    // elements are compared one by one below.
    if (key == K::kTextElements) continue;
    EXPECT_EQ(a.value(key).toString(), b.value(key).toString()) << key.toStdString();
  }
  const QVariantList ea = a.value(K::kTextElements).toList();
  const QVariantList eb = b.value(K::kTextElements).toList();
  ASSERT_EQ(ea.size(), eb.size());
  for (int i = 0; i < ea.size(); ++i) {
    const QVariantMap ma = ea[i].toMap(), mb = eb[i].toMap();
    EXPECT_EQ(ma.keys(), mb.keys());
    // Compared as text because the appended element still holds floats in memory while the
    // reloaded one need not; 0.5f and 0.5 both read "0.5".
    for (const QString& key : ma.keys())
      EXPECT_EQ(ma.value(key).toString(), mb.value(key).toString()) << key.toStdString();
  }
}

TEST_F(TransferTemplateStoreTest, SavingHandlesPicturesAndReportsFailures) {
  const QString package = makePackage(folder(), QStringLiteral("Pic.kvotmpl"), kThreeElements);
  transfertest::writePicture(QDir(package).filePath(QStringLiteral("image.png")), Qt::red, "png");
  transfertest::writePicture(QDir(package).filePath(QStringLiteral("image.jpg")), Qt::blue, "jpg");
  KvTransferTemplateStore store;
  ASSERT_TRUE(store.loadTemplateAtPath(package));
  store.setPicture(QImage());
  ASSERT_TRUE(store.forceSaveActualTemplate(package));
  EXPECT_FALSE(QFileInfo::exists(QDir(package).filePath(QStringLiteral("image.png"))));
  EXPECT_TRUE(QFileInfo::exists(QDir(package).filePath(QStringLiteral("image.jpg"))));

  QImage green(4, 4, QImage::Format_RGB32);
  green.fill(Qt::green);
  store.setPicture(green);
  ASSERT_TRUE(store.forceSaveActualTemplate(package));
  EXPECT_EQ(QImage(QDir(package).filePath(QStringLiteral("image.png"))).pixelColor(1, 1),
            QColor(Qt::green));

  // A file in the way, and a folder that cannot be written: reported, path unchanged.
  const QString blocked = QDir(folder()).filePath(QStringLiteral("Blocked.kvotmpl"));
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  KvErrorPtr error;
  EXPECT_FALSE(store.forceSaveActualTemplate(blocked, &error));
  EXPECT_TRUE(error);
  EXPECT_EQ(store.currentTemplatePath(), package);

  // A data file that cannot be replaced (a folder holds its name).
  const QString stuck = makePackage(folder(), QStringLiteral("Stuck.kvotmpl"), kThreeElements);
  QFile::remove(QDir(stuck).filePath(QStringLiteral("data.tempdat")));
  // The inner folder keeps data.tempdat from being empty, so it cannot be removed or replaced as
  // an empty folder could.
  QDir().mkpath(QDir(stuck).filePath(QStringLiteral("data.tempdat/inner")));
  // Cleared so that the error of the blocked save cannot satisfy the next check.
  error.reset();
  EXPECT_FALSE(store.forceSaveActualTemplate(stuck, &error));
  EXPECT_TRUE(error);
  EXPECT_EQ(store.currentTemplatePath(), package);
}

TEST_F(TransferTemplateStoreTest, SavingByNameRefusesUnsafeNamesAndAsksBeforeReplacing) {
  // This folder lies outside dir_ and may hold templates from earlier runs, which would break the
  // check for an empty folder and turn an expected Saved into NeedsConfirmation.
  QDir(QDir(kvp::StandardPaths::applicationSupportFolder())
           .filePath(QStringLiteral("Kavaro/Kavaro Templates")))
      .removeRecursively();
  const QString userFolder = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
  EXPECT_EQ(userFolder, QDir(kvp::StandardPaths::applicationSupportFolder())
                            .filePath(QStringLiteral("Kavaro/Kavaro Templates")));
  // QFileDevice flags use one hex digit per class of user, so 0x0077 covers read, write and
  // execute for group and others; none may be set.
  EXPECT_EQ(QFileInfo(userFolder).permissions() & 0x0077, QFileDevice::Permissions());
  const QString parent = QFileInfo(userFolder).absolutePath();
  // Listing the parent too would reveal a name such as "../x" that got out of the user folder.
  const QStringList before = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

  KvTransferTemplateStore store;
  store.createEmptyTemplate();
  // The length limit counts UTF-8 bytes, not characters: 201 letters "a" are 201 bytes, and 101
  // letters "é" take two bytes each, 202. The name of 200 letters saved further down is just short
  // enough.
  const QString names[] = {QString(),
                           QStringLiteral("."),
                           QStringLiteral(".."),
                           QStringLiteral("../x"),
                           QStringLiteral("a/b"),
                           QString(QChar(0)),
                           QStringLiteral("tab\there"),
                           QString(201, QLatin1Char('a')),
                           QString(101, QChar(0x00e9))};
  for (const QString& name : names) {
    KvErrorPtr error;
    EXPECT_EQ(store.saveActualTemplate(name, &error),
              KvTransferTemplateStore::SaveResult::InvalidName)
        << name.toStdString();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->title().isEmpty());
  }
  EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  EXPECT_TRUE(QDir(userFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

  EXPECT_EQ(store.saveActualTemplate(QString(200, QLatin1Char('b'))),
            KvTransferTemplateStore::SaveResult::Saved);
  EXPECT_EQ(store.saveActualTemplate(QStringLiteral("Überweisung")),
            KvTransferTemplateStore::SaveResult::Saved);
  EXPECT_EQ(store.currentTemplatePath(),
            QDir(userFolder).filePath(QStringLiteral("Überweisung.kvotmpl")));
  EXPECT_EQ(store.saveActualTemplate(QStringLiteral("Überweisung")),
            KvTransferTemplateStore::SaveResult::NeedsConfirmation);
  // The fixture does not delete the user folder, so the two saved packages are removed by hand.
  QDir(QDir(userFolder).filePath(QStringLiteral("Überweisung.kvotmpl"))).removeRecursively();
  QDir(QDir(userFolder).filePath(QString(200, QLatin1Char('b')) + ".kvotmpl")).removeRecursively();
}

TEST_F(TransferTemplateStoreTest, ImportNamesCountOnFromTheTakenNames) {
  // The next number is the highest one taken plus one: 7 and 2 give 8, even though the name
  // without a number is free. Gaps are not filled, so 2 alone gives 3. A suffix that is not a
  // number, "(x)", gives 1, and names with another base are ignored.
  const struct {
    QStringList taken;
    const char* expected;
  } cases[] = {
      {{}, "Giro - Kavaro3.kvotmpl"},
      {{"Giro - Kavaro3.kvotmpl"}, "Giro - Kavaro3(1).kvotmpl"},
      {{"Giro - Kavaro3.kvotmpl", "Giro - Kavaro3(2).kvotmpl"}, "Giro - Kavaro3(3).kvotmpl"},
      {{"Giro - Kavaro3(7).kvotmpl", "Giro - Kavaro3(2).kvotmpl"}, "Giro - Kavaro3(8).kvotmpl"},
      {{"Giro - Kavaro3(x).kvotmpl"}, "Giro - Kavaro3(1).kvotmpl"},
      {{"Other - Kavaro3.kvotmpl"}, "Giro - Kavaro3.kvotmpl"},
      // The largest number has no next one (counting on from it overflowed).
      {{"Giro - Kavaro3.kvotmpl", "Giro - Kavaro3(9223372036854775807).kvotmpl"},
       "Giro - Kavaro3(1).kvotmpl"},
      {{"Giro - Kavaro3(4).kvotmpl", "Giro - Kavaro3(9223372036854775807).kvotmpl"},
       "Giro - Kavaro3(5).kvotmpl"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KvTransferTemplateStore::importTargetName(QStringLiteral("Giro"), c.taken),
              QString::fromUtf8(c.expected))
        << c.taken.join(',').toStdString();
}

TEST_F(TransferTemplateStoreTest, ImportCopiesTwoPackagesOfOneNameAndSkipsInvalidOnes) {
  const QString userFolder = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
  const QString a = makePackage(QDir(folder()).filePath("one"), "Giro.kvotmpl", kThreeElements);
  const QString b = makePackage(QDir(folder()).filePath("two"), "Giro.kvotmpl", kThreeElements);
  transfertest::writePicture(QDir(b).filePath(QStringLiteral("image.png")), Qt::red, "png");
  const QString invalid = QDir(folder()).filePath(QStringLiteral("Bad.kvotmpl"));
  QDir().mkpath(invalid);
  KvErrorPtr error;
  const QStringList copied =
      KvTransferTemplateStore::importTemplatePackages({a, invalid, b}, &error);
  EXPECT_TRUE(error) << "the invalid package is reported";
  ASSERT_EQ(copied.size(), 2);
  EXPECT_EQ(QFileInfo(copied[0]).fileName(), QStringLiteral("Giro - Kavaro3.kvotmpl"));
  // The first copy already holds the plain name when b is copied, so b gets number 1. This also
  // needs a user folder free of earlier "Giro - Kavaro3" packages, hence the removal at the end.
  EXPECT_EQ(QFileInfo(copied[1]).fileName(), QStringLiteral("Giro - Kavaro3(1).kvotmpl"));
  EXPECT_TRUE(KvTransferTemplateStore::checkPath(copied[0]));
  EXPECT_TRUE(QFileInfo::exists(QDir(copied[1]).filePath(QStringLiteral("image.png"))));
  for (const QString& path : copied) {
    EXPECT_EQ(QFileInfo(path).absolutePath(), userFolder);
    QDir(path).removeRecursively();
  }
}

// A picked package's name and its files' names come from outside: one beginning with ':' would be
// taken for a Qt resource path and land in the working folder.
TEST_F(TransferTemplateStoreTest, ImportKeepsNamesBeginningWithAColonInTheUserFolder) {
  const QString userFolder = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
  // Joined by hand: QDir::filePath would drop the folder before these names.
  const QString made = makePackage(QDir(folder()).filePath("colon"), "pkg.kvotmpl", kThreeElements);
  const QString package = QDir(folder()).filePath("colon") + "/:pkg.kvotmpl";
  ASSERT_TRUE(QDir().rename(made, package));
  QFile extra(package + "/:x");
  ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
  extra.close();
  const QStringList cwdBefore = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  KvErrorPtr error;
  const QStringList copied = KvTransferTemplateStore::importTemplatePackages({package}, &error);
  EXPECT_FALSE(error);
  ASSERT_EQ(copied.size(), 1);
  EXPECT_EQ(QFileInfo(copied[0]).absolutePath(), userFolder);
  // The import replaces the leading colon with an underscore instead of refusing the package.
  EXPECT_EQ(QFileInfo(copied[0]).fileName(), QStringLiteral("_pkg - Kavaro3.kvotmpl"));
  EXPECT_TRUE(KvTransferTemplateStore::checkPath(copied[0]));
  EXPECT_EQ(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cwdBefore);
  for (const QString& path : copied) QDir(path).removeRecursively();
  // A name typed for saving is refused the same way.
  EXPECT_FALSE(KvTransferTemplateStore::isValidTemplateName(":Giro"));
  // Unlike the import, saving does not rewrite the name; the empty path tells the caller that
  // there is no place for it.
  EXPECT_TRUE(KvTransferTemplateStore::packagePathForName(":Giro").isEmpty());
}

TEST_F(TransferTemplateStoreTest, UnitConversionsAndTheTwoUnitRules) {
  // A pixel is 1/72 inch here, so 1.5 cm is 1.5 / 2.54 * 72 = 42.52.
  EXPECT_NEAR(KvTransferTemplateStore::cmInPixel(1.5), 42.52, 0.005);
  EXPECT_DOUBLE_EQ(KvTransferTemplateStore::inchInPixel(2), 144);
  EXPECT_DOUBLE_EQ(KvTransferTemplateStore::pixelInCm(72), 2.54);
  EXPECT_DOUBLE_EQ(KvTransferTemplateStore::pixelInInch(36), 0.5);
  const QRectF cm = KvTransferTemplateStore::convertCmRectToPixelRect(QRectF(1.5, 2.54, 2.54, 1));
  EXPECT_NEAR(cm.x(), 42.52, 0.005);
  EXPECT_DOUBLE_EQ(cm.y(), 72);
  EXPECT_DOUBLE_EQ(KvTransferTemplateStore::convertInchRectToPixelRect(QRectF(1, 2, 3, 4)).height(),
                   288);
  // The flip turns the y axis around within the outer rectangle, 100 - 10 - 5 = 85, and leaves x
  // as it is.
  const QRectF flipped =
      KvTransferTemplateStore::flipRectInRect(QRectF(42.52, 10, 20, 5), QRectF(0, 0, 100, 100));
  EXPECT_DOUBLE_EQ(flipped.y(), 85);
  EXPECT_DOUBLE_EQ(flipped.x(), 42.52);

  // The template rectangle is in inches only for "inch"; elements are in cm only for "cm".
  const struct {
    QVariant unit;
    double templateWidth;
    bool elementsInCm;
  } cases[] = {{QStringLiteral("cm"), 72.0 / 2.54, true},
               {QStringLiteral("inch"), 72.0, false},
               {QStringLiteral("mm"), 72.0 / 2.54, false},
               {QVariant(), 72.0 / 2.54, false}};
  for (const auto& c : cases) {
    KvTransferTemplateDictionary dict;
    if (c.unit.isValid()) dict.values.insert(K::kUnit, c.unit);
    dict.values.insert(K::kDocumentWidth, 1.0);
    dict.values.insert(K::kDocumentHeight, 1.0);
    EXPECT_DOUBLE_EQ(KvTransferTemplateStore::templateRectOf(dict).width(), c.templateWidth);
    EXPECT_EQ(KvTransferTemplateStore::elementsInCm(dict), c.elementsInCm);
  }

  KvTransferTemplateStore store;
  store.createEmptyTemplate();
  const KvTransferTemplateDictionary& empty = *store.templateDict();
  EXPECT_EQ(empty.stringValue(K::kUnit), QStringLiteral("cm"));
  EXPECT_FALSE(empty.contains(K::kCountry));
  EXPECT_FALSE(empty.contains(K::kBankName));
  EXPECT_FALSE(empty.contains(K::kPrinterRight));
  EXPECT_TRUE(empty.hasTextElements);
  // 283.46 pixels are 10 cm: 10 / 2.54 * 72.
  EXPECT_NEAR(store.getTemplateRect().width(), 283.46, 0.01);
}

}  // namespace
