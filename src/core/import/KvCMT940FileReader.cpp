#include "KvCMT940FileReader.h"

#include <atomic>

namespace {

std::atomic<std::shared_ptr<const KvCMT940FileReader>>& readerStorage() {
  static std::atomic<std::shared_ptr<const KvCMT940FileReader>> reader;
  return reader;
}

}  // namespace

std::shared_ptr<const KvCMT940FileReader> KvCMT940FileReader::installed() {
  return readerStorage().load(std::memory_order_acquire);
}

void KvCMT940FileReader::install(std::shared_ptr<const KvCMT940FileReader> reader) {
  readerStorage().store(std::move(reader), std::memory_order_release);
}
