/*
 * Replaces characters in a text one UTF-16 code unit at a time, building a new string from lookup
 * tables or a caller's set. The tables are built on first use and shared by later calls. Accented
 * letters are matched only in their single-unit form; a base letter followed by a combining accent
 * stays as it is.
 */
#include "KvCNSStringAdditions.h"

#include <QtCore/QHash>

namespace {

// The two spellings of one umlaut: `sameLength` is a single character, so positions in the text do
// not move, while `lengthChanging` takes two.
struct Replacement {
  QString lengthChanging;
  QString sameLength;
};

// Each row maps every character of its first string to the one letter beside it. ä, ö, ü and ß are
// left out on purpose of the lookup order: they change only through umlautTable().
const QHash<char16_t, QString>& letterTable() {
  static const QHash<char16_t, QString> table = [] {
    const struct {
      const char16_t* characters;
      const char* replacement;
    } rows[] = {
        {u"éèê", "e"}, {u"ÉÈÊ", "E"},  {u"óòøõô", "o"}, {u"ÓÒØÕÔ", "O"}, {u"úùû", "u"},
        {u"ÚÙÛ", "U"}, {u"íìïî", "i"}, {u"ÍÌÏÎ", "I"},  {u"áàãâå", "a"}, {u"ÁÀÃÂÅ", "A"},
        {u"ý", "y"},   {u"Ý", "Y"},    {u"çč", "c"},    {u"ÇČ", "C"},    {u"š", "s"},
        {u"Š", "S"},   {u"ř", "r"},    {u"Ř", "R"},     {u"ñ", "n"},     {u"Ñ", "N"},
    };
    QHash<char16_t, QString> result;
    for (const auto& row : rows) {
      for (const char16_t* c = row.characters; *c; ++c) {
        result.insert(*c, QString::fromLatin1(row.replacement));
      }
    }
    return result;
  }();
  return table;
}

const QHash<char16_t, Replacement>& umlautTable() {
  static const QHash<char16_t, Replacement> table{
      {u'ä', {QStringLiteral("ae"), QStringLiteral("a")}},
      {u'Ä', {QStringLiteral("AE"), QStringLiteral("A")}},
      {u'ü', {QStringLiteral("ue"), QStringLiteral("u")}},
      {u'Ü', {QStringLiteral("UE"), QStringLiteral("U")}},
      {u'ö', {QStringLiteral("oe"), QStringLiteral("o")}},
      {u'Ö', {QStringLiteral("OE"), QStringLiteral("O")}},
      {u'ß', {QStringLiteral("ss"), QStringLiteral("s")}},
  };
  return table;
}

// The platform's line breaks.
const QSet<char16_t>& newlineCharacters() {
  static const QSet<char16_t> set{u'\u000A', u'\u000B', u'\u000C', u'\u000D',
                                  u'\u0085', u'\u2028', u'\u2029'};
  return set;
}

}  // namespace

QString KvCNSStringAdditions::stringByReplacingOccurrencesOfCharactersWithString(
    const QString& text, const QSet<char16_t>* characters, const QString& replacement) {
  // Only a null replacement returns the text untouched; an empty one deletes the matching
  // characters.
  if (!characters || replacement.isNull()) return text;
  QString result;
  result.reserve(text.size());
  for (const QChar c : text) {
    if (characters->contains(c.unicode())) {
      result += replacement;
    } else {
      result += c;
    }
  }
  return result;
}

// Each code unit is replaced on its own, so a CR LF pair yields the replacement twice.
QString KvCNSStringAdditions::stringByReplacingNewLineCharactersWithString(
    const QString& text, const QString& replacement) {
  return stringByReplacingOccurrencesOfCharactersWithString(text, &newlineCharacters(),
                                                            replacement);
}

QString
KvCNSStringAdditions::stringByReplacingSpecialLanguageCharactersAllowingLengthChangeIncludeUmlauts(
    const QString& text, bool allowLengthChange, bool includeUmlauts) {
  // With both flags set, "é@ß" becomes "e(at)ss"; with umlauts but no length change it becomes "e
  // s", still three characters. Without `includeUmlauts` the ß stays. Capital umlauts give two
  // capitals, so "Ärger" turns into "AErger".
  QString result;
  result.reserve(text.size());
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    if (includeUmlauts) {
      const auto umlaut = umlautTable().constFind(code);
      if (umlaut != umlautTable().constEnd()) {
        result += allowLengthChange ? umlaut->lengthChanging : umlaut->sameLength;
        continue;
      }
    }
    if (code == u'@') {
      result += allowLengthChange ? QStringLiteral("(at)") : QStringLiteral(" ");
      continue;
    }
    const auto letter = letterTable().constFind(code);
    result += letter != letterTable().constEnd() ? *letter : QString(c);
  }
  return result;
}
