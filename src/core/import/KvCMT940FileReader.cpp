/*
 * Holds the reader for the whole process in one atomic shared pointer, so threads can fetch it
 * while it is being replaced. A fetched pointer keeps its reader alive after a later install.
 */
#include "KvCMT940FileReader.h"

#include <atomic>

namespace {

std::atomic<std::shared_ptr<const KvCMT940FileReader>>& readerStorage() {
  static std::atomic<std::shared_ptr<const KvCMT940FileReader>> reader;
  return reader;
}

const std::shared_ptr<const KvCMT940FileReader>& leastDefaultReader() {
  static const auto reader = std::make_shared<const KvCMT940FileReader>();
  return reader;
}

}  // namespace

std::optional<KvCMT940FileReader::Records> KvCMT940FileReader::recordsFromMT940Data(
    const QByteArray& /*data*/, bool /*read86FieldAsOneField*/, KvErrorPtr* error,
    UnreadLines* /*unread*/) const {
  if (error) {
    *error = KvError::errorWithTitleDescription(
        QStringLiteral("The file could not be read."),
        QStringLiteral("No reader of MT940 files is installed."));
  }
  return std::nullopt;
}

std::shared_ptr<const KvCMT940FileReader> KvCMT940FileReader::installed() {
  auto reader = readerStorage().load(std::memory_order_acquire);
  // An empty slot, before the first install or after install(nullptr), falls back to one shared
  // default that refuses every file.
  return reader ? reader : leastDefaultReader();
}

void KvCMT940FileReader::install(std::shared_ptr<const KvCMT940FileReader> reader) {
  readerStorage().store(std::move(reader), std::memory_order_release);
}
