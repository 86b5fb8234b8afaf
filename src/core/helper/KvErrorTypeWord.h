#pragma once

#include <QtCore/QString>

// The word an error's log text names its type with: "INFORMATION", "WARNING", "ERROR",
// "QUESTION" or "UNKNOWN". Header-only, so that the banking libraries' errors, which do not link
// the helper library, share it with `KvError`; every error class numbers its types alike
// (Information 8, Warning 16, Error 32, Question 64).
inline QString kvErrorTypeWord(qint32 type) {
  switch (type) {
    case 8:
      return QStringLiteral("INFORMATION");
    case 16:
      return QStringLiteral("WARNING");
    case 32:
      return QStringLiteral("ERROR");
    case 64:
      return QStringLiteral("QUESTION");
    default:
      return QStringLiteral("UNKNOWN");
  }
}
