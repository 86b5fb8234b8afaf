/*
 * Keeps one process-wide factory in a mutex-guarded slot that is filled with the default on first
 * read.
 */
#include "SepaPainMessageFactory.h"

#include "SepaPainMessage.h"

#include <mutex>

namespace {

std::mutex& painFactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Access only with the mutex held; the accessor itself takes no lock.
std::shared_ptr<const SepaPainMessageFactory>& painFactorySlot() {
  static std::shared_ptr<const SepaPainMessageFactory> factory;
  return factory;
}

}  // namespace

std::shared_ptr<SepaPainMessage> SepaPainMessageFactory::create(
    std::optional<qint32> /*transactionType*/,
    const std::optional<QStringList>& /*sepaDataFormats*/) const {
  return nullptr;
}

std::shared_ptr<const SepaPainMessageFactory> SepaPainMessageFactory::installed() {
  // The lock spans test, creation and the copying of the result, so concurrent first callers share
  // one default factory.
  const std::lock_guard lock(painFactoryMutex());
  if (!painFactorySlot()) {
    painFactorySlot() = std::make_shared<const SepaPainMessageFactory>();
  }
  return painFactorySlot();
}

void SepaPainMessageFactory::install(std::shared_ptr<const SepaPainMessageFactory> factory) {
  const std::lock_guard lock(painFactoryMutex());
  painFactorySlot() = std::move(factory);
}
