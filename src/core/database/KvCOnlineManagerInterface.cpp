#include "KvCOnlineManagerInterface.h"

bool KvCOnlineManagerInterface::importOFXTransactionsFromFileImportToAccountWithImportSettings(
    const QList<std::shared_ptr<KvOFXStatementTransaction>>& transactions, KvCDAccount* account,
    const QVariantMap& /*settings*/, KvErrorPtr* error) {
  if (transactions.isEmpty() || !account) return true;
  KvError::chainError(
      error, KvError::errorWithTitleDescription(
                 QStringLiteral("The transactions could not be imported."),
                 QStringLiteral(
                     "This program cannot import transactions of OFX files into accounts yet.")));
  return false;
}
