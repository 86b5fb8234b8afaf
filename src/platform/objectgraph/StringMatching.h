#pragma once

#include <QtCore/QString>

class QRegularExpression;

namespace kvp {

// The text comparisons of the string operators of predicates (BEGINSWITH, ENDSWITH,
// CONTAINS, LIKE, MATCHES) and of comparisons of texts under the options [c] and [d]. One
// implementation for both back ends: the in-memory evaluation calls it directly and a store's SQL
// functions call it too, so both match the same texts.
//  - case-insensitive: both texts are case-folded (full Unicode folding);
//  - diacritic-insensitive: both texts are decomposed (NFD) and combining marks dropped, so
//    'é' matches 'e' and 'E' with both options.
// Options are ComparisonOption bits (CaseInsensitive 1, DiacriticInsensitive 2).
class StringMatching {
 public:
  enum class SearchMode { BeginsWith = 0, EndsWith = 1, Contains = 2 };

  // The text as compared under `options`.
  static QString fold(const QString& text, int options);

  // Whether `pattern` occurs in `value` at the start, at the end or anywhere, both texts
  // folded first (so a prefix is anchored at the start of the folded value). A null value or
  // pattern never matches, nor does a pattern that is empty once folded.
  static bool search(const QString& value, const QString& pattern, int options, SearchMode mode);

  // Whether the whole of `value` matches `pattern`, in which "*" matches any run of
  // characters (none included), "?" exactly one character, and "\" makes the next "*", "?"
  // or "\" an ordinary character. A null value or pattern, or an empty pattern, never matches.
  static bool like(const QString& value, const QString& pattern, int options);

  // The regular expression of a MATCHES pattern under `options`: the whole value must match,
  // [c] ignores case, [d] drops combining marks from the pattern (the value is folded the same
  // way by `matches`). An invalid pattern gives an expression whose isValid() is false.
  static QRegularExpression regularExpression(const QString& pattern, int options);
  // Whether `value` matches `expression` (made by regularExpression with the same options). A
  // null value or an invalid expression never matches.
  static bool matches(const QString& value, const QRegularExpression& expression, int options);

  // Conversion between ComparisonOption bits and the comparison flags of the store's SQL
  // functions (1 case-insensitive, 128 diacritic-insensitive, 129 both).
  static int sqlFlagsForOptions(int options);
  static int optionsForSqlFlags(int flags);
};

}  // namespace kvp
