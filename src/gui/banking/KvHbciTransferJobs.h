#pragma once

#include <QtCore/QString>

#include <optional>
#include <span>

// The payment orders of the payment-order form as one table: each new-order job with its title,
// its field family (SEPA or national), its extra fields, its limits and the job that changes an
// order of its kind held at the bank. Plain constant data; safe from any thread.
struct KvHbciTransferJob {
  enum class Family { Sepa, National };
  enum class Schedule { None, Dated, Standing };

  const char* code;      // FinTS segment code of the new order ("HKCCS")
  const char* titleKey;  // menu text and window title
  Family family;
  Schedule schedule;
  bool rebooking;          // the user's own accounts are offered as payees
  const char* changeCode;  // the job that changes a held order of this kind; null: none

  bool isSepa() const { return family == Family::Sepa; }
  // Longest payee name and purpose line of the family; at most this many purpose lines for SEPA
  // (national: the bank's parameters decide).
  int payeeLimit() const { return isSepa() ? 70 : 54; }
  int purposeLineLimit() const { return isSepa() ? 35 : 27; }
  static constexpr int kSepaPurposeLines = 4;

  // The eight jobs in menu order.
  static std::span<const KvHbciTransferJob> all();
  // The row of a new-order code; none for any other text.
  static const KvHbciTransferJob* forCode(const QString& code);
  // The row whose change job is `changeCode`; none when no row names it.
  static const KvHbciTransferJob* forChangeCode(const QString& changeCode);
  // Whether a finished job of this code created, changed or deleted a standing order or scheduled
  // transfer, so the orders held at the bank are fetched again.
  static bool touchesHeldOrders(const QString& code);
  // Whether the code is one of the change jobs that edit mode sends.
  static bool isChangeJob(const QString& code);
};
