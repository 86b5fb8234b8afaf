/*
 * Each scope saves the thread's flag and restores it when destroyed, so scopes must close in
 * reverse order.
 */
#include "Transaction.h"

namespace kvp {

namespace {
thread_local bool tDisableActions = false;
}

Transaction::Transaction(bool disableActions) : previous_(tDisableActions) {
  tDisableActions = disableActions;
}

Transaction::~Transaction() { tDisableActions = previous_; }

bool Transaction::disableActions() { return tDisableActions; }

}  // namespace kvp
