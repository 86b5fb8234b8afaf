#pragma once

#include "SystemError.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

namespace kvp {

// Writes the binary form ("bplist00") of a property list. Equal scalar values (texts, numbers,
// data, dates, UIDs) are stored once and referenced from every place they occur, as the
// format's readers expect; containers are stored once per occurrence.
class BinaryPropertyListWriter {
 public:
  static QByteArray write(const QVariant& plist, SystemError* error = nullptr);
};

}  // namespace kvp
