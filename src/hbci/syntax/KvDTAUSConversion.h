#pragma once

#include <QtCore/QString>

// The DTAUS character conversion that order segments apply to recipient names and purposes.
// The banking-formats library installs its converter at start-up; without one the text passes
// unchanged (tests install a stand-in).
namespace KvDTAUSConversion {

using Converter = QString (*)(const QString&);

inline Converter& converterStorage() {
  static Converter converter = nullptr;
  return converter;
}

inline void installConverter(Converter converter) { converterStorage() = converter; }

// `stringToDTAUS:`.
inline QString stringToDTAUS(const QString& text) {
  const Converter c = converterStorage();
  return c ? c(text) : text;
}

}  // namespace KvDTAUSConversion
