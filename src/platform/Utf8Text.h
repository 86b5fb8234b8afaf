#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

namespace kvp {

// Decoding of stored or received UTF-8 text. Qt's QString::fromUtf8 drops a leading U+FEFF as
// a byte-order mark; in stored text (a password, a name, an archived string) that character is
// part of the value and must come back. Safe on any thread.
class Utf8Text {
 public:
  // The text of `bytes`, every character kept (a leading U+FEFF included); invalid sequences
  // become U+FFFD, as with QString::fromUtf8. Null bytes give a null text.
  static QString decode(QByteArrayView bytes);
};

}  // namespace kvp
