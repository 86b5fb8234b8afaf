/*
 * Matches text for predicates by substring, wildcard or regular expression. Both sides pass
 * through the same folding, so the comparisons themselves are exact. Wildcard patterns are first
 * cut into elements and then matched by a loop with one backtracking point. Regular expressions
 * are built separately from matching, and both steps need the same options. The options also
 * convert to and from an integer form for SQL.
 */
#include "StringMatching.h"

#include "Predicate.h"

#include <QtCore/QList>
#include <QtCore/QRegularExpression>

#include <utility>

namespace kvp {

QString StringMatching::fold(const QString& text, int options) {
  QString result = text;
  // Splits each letter from its marks, drops the marks and recomposes the rest: "é" becomes "e"
  // plus U+0301, then "e". Recomposing also rejoins what is no mark, such as Hangul syllables.
  // Pure ASCII holds no marks and skips all this.
  if (options & DiacriticInsensitive) {
    bool ascii = true;
    for (QChar c : std::as_const(result)) {  // reading only: no copy of the shared text
      if (c.unicode() >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (!ascii) {
      const QString decomposed = result.normalized(QString::NormalizationForm_D);
      QString stripped;
      stripped.reserve(decomposed.size());
      for (QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
          continue;
        stripped.append(c);
      }
      result = stripped.normalized(QString::NormalizationForm_C);
    }
  }
  if (options & CaseInsensitive) result = result.toCaseFolded();
  return result;
}

bool StringMatching::search(const QString& value, const QString& pattern, int options,
                            SearchMode mode) {
  if (value.isNull() || pattern.isNull()) return false;
  // Folded before the test for emptiness, because a pattern of nothing but combining marks can
  // fold to an empty string.
  const QString p = fold(pattern, options);
  // An empty pattern is found nowhere: no value "contains" nothing.
  if (p.isEmpty()) return false;
  const QString v = fold(value, options);
  if (v.size() < p.size()) return false;
  switch (mode) {
    case SearchMode::BeginsWith:
      return v.startsWith(p);
    case SearchMode::EndsWith:
      return v.endsWith(p);
    case SearchMode::Contains:
      return v.contains(p);
  }
  return false;
}

namespace {

struct LikeElement {
  enum Kind { Run, AnyRun, AnyOne } kind;
  QString text;  // folded run
};

// Without recursion: a pattern from a stored predicate or the search field may hold any number
// of "*". Between two "*" everything has a fixed length, so only the last "*" seen ever needs
// to take one more character when the rest does not match.
bool matchFrom(const QList<LikeElement>& elements, const QString& value) {
  // `e` and `pos` are the current element and character; `starElement` and `starPos` say where to
  // resume after a mismatch. For "a*bc" against "abxbc", "bc" is tried at 1, 2 and 3, and fits at
  // 3.
  qsizetype e = 0, pos = 0;
  qsizetype starElement = -1, starPos = 0;
  for (;;) {
    if (e < elements.size()) {
      const LikeElement& element = elements[e];
      if (element.kind == LikeElement::AnyRun) {
        starElement = e++;
        starPos = pos;
        continue;
      }
      if (element.kind == LikeElement::AnyOne && pos < value.size()) {
        ++pos;
        ++e;
        continue;
      }
      if (element.kind == LikeElement::Run && value.size() - pos >= element.text.size() &&
          QStringView(value).mid(pos, element.text.size()) == element.text) {
        pos += element.text.size();
        ++e;
        continue;
      }
    } else if (pos == value.size() || starElement == elements.size() - 1) {
      // All elements are used up: the value must be too, unless the last element is "*", which
      // takes whatever remains.
      return true;
    }
    // With no "*" to widen, or none of the value left for it to take, the mismatch is final.
    if (starElement < 0 || starPos >= value.size()) return false;
    e = starElement + 1;
    pos = ++starPos;
  }
}

}  // namespace

bool StringMatching::like(const QString& value, const QString& pattern, int options) {
  if (value.isNull() || pattern.isNull()) return false;
  QList<LikeElement> elements;
  QString run;
  bool escaped = false;
  // Ends a literal run and resolves its escapes, so that `a\*b*` gives the run "a*b" followed by
  // AnyRun. A backslash before any other character, or at the very end, stays literal.
  auto flushRun = [&]() {
    if (run.isEmpty()) return;
    QString plain;
    plain.reserve(run.size());
    for (qsizetype i = 0; i < run.size(); ++i) {
      if (run[i] == QLatin1Char('\\') && i + 1 < run.size() &&
          (run[i + 1] == QLatin1Char('?') || run[i + 1] == QLatin1Char('*') ||
           run[i + 1] == QLatin1Char('\\'))) {
        plain.append(run[i + 1]);
        ++i;
      } else {
        plain.append(run[i]);
      }
    }
    elements.append(LikeElement{LikeElement::Run, fold(plain, options)});
    run.clear();
  };
  for (QChar c : pattern) {
    if (escaped) {
      run.append(c);
      escaped = false;
      continue;
    }
    // The backslash stays in the run for flushRun to resolve; the flag only keeps the next
    // character from acting as a wildcard.
    if (c == QLatin1Char('\\')) {
      run.append(c);
      escaped = true;
    } else if (c == QLatin1Char('*') || c == QLatin1Char('?')) {
      flushRun();
      elements.append(
          LikeElement{c == QLatin1Char('*') ? LikeElement::AnyRun : LikeElement::AnyOne, {}});
    } else {
      run.append(c);
    }
  }
  flushRun();
  // Without this an empty pattern would match every value, since matchFrom would take
  // `starElement` -1 for a trailing "*".
  if (elements.isEmpty()) return false;
  return matchFrom(elements, fold(value, options));
}

QRegularExpression StringMatching::regularExpression(const QString& pattern, int options) {
  // Case is left to the expression's own option: folding the pattern's case would turn classes
  // such as `\D` into `\d`. The anchors make the expression cover the whole value.
  return QRegularExpression(
      QRegularExpression::anchoredPattern(fold(pattern, options & DiacriticInsensitive)),
      (options & CaseInsensitive) ? QRegularExpression::CaseInsensitiveOption
                                  : QRegularExpression::NoPatternOption);
}

bool StringMatching::matches(const QString& value, const QRegularExpression& expression,
                             int options) {
  if (value.isNull() || !expression.isValid()) return false;
  // Only diacritics are folded here, as in the pattern; the expression itself carries the case
  // option.
  return expression.match(fold(value, options & DiacriticInsensitive)).hasMatch();
}

// Case is bit 1 and diacritics bit 128, so both together give 129. optionsForSqlFlags must use the
// same bits; it ignores others.
int StringMatching::sqlFlagsForOptions(int options) {
  return ((options & CaseInsensitive) ? 1 : 0) | ((options & DiacriticInsensitive) ? 128 : 0);
}

int StringMatching::optionsForSqlFlags(int flags) {
  return ((flags & 1) ? CaseInsensitive : 0) | ((flags & 128) ? DiacriticInsensitive : 0);
}

}  // namespace kvp
