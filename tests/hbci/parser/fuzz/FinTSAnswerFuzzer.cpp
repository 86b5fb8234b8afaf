// libFuzzer entry: every input is parsed twice, with the encrypted data nested and kept as bytes.
// A crash or sanitizer report here becomes a case of the hostile-input test.
#include "KvHBCIError.h"
#include "KvHBCIMessageParser.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const bool nested : {true, false}) {
    KvHBCIMessageParser parser;
    parser.setParseInternalHNVSDSegments(nested);
    std::shared_ptr<KvHBCIError> error;
    const auto result = parser.parseMessagesError(bytes, &error);
    if (!result && (!error || error->domain() != QLatin1String("ParseError"))) std::abort();
    if (result && result->size() > bytes.count('\'') + 1) std::abort();
  }
  return 0;
}
