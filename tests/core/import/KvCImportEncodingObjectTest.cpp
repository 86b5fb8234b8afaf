/*
 * Checks the list of text encodings for import: its order, names and codes, lookup by code, and
 * the trip through a keyed archive. kMenu is the reference that a freshly built list is compared
 * with, entry by entry. The archive tests write an object with KeyedArchiver and read it back with
 * KeyedUnarchiver, which needs the class registered first and named as allowed in the decode call.
 */
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvCImportEncodingObject.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Expected {
  const char* name;
  // Needs more than a signed 32-bit integer: 2147484933 is already above 2147483647.
  quint64 code;
};

// The menu, in order, with the codes stored in settings.
const Expected kMenu[] = {
    {"ASCII", 1},
    {"UTF-8", 4},
    {"UTF-16 (Big Endian)", 2415919360ULL},
    {"UTF-16 (Little Endian)", 2483028224ULL},
    {"UTF-32", 2348810496ULL},
    {"UTF-32 (Big Endian)", 2550137088ULL},
    {"UTF-32 (Little Endian)", 2617245952ULL},
    {"Unicode", 10},
    {"NEXTSTEP", 2},
    {"MacOS Roman", 30},
    {"ISO Latin1", 5},
    {"ISO Latin2", 9},
    {"Microsoft Windows codepage 1251", 11},
    {"Microsoft Windows codepage 1252", 12},
    {"Microsoft Windows codepage 1253", 13},
    {"Microsoft Windows codepage 1254", 14},
    {"Microsoft Windows codepage 1255", 2147484933ULL},
    {"Adobe Symbol", 6},
    {"Non Lossy ASCII", 7},
    {"Shift-JIS", 8},
    {"ISO 2022 Japanese", 21},
    {"EUC Japanese", 3},
};

TEST(KvCImportEncodingObject, ListHasTheMenuInOrderNoneAvailable) {
  const KvCImportEncodingList list = KvCImportEncodingObject::buildEncodingsArray();
  ASSERT_EQ(list.size(), std::size(kMenu));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(kMenu[i].name);
    EXPECT_EQ(list[i]->name(), QString::fromLatin1(kMenu[i].name));
    EXPECT_EQ(list[i]->encoding(), kMenu[i].code);
    EXPECT_FALSE(list[i]->available());
  }
}

// If both lists pointed to the same objects, the change made through first[3] would show up in
// second[3], so this checks that the objects are separate too, not just the lists.
TEST(KvCImportEncodingObject, EachCallMakesAnIndependentList) {
  const KvCImportEncodingList first = KvCImportEncodingObject::buildEncodingsArray();
  const KvCImportEncodingList second = KvCImportEncodingObject::buildEncodingsArray();
  first[3]->setAvailable(true);
  first[3]->setName(QStringLiteral("changed"));
  EXPECT_FALSE(second[3]->available());
  EXPECT_EQ(second[3]->name(), QStringLiteral("UTF-16 (Little Endian)"));
}

// The code must match exactly: 2415919361, one above the UTF-16 big-endian entry, finds nothing,
// and neither do 0, 15 or a lookup in an empty list.
TEST(KvCImportEncodingObject, LookupByCode) {
  const KvCImportEncodingList list = KvCImportEncodingObject::buildEncodingsArray();
  struct Case {
    quint64 code;
    const char* name;  // null: no entry
  } cases[] = {{12, "Microsoft Windows codepage 1252"},
               {14, "Microsoft Windows codepage 1254"},
               {2147484933ULL, "Microsoft Windows codepage 1255"},
               {7, "Non Lossy ASCII"},
               {15, nullptr},
               {0, nullptr},
               {2415919360ULL + 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto found = KvCImportEncodingObject::objectWithStringEncoding(list, c.code);
    if (!c.name) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name(), QString::fromLatin1(c.name));
    // Compares addresses: the lookup must hand back the list's own entry, not a copy, so changes
    // made through it reach the list. The index is valid because the named cases use codes that
    // the menu contains.
    EXPECT_EQ(found.get(),
              list[std::find_if(list.begin(), list.end(),
                                [&](const auto& o) { return o->encoding() == c.code; }) -
                   list.begin()]
                  .get());
  }
  EXPECT_EQ(KvCImportEncodingObject::objectWithStringEncoding({}, 12), nullptr);
}

// Code 5 is ISO Latin1 in the menu, yet the name stays empty: an object made from a bare code
// isn't matched against the list.
TEST(KvCImportEncodingObject, ObjectFromBareCodeHasNoNameAndIsUnavailable) {
  const auto object = KvCImportEncodingObject::encodingObjectWithEncoding(5);
  EXPECT_EQ(object->encoding(), 5u);
  EXPECT_TRUE(object->name().isEmpty());
  EXPECT_FALSE(object->available());
}

// Archives the object and decodes the bytes with a fresh reader, registering the class before the
// decode. The result is null if decoding yields no object or one of another class, so callers
// assert on it before use.
std::shared_ptr<KvCImportEncodingObject> roundTrip(
    const std::shared_ptr<KvCImportEncodingObject>& object, kvp::SystemError* error) {
  const QByteArray data =
      kvp::KeyedArchiver::archivedDataWithRootObject(kvp::ArchivableObject(object));
  kvp::KeyedUnarchiver reader(data);
  KvCImportEncodingObject::registerArchiveClass(reader);
  const QVariant value =
      reader.decodeTopLevelObject({QStringLiteral("KvCImportEncodingObject")}, error);
  return std::dynamic_pointer_cast<KvCImportEncodingObject>(value.value<kvp::ArchivableObject>());
}

TEST(KvCImportEncodingObject, ArchiveKeepsNameCodeAndAvailability) {
  for (const auto& original : KvCImportEncodingObject::buildEncodingsArray()) {
    SCOPED_TRACE(original->name().toStdString());
    // Mixes both states across the list, so a flag that was lost or stuck at one value would show:
    // code 4 is stored as available, code 1 as not.
    original->setAvailable(original->encoding() % 2 == 0);
    kvp::SystemError error;
    const auto copy = roundTrip(original, &error);
    ASSERT_NE(copy, nullptr) << error.localizedDescription().toStdString();
    EXPECT_EQ(copy->name(), original->name());
    EXPECT_EQ(copy->encoding(), original->encoding());
    EXPECT_EQ(copy->available(), original->available());
  }
  kvp::SystemError error;
  const auto bare = roundTrip(KvCImportEncodingObject::encodingObjectWithEncoding(21), &error);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->encoding(), 21u);
  EXPECT_TRUE(bare->name().isEmpty());
}

TEST(KvCImportEncodingObject, ArchiveUsesTheStoredKeysAndIsRefusedUnlessAllowed) {
  auto object = KvCImportEncodingObject::encodingObjectWithEncoding(2147484933ULL);
  object->setName(QStringLiteral("Microsoft Windows codepage 1255"));
  object->setAvailable(true);
  const QByteArray data =
      kvp::KeyedArchiver::archivedDataWithRootObject(kvp::ArchivableObject(object));
  // The stored layout, read as a plain property list.
  const QVariantList objects = kvp::PropertyList::propertyListFromData(data)
                                   .toMap()
                                   .value(QStringLiteral("$objects"))
                                   .toList();
  // Without this flag the test would pass if no entry had the key, since the loop would then skip
  // them all.
  bool found = false;
  for (const QVariant& entry : objects) {
    const QVariantMap fields = entry.toMap();
    if (!fields.contains(QStringLiteral("EncodingValue"))) continue;
    found = true;
    EXPECT_EQ(fields.value(QStringLiteral("EncodingValue")).toLongLong(), 2147484933LL);
    EXPECT_TRUE(fields.value(QStringLiteral("EncodingAvailable")).toBool());
    EXPECT_TRUE(fields.contains(QStringLiteral("EncodingName")));
  }
  EXPECT_TRUE(found);

  // The class name is allowed in the call but not registered with this reader, so decoding must
  // yield an invalid value.
  kvp::KeyedUnarchiver unregistered(data);
  kvp::SystemError error;
  EXPECT_FALSE(
      unregistered.decodeTopLevelObject({QStringLiteral("KvCImportEncodingObject")}, &error)
          .isValid());
  // The reverse case: the class is registered, but the allowed list names a different one, so the
  // decode must be refused as well.
  kvp::KeyedUnarchiver notAllowed(data);
  KvCImportEncodingObject::registerArchiveClass(notAllowed);
  EXPECT_FALSE(notAllowed.decodeTopLevelObject({QStringLiteral("NSDictionary")}, &error).isValid());
}

}  // namespace
