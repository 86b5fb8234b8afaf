#pragma once

#include <QtCore/QString>

// The error domain that marks an order whose outcome is unknown: it went to the bank, and the
// bank's own answer to it was not read, so the bank may have carried it out. The dialog decides
// it (KvHBCIDialogBase); whoever shows the error reads it from the domain.
struct KvHBCIOrderOutcome {
  static QString unknownDomain() { return QStringLiteral("OrderOutcomeUnknown"); }
};
