/*
 * Decodes UTF-8, using a separate decoder only for bytes that start with EF BB BF, whose U+FEFF
 * must survive.
 */
#include "Utf8Text.h"

#include <QtCore/QStringDecoder>

namespace kvp {

QString Utf8Text::decode(QByteArrayView bytes) {
  if (!bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(bytes);
}

}  // namespace kvp
