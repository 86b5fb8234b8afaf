#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

#include "Decimal.h"
#include "KvTransactionListOnlineServices.h"

class KvCDAccount;
class KvCDateFormatter;

// What the orders pane reads of an order held at the bank, whatever its kind: the kind by exact
// class, the account cache and jobs of the kind, and the texts its row shows. Stateless helpers
// over KvTransactionListHeldOrder; main thread only.
class KvHeldOrder {
 public:
  // In the order of the pane's groups.
  enum class Kind { None = -1, Standing = 0, SepaStanding = 1, Scheduled = 2, SepaScheduled = 3 };
  static constexpr int kKindCount = 4;

  // The row texts that take the date reader, the date formatter and the localized rule words,
  // each distinct one made once while this lives: the pane keeps one per rebuild, so a change of
  // the user's date style shows at the next rebuild. Main thread only.
  class RowTexts {
   public:
    // The bank's date text as the interface shows it; empty when `reader` does not read it.
    QString shownDate(const QString& text, KvCDateFormatter* reader);
    QString periodDescription(const QString& unit, qint64 interval, qint64 day);

   private:
    QHash<QString, QString> hbciDates_;
    QHash<QString, QString> sepaDates_;
    QHash<QString, QString> periods_;
  };

  // The order a cache element holds; none for anything else. The kind is the held object's exact
  // class: a domestic standing order is never taken for a scheduled transfer.
  static KvTransactionListHeldOrder fromVariant(const QVariant& value);
  static Kind kindOf(const KvTransactionListHeldOrder& order);
  static bool isOrder(const KvTransactionListHeldOrder& order) {
    return kindOf(order) != Kind::None;
  }
  // The account's cache of the kind (none: not loaded since the database was opened).
  static const std::optional<QVariantList>* cacheOfAccount(const KvCDAccount* account, Kind kind);
  static QString listJobOfKind(Kind kind);    // "HKDAB", "HKCDB", "HKTUB", "HKCSB"
  static QString deleteJobOfKind(Kind kind);  // "HKDAL", "HKCDL", "HKTUL", "HKCSL"
  static QString groupTitleKeyOfKind(Kind kind);
  static QString cellIdentifierOfKind(Kind kind);
  // The cache's key path the accounts manager reports.
  static QString cacheKeyPathOfKind(Kind kind);

  // The bank's identification of the order (empty when the bank gave none).
  static QString identification(const KvTransactionListHeldOrder& order);
  // Whether two values hold the same order: same kind and identification, or the same object.
  static bool sameOrder(const KvTransactionListHeldOrder& a, const KvTransactionListHeldOrder& b);
  // The bank allows deleting it: a domestic standing order's flag when the bank gave one, the
  // SEPA orders' flags; scheduled domestic transfers carry none (allowed).
  static bool deletableFlag(const KvTransactionListHeldOrder& order);

  // ---- Texts of the rows
  static QString purpose(const KvTransactionListHeldOrder& order);
  static QString recipientName(const KvTransactionListHeldOrder& order);
  static QString accountIdentifier(const KvTransactionListHeldOrder& order);
  static QString bankIdentifier(const KvTransactionListHeldOrder& order);
  // Name, then " (account, bank)" or " (one of them)".
  static QString recipientLine(const KvTransactionListHeldOrder& order);
  // The amount its text gives in the notation of its kind; none when the text does not read.
  static std::optional<kvp::Decimal> amount(const KvTransactionListHeldOrder& order);
  // The SEPA creditor IBAN (cleaned) for the contact look-up; empty for domestic orders.
  static QString creditorIBAN(const KvTransactionListHeldOrder& order);
  // A scheduled transfer's execution day in the short date style; empty when none reads.
  static QString executionDateText(const KvTransactionListHeldOrder& order,
                                   RowTexts* texts = nullptr);
  // A standing order's rule and dates, e.g. "Monthly, on the 15th, (from 1/3/26)"; empty
  // without rule.
  static QString periodLine(const KvTransactionListHeldOrder& order, RowTexts* texts = nullptr);
  static QString periodDescription(const QString& unit, qint64 interval, qint64 day);
  static QString dateDescriptions(const QString& first, const QString& last,
                                  RowTexts* texts = nullptr);
  // The kind's own line: a standing order's period line, a scheduled transfer's execution day.
  static QString kindLine(const KvTransactionListHeldOrder& order, RowTexts* texts = nullptr);
};
