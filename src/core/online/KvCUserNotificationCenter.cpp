/*
 * Keeps the process-wide notification centre in one shared slot, which the setter fills and the
 * getter reads as a pointer the caller does not own.
 */
#include "KvCUserNotificationCenter.h"

namespace {

std::shared_ptr<KvCUserNotificationCenter>& installedCenter() {
  static std::shared_ptr<KvCUserNotificationCenter> center;
  return center;
}

}  // namespace

KvCUserNotificationCenter* KvCUserNotificationCenter::defaultUserNotificationCenter() {
  return installedCenter().get();
}

void KvCUserNotificationCenter::setDefaultUserNotificationCenter(
    std::shared_ptr<KvCUserNotificationCenter> center) {
  installedCenter() = std::move(center);
}
