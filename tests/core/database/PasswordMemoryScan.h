#pragma once

// A scan of the process's writable memory for a password, in UTF-8 and UTF-16: what stands
// anywhere (objects alive, and freed blocks, which the sanitizer's quarantine keeps unchanged).

#include "SecureBuffer.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace passwordscan {

constexpr int kPasswordLength = 24;
constexpr char kMask = 0x5a;

// A random password that the test itself holds only masked, so that its own copy is never what
// the scan finds; `text()` makes the QString handed to the database, which the test wipes.
class MaskedPassword {
 public:
  static constexpr const char* kPrintable =
      "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!$%&*+-=?@";
  // Letters and digits only: what a protocol carries unescaped (a FinTS PIN or TAN).
  static constexpr const char* kAlphanumeric =
      "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  explicit MaskedPassword(const char* alphabet = kPrintable) {
    const int count = int(qstrlen(alphabet));
    for (char& c : m_masked) c = char(alphabet[QRandomGenerator::global()->bounded(count)] ^ kMask);
  }
  QString text() const {
    QString text(kPasswordLength, Qt::Uninitialized);
    for (int i = 0; i < kPasswordLength; ++i) text[i] = QLatin1Char(char(m_masked[i] ^ kMask));
    return text;
  }
  // Writes the password over the first occurrence of `placeholder` (as long as the password) in
  // `bytes`, in place: no other copy is made. False when there is none.
  bool replaceIn(QByteArray& bytes, QByteArrayView placeholder) const {
    if (placeholder.size() != kPasswordLength) return false;
    const qsizetype at = bytes.indexOf(placeholder);
    if (at < 0) return false;
    char* data = bytes.data();
    for (int i = 0; i < kPasswordLength; ++i) data[at + i] = char(m_masked[i] ^ kMask);
    return true;
  }
  // The byte at `i` of the password in UTF-8 (or UTF-16 little endian, `wide`).
  char byteAt(int i, bool wide) const {
    if (!wide) return char(m_masked[i] ^ kMask);
    return i % 2 ? '\0' : char(m_masked[i / 2] ^ kMask);
  }

 private:
  std::array<char, kPasswordLength> m_masked{};
};

// One form of the password to look for, held masked like the password itself.
struct Needle {
  QString name;
  std::vector<char> masked;
};

// The password in UTF-8 and in UTF-16 little endian.
inline std::vector<Needle> textNeedles(const MaskedPassword& password) {
  std::vector<Needle> needles;
  for (const bool wide : {false, true}) {
    Needle needle{wide ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"), {}};
    for (int i = 0; i < (wide ? 2 : 1) * kPasswordLength; ++i)
      needle.masked.push_back(char(password.byteAt(i, wide) ^ kMask));
    needles.push_back(std::move(needle));
  }
  return needles;
}

// The password inside Base64 text, at each of the three places it can start in a group of three
// bytes: the run of characters that depends on the password's bytes alone (31 or 32 of them).
inline std::vector<Needle> base64Needles(const MaskedPassword& password) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<Needle> needles;
  for (int offset = 0; offset < 3; ++offset) {
    Needle needle{QStringLiteral("Base64 (offset %1)").arg(offset), {}};
    const int length = offset + kPasswordLength;
    const auto known = [&](int at) { return at >= offset && at < length; };
    const auto byte = [&](int at) {
      return known(at) ? static_cast<unsigned char>(password.byteAt(at - offset, false)) : 0;
    };
    for (int group = 0; 3 * group < length; ++group) {
      const int b = 3 * group;
      const unsigned value = (unsigned(byte(b)) << 16) | (unsigned(byte(b + 1)) << 8) | byte(b + 2);
      // Each character's six bits come from these bytes of the group.
      const bool from[4] = {known(b), known(b) && known(b + 1), known(b + 1) && known(b + 2),
                            known(b + 2)};
      for (int c = 0; c < 4; ++c) {
        if (!from[c]) {
          if (!needle.masked.empty()) break;
          continue;
        }
        needle.masked.push_back(char(alphabet[(value >> (18 - 6 * c)) & 63] ^ kMask));
      }
    }
    needles.push_back(std::move(needle));
  }
  return needles;
}

// Where any of `needles` stands in the writable memory of the process: "<name> at 0x…" lines.
inline QStringList placesOf(const std::vector<Needle>& needles) {
  QStringList places;
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("cannot read /proc/self/maps")};
  const QList<QByteArray> lines = maps.readAll().split('\n');
  maps.close();
  const int mem = ::open("/proc/self/mem", O_RDONLY);
  if (mem < 0) return {QStringLiteral("cannot read /proc/self/mem")};
  size_t longest = 0;
  for (const Needle& needle : needles) longest = std::max(longest, needle.masked.size());
  // The scan's own buffer lies outside every region read while it is in use.
  constexpr size_t kChunk = 1 << 20;
  const size_t overlap = longest;
  void* mapped =
      mmap(nullptr, kChunk + overlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  auto* buffer = static_cast<unsigned char*>(mapped);
  const quintptr own = quintptr(mapped);
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 2 || !fields.at(1).startsWith("rw")) continue;
    const QList<QByteArray> range = fields.at(0).split('-');
    if (range.size() != 2) continue;
    const quintptr begin = range.at(0).toULongLong(nullptr, 16);
    const quintptr end = range.at(1).toULongLong(nullptr, 16);
    // The sanitizer's shadow memory is terabytes of reserved zeros, and no object lives there.
    if (end <= begin || end - begin > (quintptr(1) << 32) || begin == own) continue;
    size_t carried = 0;
    for (quintptr at = begin; at < end;) {
      const size_t want = size_t(qMin<quintptr>(kChunk, end - at));
      const ssize_t got = pread(mem, buffer + carried, want, off_t(at));
      if (got <= 0) {  // a page that cannot be read: go on after it
        carried = 0;
        at += 4096;
        continue;
      }
      const size_t length = carried + size_t(got);
      for (const Needle& needle : needles) {
        const size_t size = needle.masked.size();
        const unsigned char first = static_cast<unsigned char>(needle.masked[0] ^ kMask);
        for (size_t i = 0; i + size <= length; ++i) {
          const void* next = memchr(buffer + i, first, length - size + 1 - i);
          if (!next) break;
          i = size_t(static_cast<const unsigned char*>(next) - buffer);
          size_t j = 0;
          while (j < size && buffer[i + j] == static_cast<unsigned char>(needle.masked[j] ^ kMask))
            ++j;
          if (j == size)
            places << QStringLiteral("%1 at 0x%2 in %3")
                          .arg(needle.name)
                          .arg(quintptr(at - carried + i), 0, 16)
                          .arg(QString::fromLatin1(line));
        }
      }
      // The end of this chunk is looked at again with the next one: a match may straddle them.
      carried = qMin(length, overlap);
      memmove(buffer, buffer + length - carried, carried);
      at += size_t(got);
    }
  }
  kvp::SecureBuffer::wipe(buffer, kChunk + overlap);
  munmap(mapped, kChunk + overlap);
  ::close(mem);
  return places;
}

// Where the password stands in UTF-8 or UTF-16 in the writable memory of the process.
inline QStringList placesOf(const MaskedPassword& password) {
  return placesOf(textNeedles(password));
}

// The same, and inside Base64 text.
inline QStringList placesOfWithBase64(const MaskedPassword& password) {
  std::vector<Needle> needles = textNeedles(password);
  for (Needle& needle : base64Needles(password)) needles.push_back(std::move(needle));
  return placesOf(needles);
}

}  // namespace passwordscan
