#pragma once

#include "SystemError.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

namespace kvp {

// Writes the XML form of a property list (UTF-8, tab-indented, dictionary keys in text order).
// A UID is written as a dictionary with the single key "CF$UID".
class XmlPropertyListWriter {
 public:
  static QByteArray write(const QVariant& plist, SystemError* error = nullptr);
};

}  // namespace kvp
