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

#include <array>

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

// Where the password stands in the writable memory of the process: "utf-8 at 0x…" lines.
inline QStringList placesOf(const MaskedPassword& password) {
  QStringList places;
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("cannot read /proc/self/maps")};
  const QList<QByteArray> lines = maps.readAll().split('\n');
  maps.close();
  const int mem = ::open("/proc/self/mem", O_RDONLY);
  if (mem < 0) return {QStringLiteral("cannot read /proc/self/mem")};
  // The scan's own buffer lies outside every region read while it is in use.
  constexpr size_t kChunk = 1 << 20;
  constexpr size_t kOverlap = 2 * kPasswordLength;
  void* mapped =
      mmap(nullptr, kChunk + kOverlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
      for (const bool wide : {false, true}) {
        const size_t needle = wide ? 2 * kPasswordLength : kPasswordLength;
        const unsigned char first = static_cast<unsigned char>(password.byteAt(0, wide));
        for (size_t i = 0; i + needle <= length; ++i) {
          const void* next = memchr(buffer + i, first, length - needle + 1 - i);
          if (!next) break;
          i = size_t(static_cast<const unsigned char*>(next) - buffer);
          size_t j = 0;
          while (j < needle &&
                 buffer[i + j] == static_cast<unsigned char>(password.byteAt(int(j), wide)))
            ++j;
          if (j == needle)
            places << QStringLiteral("%1 at 0x%2 in %3")
                          .arg(wide ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"))
                          .arg(quintptr(at - carried + i), 0, 16)
                          .arg(QString::fromLatin1(line));
        }
      }
      // The end of this chunk is looked at again with the next one: a match may straddle them.
      carried = qMin(length, kOverlap);
      memmove(buffer, buffer + length - carried, carried);
      at += size_t(got);
    }
  }
  kvp::SecureBuffer::wipe(buffer, kChunk + kOverlap);
  munmap(mapped, kChunk + kOverlap);
  ::close(mem);
  return places;
}

}  // namespace passwordscan
