/*
 * Builds the set once, on the first call, and returns that same set afterwards.
 */
#include "KvCNSCharacterSetAdditions.h"

const QSet<char16_t>& KvCNSCharacterSetAdditions::manySpacesAndNewLineCharaterSet() {
  static const QSet<char16_t> set = [] {
    QSet<char16_t> characters{u'\u0020', u'\u0009', u'\u000A', u'\u000D', u'\u0085',
                              u'\u1680', u'\u180E', u'\u205F', u'\u3000'};
    // Both ends are included, so the zero-width U+200B to U+200D belong to the set.
    for (char16_t c = 0x2002; c <= 0x200D; ++c) characters.insert(c);
    return characters;
  }();
  return set;
}
