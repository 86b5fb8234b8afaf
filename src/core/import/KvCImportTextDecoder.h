#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Turns the bytes of an imported file into text in one of the import encodings, strictly: any
// byte sequence that is not valid in the encoding (an unmapped byte, a broken multi-byte
// sequence, an unpaired surrogate, a truncated last character) makes the whole decoding fail,
// so "the file decodes in this encoding" can be asked. Stateless and thread-safe.
class KvCImportTextDecoder {
 public:
  // Encoding codes of the import list (they are stored in settings).
  enum Code : quint64 {
    ASCII = 1,
    NEXTSTEP = 2,
    EUCJapanese = 3,
    UTF8 = 4,
    ISOLatin1 = 5,
    AdobeSymbol = 6,
    NonLossyASCII = 7,
    ShiftJIS = 8,
    ISOLatin2 = 9,
    Unicode = 10,
    Windows1251 = 11,
    Windows1252 = 12,
    Windows1253 = 13,
    Windows1254 = 14,
    ISO2022Japanese = 21,
    MacOSRoman = 30,
    Windows1255 = 0x80000505ULL,
    UTF32 = 0x8C000100ULL,
    UTF16BigEndian = 0x90000100ULL,
    UTF16LittleEndian = 0x94000100ULL,
    UTF32BigEndian = 0x98000100ULL,
    UTF32LittleEndian = 0x9C000100ULL,
  };

  // True and `text` set when `bytes` is valid text in the encoding `code`; false (and `text`
  // unchanged) when it is not, or when `code` is none of the codes above. Empty bytes are the
  // empty text in every known encoding. A byte-order mark is read (and dropped) only by
  // Unicode and UTF32, which read big-endian text without one; the other UTF forms keep U+FEFF.
  static bool decode(quint64 code, const QByteArray& bytes, QString* text);

  // True when `code` is one of the codes above.
  static bool isKnown(quint64 code);

  // Whether `bytes` would decode in `code`, with exactly decode()'s verdict, without building
  // the text: single-byte encodings look only at which bytes occur (counted once per probe),
  // the others are converted in small pieces. For asking many encodings about one file.
  class Probe {
   public:
    explicit Probe(const QByteArray& bytes);
    bool decodes(quint64 code) const;

   private:
    const QByteArray& bytes_;
    bool present_[256] = {};
  };
};
