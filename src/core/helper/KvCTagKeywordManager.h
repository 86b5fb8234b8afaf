#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The one-line text in which the user types tags (transactions, analyses) or keywords
// (categories, contacts). Blanks and line breaks separate tags; quote characters (straight,
// full-width, curly and low double quotes) let a tag contain blanks, and a pair of quote
// characters stands for one literal quote.
class KvCTagKeywordManager {
 public:
  // The tags of `text`, in order; neither trimmed nor made unique. An unclosed quote runs to
  // the end.
  static QStringList tagsFromString(const QString& text);
  // The tags joined by blanks, a tag with a separator in it enclosed in straight quotes;
  // empty tags are skipped. A null text for no tags.
  static QString tagsStringFromTagsArray(const QStringList& tags);
};
