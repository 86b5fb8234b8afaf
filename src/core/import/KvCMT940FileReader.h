#pragma once

#include "KvError.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <memory>
#include <optional>

class KvCMT940DataObject;

// What the MT940 file import needs of the banking formats, which are built after the core:
// reading the bytes of an MT940 file into its statement lines. Start-up installs the banking
// formats' reader; until then the least default reads no file (none, with an error saying that
// no reader is installed).
//
// Installing is atomic; a reader keeps no state and may be called from any thread.
class KvCMT940FileReader {
 public:
  using Records = QList<std::shared_ptr<KvCMT940DataObject>>;
  // A statement line left out because its value date or amount cannot be read: its number
  // among the file's statement lines and the file line its :61: field stands on, both from 1.
  struct UnreadLine {
    qsizetype booking = 0;
    qsizetype line = 0;
  };
  using UnreadLines = QList<UnreadLine>;

  KvCMT940FileReader() = default;
  virtual ~KvCMT940FileReader() = default;
  KvCMT940FileReader(const KvCMT940FileReader&) = delete;
  KvCMT940FileReader& operator=(const KvCMT940FileReader&) = delete;

  // The complete statement lines of `data` in file order (each text read as ISO Latin-1; lone
  // LF and lone CR taken for CR LF). `read86FieldAsOneField` keeps each information field as
  // one text under "all" (an :NS: field replacing it); otherwise its sub-fields by key. Data
  // the banking parser refuses gives none and an error naming the parser's reason; empty data
  // gives an empty list. Statement lines without a readable value date or amount are in no
  // list; `unread` (when given) receives them.
  virtual std::optional<Records> recordsFromMT940Data(const QByteArray& data,
                                                      bool read86FieldAsOneField, KvErrorPtr* error,
                                                      UnreadLines* unread = nullptr) const;

  // The installed reader, or the least default (never null).
  static std::shared_ptr<const KvCMT940FileReader> installed();
  // Replaces the installed reader; null brings back the least default.
  static void install(std::shared_ptr<const KvCMT940FileReader> reader);
};
