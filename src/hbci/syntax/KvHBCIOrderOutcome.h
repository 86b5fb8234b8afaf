#pragma once

#include <QtCore/QString>

// What is known of a job that moves money or changes the bank's orders, from what went out and
// what the bank said about that job alone:
// - None: no message that may carry it out is on its way or was answered with a verdict (before
//   it went out, or the bank accepted it and waits for its TAN).
// - InDoubt: a message that may carry it out went out and the bank's own answer to it was not
//   read; the bank may have carried it out.
// - Executed: the bank's return codes for the job's segment or its TAN say it was carried out.
// - Refused: the bank's return codes for the job's segment or its TAN, or for the whole message,
//   refuse it.
// Executed and Refused are final: nothing later in the dialog changes them.
enum class KvHBCIOrderVerdict { None, InDoubt, Executed, Refused };

// The error domain that marks an order whose outcome is unknown: it went to the bank, and the
// bank's own answer to it was not read, so the bank may have carried it out. The dialog decides
// it (KvHBCIDialogBase); whoever shows the error reads it from the domain.
struct KvHBCIOrderOutcome {
  static QString unknownDomain() { return QStringLiteral("OrderOutcomeUnknown"); }
  // The key of the job's result under which the fault that followed an executed order stands (a
  // KvHBCIErrorPtr): the order was carried out, the fault is told beside it.
  static QString laterFaultKey() { return QStringLiteral("faultAfterOrderCarriedOut"); }
};
