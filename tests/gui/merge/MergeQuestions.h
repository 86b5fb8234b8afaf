/*
 * Builds merge questions for the tests without an engine or a database. A plain dictionary stands
 * for an entry, two values go into a question as its sides, and the flags set on it decide its
 * kind. The finished questions are shared pointers to const, so a test can show one but not change
 * it.
 */
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <memory>

#include "Decimal.h"
#include "KvCMergeConflictQuest.h"

namespace mergeguitest {

// Passing std::nullopt leaves the amount key out altogether; leaving the argument out gives 12.50.
inline QVariantMap entryDict(
    const QString& title, const QString& comment,
    std::optional<kvp::Decimal> amount = kvp::Decimal::fromString(u"12.50")) {
  // The date is fixed and in UTC, so neither clock nor time zone changes the dictionary.
  QVariantMap dict{{"ObjectClass", "KvCDEntry"},
                   {"title", title},
                   {"comment", comment},
                   {"is_active", true},
                   {"date", QDateTime(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc())},
                   {"account", QVariantMap{{"ObjectClass", "KvCDAccount"}, {"title", "Giro"}}},
                   {"category", QVariantMap{{"ObjectClass", "KvCDCategory"}, {"name", "Food"}}}};
  if (amount) dict.insert("amount", QVariant::fromValue(*amount));
  return dict;
}

// A conflict question as the engine asks it (always buttons; both when `both`).
inline std::shared_ptr<const KvCMergeConflictQuest> conflictQuestion(const QVariant& a,
                                                                     const QVariant& b,
                                                                     bool both = false,
                                                                     const QString& property = {},
                                                                     const QVariant& context = {}) {
  auto quest = std::make_shared<KvCMergeConflictQuest>(QStringLiteral("Which version?"), a, b);
  quest->setShowAlwaysButtons(true);
  quest->setShowBothButton(both);
  quest->setPropertyToHighlight(property);
  quest->setContextObject(context);
  return quest;
}

inline std::shared_ptr<const KvCMergeConflictQuest> sameObjectQuestion(const QVariant& a,
                                                                       const QVariant& b) {
  auto quest = std::make_shared<KvCMergeConflictQuest>(QStringLiteral("The same?"), a, b);
  quest->setIsSameObjectQuestion(true);
  return quest;
}

// The number goes into both titles, so n = 3 gives "Rent 3" twice and the sides differ only in the
// highlighted comment, paid against late.
inline std::shared_ptr<const KvCMergeConflictQuest> entryQuestion(int n = 0) {
  return conflictQuestion(entryDict(QStringLiteral("Rent %1").arg(n), QStringLiteral("paid")),
                          entryDict(QStringLiteral("Rent %1").arg(n), QStringLiteral("late")), true,
                          QStringLiteral("comment"));
}

}  // namespace mergeguitest
