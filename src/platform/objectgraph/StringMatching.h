#pragma once

#include <QtCore/QString>

namespace kvp {

// The text comparisons of the string operators of predicates (BEGINSWITH, ENDSWITH,
// CONTAINS, LIKE) under the options [c] and [d]. One implementation for both back ends: the
// in-memory evaluation calls it directly and a store's SQL functions call it too, so both
// match the same texts.
//  - case-insensitive: both texts are case-folded (full Unicode folding);
//  - diacritic-insensitive: both texts are decomposed (NFD) and combining marks dropped, so
//    'é' matches 'e' and 'E' with both options.
// Options are ComparisonOption bits (CaseInsensitive 1, DiacriticInsensitive 2).
class StringMatching {
public:
    enum class SearchMode { BeginsWith = 0, EndsWith = 1, Contains = 2 };

    // The text as compared under `options`.
    static QString fold(const QString& text, int options);

    // Whether `pattern` occurs in `value` at the start, at the end or anywhere. A null value or
    // pattern never matches; an empty pattern matches any value.
    static bool search(const QString& value, const QString& pattern, int options, SearchMode mode);

    // Whether the whole of `value` matches `pattern`, in which "*" matches any run of
    // characters (none included), "?" exactly one character, and "\" makes the next "*", "?"
    // or "\" an ordinary character. A null value or pattern, or an empty pattern, never matches.
    static bool like(const QString& value, const QString& pattern, int options);

    // Conversion between ComparisonOption bits and the comparison flags of the store's SQL
    // functions (1 case-insensitive, 128 diacritic-insensitive, 129 both).
    static int sqlFlagsForOptions(int options);
    static int optionsForSqlFlags(int flags);
};

}  // namespace kvp
