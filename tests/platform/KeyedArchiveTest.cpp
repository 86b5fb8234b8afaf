/*
 * Tests the writing and reading of keyed archives by sending values through KeyedArchiver and
 * KeyedUnarchiver and comparing the outcome with expected values and stored fixtures. The layout
 * tests compare whole archives byte by byte, while others open the bytes as a plain property list
 * to look at the object table. For damaged input, small helpers assemble archives by hand, so
 * object indexes and classes can be wrong on purpose. Reading depends on a list of expected
 * classes, and a class of the program must also be registered with the reader before decoding
 * starts.
 */
#include "Decimal.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "PropertyList.h"
#include "PropertyListUID.h"
#include "TestEnvironment.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kvp::KeyedArchiver;
using kvp::KeyedUnarchiver;

// The expected classes for ordinary values. NSDecimalNumber and TestPoint are absent, and the
// refusal tests rely on that for TestPoint: adding it here would let the first case of
// RefusesUnexpectedClasses decode.
const QStringList kPlainClasses{"NSDictionary", "NSArray", "NSString",
                                "NSNumber",     "NSData",  "NSDate"};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A file that cannot be
// opened marks the test as failed, and the caller goes on with an empty array.
QByteArray readFixture(const QString& name) {
  QFile file(kvtest::fixturePath("fixtures/" + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

// A small archivable class of the tests: a point with a label and an optional child.
class TestPoint : public kvp::KeyedArchivable {
 public:
  qint64 x = 0;
  double y = 0;
  QString label;
  std::shared_ptr<TestPoint> child;

  // The object's own class comes first, then its base. The first name has to agree with the one
  // given to registerClass and with the expected classes in the tests, or the object cannot be
  // read back.
  QStringList archiveClassChain() const override { return {"TestPoint", "NSObject"}; }
  // The keys written here are the ones the decoder in registerWith asks for, so the two must
  // change together. Points are also part of the archive_kavaro_objects.bplist fixture, so a new
  // or renamed key changes the pinned bytes.
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeInt(x, "x");
    coder.encodeDouble(y, "y");
    coder.encodeObject(label, "label");
    // A missing child is passed as an invalid QVariant, not as an ArchivableObject holding a null
    // pointer. The key is handed over in both cases.
    coder.encodeObject(child ? QVariant::fromValue(kvp::ArchivableObject(child)) : QVariant(),
                       "child");
  }
  // Registration belongs to one reader, so it is repeated for each KeyedUnarchiver and has to come
  // before decodeTopLevelObject.
  static void registerWith(KeyedUnarchiver& coder) {
    coder.registerClass("TestPoint", [](KeyedUnarchiver& c) -> kvp::ArchivableObject {
      auto point = std::make_shared<TestPoint>();
      point->x = c.decodeIntForKey("x");
      point->y = c.decodeDoubleForKey("y");
      // Each member names its own expected classes, independent of the list the caller gave for
      // the top-level object. That is why a list of points can be read without NSString among the
      // caller's classes.
      point->label = c.decodeObjectForKey("label", {"NSString"}).toString();
      // For a nil child the QVariant holds no object, the cast yields a null pointer and the point
      // simply has no child.
      point->child = std::dynamic_pointer_cast<TestPoint>(
          c.decodeObjectForKey("child", {"TestPoint"}).value<kvp::ArchivableObject>());
      // One check after all members is enough, as the failure is kept by the reader. Without it a
      // failed child would look the same as a nil one, and a half-filled point would be returned.
      if (c.hasFailed()) return nullptr;
      return point;
    });
  }
};

// The value that both archive_python.bplist and archive_kavaro.bplist have to hold. Changing
// anything here means both fixtures must be built anew. The date is given in UTC so that the
// result does not depend on the time zone of the machine.
QVariantMap sampleValue() {
  return QVariantMap{{"name", QStringLiteral("Konto")},
                     {"count", qint64(3)},
                     {"items", QVariantList{QStringLiteral("a"), 2.5, true}},
                     {"when", QDateTime(QDate(2015, 3, 1), QTime(14, 5), Qt::UTC)},
                     {"blob", QByteArray("\x01\x02\x03")}};
}

TEST(KeyedArchiveTest, ReadsAnArchiveMadeByAnIndependentWriter) {
  kvp::SystemError error;
  const QVariant value = KeyedUnarchiver::unarchivedObjectOfClasses(
      kPlainClasses, readFixture("archive_python.bplist"), &error);
  EXPECT_TRUE(error.isNull()) << error.description().toStdString();
  EXPECT_EQ(value.toMap(), sampleValue());
}

// The archive's layout was checked once with python3's plistlib (UIDs resolved by hand to the
// sample value); the fixture pins those bytes.
TEST(KeyedArchiveTest, WritesThePlatformLayout) {
  kvp::SystemError error;
  const QByteArray data = KeyedArchiver::archivedDataWithRootObject(sampleValue(), &error);
  ASSERT_TRUE(error.isNull());
  // Reads the archive as a bare property list, without KeyedUnarchiver, so that an error shared by
  // writer and reader cannot hide a wrong header.
  const QVariantMap archive = kvp::PropertyList::propertyListFromData(data).toMap();
  EXPECT_EQ(archive.value("$archiver").toString(), "NSKeyedArchiver");
  EXPECT_EQ(archive.value("$version").toLongLong(), 100000);
  EXPECT_EQ(archive.value("$objects").toList().value(0).toString(), "$null");
  // Index 0 of the object table is taken by "$null", so the root object sits at index 1.
  EXPECT_EQ(archive.value("$top").toMap().value("root").value<kvp::PropertyListUID>().value, 1u);
  const QByteArray expected = readFixture("archive_kavaro.bplist");
  // The differing bytes go to the temporary folder under the fixture's own name, ready to be
  // compared with it. ADD_FAILURE does not end the test, so the round trip below is still checked.
  if (data != expected) {
    QFile out(QDir::temp().filePath("archive_kavaro.bplist"));
    if (out.open(QIODevice::WriteOnly)) out.write(data);
    ADD_FAILURE() << "archive differs; written to " << out.fileName().toStdString();
  }
  EXPECT_EQ(KeyedUnarchiver::unarchivedObjectOfClasses(kPlainClasses, data).toMap(), sampleValue());
}

// An archive of every kind the archiver writes (own classes met twice, a nil member, decimals,
// dates, texts beyond ASCII, nested lists and dictionaries, a hash, equal scalars in many
// places) keeps the bytes pinned by the fixture: entries already stored hold such archives, and
// a writer change must not rewrite their layout.
TEST(KeyedArchiveTest, KeepsTheLayoutOfOwnClassesDecimalsAndNesting) {
  auto leaf = std::make_shared<TestPoint>();
  leaf->x = -5;
  leaf->y = 0.25;
  leaf->label = QString::fromUtf8("Bl\xc3\xa4tter");
  // The root's label "x" is also a member key, a dictionary key and a list entry further down, so
  // one text is met in many roles. Its y stays 0.
  auto root = std::make_shared<TestPoint>();
  root->x = 1;
  root->label = "x";
  root->child = leaf;
  const QVariant rootObject = QVariant::fromValue(kvp::ArchivableObject(root));
  // QVariantMap sorts its keys, so the order of these lines does not matter. The QVariantHash has
  // no fixed order of its own, yet its archive must come out the same on each run. The nested list
  // puts 1, 1.0 and true side by side, and "x" as text and as bytes: values that look alike but
  // differ in type.
  const QVariantMap value{
      {"amount", QVariant::fromValue(kvp::Decimal::fromString(u"-1234.50"))},
      {"big", QVariant::fromValue(kvp::Decimal::fromString(u"12345678901234567890123456789"))},
      {"nan", QVariant::fromValue(kvp::Decimal::notANumber())},
      {"booking_date", QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58), Qt::UTC)},
      {"valuta_date", QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58), Qt::UTC)},
      {"points", QVariantList{rootObject, QVariant::fromValue(kvp::ArchivableObject(leaf)),
                              rootObject, QVariant()}},
      {"nested", QVariantMap{{"x", QStringLiteral("x")},
                             {"list", QVariantList{QStringLiteral("x"), qint64(1), 1.0, true, false,
                                                   QByteArray("x")}},
                             {"hash", QVariantHash{{"b", qint64(-7)}, {"a", qint64(1) << 40}}}}},
      {"names", QStringList{"NSObject", QString::fromUtf8("\xe2\x82\xac"), "x"}},
      {"x", qint64(1)},
      {"caf\u00e9", QString::fromUtf8("Caf\xc3\xa9 \"quoted\"; part")},
      {"empty", QVariantMap()},
      {"none", QVariantList()},
      {"text", QString()},
  };
  kvp::SystemError error;
  const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value, &error);
  ASSERT_TRUE(error.isNull()) << error.description().toStdString();
  const QByteArray expected = readFixture("archive_kavaro_objects.bplist");
  if (data != expected) {
    QFile out(QDir::temp().filePath("archive_kavaro_objects.bplist"));
    if (out.open(QIODevice::WriteOnly)) out.write(data);
    ADD_FAILURE() << "archive differs; written to " << out.fileName().toStdString();
  }
}

// Equal scalars are one object of the archive, whether key or value; a text and a number that
// read alike, or texts differing only in case, stay apart.
TEST(KeyedArchiveTest, StoresEqualScalarsOnce) {
  // The text "same" occurs three times, twice as a value and once as a key, and must give one
  // entry. The number 1 occurs twice beside the text "1", which must give one entry each.
  const QVariantMap value{{"a", QStringLiteral("same")},
                          {"b", QStringLiteral("same")},
                          {"same", QStringLiteral("1")},
                          {"c", qint64(1)},
                          {"d", qint64(1)},
                          {"e", QStringLiteral("Same")}};
  kvp::SystemError error;
  const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value, &error);
  ASSERT_TRUE(error.isNull());
  const QVariantList objects =
      kvp::PropertyList::propertyListFromData(data).toMap().value("$objects").toList();
  // Compares the type before the value, because QVariant can treat values of different numeric
  // types as equal. Only direct entries of the object table are counted, not texts inside a class
  // description.
  auto count = [&](const QVariant& wanted) {
    return std::count_if(objects.begin(), objects.end(), [&](const QVariant& object) {
      return object.metaType() == wanted.metaType() && object == wanted;
    });
  };
  EXPECT_EQ(count(QStringLiteral("same")), 1);
  EXPECT_EQ(count(QStringLiteral("Same")), 1);
  EXPECT_EQ(count(QStringLiteral("1")), 1);
  EXPECT_EQ(std::count_if(objects.begin(), objects.end(),
                          [](const QVariant& object) {
                            // Texts have to be left out: "1" also converts to 1 and would raise
                            // the count to 2. The number is compared by value, so the test does
                            // not depend on which numeric type the property list reader returns.
                            return object.typeId() != QMetaType::QString &&
                                   object.typeId() != QMetaType::QVariantMap &&
                                   object.toLongLong() == 1;
                          }),
            1);
  // Sharing entries must not lose anything: each key gets its own value back although several
  // point to the same entry.
  EXPECT_EQ(KeyedUnarchiver::unarchivedObjectOfClasses(kPlainClasses, data).toMap(), value);
}

TEST(KeyedArchiveTest, RoundTripsObjectsOfOwnClassesWithSharedReferences) {
  auto leaf = std::make_shared<TestPoint>();
  leaf->x = -5;
  leaf->y = 0.25;
  leaf->label = QString::fromUtf8("Bl\xc3\xa4tter");
  auto root = std::make_shared<TestPoint>();
  root->x = 1;
  root->label = "root";
  root->child = leaf;
  // The leaf can be reached in two ways, as the child of the root and as the second member of the
  // list.
  const QVariantList list{QVariant::fromValue(kvp::ArchivableObject(root)),
                          QVariant::fromValue(kvp::ArchivableObject(leaf))};
  const QByteArray data = KeyedArchiver::archivedDataWithRootObject(list);
  ASSERT_FALSE(data.isEmpty());

  KeyedUnarchiver reader(data);
  TestPoint::registerWith(reader);
  kvp::SystemError error;
  // NSString is not needed here, since the decoder of TestPoint names it for the label itself.
  const QVariantList read = reader.decodeTopLevelObject({"NSArray", "TestPoint"}, &error).toList();
  // A failed read gives an empty list, so the test has to stop here before members 0 and 1 are
  // accessed.
  ASSERT_EQ(read.size(), 2) << error.description().toStdString();
  auto readRoot = std::dynamic_pointer_cast<TestPoint>(read[0].value<kvp::ArchivableObject>());
  auto readLeaf = std::dynamic_pointer_cast<TestPoint>(read[1].value<kvp::ArchivableObject>());
  ASSERT_TRUE(readRoot && readLeaf);
  EXPECT_EQ(readRoot->label, "root");
  EXPECT_EQ(readRoot->child, readLeaf);  // one object, referenced twice
  EXPECT_EQ(readLeaf->x, -5);
  EXPECT_EQ(readLeaf->y, 0.25);
  EXPECT_EQ(readLeaf->label, QString::fromUtf8("Bl\xc3\xa4tter"));
}

TEST(KeyedArchiveTest, RefusesUnexpectedClasses) {
  auto point = std::make_shared<TestPoint>();
  // The point is wrapped in a dictionary, which kPlainClasses allows. The refusal therefore has to
  // come from checking the member, not just the root.
  const QByteArray data = KeyedArchiver::archivedDataWithRootObject(
      QVariantMap{{"p", QVariant::fromValue(kvp::ArchivableObject(point))}});
  // Known class, but the caller does not expect it.
  {
    KeyedUnarchiver reader(data);
    TestPoint::registerWith(reader);
    kvp::SystemError error;
    EXPECT_FALSE(reader.decodeTopLevelObject(kPlainClasses, &error).isValid());
    EXPECT_EQ(error.code(), kvp::SystemError::CoderReadCorruptError);
  }
  // Expected by name, but no decoder registered.
  {
    kvp::SystemError error;
    // The static call builds no reader that the test could register TestPoint with, so the
    // expected name alone must not be enough.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(
                     kPlainClasses + QStringList{"TestPoint"}, data, &error)
                     .isValid());
    EXPECT_FALSE(error.isNull());
  }
  // A dictionary inside an array when only arrays of texts are expected.
  kvp::SystemError error;
  // The outer array is an expected class and only its member is not, so the check has to reach
  // into the list.
  const QByteArray nested =
      KeyedArchiver::archivedDataWithRootObject(QVariantList{QVariantMap{{"a", 1}}});
  EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses({"NSArray", "NSString"}, nested, &error)
                   .isValid());
  EXPECT_FALSE(error.isNull());
}

// Wraps an object table in a valid header whose root is entry 1. Callers therefore put "$null" at
// index 0 and the object to be read at index 1.
QByteArray archiveOf(const QVariantList& objects) {
  const QVariantMap archive{
      {"$archiver", "NSKeyedArchiver"},
      {"$version", qint64(100000)},
      {"$top", QVariantMap{{"root", QVariant::fromValue(kvp::PropertyListUID{1})}}},
      {"$objects", objects}};
  return kvp::PropertyList::dataFromPropertyList(archive, kvp::PropertyList::Format::Binary);
}

QVariant uid(quint64 v) { return QVariant::fromValue(kvp::PropertyListUID{v}); }

TEST(KeyedArchiveTest, FailsOnHostileArchivesWithoutCrashing) {
  const QVariant arrayClass =
      QVariantMap{{"$classname", "NSArray"}, {"$classes", QVariantList{"NSArray", "NSObject"}}};
  // 60 arrays each referencing the next one twice: 2^60 members if expanded.
  QVariantList doubling{"$null"};
  // Entry i refers to entry i + 1 twice: entry 1 to entry 2, and so on until entry 60 refers to
  // 61, the text "leaf". The array class lands at index 62, which each "$class" names. Changing
  // the number of arrays means changing that index too. All classes involved are in kPlainClasses,
  // so the class list is not what makes this archive fail.
  for (int i = 1; i <= 60; ++i)
    doubling.append(
        QVariantMap{{"NS.objects", QVariantList{uid(i + 1), uid(i + 1)}}, {"$class", uid(62)}});
  doubling.append("leaf");
  doubling.append(arrayClass);

  // Each archive breaks one rule. For example, index 99 is used in a table of three entries, class
  // index 7 in a table of two, and one key stands against no values. The text in what names the
  // case in a failure message.
  const struct {
    const char* what;
    QByteArray data;
  } cases[] = {
      {"not a property list", QByteArray("garbage")},
      {"wrong archiver", kvp::PropertyList::dataFromPropertyList(
                             QVariantMap{{"$archiver", "X"}}, kvp::PropertyList::Format::Binary)},
      {"reference out of range",
       archiveOf({"$null", QVariantMap{{"NS.objects", QVariantList{uid(99)}}, {"$class", uid(2)}},
                  arrayClass})},
      {"self-containing array",
       archiveOf({"$null", QVariantMap{{"NS.objects", QVariantList{uid(1)}}, {"$class", uid(2)}},
                  arrayClass})},
      {"class reference out of range",
       archiveOf({"$null", QVariantMap{{"NS.objects", QVariantList()}, {"$class", uid(7)}}})},
      {"members not a list",
       archiveOf({"$null", QVariantMap{{"NS.objects", "x"}, {"$class", uid(2)}}, arrayClass})},
      {"unmatched keys", archiveOf({"$null",
                                    QVariantMap{{"NS.keys", QVariantList{uid(0)}},
                                                {"NS.objects", QVariantList()},
                                                {"$class", uid(2)}},
                                    QVariantMap{{"$classname", "NSDictionary"}}})},
      {"doubling arrays", archiveOf(doubling)},
  };
  for (const auto& c : cases) {
    // A new error for each case, so that one left by an earlier archive cannot satisfy the check.
    kvp::SystemError error;
    EXPECT_FALSE(
        KeyedUnarchiver::unarchivedObjectOfClasses(kPlainClasses, c.data, &error).isValid())
        << c.what;
    EXPECT_EQ(error.code(), kvp::SystemError::CoderReadCorruptError) << c.what;
  }

  // Every single-byte change of a real archive reads or fails cleanly.
  const QByteArray good = readFixture("archive_python.bplist");
  for (qsizetype pos = 0; pos < good.size(); ++pos) {
    // Starts again from the intact archive, so just one byte differs at a time.
    QByteArray damaged = good;
    // XOR with a value other than zero changes the byte whatever it was, for instance 0x62 becomes
    // 0x38.
    damaged[pos] = char(damaged[pos] ^ 0x5A);
    kvp::SystemError error;
    const QVariant v = KeyedUnarchiver::unarchivedObjectOfClasses(kPlainClasses, damaged, &error);
    // Damage inside a text or number can still give a readable archive with another value, so
    // equality is not asked for. What may not happen is an invalid result without an error.
    EXPECT_TRUE(v.isValid() || !error.isNull());
  }
}

// Decimal numbers as the platform archives them (the fixture is built with python3's decimal and
// plistlib from the mantissa words), both read and written.
TEST(KeyedArchiveTest, DecimalNumbersRoundTripAndReadIndependentArchives) {
  // The order is that of the fixture, as results are compared by position. The values cover a
  // fraction, a negative sign, zero, 38 digits, which is more than a 64-bit integer holds, and a
  // positive exponent.
  const char* texts[] = {"1234.56", "-0.001", "0", "12345678901234567890123456789012345678",
                         "-7e10"};
  QVariantList expected;
  for (const char* text : texts)
    expected.append(QVariant::fromValue(kvp::Decimal::fromString(QString::fromLatin1(text))));
  // Not-a-number is added last and separately, as the sixth member.
  expected.append(QVariant::fromValue(kvp::Decimal::notANumber()));

  // The ASSERT inside leaves only this lambda, so the round trip is still checked when the fixture
  // cannot be read.
  auto check = [&](const QByteArray& data, const char* what) {
    kvp::SystemError error;
    const QVariantList read =
        KeyedUnarchiver::unarchivedObjectOfClasses({"NSArray", "NSDecimalNumber"}, data, &error)
            .toList();
    ASSERT_EQ(read.size(), expected.size()) << what << error.description().toStdString();
    for (qsizetype i = 0; i < read.size(); ++i) {
      const kvp::Decimal a = read[i].value<kvp::Decimal>();
      const kvp::Decimal b = expected[i].value<kvp::Decimal>();
      // The second condition accepts a pair of not-a-number values whatever the equality operator
      // says about them.
      EXPECT_TRUE(a == b || (a.isNaN() && b.isNaN()))
          << what << " " << i << " " << a.toString().toStdString();
    }
  };
  check(readFixture("decimals_python.bplist"), "independent");
  check(KeyedArchiver::archivedDataWithRootObject(expected), "round trip");

  // A decimal is refused where only plain numbers are expected.
  kvp::SystemError error;
  // The same fixture is read above with NSDecimalNumber expected, so only the class list can cause
  // the refusal. Naming NSNumber does not admit NSDecimalNumber.
  EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(
                   {"NSArray", "NSNumber"}, readFixture("decimals_python.bplist"), &error)
                   .isValid());
}

TEST(KeyedArchiveTest, RefusesValuesThatCannotBeArchived) {
  kvp::SystemError error;
  // A QTime has no archived form. One such member makes the whole archive fail: the result is
  // empty, not a list with a gap.
  EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(
                  QVariantList{QVariant::fromValue(QTime(1, 1))}, &error)
                  .isEmpty());
  EXPECT_FALSE(error.isNull());
}

}  // namespace

// A leading U+FEFF is a character of the text, whether the archive holds the text as a string
// or as UTF-8 bytes; no byte-order mark is taken off.
TEST(KeyedArchiveTest, KeepsALeadingByteOrderMarkCharacter) {
  const QString text = QString(QChar(0xFEFF)) + QStringLiteral("pass");
  // One value starts with a single U+FEFF and the other with two, so removing just the first would
  // be noticed as well.
  const QVariantMap value{{"password", text}, {"twice", QString(QChar(0xFEFF)) + text}};
  kvp::SystemError error;
  const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value, &error);
  ASSERT_TRUE(error.isNull());
  EXPECT_EQ(KeyedUnarchiver::unarchivedObjectOfClasses(kPlainClasses, data).toMap(), value);

  const auto uid = [](quint64 n) { return QVariant::fromValue(kvp::PropertyListUID{n}); };
  for (const QByteArray& bytes :
       {QByteArray("\xEF\xBB\xBFpass"), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFpass")}) {
    // Built by hand to store the text under "NS.bytes": entry 1 is the text object and root, entry
    // 2 its class.
    const QVariantMap archive{
        {"$archiver", QStringLiteral("NSKeyedArchiver")},
        {"$version", qint64(100000)},
        {"$top", QVariantMap{{"root", uid(1)}}},
        {"$objects",
         QVariantList{QStringLiteral("$null"), QVariantMap{{"NS.bytes", bytes}, {"$class", uid(2)}},
                      QVariantMap{{"$classname", QStringLiteral("NSString")},
                                  {"$classes", QVariantList{QStringLiteral("NSString"),
                                                            QStringLiteral("NSObject")}}}}}};
    const QByteArray encoded =
        kvp::PropertyList::dataFromPropertyList(archive, kvp::PropertyList::Format::Binary);
    ASSERT_FALSE(encoded.isEmpty());
    const QString decoded =
        KeyedUnarchiver::unarchivedObjectOfClasses(kPlainClasses, encoded, &error).toString();
    EXPECT_TRUE(error.isNull()) << error.description().toStdString();
    // Compared as UTF-8, where a dropped mark shows as three missing bytes: the first text would
    // shrink from 7 bytes to 4.
    EXPECT_EQ(decoded.toUtf8(), bytes);
  }
}
