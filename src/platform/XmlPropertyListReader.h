#pragma once

#include "PropertyList.h"

namespace kvp {

// Reads the XML form. A dictionary whose only key is "CF$UID" with an integer reads as a UID.
// Nesting and the number of values are bounded by the limits.
class XmlPropertyListReader {
 public:
  static QVariant read(const QByteArray& data, const PropertyList::Limits& limits,
                       SystemError* error = nullptr);
};

}  // namespace kvp
