#pragma once

#include <QtCore/QString>

struct sqlite3;

// The text SQL functions every store connection registers, with the very rules of the object
// graph's in-memory evaluation (kvp::StringMatching), so that a fetch from the store and a
// search among unsaved objects find the same texts:
//   CryptStoreStringSearch(value, pattern, flags, mode)  mode 0 begins with, 1 ends with, 2
//   contains CryptStoreLike(value, pattern, flags)                "*" any run, "?" one character,
//   "\" escapes CryptStoreFold(value, flags)                         the text as compared under the
//   flags; other
//                                                        values unchanged (for ==[c], <[d], IN[cd]
//                                                        ...)
//   CryptStoreStringSearchAny(pattern, flags, mode, value...)  1 when any value holds the
//                                                        pattern (an OR of searches of one text)
//   regexp(pattern, value) and regexp(pattern, value, flags)
//                                                        whole-value regular-expression match (the
//                                                        REGEXP operator); a bad pattern fails the
//                                                        statement with an error
// Flags: 1 case-insensitive, 128 diacritic-insensitive (129 both), 0 exact. A NULL value or
// pattern gives 0 (CryptStoreFold: NULL). Functions without state; safe on any thread.
class CryptStoreStringFunctions {
 public:
  enum Flag : int { CaseInsensitive = 1, DiacriticInsensitive = 128 };
  enum Mode : int { BeginsWith = 0, EndsWith = 1, Contains = 2 };

  static bool stringSearch(const QString& value, const QString& pattern, int flags, int mode);
  static bool like(const QString& value, const QString& pattern, int flags);
  static QString fold(const QString& text, int flags);

  // Registers the functions on the connection; false when any registration fails.
  static bool registerOn(sqlite3* database);
};
