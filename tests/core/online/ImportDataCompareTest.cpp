// Whether two stored import-data dictionaries are one bank transaction: the online import's
// duplicate check and the database merge both decide by these.

#include "KvCOnlineAccountSyncManager.h"

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

using Dict = std::optional<QVariantMap>;

// A null pointer leaves the key out altogether, which the cases below distinguish from a line that
// is there but differs.
QVariantMap mt940Lines(const char* line61, const char* line86) {
  QVariantMap dict;
  if (line61) dict.insert(QStringLiteral("61"), QByteArray(line61));
  if (line86) dict.insert(QStringLiteral("86"), QByteArray(line86));
  return dict;
}

// The two sides are optional, so a case can tell a missing dictionary from an empty one: two
// missing ones are not the same, two empty ones are.
struct MT940Case {
  const char* name;
  Dict a;
  Dict b;
  bool same;
};

TEST(ImportDataCompare, MT940LinesDecideWithTheBusinessCodeIgnored) {
  const MT940Case cases[] = {
      {"missing side", std::nullopt, mt940Lines("x", "y"), false},
      {"both missing", std::nullopt, std::nullopt, false},
      {"neither line", QVariantMap(), QVariantMap(), true},
      {"equal", mt940Lines("2401050105D12,50NTRFNONREF", "166?00GUTSCHRIFT"),
       mt940Lines("2401050105D12,50NTRFNONREF", "166?00GUTSCHRIFT"), true},
      {"61 only on one side", mt940Lines("a", nullptr), mt940Lines(nullptr, nullptr), false},
      {"61 differs", mt940Lines("a", "166?00X"), mt940Lines("b", "166?00X"), false},
      {"86 only on one side", mt940Lines("a", "166?00X"), mt940Lines("a", nullptr), false},
      {"61 equal, no 86", mt940Lines("a", nullptr), mt940Lines("a", nullptr), true},
      {"first three bytes differ", mt940Lines("a", "166?00X"), mt940Lines("a", "835?00X"), true},
      {"fourth byte differs", mt940Lines("a", "166?00X"), mt940Lines("a", "166X00X"), false},
      {"lengths differ", mt940Lines("a", "166?00X"), mt940Lines("a", "835?00XY"), false},
      {"three bytes only", mt940Lines("a", "166"), mt940Lines("a", "835"), false},
      {"four bytes, code differs", mt940Lines("a", "166?"), mt940Lines("a", "835?"), true},
  };
  for (const MT940Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KvCOnlineAccountSyncManager::sameMT940ImportDataDictsDictB(c.a, c.b), c.same);
    // Asked with the sides swapped as well, because the result must not depend on which dictionary
    // is the stored one.
    EXPECT_EQ(KvCOnlineAccountSyncManager::sameMT940ImportDataDictsDictB(c.b, c.a), c.same);
  }
}

// Only the original bytes decide. Equal amounts do not help when those bytes differ or are missing
// on both sides.
TEST(ImportDataCompare, CardRecordsMustBeByteEqual) {
  // The amount is the same in each record, so a different result can only come from the bytes.
  const auto record = [](const QByteArray& bytes) {
    return QVariantMap{{QStringLiteral("original_data"), bytes},
                       {QStringLiteral("amount"), QVariant::fromValue(kvp::Decimal(5))}};
  };
  using M = KvCOnlineAccountSyncManager;
  EXPECT_TRUE(M::sameDKKKUImportDataDictsDictB(record("R1"), record("R1")));
  // One trailing space is enough to make two records different, so nothing is trimmed before
  // comparing.
  EXPECT_FALSE(M::sameDKKKUImportDataDictsDictB(record("R1"), record("R1 ")));
  EXPECT_FALSE(M::sameDKKKUImportDataDictsDictB(record("R1"), std::nullopt));
  EXPECT_FALSE(M::sameDKKKUImportDataDictsDictB(QVariantMap{{QStringLiteral("amount"), 1}},
                                                QVariantMap{{QStringLiteral("amount"), 1}}));
}

// Leaves out the key of a null ID, an invalid date or a null amount, so a case can show what
// happens when one part is missing. The test is for null: an empty but non-null ID would be
// stored.
QVariantMap ofx(const QString& source, const QString& fitid, const QDateTime& posted,
                const char* amount) {
  QVariantMap dict{{QStringLiteral("originalDataString"), source}};
  if (!fitid.isNull()) dict.insert(QStringLiteral("fiTransactionID"), fitid);
  if (posted.isValid()) dict.insert(QStringLiteral("datePosted"), posted);
  if (amount)
    dict.insert(QStringLiteral("amount"),
                QVariant::fromValue(kvp::Decimal::fromString(QString::fromLatin1(amount))));
  return dict;
}

// Equal source text settles the matter alone. If the texts differ, ID, day and amount must all be
// present and agree; if one is missing on both sides, the entries are not the same.
TEST(ImportDataCompare, OFXFallsBackToIdDayAndRoundedAmount) {
  const QTimeZone utc = QTimeZone::utc();
  // Morning and evening are eleven and a half hours apart but share a date and match. The third
  // time is exactly one day after the first and does not.
  const QDateTime morning(QDate(2024, 1, 5), QTime(8, 0), utc);
  const QDateTime evening(QDate(2024, 1, 5), QTime(19, 30), utc);
  const QDateTime nextDay(QDate(2024, 1, 6), QTime(8, 0), utc);
  // The amounts are compared after rounding: 10.004 becomes 10.00 and matches 10.00, while 10.01
  // stays different. "10.00" and "10" are equal too, so the number of written decimals plays no
  // part.
  struct Case {
    const char* name;
    Dict a;
    Dict b;
    bool same;
  } cases[] = {
      {"same source text", ofx("<STMTTRN>1", {}, {}, nullptr), ofx("<STMTTRN>1", {}, {}, nullptr),
       true},
      {"missing dictionary", ofx("s", "F1", morning, "1"), std::nullopt, false},
      {"no source text", QVariantMap{{QStringLiteral("fiTransactionID"), QStringLiteral("F1")}},
       QVariantMap{{QStringLiteral("fiTransactionID"), QStringLiteral("F1")}}, false},
      {"id, times on one day", ofx("s1", "F1", morning, "10.00"), ofx("s2", "F1", evening, "10"),
       true},
      {"id, next day", ofx("s1", "F1", morning, "10.00"), ofx("s2", "F1", nextDay, "10.00"), false},
      {"other id", ofx("s1", "F1", morning, "10.00"), ofx("s2", "F2", morning, "10.00"), false},
      {"no id", ofx("s1", {}, morning, "10.00"), ofx("s2", {}, morning, "10.00"), false},
      {"amount rounds equal", ofx("s1", "F1", morning, "10.004"), ofx("s2", "F1", morning, "10.00"),
       true},
      {"amount differs", ofx("s1", "F1", morning, "10.01"), ofx("s2", "F1", morning, "10.00"),
       false},
      {"no amount", ofx("s1", "F1", morning, nullptr), ofx("s2", "F1", morning, nullptr), false},
      {"no date", ofx("s1", "F1", {}, "1"), ofx("s2", "F1", {}, "1"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KvCOnlineAccountSyncManager::sameOFXImportDataDictsDictB(c.a, c.b), c.same);
    // The swapped call shows that this comparison is symmetric too, including the case with one
    // dictionary missing.
    EXPECT_EQ(KvCOnlineAccountSyncManager::sameOFXImportDataDictsDictB(c.b, c.a), c.same);
  }
}

}  // namespace
