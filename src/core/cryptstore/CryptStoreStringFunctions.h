#pragma once

#include <QtCore/QString>

struct sqlite3;

// The two text-matching SQL functions every store connection registers:
//   CryptStoreStringSearch(value, pattern, flags, mode)  mode 0 begins with, 1 ends with, 2 contains
//   CryptStoreLike(value, pattern, flags)                "*" any run, "?" one character, "\" escapes
// Flags: 1 case-insensitive, 128 diacritic-insensitive (129 both), 0 exact. Lengths and positions
// count UTF-16 units. Pure functions without state; safe on any thread.
class CryptStoreStringFunctions
{
public:
    enum Flag : int { CaseInsensitive = 1, DiacriticInsensitive = 128 };
    enum Mode : int { BeginsWith = 0, EndsWith = 1, Contains = 2 };

    static bool stringSearch(const QString& value, const QString& pattern, int flags, int mode);
    static bool like(const QString& value, const QString& pattern, int flags);

    // Registers both functions on the connection; false when either registration fails.
    static bool registerOn(sqlite3* database);

private:
    static QString folded(const QString& text, int flags);
    static bool findWithin(const QString& text, const QString& pattern, int flags);
};
