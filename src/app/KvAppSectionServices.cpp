#include "KvAppSectionServices.h"

#include "KvOverviewExternalTransactionList.h"

std::unique_ptr<KvOverviewTransactionListInterface>
KvAppSectionServices::newOverviewTransactionList() {
  return std::make_unique<KvOverviewExternalTransactionList>();
}
