#pragma once

#include "PropertyList.h"

namespace kvp {

// Reads the binary form ("bplist00"). Every offset, length and reference is checked against the
// data, shared objects are read once (so a small file cannot expand into a huge tree), a
// container that contains itself is refused, and the limits bound size, count and nesting.
class BinaryPropertyListReader {
 public:
  static QVariant read(const QByteArray& data, const PropertyList::Limits& limits,
                       SystemError* error = nullptr);
};

}  // namespace kvp
