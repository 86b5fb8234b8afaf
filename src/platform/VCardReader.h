#pragma once

#include "AddressBookPerson.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kvp {

// Reads the cards of one vCard file (versions 3.0 and 4.0, and the 2.1 forms of type
// parameters): folded lines, backslash escapes, N, NICKNAME, ORG, NOTE, EMAIL, TEL, ADR, UID,
// KIND, the show-as-company extension and inline PHOTO data. The file is outside input: a card
// that cannot be read (a line without value, no END, no VERSION) is skipped and named in
// `problems`; a picture larger than kMaxPhotoBytes or given by a URI is left out (URIs are never
// fetched). Stateless; safe from any thread.
class VCardReader {
 public:
  static constexpr qsizetype kMaxPhotoBytes = 512 * 1024;

  // The cards of `data`; `source` names the file in unique identifiers and problems.
  static QList<AddressBookPerson> read(const QByteArray& data, const QString& source,
                                       QStringList* problems = nullptr);

  // The text of a value with the escapes \n \N \\ \, \; \: resolved.
  static QString unescape(const QString& text);
  // The components of a structured value, split at unescaped `separator`, each unescaped.
  static QStringList splitStructured(const QString& text, QChar separator);
};

}  // namespace kvp
