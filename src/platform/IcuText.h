#pragma once

#include <QtCore/QString>

#include <unicode/utypes.h>

namespace kvp::icutext {

// QString and ICU both hold UTF-16; these views avoid copies.
inline const UChar* chars(const QString& text) {
  return reinterpret_cast<const UChar*>(text.utf16());
}
inline int32_t length(const QString& text) { return static_cast<int32_t>(text.size()); }

// Runs an ICU "preflight then fill" function that writes UTF-16 text: fill(buffer, capacity,
// status) returns the needed length.
template <typename Fill>
QString read(Fill fill) {
  UChar small[128];
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = fill(small, 128, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    QString out(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    fill(reinterpret_cast<UChar*>(out.data()), needed, &status);
    return U_FAILURE(status) ? QString() : out;
  }
  if (U_FAILURE(status)) return QString();
  return QString(reinterpret_cast<const QChar*>(small), needed);
}

}  // namespace kvp::icutext
