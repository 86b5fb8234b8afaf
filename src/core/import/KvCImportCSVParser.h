#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class KvCImportEncodingObject;

// Splits the decoded text of a CSV file into rows: once as fields, once as whole row texts.
// Both cut exactly the same rows, so a row index addresses the same row in either list.
//
// The quoting is this format's own, not RFC 4180: a lone double quote toggles quoting wherever
// it stands (and is dropped), two double quotes in a row are always one literal double quote
// (also at the start or end of a quoted field), three in a row are one literal quote and a
// toggle. Line ends are LF, VT, FF, CR, NEL, U+2028 and U+2029; empty lines make no row, a
// trailing separator no trailing empty field. Stateless; safe from any thread.
class KvCImportCSVParser {
 public:
  // Every row as its list of fields. Nothing when `encoding` is null or `text` is empty; an
  // empty list when the text holds no row.
  static std::optional<QList<QStringList>> parseCSVStringSeperatorEncodingObject(
      const QString& text, QChar separator, const KvCImportEncodingObject* encoding);

  // Every row as one text, quoting resolved and separators kept. Nothing when `encoding` is
  // null; an empty list for an empty text. The separator plays no part.
  static std::optional<QStringList> parseAsCStringCSVOriginalRowsSeperatorEncodingObject(
      const QString& text, QChar separator, const KvCImportEncodingObject* encoding);

  // True for the characters that end a row outside quotes: LF, VT, FF, CR, NEL and the
  // Unicode line and paragraph separators.
  static bool isLineEnd(char16_t c) {
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
  }
};
