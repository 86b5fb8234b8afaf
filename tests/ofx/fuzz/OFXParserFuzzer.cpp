// libFuzzer entry: every input is parsed as a document and as a cached body; what parses is read
// into statement and sign-on objects and written back as OFX text, which is parsed again.
// A crash or sanitizer report here becomes a case of the hostile-input test.
#include "KvOFXError.h"
#include "KvOFXHelper.h"
#include "KvOFXParser.h"
#include "KvOFXSignOnResponse.h"
#include "KvOFXStatementResponse.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariantList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// `depth` counts dictionaries: the parse dictionary, the body and at most maxNestingDepth
// aggregates.
void readAggregates(const QVariant& value, int depth) {
  if (value.typeId() == QMetaType::QVariantList) {
    for (const QVariant& item : value.toList()) readAggregates(item, depth);
    return;
  }
  if (value.typeId() != QMetaType::QVariantMap) return;
  if (depth > KvOFXParser::maxNestingDepth + 1) std::abort();  // the parser bounds nesting
  const QVariantMap map = value.toMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    if (it.value().typeId() == QMetaType::QVariantMap) {
      if (it.key() == QLatin1String("STMTRS"))
        (void)KvOFXStatementResponse(it.value().toMap()).description();
      if (it.key() == QLatin1String("SONRS"))
        (void)KvOFXSignOnResponse(it.value().toMap()).ofxString();
    }
    readAggregates(it.value(), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  KvOFXErrorPtr error;
  const auto dict = KvOFXParser(bytes).parseWithError(&error);
  if (dict.has_value() == (error != nullptr)) std::abort();
  if (dict) {
    readAggregates(*dict, 0);
    const QString text =
        KvOFXHelper::ofxDictionaryToString(dict->value(QStringLiteral("ofx_data")).toMap());
    (void)KvOFXParser(text.toUtf8()).parseDataAndIgnoreOfxHeader();
  }
  if (const auto body = KvOFXParser(bytes).parseDataAndIgnoreOfxHeader()) readAggregates(*body, 0);
  return 0;
}
