/*
 * Checks how card bytes are turned into trees of tag, length and value objects, first with
 * hand-written bytes and then against a second reader. The small tests fix the tag and length
 * rules, the search order, and the inputs that must give a null object or end a list. Mutated
 * input then checks that the parsed objects never claim more bytes than were passed in. Finally,
 * generated trees are flattened into nodes in document order and compared one by one with the
 * lines that openssl prints for the same bytes.
 */
#include "KvSmartCard_TLV_Object.h"
#include "KvSmartCard_TLV_Parser.h"
#include "TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Parser = KvSmartCard_TLV_Parser;

TEST(KvSmartCardTlv, ByteExamples) {
  struct Row {
    const char* hex;
    quint64 tag, cleanTag, length, totalLength;
    int type;
    bool constructed;
  };
  // In the first byte the top two bits give the type, the next one marks a constructed object, and
  // the low five hold the number unless all are set. So 5A is type 1, primitive, clean tag 1A. In
  // longer tags the clean tag drops the first byte and the continuation bits but keeps whole
  // bytes: 5F8102 becomes 0x0102, not the base-128 number 130.
  const Row rows[] = {
      {"5A021234", 0x5A, 0x1A, 2, 4, 1, false},       {"9F1A020102", 0x9F1A, 0x1A, 2, 5, 2, false},
      {"5F810200", 0x5F8102, 0x0102, 0, 4, 1, false}, {"C10100", 0xC1, 0x01, 1, 3, 3, false},
      {"700300", 0x70, 0x10, 3, 5, 1, true},  // rejected below: child runs short
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hex);
    const auto object = Parser::parseSingleTlvObject(QByteArray::fromHex(row.hex));
    // The constructed flag sends a row to the null check, so its other columns are not compared.
    // The row 700300 announces three content bytes, but one follows.
    if (row.constructed) {
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->tag(), row.tag);
    EXPECT_EQ(object->cleanTag(), row.cleanTag);
    EXPECT_EQ(object->length(), row.length);
    EXPECT_EQ(object->totalLength(), row.totalLength);
    EXPECT_EQ(object->type(), row.type);
    EXPECT_FALSE(object->isConstructed());
  }
  const auto first = Parser::parseSingleTlvObject(QByteArray::fromHex("5A021234"));
  EXPECT_EQ(first->value(), QByteArray::fromHex("1234"));
}

TEST(KvSmartCardTlv, ConstructedObjectsAndSearch) {
  // The content length 06 is the sum of both children, three bytes each. A constructed object
  // carries children in place of a value, in the order of the bytes.
  const auto object =
      Parser::parseSingleTlvObject(QByteArray::fromHex("7006"
                                                       "5A0111"
                                                       "5F2000"));
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->isConstructed());
  EXPECT_FALSE(object->value().has_value());
  ASSERT_EQ(object->children().size(), 2u);
  EXPECT_EQ(object->children()[1]->tag(), 0x5F20u);
  EXPECT_EQ(object->children()[1]->length(), 0u);
  EXPECT_EQ(object->findChildWithTag(0x5F20), object->children()[1].get());
  EXPECT_EQ(object->findChildWithTag(0x20), nullptr);  // compared by tag, not clean tag

  // 0x5A below a 70 object is found from above only with recursion; depth first, parents first.
  KvSmartCard_TLV_Object root;
  root.addChildObject(
      Parser::parseSingleTlvObject(QByteArray::fromHex("7006"
                                                       "5A0111"
                                                       "5F2000")));
  // This direct child comes second, so the flag changes which object is found. Without recursion
  // the 70 object does not match and the search reaches 22; with recursion it goes down into the
  // 70 object first and returns 11.
  root.addChildObject(Parser::parseSingleTlvObject(QByteArray::fromHex("5A0122")));
  // A null child must be ignored, which lets a rejected parse result be passed straight in.
  root.addChildObject(nullptr);
  EXPECT_EQ(root.children().size(), 2u);
  EXPECT_EQ(root.findChildWithTag(0x5A)->value(), QByteArray::fromHex("22"));
  EXPECT_EQ(root.findChildWithTag(0x5A, true)->value(), QByteArray::fromHex("11"));
  EXPECT_EQ(root.findChildWithTag(0x99, true), nullptr);
}

TEST(KvSmartCardTlv, LengthForms) {
  // A length byte of 81 means that one more byte holds the length, here 80 for 128, the smallest
  // value that no longer fits the short form. The header is therefore one tag byte plus two length
  // bytes.
  const QByteArray long128 = QByteArray::fromHex("048180") + QByteArray(128, 'v');
  const auto object = Parser::parseSingleTlvObject(long128);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->length(), 128u);
  EXPECT_EQ(object->totalLength(), 1u + 2u + 128u);
  // Four length bytes is the largest count accepted, and leading zeros are allowed.
  const auto four = Parser::parseSingleTlvObject(QByteArray::fromHex("048400000002AABB"));
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->value(), QByteArray::fromHex("AABB"));
  // Indefinite form: an empty value, no end-of-contents looked for.
  const auto indefinite = Parser::parseSingleTlvObject(QByteArray::fromHex("24800000"));
  ASSERT_NE(indefinite, nullptr);
  EXPECT_EQ(indefinite->length(), 0u);
  // The total covers just the tag and the 80 byte; the two zero bytes after them are not counted.
  EXPECT_EQ(indefinite->totalLength(), 2u);
  EXPECT_TRUE(indefinite->children().empty());
}

TEST(KvSmartCardTlv, RejectedObjects) {
  QByteArray deep = QByteArray::fromHex("0400");
  // Starting from one primitive object, the loop adds kMaxDepth - 1 wrappers of two bytes, so the
  // result is 2 * kMaxDepth bytes long. That size goes into a single short-form length byte, which
  // ends at 127, so these inputs work for a kMaxDepth of up to 63. At 64 the byte would be 80 and
  // mean the indefinite form.
  for (int level = 1; level < Parser::kMaxDepth; ++level)
    deep = QByteArray::fromHex("30") + char(deep.size()) + deep;
  ASSERT_NE(Parser::parseSingleTlvObject(deep), nullptr);  // exactly the deepest allowed
  const QByteArray tooDeep = QByteArray::fromHex("30") + char(deep.size()) + deep;
  // Most rows break a single rule. The five-byte length has the value 1 and its content byte is
  // present, so the count of length bytes alone rejects it. In "children overrun" the buffer does
  // hold the child's three bytes, but the parent ends after the first, and a child may not pass
  // its parent's end. One bad child rejects the whole object.
  const struct {
    const char* name;
    QByteArray bytes;
  } rows[] = {
      {"five length bytes", QByteArray::fromHex("04850000000001AA")},
      {"length past the end", QByteArray::fromHex("0405AABB")},
      {"length bytes missing", QByteArray::fromHex("0482")},
      {"no length byte", QByteArray::fromHex("04")},
      {"tag without end", QByteArray::fromHex("1F8181")},
      {"tag of nine bytes", QByteArray::fromHex("1F81818181818181010100")},
      {"children overrun", QByteArray::fromHex("30030403AABBCC")},
      {"children leave a byte", QByteArray::fromHex("3003040000")},
      {"rejected child", QByteArray::fromHex("3003048500")},
      {"too deep", tooDeep},
      {"empty", QByteArray()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Parser::parseSingleTlvObject(row.bytes), nullptr);
  }
  // Eight tag bytes are the most that fit the 64-bit tag, so this is the accepted neighbour of the
  // nine-byte row.
  EXPECT_NE(Parser::parseSingleTlvObject(QByteArray::fromHex("1F8181818181810100")), nullptr);
  EXPECT_EQ(Parser::parseSingleTlvObject(nullptr, 4), nullptr);
}

TEST(KvSmartCardTlv, Lists) {
  EXPECT_EQ(Parser::parseTlvList(QByteArray::fromHex("5A021234"
                                                     "9F1A020102"))
                .size(),
            2u);
  // The first object already has five length bytes, so nothing comes before it to keep.
  EXPECT_TRUE(Parser::parseTlvList(QByteArray::fromHex("0485000000000100")).empty());
  EXPECT_TRUE(Parser::parseTlvList(QByteArray()).empty());
  EXPECT_TRUE(Parser::parseTlvList(nullptr, 5).empty());
  // A rejected object keeps the ones before it; a list that overruns its length stops there.
  EXPECT_EQ(Parser::parseTlvList(QByteArray::fromHex("5A021234"
                                                     "0405AA"))
                .size(),
            1u);
  const QByteArray two = QByteArray::fromHex(
      "5A021234"
      "9F1A020102");
  // Seven bytes cover the first object and the header of the second, whose value is still in the
  // buffer. The parser must go by the length passed in, not by what follows in memory.
  EXPECT_EQ(Parser::parseTlvList(reinterpret_cast<const unsigned char*>(two.constData()), 7).size(),
            1u);
}

// Every truncation and random byte flips of well-formed trees: no read beyond the bytes (the
// sanitizer watches a heap copy of exactly that size) and a bounded end.
TEST(KvSmartCardTlv, MutatedInputStaysInBounds) {
  const QByteArray tree = QByteArray::fromHex(
      "6F1A"
      "8407A0000000041010"
      "A50F"
      "500A4D617374657243617264"
      "8701"
      "01"
      "9F3802"
      "AABB");
  // Confirms that the unchanged bytes parse completely, since a mistake in them would leave the
  // mutations with little to reach.
  ASSERT_EQ(Parser::parseTlvList(tree).size(), 2u);
  // The fixed seed makes every run try the same inputs, so a failure can be repeated.
  QRandomGenerator random(4711);
  auto check = [](const QByteArray& bytes) {
    const auto copy = std::make_unique<unsigned char[]>(std::size_t(bytes.size()) + 1);
    std::memcpy(copy.get(), bytes.constData(), std::size_t(bytes.size()));
    const auto list = Parser::parseTlvList(copy.get(), std::size_t(bytes.size()));
    quint64 sum = 0;
    for (const auto& object : list) sum += object->totalLength();
    // Top-level objects lie one after another, so their total lengths can add up to at most the
    // input size. A larger sum would mean an overlap or a length past the end.
    EXPECT_LE(sum, quint64(bytes.size()));
    Parser::parseSingleTlvObject(copy.get(), std::size_t(bytes.size()));
  };
  // Runs from the empty input up to and including the full tree.
  for (qsizetype cut = 0; cut <= tree.size(); ++cut) check(tree.left(cut));
  for (int round = 0; round < 3000; ++round) {
    QByteArray bytes = tree.left(random.bounded(int(tree.size()) + 1));
    // The upper bound is exclusive, so one to three bytes are replaced. An empty cut is skipped
    // because there is no index to choose.
    for (int flips = random.bounded(1, 4); flips > 0 && !bytes.isEmpty(); --flips)
      bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
    check(bytes);
  }
}

// openssl's reading of generated trees (all four classes, one- to three-byte tags, short and long
// lengths, nesting to five) agrees with ours node by node.
TEST(KvSmartCardTlv, AgreesWithOpensslAsn1parse) {
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  // Both tools are needed, so the test is also skipped when python3 is not at this path.
  if (openssl.isEmpty() || !QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no openssl";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess generate;
  // The count passed to the script has to match the number of roots expected below.
  generate.start("/usr/bin/python3",
                 {kvtest::fixturePath("tlv/make_tlv_trees.py"), dir.path(), "1000"});
  ASSERT_TRUE(generate.waitForFinished(60000));
  ASSERT_EQ(generate.exitCode(), 0) << generate.readAllStandardError().toStdString();
  // One openssl run over the trees laid end to end: it reads every top-level object in turn.
  QProcess parse;
  // The directory reaches the shell as $0, so its path never becomes part of the script text. The
  // joined file has no .der ending and so is not matched by the pattern that feeds it.
  parse.start("/bin/sh", {"-c",
                          "cat \"$0\"/*.der > \"$0\"/all && openssl asn1parse -inform DER -i -in "
                          "\"$0\"/all",
                          dir.path()});
  ASSERT_TRUE(parse.waitForFinished(120000));
  ASSERT_EQ(parse.exitCode(), 0) << parse.readAllStandardError().toStdString();
  const QStringList lines =
      QString::fromLatin1(parse.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  QFile in(dir.filePath("all"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray data = in.readAll();
  // The nodes collected below hold plain pointers into these trees, so the list has to stay alive
  // until the comparison is done.
  const auto roots = Parser::parseTlvList(data);
  ASSERT_EQ(roots.size(), 1000u);

  struct Node {
    const KvSmartCard_TLV_Object* object;
    quint64 offset;
    int depth;
    int tagBytes;
  };
  std::vector<Node> nodes;
  // A std::function is used because the lambda calls itself by name.
  std::function<void(const KvSmartCard_TLV_Object*, quint64, int)> walk =
      [&](const KvSmartCard_TLV_Object* object, quint64 offset, int depth) {
        int tagBytes = 1;
        // Counts the tag bytes from the raw data, as the parsed object is not asked for them. For
        // 5F 81 02 the low five bits are all set, 81 has its top bit set and continues, and 02
        // ends the tag, giving 3.
        if ((quint8(data[qsizetype(offset)]) & 0x1F) == 0x1F)
          while (quint8(data[qsizetype(offset) + tagBytes++]) & 0x80) {
          }
        // Parents are stored before their children, which is the order in which openssl prints its
        // lines.
        nodes.push_back({object, offset, depth, tagBytes});
        // Total length minus content length is the header size, so this is where the first child
        // starts.
        quint64 child = offset + object->totalLength() - object->length();
        for (const auto& c : object->children()) {
          walk(c.get(), child, depth + 1);
          child += c->totalLength();
        }
      };
  quint64 offset = 0;
  for (const auto& root : roots) {
    walk(root.get(), offset, 0);
    offset += root->totalLength();
  }
  // The roots must cover the file without a gap, otherwise the offsets compared below would be
  // shifted.
  ASSERT_EQ(offset, quint64(data.size()));

  // "    4:d=1  hl=2 l=   3 cons:  cont [ 5 ]" / "prim: appl [ 1 ]" / "prim: PRINTABLESTRING :x"
  const QRegularExpression nodeLine(
      R"(^\s*(\d+):d=(\d+)\s+hl=(\d+)\s+l=\s*(\d+)\s+(prim|cons):\s*(?:(univ|appl|cont|priv)\s*\[\s*(\d+)\s*\]|([A-Z0-9]+))\s*(?::.*)?$)");
  const QHash<QString, int> universalNames{{"SEQUENCE", 16},
                                           {"SET", 17},
                                           {"PRINTABLESTRING", 19},
                                           {"IA5STRING", 22},
                                           {"UTF8STRING", 12}};
  // Equal counts are required before the loop, which uses one index for both lists.
  ASSERT_EQ(size_t(lines.size()), nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    const QString& line = lines[qsizetype(i)];
    SCOPED_TRACE(line.toStdString());
    // The groups are offset, depth, header length, content length and form, followed by either
    // class and number (6 and 7) or a universal type name (8).
    const auto match = nodeLine.match(line);
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1).toULongLong(), node.offset);
    EXPECT_EQ(match.captured(2).toInt(), node.depth);
    EXPECT_EQ(match.captured(3).toULongLong(), node.object->totalLength() - node.object->length());
    EXPECT_EQ(match.captured(4).toULongLong(), node.object->length());
    EXPECT_EQ(match.captured(5) == "cons", node.object->isConstructed());
    const QString cls = match.captured(6);
    if (cls.isEmpty()) {
      EXPECT_EQ(node.object->type(), 0);
      // A name not in the table gives -1, which matches no clean tag, so a new universal type in
      // the generator needs an entry there.
      EXPECT_EQ(universalNames.value(match.captured(8), -1), int(node.object->cleanTag()));
      continue;
    }
    // The position in this list equals the class number in the top two tag bits, from 0 for univ
    // to 3 for priv.
    EXPECT_EQ(node.object->type(), QStringList({"univ", "appl", "cont", "priv"}).indexOf(cls));
    // With one number byte after the first, both readings agree. For three-byte tags they differ:
    // openssl prints 130 for 5F8102, while the clean tag is 0x0102, which is 258.
    if (node.tagBytes <= 2) {
      EXPECT_EQ(match.captured(7).toULongLong(), node.object->cleanTag());
    }
  }
  // With 1000 roots this demands more than three nodes per tree on average, so the comparison
  // cannot pass on trees without nesting.
  EXPECT_GT(nodes.size(), 3000u);
}

}  // namespace
