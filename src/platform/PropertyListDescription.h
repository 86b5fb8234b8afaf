#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace kvp {

// The standard text form of property-list values, as log texts show dictionaries:
//   {
//       key = value;
//       "two words" = (
//           1,
//           2
//       );
//   }
// Texts are quoted when they hold anything but letters, digits, "_", "." or "$"; data is
// written as <hex bytes>, dates as "yyyy-MM-dd HH:mm:ss +0000".
class PropertyListDescription {
 public:
  static QString describe(const QVariant& value);
};

}  // namespace kvp
