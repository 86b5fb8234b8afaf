/*
 * Checks the bank key object by itself, as an archive and inside the cache. Most tests start from
 * one reference key and change a few properties, so a failure points at what was changed. Archives
 * are read back by the class and also checked with plistlib, and hand-made archives show what
 * missing or wrongly typed values lead to. Where a cache is involved, loadContext has to come
 * before a key is added, because an unloaded context files nothing.
 */
#include "KvHBCIArchiveOracle.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIKeyObject.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each call makes a new key, so a test may change its own without touching another. The country
// code is not set here: the log text and cache tests rely on the 280 that a new key starts with.
std::shared_ptr<KvHBCIKeyObject> bankKey(qint64 version = 1) {
  auto k = std::make_shared<KvHBCIKeyObject>();
  k->setBank_id(QStringLiteral("10020030"));
  k->setUser_id(QStringLiteral("user7"));
  k->setKey_kind(QStringLiteral("V"));
  k->setKey_number(3);
  k->setKey_version(version);
  k->setPurpose_of_use(5);
  k->setOperationmode(16);
  k->setModulus(QByteArray(64, '\x7f'));
  // The length 3 is needed because the bytes contain a zero: without it the array would end after
  // the first byte.
  k->setExponent(QByteArray("\x01\x00\x01", 3));
  return k;
}

const QStringList kKeyClasses{QStringLiteral("KvHBCIKeyObject")};

}  // namespace

// The table separates two comparisons. Country, bank, kind and number decide whether it is the
// same key; version, purpose, modulus and certificate only break full equality.
TEST(KvHBCIKeyObject, EqualityMatrix) {
  struct Case {
    const char* name;
    std::function<void(KvHBCIKeyObject&)> change;
    bool equal;
    bool sameKey;
  } cases[] = {
      {"identical", [](KvHBCIKeyObject&) {}, true, true},
      {"version", [](KvHBCIKeyObject& k) { k.setKey_version(2); }, false, true},
      {"purpose", [](KvHBCIKeyObject& k) { k.setPurpose_of_use(6); }, false, true},
      {"modulus", [](KvHBCIKeyObject& k) { k.setModulus(QByteArray(64, 'x')); }, false, true},
      {"certificate on one side", [](KvHBCIKeyObject& k) { k.setCertificate(QByteArray("C")); },
       false, true},
      {"number", [](KvHBCIKeyObject& k) { k.setKey_number(4); }, false, false},
      {"country", [](KvHBCIKeyObject& k) { k.setCountry_code(276); }, false, false},
      {"bank absent", [](KvHBCIKeyObject& k) { k.setBank_id(QString()); }, false, false},
      {"kind", [](KvHBCIKeyObject& k) { k.setKey_kind(QStringLiteral("S")); }, false, false},
  };
  for (const Case& c : cases) {
    auto a = bankKey();
    auto b = bankKey();
    c.change(*b);
    EXPECT_EQ(a->isEqual(b.get()), c.equal) << c.name;
    // Asked both ways, since a value missing on one side must give the same answer from either
    // object.
    EXPECT_EQ(b->isEqual(a.get()), c.equal) << c.name;
    EXPECT_EQ(a->isEqualKeyButMaybeDifferentVersion(b.get()), c.sameKey) << c.name;
  }
  EXPECT_FALSE(bankKey()->isEqual(nullptr));
  EXPECT_FALSE(bankKey()->isEqualKeyButMaybeDifferentVersion(nullptr));
}

TEST(KvHBCIKeyObject, LogTextNamesThePurposeOnlyWhenKnown) {
  auto k = bankKey();
  EXPECT_TRUE(k->description().startsWith(
      QStringLiteral("KvHBCIKeyObject(280,10020030,user7): Num:3 Version:1 KeyKind:V")));
  EXPECT_TRUE(k->description().contains(QStringLiteral("\n   purpose of use: Ciphering")));
  EXPECT_TRUE(k->description().contains(QStringLiteral("\n   certificate: -")));
  // Purpose 0 drops its whole line, unlike the absent certificate, whose line stays and shows a
  // dash.
  k->setPurpose_of_use(0);
  EXPECT_FALSE(k->description().contains(QStringLiteral("purpose of use")));
}

TEST(KvHBCIKeyObject, ArchiveRoundTripAndKindsCheckedByPlistlib) {
  auto k = bankKey(7);
  k->setCertificate(QByteArray("CERT"));
  k->setCertificate_type(2);
  QByteArray archive;
  auto back =
      roundTrip<KvHBCIKeyObject>(k, KvHBCIKeyObject::registerArchiveClass, kKeyClasses, &archive);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqual(k.get()));
  // A second reader looks at the bytes, because an encoder and a decoder sharing the same mistake
  // would still pass the round trip above.
  const ArchiveCheck check = checkArchiveWithPlistlib(archive);
  ASSERT_TRUE(check.ok) << check.complaint.toStdString();
  EXPECT_EQ(check.root.value(QStringLiteral("$class")).toString(),
            QStringLiteral("KvHBCIKeyObject"));
  EXPECT_EQ(check.root.value(QStringLiteral("key_version")).toInt(), 7);
  // Binary values appear as hex text under "$data", so 64 bytes of 0x7f become 128 characters.
  EXPECT_EQ(check.root.value(QStringLiteral("modulus"))
                .toObject()
                .value(QStringLiteral("$data"))
                .toString(),
            QStringLiteral("7f").repeated(64));
}

TEST(KvHBCIKeyObject, ArchivesOfOtherWriters) {
  auto fromPython =
      decodeArchive<KvHBCIKeyObject>(archiveWrittenByPlistlib(QStringLiteral("key")),
                                     KvHBCIKeyObject::registerArchiveClass, kKeyClasses);
  ASSERT_TRUE(fromPython);
  EXPECT_EQ(fromPython->bank_id(), QStringLiteral("10020030"));
  EXPECT_EQ(fromPython->key_version(), 4);
  EXPECT_EQ(fromPython->operationmode(), 16);
  EXPECT_EQ(fromPython->exponent(), QByteArray("\x01\x00\x01", 3));
  EXPECT_TRUE(fromPython->certificate().isNull());

  // An archive without "country_code" reads 0 (a new key's 280 is not applied), and the cache
  // then discards the key.
  auto partial = std::make_shared<PartialArchiveObject>(QStringLiteral("KvHBCIKeyObject"));
  partial->object(QStringLiteral("bank_id"), QStringLiteral("10020030"))
      .object(QStringLiteral("modulus"), QByteArray("M"))
      .object(QStringLiteral("exponent"), QByteArray("E"));
  auto noCountry =
      roundTrip<KvHBCIKeyObject>(partial, KvHBCIKeyObject::registerArchiveClass, kKeyClasses);
  ASSERT_TRUE(noCountry);
  EXPECT_EQ(noCountry->country_code(), 0);
  EXPECT_EQ(noCountry->user_mode(), 0);
  EXPECT_TRUE(noCountry->key_kind().isNull());
  // The context is loaded and the lookup uses the key's own country code 0, so an empty list means
  // that the key was refused, not that it was filed elsewhere.
  KvHBCICacheDataController cache;
  cache.loadContext(QStringLiteral("db"));
  cache.addNewPublicKeyForContextKey(noCountry, QStringLiteral("db"));
  EXPECT_TRUE(cache
                  .publicKeysForCountryCodeAndBankCodeContextKey(0, QStringLiteral("10020030"),
                                                                 QStringLiteral("db"))
                  .isEmpty());

  // A value of the wrong class is an error, not a key.
  auto wrong = std::make_shared<PartialArchiveObject>(QStringLiteral("KvHBCIKeyObject"));
  wrong->object(QStringLiteral("modulus"), QStringLiteral("text"));
  EXPECT_FALSE(
      roundTrip<KvHBCIKeyObject>(wrong, KvHBCIKeyObject::registerArchiveClass, kKeyClasses));
}

// Traced by kind and version: V 1 is filed, the second V 1 is ignored, S 1 stands beside it, V 3
// replaces V 1, and V 2 is dropped. Two keys remain.
TEST(KvHBCIKeyObject, CacheKeepsTheHighestVersionOfEachKey) {
  KvHBCICacheDataController cache;
  const QString db = QStringLiteral("db");
  cache.addNewPublicKeyForContextKey(bankKey(1), db);  // context not loaded: nothing
  EXPECT_EQ(cache.keyFileWrites(db), 0);
  cache.loadContext(db);
  cache.addNewPublicKeyForContextKey(bankKey(1), db);
  cache.addNewPublicKeyForContextKey(bankKey(1), db);  // equal key: not filed again
  EXPECT_EQ(cache.keyFileWrites(db), 1);
  auto signing = bankKey(1);
  signing->setKey_kind(QStringLiteral("S"));
  cache.addNewPublicKeyForContextKey(signing, db);
  cache.addNewPublicKeyForContextKey(bankKey(3), db);
  cache.addNewPublicKeyForContextKey(bankKey(2), db);  // older than the filed version 3
  const auto keys =
      cache.publicKeysForCountryCodeAndBankCodeContextKey(280, QStringLiteral("10020030"), db);
  ASSERT_EQ(keys.size(), 2);
  // The newer V key goes to the end of the list instead of taking the old slot, so S now comes
  // first.
  EXPECT_EQ(keys[0]->key_kind(), QStringLiteral("S"));
  EXPECT_EQ(keys[1]->key_version(), 3);
}
