#pragma once

#include <QtCore/QChar>

// The characters that typeset texts and keyboards use in amounts in place of the ASCII ones:
// every reader of amounts, typed or imported, treats them alike.
namespace KvCAmountCharacters {

// The minus sign, the en dash and the figure dash: typeset statements and some keyboard
// layouts write a minus with them.
inline bool isMinusSign(QChar c) {
  return c == u'-' || c == u'\u2212' || c == u'\u2013' || c == u'\u2012';
}

// The apostrophe, the right single quotation mark and the modifier letter apostrophe: Swiss
// texts group thousands with any of them ("1’234.50").
inline bool isApostrophe(QChar c) { return c == u'\'' || c == u'\u2019' || c == u'\u02BC'; }

// The blanks around and inside amounts: the space and the tab, and the no-break, narrow
// no-break, thin and figure spaces typeset texts group digits with ("1 234,56"); every Unicode
// space separator and line break counts. Readers skip them; where they group, they group alike.
inline bool isBlank(QChar c) { return c.isSpace(); }

// The ASCII form of `c` where it is one of the characters above, else `c`.
inline QChar plain(QChar c) {
  if (isMinusSign(c)) return u'-';
  if (isApostrophe(c)) return u'\'';
  return c;
}

}  // namespace KvCAmountCharacters
