#pragma once

#include "Decimal.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

class KvCDAccount;
class KvCDAccountRelationship;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDContact;
class KvCDEntry;
class KvCDRecurringRule;
class KvCDSplitEntry;

// Building the contents of a database entry by entry, as the demo database does: the transactions
// manager's operations, declared here so that code below the transactions subsystem can reach
// them through the accounts manager (KvCAccountsManagerInterface::entryBuilder). The defaults make
// nothing: null or false.
class KvCEntryBuilderInterface {
 public:
  virtual ~KvCEntryBuilderInterface() = default;
  virtual KvCDEntry* addNewTransactionWithDateAmountToAccount(const QDateTime& /*date*/,
                                                              const kvp::Decimal& /*amount*/,
                                                              KvCDAccount* /*account*/) {
    return nullptr;
  }
  virtual KvCDSplitEntry* addNewSplitToTransaction(KvCDEntry* /*entry*/) { return nullptr; }
  virtual bool setTitleForTransaction(const QString& /*title*/, KvCDBasisEntry* /*object*/) {
    return false;
  }
  virtual bool setTitleForSplit(const QString& /*title*/, KvCDSplitEntry* /*split*/) {
    return false;
  }
  virtual bool changeCategoryToForTransaction(KvCDCategory* /*category*/,
                                              KvCDBasisEntry* /*object*/) {
    return false;
  }
  virtual bool changeCategoryToForSplit(KvCDCategory* /*category*/, KvCDSplitEntry* /*split*/) {
    return false;
  }
  virtual bool changeAmountToForSplit(const kvp::Decimal& /*amount*/, KvCDSplitEntry* /*split*/) {
    return false;
  }
  virtual bool setFlagNewImportToForTransaction(bool /*mark*/, KvCDEntry* /*entry*/) {
    return false;
  }
  virtual bool changeTransferTextForEntry(const QString& /*text*/, KvCDBasisEntry* /*object*/) {
    return false;
  }
  virtual bool changeTransferContactForEntry(KvCDContact* /*contact*/, KvCDBasisEntry* /*object*/) {
    return false;
  }
  virtual bool changeTransferAccountRelationForEntry(KvCDAccountRelationship* /*relation*/,
                                                     KvCDBasisEntry* /*object*/) {
    return false;
  }
  virtual bool transferEntriesToAccountError(const QList<KvCDBasisEntry*>& /*objects*/,
                                             KvCDAccount* /*account*/, KvErrorPtr* /*error*/) {
    return false;
  }
  virtual KvCDRecurringRule*
  createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(KvCDEntry* /*entry*/,
                                                                            qint64 /*code*/,
                                                                            qint64 /*factor*/,
                                                                            KvErrorPtr* /*error*/) {
    return nullptr;
  }
};
