/*
 * Checks reading and writing of property lists in binary and XML form, along with the text
 * description of a list. One sample value ties the fixture tests together: files from another
 * writer must read as it, and writing it must give the stored bytes exactly. Further tests send
 * edge values through both formats, refuse what a format cannot carry, and feed the reader damaged
 * or hand-built binary data, including cycles and heavily shared objects. A change to the sample
 * value therefore needs new fixtures as well.
 */
#include "BinaryPropertyListWriter.h"
#include "PropertyList.h"
#include "PropertyListDescription.h"
#include "PropertyListUID.h"
#include "TestEnvironment.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kvp::PropertyList;

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one. A missing fixture is thus recorded as a failure, and the caller goes on with empty data.
QByteArray readPlistFixture(const QString& name) {
  QFile file(kvtest::fixturePath("fixtures/" + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

// The value the fixtures hold (written by python3's plistlib, and by this writer checked once
// with plistlib).
QVariantMap samplePlistValue(bool withUid) {
  // Twenty bytes, like the twenty characters of "longstring", are too many for the length field in
  // a binary object's marker byte, which holds at most 14; both values take the path with a
  // separate length.
  QByteArray longData;
  for (int i = 0; i < 20; ++i) longData.append(char(i));
  // The values are picked to reach different encodings: 5000000000 needs more than 32 bits,
  // "unicode" is not ASCII, and "escape" has the characters XML must escape. The short data states
  // its length because it begins with a zero byte.
  QVariantMap map{
      {"string", QStringLiteral("hello")},
      {"unicode", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                    "e \xe2\x82\xac")},
      {"int", qint64(42)},
      {"neg", qint64(-7)},
      {"big", qint64(5000000000)},
      {"real", 3.25},
      {"yes", true},
      {"no", false},
      {"data", QByteArray("\x00\x01\x02", 3)},
      {"date", QDateTime(QDate(2015, 3, 1), QTime(14, 5), Qt::UTC)},
      {"array", QVariantList{qint64(1), QStringLiteral("two"), QVariantList{qint64(3)}}},
      {"empty", QVariantMap()},
      {"longstring", QString(20, QLatin1Char('x'))},
      {"longdata", longData},
      {"escape", QStringLiteral("a<b&c>")},
  };
  // Left out for the XML fixture of the independent writer, which holds no uid.
  if (withUid) map.insert("uid", QVariant::fromValue(kvp::PropertyListUID{7}));
  return map;
}

// Compares the key sets first, so that a missing or extra entry shows up as such, then the values
// one by one. The uid is compared by its number and the date as a QDateTime. A failed key check
// leaves only this helper; the calling test continues.
void expectSample(const QVariant& read, bool withUid) {
  const QVariantMap expected = samplePlistValue(withUid);
  const QVariantMap actual = read.toMap();
  ASSERT_EQ(actual.keys(), expected.keys());
  for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
    if (it.key() == "uid") {
      EXPECT_EQ(actual.value("uid").value<kvp::PropertyListUID>().value, 7u);
    } else if (it.key() == "date") {
      EXPECT_EQ(actual.value("date").toDateTime(), it.value().toDateTime());
    } else {
      EXPECT_EQ(actual.value(it.key()), it.value()) << it.key().toStdString();
    }
  }
}

TEST(PropertyListTest, ReadsFilesWrittenByAnIndependentWriter) {
  PropertyList::Format format;
  kvp::SystemError error;
  expectSample(
      PropertyList::propertyListFromData(readPlistFixture("sample_python.bplist"), &format, &error),
      true);
  EXPECT_EQ(format, PropertyList::Format::Binary);
  EXPECT_TRUE(error.isNull());
  expectSample(
      PropertyList::propertyListFromData(readPlistFixture("sample_python.xml"), &format, &error),
      false);
  EXPECT_EQ(format, PropertyList::Format::Xml);
  EXPECT_TRUE(error.isNull());
}

// The writer's output was checked once with python3's plistlib (it reads back as samplePlistValue);
// the fixtures pin those bytes.
TEST(PropertyListTest, WritesTheBytesAnIndependentReaderAccepted) {
  const struct {
    PropertyList::Format format;
    const char* fixture;
  } cases[] = {{PropertyList::Format::Binary, "sample_kavaro.bplist"},
               {PropertyList::Format::Xml, "sample_kavaro.xml"}};
  for (const auto& c : cases) {
    kvp::SystemError error;
    const QByteArray written =
        PropertyList::dataFromPropertyList(samplePlistValue(true), c.format, &error);
    ASSERT_TRUE(error.isNull());
    const QByteArray expected = readPlistFixture(c.fixture);
    if (written != expected) {
      // Keeps the differing output under the fixture's name in the temporary folder, where it can
      // be compared with the expected file.
      QFile out(QDir::temp().filePath(c.fixture));
      if (out.open(QIODevice::WriteOnly)) out.write(written);
      ADD_FAILURE() << c.fixture << " differs; written to " << out.fileName().toStdString();
    }
    // Reads the output back too. The uid is expected from the XML form as well, as this writer
    // stores it there.
    expectSample(PropertyList::propertyListFromData(written), true);
  }
}

// A database closed by a static object saves while the program ends, after the main thread's
// own objects (the writers' reused buffers among them) are destroyed: the writer and the builder
// still write the sample's bytes then. The child process ends with 3 when a list differs; a
// use of the destroyed buffers ends it through the sanitizer or the allocator instead.
TEST(PropertyListTest, WritesWhileTheProgramEnds) {
  // In this style the child starts the test program again and runs this test up to the
  // EXPECT_EXIT, instead of going on from a plain fork of the parent. It therefore reads the
  // fixture itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct WritesAtExit {
    QByteArray expected;
    // Does its work in the destructor, because that is what runs during std::exit. The expected
    // bytes are loaded beforehand, so no file has to be read at that late point.
    ~WritesAtExit() {
      const QByteArray written = PropertyList::dataFromPropertyList(
          samplePlistValue(true), PropertyList::Format::Binary, nullptr);
      QByteArray built;
      {
        // Builds a list of two members directly: each value is created first, and what that
        // returns is handed to member() between beginArray() and end(). finish() then yields the
        // bytes.
        kvp::BinaryPropertyListBuilder builder;
        builder.beginArray();
        builder.member(builder.string(u"at exit"));
        builder.member(builder.integer(42));
        builder.end();
        built = builder.finish();
      }
      const QVariantList read = PropertyList::propertyListFromData(built).toList();
      const bool builtRight =
          read.size() == 2 && read.at(0).toString() == u"at exit" && read.at(1).toLongLong() == 42;
      // std::exit must not be called again while it is already running destructors; std::_Exit
      // ends the process at once with the code the parent looks at.
      if (written != expected || !builtRight) std::_Exit(3);
    }
  };
  const QByteArray expected = readPlistFixture("sample_kavaro.bplist");
  EXPECT_EXIT(
      {
        // The thread's buffers are made, then an object that outlives them.
        PropertyList::dataFromPropertyList(samplePlistValue(true), PropertyList::Format::Binary,
                                           nullptr);
        static WritesAtExit atExit;
        atExit.expected = expected;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(PropertyListTest, RoundTripsEdgeValues) {
  // 300 different strings make more than 256 objects, so one byte no longer suffices to refer to
  // them in the binary form.
  QVariantList manyMembers;
  for (int i = 0; i < 300; ++i) manyMembers.append(QStringLiteral("member %1").arg(i));
  // Mostly values on either side of a change in encoding: 255, 256 and 65536 need one, two and
  // three bytes, the quint64 is beyond the signed range, and 15 characters is the first length
  // that does not fit in the marker byte. The emoji takes two UTF-16 units, and the date lies
  // before 1970 with a fraction of a second.
  const QVariant values[] = {
      QVariant(qint64(0)),
      QVariant(qint64(-1)),
      QVariant(std::numeric_limits<qint64>::min()),
      QVariant(std::numeric_limits<qint64>::max()),
      QVariant(quint64(18446744073709551615ULL)),
      QVariant(qint64(255)),
      QVariant(qint64(256)),
      QVariant(qint64(65536)),
      QVariant(-0.5),
      QVariant(QString()),
      QVariant(QByteArray()),
      QVariant(QString(15, QLatin1Char('a'))),
      QVariant(QString::fromUtf8("\xf0\x9f\x98\x80 emoji")),
      QVariant(QVariantList()),
      QVariant(manyMembers),
      QVariant::fromValue(kvp::PropertyListUID{70000}),
      QVariant(QDateTime::fromMSecsSinceEpoch(-1234567, Qt::UTC)),
  };
  for (const PropertyList::Format format :
       {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
    for (const QVariant& value : values) {
      // XML dates keep whole seconds only.
      if (format == PropertyList::Format::Xml && value.metaType().id() == QMetaType::QDateTime)
        continue;
      // Wrapped in a list, so each value is tested as a member and not as the root.
      const QVariant wrapped = QVariantList{value};
      const QByteArray data = PropertyList::dataFromPropertyList(wrapped, format);
      ASSERT_FALSE(data.isEmpty());
      kvp::SystemError error;
      const QVariantList read = PropertyList::propertyListFromData(data, nullptr, &error).toList();
      ASSERT_EQ(read.size(), 1) << error.description().toStdString();
      if (value.canConvert<kvp::PropertyListUID>() &&
          value.metaType() == QMetaType::fromType<kvp::PropertyListUID>()) {
        EXPECT_EQ(read[0].value<kvp::PropertyListUID>().value, 70000u);
      } else {
        EXPECT_EQ(read[0], value) << kvp::PropertyListDescription::describe(value).toStdString();
      }
    }
  }
}

TEST(PropertyListTest, XmlKeepsLineBreaksAndRefusesTextItCannotCarry) {
  // An XML parser turns both "\r\n" and a lone "\r" into "\n" unless the carriage return is
  // written as a character reference. Comparing the whole map catches a loss in the key as well as
  // in the value.
  const QVariant kept = QVariantMap{{"a\r\nb", QString("tab\there\r\nline\rend <&>")}};
  const QByteArray xml = PropertyList::dataFromPropertyList(kept, PropertyList::Format::Xml);
  ASSERT_FALSE(xml.isEmpty());
  EXPECT_EQ(PropertyList::propertyListFromData(xml), kept);

  // XML 1.0 allows none of these three characters, not even as a character reference, so escaping
  // cannot help and the write has to fail.
  for (const QString& text : {QString("bell\x07"), QString(QChar(0)), QString(QChar(0xFFFF))}) {
    // Tried as a value and as a key, since both end up as text in the file.
    for (const QVariant& value :
         {QVariant(QVariantList{text}), QVariant(QVariantMap{{text, qint64(1)}})}) {
      kvp::SystemError error;
      EXPECT_TRUE(
          PropertyList::dataFromPropertyList(value, PropertyList::Format::Xml, &error).isEmpty());
      EXPECT_EQ(error.code(), kvp::SystemError::PropertyListWriteInvalidError);
      // The binary form carries any text.
      const QByteArray binary =
          PropertyList::dataFromPropertyList(value, PropertyList::Format::Binary);
      EXPECT_EQ(PropertyList::propertyListFromData(binary), value);
    }
  }
}

TEST(PropertyListTest, RefusesValuesThatAreNoPropertyList) {
  // One has nothing at the root, the other hides a QTime, a type property lists lack, inside a
  // dictionary. Either way the result is empty, with no partial output.
  for (const QVariant& bad :
       {QVariant(), QVariant(QVariantMap{{"x", QVariant::fromValue(QTime(1, 2))}})}) {
    for (const PropertyList::Format format :
         {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
      kvp::SystemError error;
      EXPECT_TRUE(PropertyList::dataFromPropertyList(bad, format, &error).isEmpty());
      EXPECT_EQ(error.code(), kvp::SystemError::PropertyListWriteInvalidError);
    }
  }
}

// Every truncation and every single-byte change of a valid file must give a value or an error,
// never a crash or an out-of-bounds read (the sanitizers watch this).
TEST(PropertyListTest, SurvivesDamagedBinaryData) {
  const QByteArray good = readPlistFixture("sample_python.bplist");
  // Stops short of the full size, so each cut loses at least the last byte. The trailer that
  // locates everything else sits at the end of the file, which is why no shortened file may give a
  // value.
  for (qsizetype length = 0; length < good.size(); ++length) {
    kvp::SystemError error;
    const QVariant v = PropertyList::propertyListFromData(good.left(length), nullptr, &error);
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(error.code(), kvp::SystemError::PropertyListReadCorruptError);
  }
  for (qsizetype pos = 0; pos < good.size(); ++pos) {
    for (const char replacement : {'\x00', '\x0f', '\x7f', '\xff'}) {
      QByteArray damaged = good;
      damaged[pos] = replacement;
      kvp::SystemError error;
      const QVariant v = PropertyList::propertyListFromData(damaged, nullptr, &error);
      // A changed byte may leave a valid file, for instance with another letter in a string, so a
      // value is as good as an error here. Only an invalid result without an error fails.
      EXPECT_TRUE(v.isValid() || !error.isNull());
    }
  }
}

// Assembles a minimal binary list: the 8-byte header, the given objects, a table with the offset
// of each object, and a 32-byte trailer. Offsets count from the start of the file, so the first
// object is at 8. Offsets and references take one byte each, which limits the file up to the table
// to 255 bytes; the largest use here puts the table at 129.
QByteArray bplist(const QByteArray& objects, const QList<quint8>& offsets, quint8 top = 0) {
  QByteArray out = "bplist00" + objects;
  const quint8 tableOffset = quint8(out.size());
  for (quint8 o : offsets) out.append(char(o));
  out.append(QByteArray(6, '\0'));
  out.append(char(1));  // offset size
  out.append(char(1));  // reference size
  auto be64 = [&](quint64 v) {
    // Numbers in the trailer are big-endian, so the highest byte goes first.
    for (int i = 7; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xFF));
  };
  // The trailer ends with the number of objects, the index of the root object and the position of
  // the offset table.
  be64(quint64(offsets.size()));
  be64(top);
  be64(tableOffset);
  return out;
}

TEST(PropertyListTest, RefusesCyclesAndBoundsSharedObjects) {
  // An array that contains itself.
  kvp::SystemError error;
  // 0xA1 starts an array with one member, and the reference 0 after it names object 0, the array
  // itself.
  EXPECT_FALSE(
      PropertyList::propertyListFromData(bplist(QByteArray("\xA1\x00", 2), {8}), nullptr, &error)
          .isValid());
  EXPECT_FALSE(error.isNull());

  // 40 arrays each holding the next one twice: 2^40 leaves if expanded naively.
  QByteArray objects;
  QList<quint8> offsets;
  for (int i = 0; i < 40; ++i) {
    offsets.append(quint8(8 + objects.size()));
    // 0xA2 starts an array with two members, both references to the next object. At three bytes
    // each the arrays lie at 8, 11, 14 and so on; the last, number 39, refers to object 40.
    objects.append(char(0xA2));
    objects.append(char(i + 1));
    objects.append(char(i + 1));
  }
  offsets.append(quint8(8 + objects.size()));
  // Object 40, the value true, ends the chain.
  objects.append(char(0x09));
  const QVariant deep = PropertyList::propertyListFromData(bplist(objects, offsets));
  EXPECT_TRUE(deep.isValid());

  PropertyList::Limits limits;
  // The same data that was just read without trouble nests 40 arrays deep, so a depth of 10 must
  // refuse it.
  limits.maxDepth = 10;
  EXPECT_FALSE(
      PropertyList::propertyListFromData(bplist(objects, offsets), nullptr, nullptr, limits)
          .isValid());
  // Back to the defaults before the next limit is set, so each refusal comes from one limit alone.
  limits = PropertyList::Limits();
  // The data has 41 objects even when shared ones are counted once.
  limits.maxObjects = 5;
  EXPECT_FALSE(
      PropertyList::propertyListFromData(bplist(objects, offsets), nullptr, nullptr, limits)
          .isValid());
  limits = PropertyList::Limits();
  limits.maxBytes = 10;
  EXPECT_FALSE(
      PropertyList::propertyListFromData(bplist(objects, offsets), nullptr, nullptr, limits)
          .isValid());
}

TEST(PropertyListTest, ReadsXmlUidsAndRefusesBrokenXml) {
  // XML has no element for a uid; a dictionary whose single key is CF$UID stands for one and must
  // come back as that type, not as a map.
  const QByteArray uidXml =
      "<?xml version=\"1.0\"?><plist "
      "version=\"1.0\"><dict><key>CF$UID</key><integer>3</integer></dict></plist>";
  const QVariant uid = PropertyList::propertyListFromData(uidXml);
  ASSERT_EQ(uid.metaType(), QMetaType::fromType<kvp::PropertyListUID>());
  EXPECT_EQ(uid.value<kvp::PropertyListUID>().value, 3u);

  // Among these are a key without a value, a value without a key, an integer with a letter behind
  // it, a string that is never closed, an unknown element and data that is not base64.
  for (const char* broken :
       {"", "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>x</string></dict></plist>", "<plist><integer>12x</integer></plist>",
        "<plist><array><string>x</array></plist>", "<plist><foo/></plist>",
        "<plist><data>@@@</data></plist>"}) {
    kvp::SystemError error;
    EXPECT_FALSE(PropertyList::propertyListFromData(QByteArray(broken), nullptr, &error).isValid())
        << broken;
    EXPECT_EQ(error.code(), kvp::SystemError::PropertyListReadCorruptError) << broken;
  }
}

TEST(PropertyListTest, DescribesDictionariesInTheStandardTextForm) {
  // Pins the layout: four spaces per level, a semicolon after each dictionary entry, commas only
  // between array members, and quotes around a key with a space. The map keeps its keys sorted, so
  // the order of the output is fixed.
  const QVariantMap map{{"Code", qint64(3)},
                        {"two words", QVariantList{qint64(1), QStringLiteral("b")}}};
  EXPECT_EQ(kvp::PropertyListDescription::describe(map),
            "{\n    Code = 3;\n    \"two words\" = (\n        1,\n        b\n    );\n}");
}

}  // namespace
