#pragma once

#include "KvCMT940FileReader.h"

#include <QtCore/QByteArrayView>

// The banking formats' reader of MT940 files for the file import, built on KvMT940Parser: the
// parser decides what a statement line is (and refuses malformed data), this class turns its
// lines and its field list into the import's records. Stateless; any thread.
class KvMT940FileReader : public KvCMT940FileReader {
 public:
  std::optional<Records> recordsFromMT940Data(const QByteArray& data, bool read86FieldAsOneField,
                                              KvErrorPtr* error,
                                              UnreadLines* unread = nullptr) const override;

  // The bytes as Latin-1 text without control characters (C0, DEL, C1).
  static QString latin1Text(QByteArrayView bytes);
  // `data` with every lone LF and lone CR made CR LF; a CR LF pair stays as it is.
  static QByteArray normalizedLineEnds(const QByteArray& data);
  // The whole information field as one text: every CR LF a space, other CR and LF dropped.
  static QString oneFieldText(QByteArrayView field);
  // A structured information field (business code, then sub-fields behind a separator and two
  // digits) as one text: the sub-fields' texts in their order without their keys, full purpose
  // lines run on into the next, other sub-fields apart by a space. None for a field of another
  // form.
  static std::optional<QString> structuredOneFieldText(QByteArrayView field);
  // The sub-fields of a structured information field by key (separator and two bytes): the
  // business code is passed over, continuation lines are joined without a space, a later key
  // replaces an earlier one, empty values are left out. None when the field is shorter than
  // seven bytes.
  static std::optional<QMap<QString, QString>> structuredTexts(QByteArrayView field);
  // The :NS: lines without their two-byte line numbers, joined by single spaces; a line that
  // holds only its number adds nothing.
  static QString nsText(QByteArrayView field);
};
