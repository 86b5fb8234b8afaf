// The declarations the writer and the answer parser share: every declared version written from
// random values reads back to the same values, every declared answer segment is one the parser
// dispatches, and no shared dictionary key is spelled outside its constant.
#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIDeclaredLayout.h"
#include "KvHBCIError.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"
#include "KvHBCIMessageParser.h"
#include "KvHBCIParseCursor.h"
#include "KvHBCISegment.h"
#include "ParseSegmentException.h"
#include "SepaPainMessageFactory.h"
#include "StandInPain.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

using Kind = KvHBCIElementDeclaration::Kind;

// Values by key for one declared segment or group.
using Values = QHash<const char*, KvHBCIElement>;

// The positions a group of `version` takes on the wire, those of the groups inside it counted.
int positions(const KvHBCIGroupDeclaration& group, quint32 version) {
  int count = 0;
  for (const KvHBCIElementDeclaration& e : group.elements) {
    if (e.isIn(version)) count += e.kind == Kind::Group ? positions(*e.group, version) : 1;
  }
  return count;
}

// True for a group inside a group that is read over all its positions, empty or not: one whose
// first element may be empty.
bool stepsOverEveryPosition(const KvHBCIGroupDeclaration& group) {
  return !group.remainder && !group.intoContainer && !group.elements.empty() &&
         !group.elements.front().required();
}

class DeclaredGroup : public HBCI_Datenelementgruppe {
 public:
  DeclaredGroup(const KvHBCIGroupDeclaration& declaration, Values values, quint32 version)
      : declaration_(declaration), values_(std::move(values)), version_(version) {}
  const KvHBCIGroupDeclaration* declaration() const override { return &declaration_; }
  KvHBCIElement value(const char* key) const override {
    return values_.value(key, KvHBCIElement::empty());
  }
  // The elements of the segment's version; a group inside the group left out whose reader steps
  // over all its positions is sent as all of them, empty, as banks send it.
  KvHBCILayout layout() const override {
    KvHBCILayout out;
    for (const KvHBCIElementDeclaration& e : declaration_.elements) {
      if (!e.isIn(version_)) continue;
      const KvHBCIElement element = value(e.key);
      out.add(element);
      if (e.kind == Kind::Group && element.kind == KvHBCIElement::Kind::Empty &&
          (e.absentPositions > 0 || stepsOverEveryPosition(*e.group))) {
        for (int i = 1; i < positions(*e.group, version_); ++i) out.add(KvHBCIElement::empty());
      }
    }
    out.trimKeepingAtLeast(declaration_.trim.keepAtLeast);
    return out;
  }

 private:
  const KvHBCIGroupDeclaration& declaration_;
  Values values_;
  quint32 version_;
};

class DeclaredSegment : public KvHBCISegment {
 public:
  DeclaredSegment(const KvHBCISegmentDeclaration& declaration, quint32 version, Values values)
      : KvHBCISegment(QLatin1String(declaration.code)),
        declaration_(declaration),
        values_(std::move(values)) {
    setSegmentNumber(3);
    setSegmentVersion(version);
  }
  const KvHBCISegmentDeclaration* declaration() const override { return &declaration_; }
  KvHBCIElement value(const char* key) const override {
    return values_.value(key, KvHBCIElement::empty());
  }
  // The declared walk, except that the repeats of a repeated element stand as elements of their
  // own ("+"-separated), not as one group. A repeated group whose empty places are stepped over
  // gets all of them, the ones not drawn sent empty, as the syntax asks when an element follows.
  std::optional<KvHBCILayout> layout() const override {
    KvHBCILayout out;
    for (const KvHBCIElementDeclaration& e : declaration_.elements) {
      if (!e.isIn(segmentVersion())) continue;
      const KvHBCIElement element = value(e.key);
      if ((e.repeatedSimple() || e.kind == Kind::RepeatedGroup) && element.deg) {
        const KvHBCILayout repeats = element.deg->layout();
        for (const KvHBCIElement& repeat : repeats.elements) out.add(repeat);
        if (e.kind == Kind::RepeatedGroup && e.dropsEmptyRepeats) {
          for (std::size_t i = repeats.elements.size(); i < std::size_t{e.maxCount}; ++i)
            out.add(KvHBCIElement::empty());
        }
      } else {
        out.add(element);
      }
    }
    out.trimKeepingAtLeast(declaration_.trim.keepAtLeast);
    return out;
  }

 private:
  const KvHBCISegmentDeclaration& declaration_;
  Values values_;
};

// The repeats of a repeated simple element, written one after the other like a group's elements.
class RepeatedElements : public HBCI_Datenelementgruppe {
 public:
  explicit RepeatedElements(KvHBCILayout repeats) : repeats_(std::move(repeats)) {}
  KvHBCILayout layout() const override { return repeats_; }

 private:
  KvHBCILayout repeats_;
};

// Draws values for a declaration's elements and the dictionary the parser must read from them.
class ValueSource {
 public:
  explicit ValueSource(quint32 seed) : random_(seed) {}

  // The pieces of a split remainder (`splitRemainder`) are all written: the split reads an empty
  // piece as present, and its repeats as a list of texts.
  Values draw(std::span<const KvHBCIElementDeclaration> elements, quint32 version,
              ParsedSegmentDict* expected, bool splitRemainder = false, bool inGroup = false) {
    Values values;
    const auto first =
        std::find_if(elements.begin(), elements.end(),
                     [&](const KvHBCIElementDeclaration& e) { return e.isIn(version); });
    for (const KvHBCIElementDeclaration& e : elements) {
      if (!e.isIn(version)) continue;
      // Optional elements are left out a third of the time (in the middle as at the end). A group
      // inside a group kept even when empty is always drawn: left out, it reads as kept empty.
      const bool keptEmpty = inGroup && e.keepsEmpty && e.kind == Kind::Group;
      if (!e.required() && !splitRemainder && !keptEmpty && pick(3) == 0) continue;
      if (e.readText) {
        // Read by a hook of its own: one of the numbers the hook takes, kept as the hook keeps it.
        const QStringList& taken = takenNumbers(e);
        if (taken.isEmpty()) {
          ADD_FAILURE() << e.key << ": its hook takes no number";
          continue;
        }
        const QString text = taken.at(pick(int(taken.size())));
        ParsedSegmentDict kept;
        e.readText(e, text, kept);
        values.insert(e.key, KvHBCIElement::number(text.toLongLong()));
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) expected->insert(it.key(), *it);
        continue;
      }
      QVariant read;
      values.insert(e.key, element(e, &read, version, splitRemainder));
      if (!e.key) {
        // Read and checked, not kept.
      } else if (inGroup && &e != &*first && e.kind == Kind::Group && !e.keepsEmpty &&
                 stepsOverEveryPosition(*e.group) && read.toMap().isEmpty()) {
        // After the first, read over all its positions and not kept when they are all empty.
      } else if (e.group && e.group->intoContainer) {
        const ParsedSegmentDict group = read.toMap();
        for (auto it = group.cbegin(); it != group.cend(); ++it) expected->insert(it.key(), *it);
      } else {
        expected->insert(QString::fromLatin1(e.key), read);
        if (e.textKey)
          expected->insert(QString::fromLatin1(e.textKey), QString::fromLatin1(read.toByteArray()));
      }
    }
    return values;
  }

 private:
  // A group's values, drawn again until they pass the group's check.
  Values drawGroup(const KvHBCIGroupDeclaration& group, quint32 version,
                   ParsedSegmentDict* expected) {
    for (;;) {
      ParsedSegmentDict read;
      Values values = draw(group.elements, version, &read, group.remainder != nullptr, true);
      if (!group.check || !group.check(read)) {
        *expected = read;
        return values;
      }
    }
  }

  // The numbers of at most `maxLength` digits a hooked element's hook takes, each tried once.
  static const QStringList& takenNumbers(const KvHBCIElementDeclaration& e) {
    static QHash<const KvHBCIElementDeclaration*, QStringList> cache;
    auto it = cache.constFind(&e);
    if (it == cache.constEnd()) {
      QStringList taken;
      qint64 limit = 1;
      for (int i = 0; i < std::min<int>(e.maxLength, 4); ++i) limit *= 10;
      for (qint64 n = 0; n < limit; ++n) {
        ParsedSegmentDict kept;
        const QString text = QString::number(n);
        if (e.readText(e, text, kept).isEmpty()) taken.append(text);
      }
      it = cache.insert(&e, taken);
    }
    return *it;
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  QString characters(const QString& alphabet, int maxLength, int minLength = 1) {
    const int most = std::min(maxLength > 0 ? maxLength : 40, 40);
    const int length = minLength <= 1 ? 1 + pick(most) : minLength + pick(most - minLength + 1);
    QString text;
    for (int i = 0; i < length; ++i) text.append(alphabet.at(pick(int(alphabet.size()))));
    return text;
  }

  KvHBCIElement element(const KvHBCIElementDeclaration& e, QVariant* read, quint32 version,
                        bool splitRemainder) {
    if (e.kind == Kind::RepeatedGroup) {
      // Each repeat a group of its own, "+"-separated like the repeats of a simple element.
      KvHBCILayout repeats;
      QVariantList items;
      const int count = 1 + pick(std::min<int>(e.maxCount, 4));
      for (int i = 0; i < count; ++i) {
        ParsedSegmentDict group;
        Values values = drawGroup(*e.group, version, &group);
        const auto declared = std::make_shared<DeclaredGroup>(*e.group, std::move(values), version);
        // The group's bytes as sent, when the reader keeps them.
        if (e.group->rawKey) group.insert(QString::fromLatin1(e.group->rawKey), declared->data());
        repeats.add(KvHBCIElement::group(declared));
        items.append(group);
      }
      *read = items;
      return KvHBCIElement::group(std::make_shared<RepeatedElements>(std::move(repeats)));
    }
    if (e.listInElement) {
      // The pieces of one element, ":"-separated like a group's elements.
      KvHBCILayout pieces;
      QVariantList items;
      const int count = 1 + pick(4);
      for (int i = 0; i < count; ++i) {
        QVariant item;
        pieces.add(simpleElement(e, &item));
        items.append(item);
      }
      *read = items;
      return KvHBCIElement::group(std::make_shared<RepeatedElements>(std::move(pieces)));
    }
    if (e.repeatedSimple()) {
      KvHBCILayout repeats;
      QVariantList items;
      QStringList texts;
      const int count = 1 + pick(std::min<int>(e.maxCount, 5));
      for (int i = 0; i < count; ++i) {
        QVariant item;
        repeats.add(simpleElement(e, &item));
        items.append(item);
        texts.append(item.toString());
      }
      *read = splitRemainder ? QVariant(texts) : QVariant(items);
      return KvHBCIElement::group(std::make_shared<RepeatedElements>(std::move(repeats)));
    }
    return simpleElement(e, read, version);
  }

  KvHBCIElement simpleElement(const KvHBCIElementDeclaration& e, QVariant* read,
                              quint32 version = 0) {
    if (e.oneOf) {
      const QString value(QLatin1Char(e.oneOf[pick(int(std::strlen(e.oneOf)))]));
      *read = value;
      return KvHBCIElement::code(value);
    }
    if (e.onlyValue) {
      const QString value = QLatin1String(e.onlyValue);
      if (e.kind == Kind::Number) {
        *read = value.toLongLong();
        return KvHBCIElement::number(value.toLongLong());
      }
      *read = value;
      return KvHBCIElement::code(value);
    }
    if (e.split > 0) {
      // Whole pieces of digits, read back as the list of pieces.
      QStringList pieces;
      const int count = 1 + pick(std::min<int>(e.maxLength / e.split, 6));
      for (int i = 0; i < count; ++i) {
        QString piece;
        for (int k = 0; k < e.split; ++k) piece.append(QChar(char16_t(u'0' + pick(10))));
        pieces.append(piece);
      }
      *read = pieces;
      return KvHBCIElement::code(pieces.join(QString()));
    }
    static const QString plain = QStringLiteral("ABCXYZabcxyz0123456789");
    // Free text carries every character the syntax escapes and some beyond ASCII.
    static const QString free = plain + QStringLiteral("?+:'@ -./\u00e4\u00f6\u00fc\u00df");
    switch (e.kind) {
      case Kind::Number: {
        if (e.fixedWidth) {
          // All its digits written, leading zeros included.
          QString digits;
          for (int i = 0; i < e.maxLength; ++i) digits.append(QChar(char16_t(u'0' + pick(10))));
          *read = digits.toLongLong();
          return KvHBCIElement::code(digits);
        }
        const int digits = 1 + pick(std::min<int>(e.maxLength, 9));
        qint64 n = 0;
        for (int i = 0; i < digits; ++i) n = n * 10 + pick(10);
        n = std::max<qint64>(n, e.minValue);
        *read = n;
        return KvHBCIElement::number(n);
      }
      case Kind::YesNo: {
        const bool yes = pick(2) == 1;
        *read = yes;
        return KvHBCIElement::code(yes ? QStringLiteral("J") : QStringLiteral("N"));
      }
      case Kind::Binary: {
        if (e.nestedSegments) {
          // Segments of their own: one message end with a drawn number.
          const QByteArray bytes = "HNHBS:2:1+" + QByteArray::number(1 + pick(9999)) + "'";
          *read = bytes;
          return KvHBCIElement::binary(bytes);
        }
        QByteArray bytes;
        // Now and then none ("@0@"), where the element may be sent so.
        const int length = e.minValue < 1 && pick(8) == 0 ? 0 : 1 + pick(40);
        // Bytes that look like separators, escapes and binary heads included.
        for (int i = 0; i < length; ++i) bytes.append(static_cast<char>(pick(256)));
        *read = bytes;
        return KvHBCIElement::binary(bytes);
      }
      case Kind::Group: {
        ParsedSegmentDict group;
        Values values = drawGroup(*e.group, version, &group);
        *read = group;
        return KvHBCIElement::group(
            std::make_shared<DeclaredGroup>(*e.group, std::move(values), version));
      }
      case Kind::Text:
      case Kind::Alphanumeric:
      case Kind::Identifier: {
        // An element limited as sent gets no characters the writer escapes.
        const QString text = characters(e.limitsWire           ? plain
                                        : e.kind == Kind::Text ? free
                                                               : plain + QStringLiteral("?+:'@"),
                                        e.maxLength);
        *read = text;
        return KvHBCIElement::text(text);
      }
      default: {
        const QString text = characters(plain, e.maxLength, e.minValue);
        *read = text;
        return KvHBCIElement::code(text);
      }
    }
  }

  std::mt19937 random_;
};

// Accepts any SEPA document: the answers that read one get random bytes.
class AnyPain : public StandInPain {
 public:
  bool parseFromData(const QByteArray& data) override {
    StandInPain::parseFromData(data);
    return true;
  }
};
class AnyPainFactory : public SepaPainMessageFactory {
 public:
  std::shared_ptr<SepaPainMessage> create(std::optional<qint32>,
                                          const std::optional<QStringList>&) const override {
    return std::make_shared<AnyPain>();
  }
};

// True when one of `elements` holds segments of their own, read into dictionaries of their own.
bool holdsNestedSegments(std::span<const KvHBCIElementDeclaration> elements) {
  return std::any_of(elements.begin(), elements.end(),
                     [](const KvHBCIElementDeclaration& e) { return e.nestedSegments; });
}

// True when a group among `elements` is kept as an object.
bool keptAsObjects(std::span<const KvHBCIElementDeclaration> elements) {
  return std::any_of(elements.begin(), elements.end(), [](const KvHBCIElementDeclaration& e) {
    return e.group && (e.group->object || keptAsObjects(e.group->elements));
  });
}

// The parser's dictionary without the head's keys.
ParsedSegmentDict withoutHead(ParsedSegmentDict dict) {
  dict.remove(KV_HBCI_KEY(Segmentkopf));
  dict.remove(KV_HBCI_KEY(Segmentkennung));
  dict.remove(KV_HBCI_KEY(Segmentversion));
  for (auto it = dict.begin(); it != dict.end();) {
    it = it.key().startsWith(QLatin1String("Segment")) ? dict.erase(it) : std::next(it);
  }
  return dict;
}

TEST(KvHBCIDeclarationTest, EveryDeclaredVersionReadsBackWhatWasWritten) {
  SepaPainMessageFactory::install(std::make_shared<AnyPainFactory>());
  for (const KvHBCISegmentDeclaration& declaration : KvHBCIDeclarations::segments()) {
    for (quint32 version = declaration.firstVersion; version <= declaration.lastVersion;
         ++version) {
      for (quint32 round = 0; round < 200; ++round) {
        SCOPED_TRACE(QStringLiteral("%1 version %2 round %3")
                         .arg(QLatin1String(declaration.code))
                         .arg(version)
                         .arg(round)
                         .toStdString());
        ValueSource source(version * 1000 + round);
        ParsedSegmentDict expected;
        const DeclaredSegment segment(declaration, version,
                                      source.draw(declaration.elements, version, &expected));
        const QByteArray bytes = segment.data();
        const KvHBCIParseCursor cursor(bytes);
        KvHBCIMessageParser parser;
        ParsedSegmentDict read;
        qsizetype length = 0;
        try {
          length = parser.readDeclaredSegment(cursor, 0, read, declaration);
        } catch (const ParseSegmentException& e) {
          ADD_FAILURE() << e.reason().toStdString() << " reading " << bytes.toStdString();
          continue;
        }
        EXPECT_EQ(length, bytes.size() - 1) << bytes.toStdString();  // up to the "'"
        // An answer kept as an object holds new objects, not the values drawn.
        if (declaration.answer || keptAsObjects(declaration.elements)) continue;
        // Nested segments are read into dictionaries of their own: their count is checked.
        if (holdsNestedSegments(declaration.elements)) {
          EXPECT_EQ(read.value(KV_HBCI_KEY(CryptedSegments_Array)).toList().size(), 1);
          continue;
        }
        EXPECT_EQ(withoutHead(read), expected) << bytes.toStdString();
      }
    }
  }
  SepaPainMessageFactory::install(nullptr);
}

// The parser's dispatch takes each declared answer code and version to its declaration: a
// segment written from the declaration and parsed as an answer reads to what the declaration
// alone reads, and is known.
TEST(KvHBCIDeclarationTest, EveryDeclaredVersionIsDispatchedToItsDeclaration) {
  SepaPainMessageFactory::install(std::make_shared<AnyPainFactory>());
  int dispatched = 0;
  for (const KvHBCISegmentDeclaration& declaration : KvHBCIDeclarations::segments()) {
    if (!declaration.read) continue;
    for (quint32 version = declaration.firstVersion; version <= declaration.lastVersion;
         ++version) {
      SCOPED_TRACE(QStringLiteral("%1 version %2")
                       .arg(QLatin1String(declaration.code))
                       .arg(version)
                       .toStdString());
      ValueSource source(version * 7919 + 17);
      ParsedSegmentDict expected;
      const DeclaredSegment segment(declaration, version,
                                    source.draw(declaration.elements, version, &expected));
      const QByteArray bytes = segment.data();
      ParsedSegmentDict direct;
      try {
        KvHBCIMessageParser reader;
        reader.readDeclaredSegment(KvHBCIParseCursor(bytes), 0, direct, declaration);
      } catch (const ParseSegmentException& e) {
        ADD_FAILURE() << e.reason().toStdString() << " reading " << bytes.toStdString();
        continue;
      }
      KvHBCIMessageParser parser;
      std::shared_ptr<KvHBCIError> error;
      const std::optional<QList<ParsedSegmentDict>> parsed =
          parser.parseMessagesError(bytes, &error);
      if (!parsed || parsed->size() != 1) {
        ADD_FAILURE() << (error ? error->title().toStdString() : std::string()) << " parsing "
                      << bytes.toStdString();
        continue;
      }
      ParsedSegmentDict read = parsed->front();
      EXPECT_EQ(read.take(KV_HBCI_SPELLED_KEY(MessageParserKnownSegment)), QVariant(true));
      read.remove(KV_HBCI_SPELLED_KEY(MessageParserGermanSegmentName));
      // Objects made from an answer are new ones on each read: their keys are compared.
      if (declaration.answer || keptAsObjects(declaration.elements) ||
          holdsNestedSegments(declaration.elements)) {
        EXPECT_EQ(read.keys(), direct.keys()) << bytes.toStdString();
      } else {
        EXPECT_EQ(read, direct) << bytes.toStdString();
      }
      ++dispatched;
    }
  }
  EXPECT_GT(dispatched, 100);
  SepaPainMessageFactory::install(nullptr);
}

TEST(KvHBCIDeclarationTest, DeclarationsAreWellFormed) {
  for (const KvHBCISegmentDeclaration& declaration : KvHBCIDeclarations::segments()) {
    SCOPED_TRACE(declaration.code);
    EXPECT_LE(declaration.firstVersion, declaration.lastVersion);
    EXPECT_EQ(KvHBCIDeclarations::find(QString::fromLatin1(declaration.code)), &declaration);
    QSet<QString> keys;
    for (const KvHBCIElementDeclaration& e : declaration.elements) {
      EXPECT_FALSE(keys.contains(QLatin1String(e.key))) << e.key;
      keys.insert(QLatin1String(e.key));
      EXPECT_NE(e.failText, nullptr) << e.key;
      EXPECT_EQ(e.group != nullptr, e.kind == Kind::Group || e.kind == Kind::RepeatedGroup)
          << e.key;
      EXPECT_TRUE(e.firstVersion == 0 || e.firstVersion >= declaration.firstVersion) << e.key;
      EXPECT_TRUE(e.lastVersion == 0 || e.lastVersion <= declaration.lastVersion) << e.key;
      // A repeated simple element reads to its container's end: never the first element.
      EXPECT_FALSE(e.repeatedSimple() && &e == &declaration.elements.front()) << e.key;
    }
  }
}

// The codes of the dispatch table not read from a declaration yet; each one declared leaves
// this list, which is empty now that every code is declared.
const QSet<QString>& undeclaredReadCodes() {
  static const QSet<QString> codes;
  return codes;
}

TEST(KvHBCIDeclarationTest, DispatchTableAndDeclarationsAgree) {
  QHash<QString, KvHBCIMessageParser::ReadRange> dispatched;
  for (const auto& range : KvHBCIMessageParser::readRanges()) dispatched.insert(range.code, range);
  // Every code the parser reads is declared or still listed as not declared, never both.
  for (const auto& range : std::as_const(dispatched)) {
    const KvHBCISegmentDeclaration* declaration = KvHBCIDeclarations::find(range.code);
    EXPECT_NE(declaration == nullptr, !undeclaredReadCodes().contains(range.code))
        << range.code.toStdString();
  }
  for (const QString& code : undeclaredReadCodes()) {
    EXPECT_TRUE(dispatched.contains(code)) << code.toStdString();
  }
  // Every declared answer segment is reached by the dispatch table for all its versions.
  for (const KvHBCISegmentDeclaration& declaration : KvHBCIDeclarations::segments()) {
    if (!declaration.read) continue;
    const QString code = QLatin1String(declaration.code);
    ASSERT_TRUE(dispatched.contains(code)) << declaration.code;
    EXPECT_LE(dispatched.value(code).minVersion, declaration.firstVersion) << declaration.code;
    EXPECT_GE(dispatched.value(code).maxVersion, declaration.lastVersion) << declaration.code;
  }
  // Every declared group is used by a declared segment, directly or inside another group.
  QSet<const KvHBCIGroupDeclaration*> used;
  const std::function<void(std::span<const KvHBCIElementDeclaration>)> use =
      [&](std::span<const KvHBCIElementDeclaration> elements) {
        for (const KvHBCIElementDeclaration& e : elements) {
          if (e.group && !used.contains(e.group)) {
            used.insert(e.group);
            use(e.group->elements);
          }
        }
      };
  for (const KvHBCISegmentDeclaration& declaration : KvHBCIDeclarations::segments()) {
    use(declaration.elements);
  }
  for (const KvHBCIGroupDeclaration* group : KvHBCIDeclarations::groups()) {
    EXPECT_TRUE(used.contains(group)) << group->name;
  }
}

// A key the interpreter and the parser share is spelled once, in KvHBCIKeys.h; everywhere else
// it is named through its constant.
TEST(KvHBCIDeclarationTest, SharedKeysAreSpelledOnlyInTheirConstants) {
  const QStringList keys = {
#define KV_HBCI_KEY_TEXT(name) QStringLiteral(#name),
      KV_HBCI_KEYS(KV_HBCI_KEY_TEXT)
#undef KV_HBCI_KEY_TEXT
  };
  ASSERT_GT(keys.size(), 90);
  const QDir source(QStringLiteral("src/hbci"));
  ASSERT_TRUE(source.exists()) << source.path().toStdString();
  int files = 0;
  QDirIterator it(source.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String("/KvHBCIKeys.h"))) continue;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    ++files;
    for (const QString& key : keys) {
      EXPECT_FALSE(text.contains(QLatin1Char('"') + key + QLatin1Char('"')))
          << key.toStdString() << " spelled in " << path.toStdString();
    }
  }
  EXPECT_GT(files, 100);
}

// Every key a declaration names is one of the listed constants, the generated list holds no key
// that no declaration names, and no key is listed twice: a declaration that spelled its key as a
// text of its own would leave it out of the constants.
TEST(KvHBCIDeclarationTest, DeclaredKeysAreTheGeneratedConstants) {
  QSet<QByteArray> listed;
  int listedTwice = 0;
  const auto list = [&](const char* key) {
    if (listed.contains(key)) ++listedTwice;
    listed.insert(key);
  };
#define KV_HBCI_KEY_LIST(name) list(KvHBCIKey::name);
  KV_HBCI_KEYS(KV_HBCI_KEY_LIST)
  KV_HBCI_PARSER_KEYS(KV_HBCI_KEY_LIST)
  KV_HBCI_SPELLED_KEYS(KV_HBCI_KEY_LIST)
#undef KV_HBCI_KEY_LIST
  EXPECT_EQ(listedTwice, 0);
  QSet<QByteArray> generated;
#define KV_HBCI_KEY_LIST(name) generated.insert(KvHBCIKey::name);
  KV_HBCI_DECLARED_KEYS(KV_HBCI_KEY_LIST)
#undef KV_HBCI_KEY_LIST
  ASSERT_GT(generated.size(), 400);

  QSet<QByteArray> named;
  QSet<const KvHBCIGroupDeclaration*> walked;
  const std::function<void(std::span<const KvHBCIElementDeclaration>, const char*)> walk =
      [&](std::span<const KvHBCIElementDeclaration> elements, const char* owner) {
        for (const KvHBCIElementDeclaration& e : elements) {
          // A group read into its container keeps no key of its own.
          if (e.key && !(e.group && e.group->intoContainer)) {
            named.insert(e.key);
            EXPECT_TRUE(listed.contains(e.key)) << e.key << " in " << owner;
          }
          if (e.textKey) {
            named.insert(e.textKey);
            EXPECT_TRUE(listed.contains(e.textKey)) << e.textKey << " in " << owner;
          }
          if (e.group && !walked.contains(e.group)) {
            walked.insert(e.group);
            if (e.group->rawKey) named.insert(e.group->rawKey);
            walk(e.group->elements, e.group->name);
          }
        }
      };
  for (const KvHBCISegmentDeclaration& declaration : KvHBCIDeclarations::segments()) {
    walk(declaration.elements, declaration.code);
  }
  for (const KvHBCIGroupDeclaration* group : KvHBCIDeclarations::groups()) {
    if (!walked.contains(group)) walk(group->elements, group->name);
  }
  walk(KvHBCIDeclarations::kontoverbindungZVInternational().elements, "KTZ");
  walk(KvHBCIDeclarations::aussetzung().elements, "Aussetzung");
  for (const QByteArray& key : std::as_const(generated)) {
    EXPECT_TRUE(named.contains(key)) << key.toStdString() << " generated, named by no element";
  }
}

// The keys only the parser writes, and those whose text is no C++ name, are spelled once too.
// Comments may quote them.
TEST(KvHBCIDeclarationTest, ParserKeysAreSpelledOnlyInTheirConstants) {
  const QStringList keys = {
#define KV_HBCI_KEY_TEXT(name) QStringLiteral(#name),
      KV_HBCI_PARSER_KEYS(KV_HBCI_KEY_TEXT)
#undef KV_HBCI_KEY_TEXT
#define KV_HBCI_KEY_TEXT(name) QStringLiteral(KV_HBCI_KEY_TEXT_##name),
          KV_HBCI_SPELLED_KEYS(KV_HBCI_KEY_TEXT)
#undef KV_HBCI_KEY_TEXT
  };
  ASSERT_GE(keys.size(), 6);
  const QDir source(QStringLiteral("src/hbci"));
  ASSERT_TRUE(source.exists()) << source.path().toStdString();
  QDirIterator it(source.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String("/KvHBCIKeys.h"))) continue;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ++files;
    int line = 0;
    for (const QString& text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      ++line;
      if (text.trimmed().startsWith(QLatin1String("//"))) continue;
      for (const QString& key : keys) {
        EXPECT_FALSE(text.contains(QLatin1Char('"') + key + QLatin1Char('"')))
            << key.toStdString() << " spelled in " << path.toStdString() << ":" << line;
      }
    }
  }
  EXPECT_GT(files, 100);
}

}  // namespace
