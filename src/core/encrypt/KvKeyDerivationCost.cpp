#include "KvKeyDerivationCost.h"

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

int KvKeyDerivationCost::keyFileRounds() {
  return cheapRequested() ? kCheapKeyFileRounds : kKeyFileRounds;
}

int KvKeyDerivationCost::storeRounds() {
  return cheapRequested() ? kCheapStoreRounds : kStoreRounds;
}

bool KvKeyDerivationCost::cheapRequested() {
#ifdef KV_CHEAP_KEY_DERIVATION
  // Read at every call: a test sets and clears it to check the shipped counts too.
  return qgetenv("KAVARO_TEST_KEY_DERIVATION") == "cheap";
#else
  return false;
#endif
}
