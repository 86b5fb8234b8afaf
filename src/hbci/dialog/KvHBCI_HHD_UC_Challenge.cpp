/*
 * Turns the text of an HHD UC challenge into the half-byte sequence of the flicker code. The
 * constructor drives the work: split cuts the text into start code, control bytes and data
 * elements through a ChallengeCursor, and convert runs only when split could read the whole
 * challenge. convert builds the code and both checksums in one pass, so the accessors merely read
 * the end of code_ or print it. An empty code_ therefore stands for an absent or unreadable
 * challenge.
 */
#include "KvHBCI_HHD_UC_Challenge.h"

#include "KvHBCICharacters.h"

namespace {

// Reads the challenge front to back and never past its end (or past the end LC announces).
class ChallengeCursor {
 public:
  explicit ChallengeCursor(const QByteArray& bytes) : bytes_(bytes), end_(bytes.size()) {}

  qsizetype position() const { return position_; }
  void setPosition(qsizetype position) { position_ = position; }
  void limitTo(qsizetype end) { end_ = qMin(end, bytes_.size()); }
  bool atEnd() const { return position_ >= end_; }
  bool has(qsizetype count) const { return count >= 0 && end_ - position_ >= count; }

  // `count` decimal digits as a number; none when they are missing or not digits.
  std::optional<int> digits(qsizetype count) {
    if (!has(count)) return std::nullopt;
    int value = 0;
    for (qsizetype i = 0; i < count; ++i) {
      const char c = bytes_.at(position_ + i);
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    // The position moves only after the whole number was read, so a failed call leaves the cursor
    // where it was.
    position_ += count;
    return value;
  }
  // Two hexadecimal digits as a byte; none when missing or not hexadecimal.
  std::optional<quint8> hexByte() {
    if (!has(2)) return std::nullopt;
    const char high = bytes_.at(position_);
    const char low = bytes_.at(position_ + 1);
    // hexCharToNumber does not reject other characters (G would give 71 - 48 = 23), so they are
    // stopped here.
    if (!isHex(high) || !isHex(low)) return std::nullopt;
    position_ += 2;
    return quint8(KvHBCI_HHD_UC_Challenge::hexCharToNumber(high) * 16 +
                  KvHBCI_HHD_UC_Challenge::hexCharToNumber(low));
  }
  std::optional<QByteArray> take(qsizetype count) {
    if (!has(count)) return std::nullopt;
    const QByteArray part = bytes_.mid(position_, count);
    position_ += count;
    return part;
  }

 private:
  static bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  }

  // Only a reference: the byte array has to outlive the cursor.
  const QByteArray& bytes_;
  qsizetype end_;
  qsizetype position_ = 0;
};

}  // namespace

KvHBCI_HHD_UC_Challenge::KvHBCI_HHD_UC_Challenge(const std::optional<QByteArray>& data) {
  if (!data) return;
  if (!split(*data)) {
    // split fills the parts while it reads, so a failure near the end leaves earlier ones behind.
    startcode_.clear();
    controlBytes_.clear();
    dataElements_.clear();
    return;
  }
  convert();
}

int KvHBCI_HHD_UC_Challenge::hexCharToNumber(char c) {
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 48;
}

int KvHBCI_HHD_UC_Challenge::luhnConversion(int halfByte) {
  // A half-byte is at most 15, so its double has at most two digits: 7 gives 14 and then 5, 15
  // gives 30 and then 3.
  const int doubled = 2 * halfByte;
  return doubled < 10 ? doubled : doubled / 10 + doubled % 10;
}

bool KvHBCI_HHD_UC_Challenge::split(const QByteArray& s) {
  ChallengeCursor cursor(s);
  // LC: three digits, or two (HHD 1.3) when three would announce more than the text holds. A
  // 2-digit LC must announce exactly the rest of the text, so a cut challenge is not read as a
  // shorter one.
  const std::optional<int> lc2 = cursor.digits(2);
  if (!lc2) return false;
  const qsizetype afterTwo = cursor.position();
  const std::optional<int> third = cursor.digits(1);
  // In 01104123403100 the LC 011 needs 11 + 3 = 14 characters, which is the size. Without the
  // leading 0, 110 would need 113 of 13 characters, so the cursor goes back and 11 + 2 = 13 fits
  // exactly. Text after the end of a three-digit LC is ignored.
  if (third && *lc2 * 10 + *third + 3 <= s.size()) {
    cursor.limitTo(*lc2 * 10 + *third + 3);
  } else {
    cursor.setPosition(afterTwo);
    if (*lc2 + 2 != s.size()) return false;
  }
  const std::optional<quint8> ls = cursor.hexByte();
  if (!ls) return false;
  // Bit 7 of LS announces control bytes, and bit 7 of a control byte announces another one. The
  // low six bits of LS count the start code digits, so 84 means control bytes followed by four
  // digits.
  if (*ls & 0x80) {
    std::optional<quint8> control;
    do {
      control = cursor.hexByte();
      if (!control) return false;
      controlBytes_.append(*control);
    } while (*control & 0x80);
  }
  const std::optional<QByteArray> start = cursor.take(*ls & 0x3F);
  if (!start || !KvHBCICharacters::allDigits(*start)) return false;
  startcode_ = *start;
  while (!cursor.atEnd()) {
    const std::optional<int> length = cursor.digits(2);
    if (!length) return false;
    const std::optional<QByteArray> element = cursor.take(*length);
    if (!element) return false;
    dataElements_.append(*element);
  }
  return true;
}

void KvHBCI_HHD_UC_Challenge::convert() {
  // Neither checksum covers these three leading values.
  code_ = {0, 15, 15};
  const int startBytes = int((startcode_.size() + 1) / 2);
  // The 2 counts the LS byte and the closing checksum byte; each element adds one for its length
  // byte. Start code 1234 with the element 100 gives 2 + 0 + 2 + 4 = 8.
  int lc = 2 + int(controlBytes_.size()) + startBytes;
  for (const QByteArray& element : dataElements_) lc += int(element.size()) + 1;
  const quint8 lcByte = quint8(lc & 0xFF);
  const quint8 lsByte = quint8((startBytes + (controlBytes_.isEmpty() ? 0 : 0x80)) & 0xFF);
  int luhnSum = 0;
  quint8 xorValue = 0;
  const auto appendByte = [this, &xorValue](quint8 byte) {
    // The low half-byte goes first: 0x08 is appended as 8, 0.
    code_ << quint8(byte & 0x0F) << quint8(byte >> 4);
    xorValue ^= quint8(byte & 0x0F) ^ quint8(byte >> 4);
  };
  appendByte(lcByte);
  appendByte(lsByte);
  for (const quint8 control : controlBytes_) {
    appendByte(control);
    luhnSum += (control >> 4) + luhnConversion(control & 0x0F);
  }
  for (qsizetype i = 0; i < startcode_.size(); i += 2) {
    const int d1 = startcode_.at(i) - 48;
    // An odd start code is filled up with 15, which also enters both checksums: the last digit of
    // 123 is appended as 15, 3.
    const int d2 = i + 1 < startcode_.size() ? startcode_.at(i + 1) - 48 : 15;
    code_ << quint8(d2) << quint8(d1);
    luhnSum += d1 + luhnConversion(d2);
    xorValue ^= quint8(d1) ^ quint8(d2);
  }
  for (const QByteArray& element : dataElements_) {
    const int length = int(element.size());
    appendByte(controlBytes_.isEmpty() ? quint8((length & 0x0F) | 0x10)
                                       : quint8((length & 0xBF) | 0x40));
    for (const char c : element) {
      // Made unsigned first, because a char above 127 can be negative and would give a negative
      // half-byte.
      const quint8 byte = quint8(c);
      appendByte(byte);
      luhnSum += (byte >> 4) + luhnConversion(byte & 0x0F);
    }
  }
  // For start code 1234 and element 100 the Luhn sum is 16 + 11 = 27, giving 3, and the XOR is 14.
  // The outer remainder turns the 10 of a sum such as 30 into 0.
  code_ << quint8(xorValue & 0x0F) << quint8((10 - luhnSum % 10) % 10);
}

std::optional<quint8> KvHBCI_HHD_UC_Challenge::xorChecksum() const {
  if (code_.size() < 2) return std::nullopt;
  return code_.at(code_.size() - 2);
}

std::optional<quint8> KvHBCI_HHD_UC_Challenge::luhnChecksum() const {
  if (code_.isEmpty()) return std::nullopt;
  return code_.last();
}

std::optional<quint8> KvHBCI_HHD_UC_Challenge::checksumByte() const {
  if (code_.size() < 2) return std::nullopt;
  return quint8(*xorChecksum() * 16 + *luhnChecksum());
}

std::optional<QString> KvHBCI_HHD_UC_Challenge::base10ByteString() const {
  if (code_.isEmpty()) return std::nullopt;
  QString text;
  for (const quint8 value : code_) text += QStringLiteral("%1 ").arg(value);
  return text;
}

std::optional<QString> KvHBCI_HHD_UC_Challenge::base16ByteString() const {
  if (code_.isEmpty()) return std::nullopt;
  QString text;
  for (const quint8 value : code_) text += QStringLiteral("%1 ").arg(value, 0, 16).toUpper();
  return text;
}
