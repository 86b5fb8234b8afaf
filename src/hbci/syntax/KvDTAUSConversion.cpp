/*
 * Holds one conversion for the whole process in a slot behind a mutex. installed() fills an empty
 * slot with the pass-through default and returns a copy of the shared pointer, so a caller's
 * conversion stays alive when install() replaces the slot in the meantime.
 */
#include "KvDTAUSConversion.h"

#include <mutex>

namespace {

std::mutex& conversionMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const KvDTAUSConversion>& conversionSlot() {
  static std::shared_ptr<const KvDTAUSConversion> conversion;
  return conversion;
}

}  // namespace

QString KvDTAUSConversion::toDTAUS(const QString& text) const { return text; }

QString KvDTAUSConversion::fromDTAUS(const QString& text) const { return text; }

bool KvDTAUSConversion::isValid(const QString&) const { return true; }

std::shared_ptr<const KvDTAUSConversion> KvDTAUSConversion::installed() {
  const std::lock_guard lock(conversionMutex());
  if (!conversionSlot()) {
    conversionSlot() = std::make_shared<const KvDTAUSConversion>();
  }
  return conversionSlot();
}

void KvDTAUSConversion::install(std::shared_ptr<const KvDTAUSConversion> conversion) {
  const std::lock_guard lock(conversionMutex());
  conversionSlot() = std::move(conversion);
}
