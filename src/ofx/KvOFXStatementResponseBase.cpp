/*
 * Passes the parsed dictionary to the content object that holds the statement's values, and has it
 * write the description under the subclass's class name.
 */
#include "KvOFXStatementResponseBase.h"

#include "KvOFXStatementTransaction.h"

KvOFXStatementResponseBase::KvOFXStatementResponseBase() = default;
KvOFXStatementResponseBase::~KvOFXStatementResponseBase() = default;

KvOFXStatementResponseBase::KvOFXStatementResponseBase(const QVariantMap& parseDict) {
  content_.read(parseDict);
}

QString KvOFXStatementResponseBase::description() const {
  return content_.description(className());
}
