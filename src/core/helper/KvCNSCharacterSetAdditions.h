#pragma once

#include <QtCore/QSet>

// Character sets of the core, as sets of UTF-16 code units.
class KvCNSCharacterSetAdditions {
 public:
  // The blanks and line breaks that separate tags: U+0020, U+0009, U+000A, U+000D, U+0085,
  // U+1680, U+180E, U+2002…U+200D, U+205F, U+3000. The no-break space U+00A0, U+2000, U+2001,
  // U+2028 and U+2029 are not in it.
  static const QSet<char16_t>& manySpacesAndNewLineCharaterSet();
};
