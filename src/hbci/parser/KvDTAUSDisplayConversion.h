#pragma once

#include <QtCore/QString>

// The conversion of texts in the DTAUS character repertoire to display text (`dtausToString:`),
// applied to payee names and purposes of the bank's order lists. The banking-formats library
// installs its converter at start-up; without one the text passes unchanged.
namespace KvDTAUSDisplayConversion {

using Converter = QString (*)(const QString&);

inline Converter& converterStorage() {
  static Converter converter = nullptr;
  return converter;
}

inline void installConverter(Converter converter) { converterStorage() = converter; }

inline QString dtausToString(const QString& text) {
  const Converter c = converterStorage();
  return c ? c(text) : text;
}

}  // namespace KvDTAUSDisplayConversion
