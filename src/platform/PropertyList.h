#pragma once

#include "SystemError.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

namespace kvp {

// Property lists in XML and binary ("bplist00") form. Values are QVariants:
//   dictionary  QVariantMap (or QVariantHash when writing), string keys
//   array       QVariantList (or QStringList when writing)
//   string      QString            data     QByteArray
//   date        QDateTime (UTC)    boolean  bool
//   integer     qint64 (quint64 above the signed range; any integer type when writing)
//   real        double (float when writing)
//   UID         kvp::PropertyListUID
// Reading is defensive: the input may come from another device or an imported file, so size,
// object count and nesting are bounded and every offset is checked; bad input gives an invalid
// QVariant and an error in the Cocoa domain (PropertyListReadCorruptError), never a crash.
// Bounds for reading data from outside.
struct PropertyListLimits {
  qint64 maxBytes = 64 * 1024 * 1024;
  qint64 maxObjects = 4 * 1024 * 1024;
  int maxDepth = 256;
};

class PropertyList {
 public:
  enum class Format { Xml, Binary };

  using Limits = PropertyListLimits;

  enum class Kind { Invalid, Dictionary, Array, String, Data, Date, Integer, Real, Boolean, UID };
  // What a value is as a property list (Invalid for anything that cannot be written).
  static Kind kindOf(const QVariant& value);

  // Empty data and an error (PropertyListWriteInvalidError) when `plist` holds a value that is
  // not a property list, a dictionary key that is not a text, or is nested too deep.
  static QByteArray dataFromPropertyList(const QVariant& plist, Format format,
                                         SystemError* error = nullptr);

  // Reads either form (binary when the data starts with "bplist").
  static QVariant propertyListFromData(const QByteArray& data, Format* format = nullptr,
                                       SystemError* error = nullptr,
                                       const Limits& limits = Limits());

  // Seconds between 1970-01-01 and 2001-01-01, the reference date of binary dates.
  static constexpr qint64 kReferenceDateOffset = 978307200;

  static SystemError readError(const QString& reason);
  static SystemError writeError(const QString& reason);
};

}  // namespace kvp
