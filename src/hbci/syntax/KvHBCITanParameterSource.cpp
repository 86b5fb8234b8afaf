/*
 * Keeps one process-wide TAN parameter source behind a mutex. installed() fills an empty slot with
 * the default source, so install() with null merely clears the slot and the next installed() call
 * creates a new default.
 */
#include "KvHBCITanParameterSource.h"

#include <mutex>

namespace {

std::mutex& sourceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const KvHBCITanParameterSource>& installedSource() {
  static std::shared_ptr<const KvHBCITanParameterSource> source;
  return source;
}

}  // namespace

std::shared_ptr<const KvHBCITanParameterSource> KvHBCITanParameterSource::installed() {
  const std::lock_guard lock(sourceMutex());
  if (!installedSource()) {
    installedSource() = std::make_shared<const KvHBCITanParameterSource>();
  }
  return installedSource();
}

void KvHBCITanParameterSource::install(std::shared_ptr<const KvHBCITanParameterSource> source) {
  const std::lock_guard lock(sourceMutex());
  installedSource() = std::move(source);
}
