/*
 * Lets minizip unpack an archive that lies in a byte array, by giving it callbacks in place of
 * file access. The constructor registers the callbacks with a pointer to one shared stream, whose
 * position the read and seek callbacks move. minizip keeps the current entry, so goToFirstEntry or
 * goToNextEntry must succeed before an entry is queried or read. Reading an entry looks up its
 * metadata again and holds the unpacked bytes to the declared size.
 */
#include "KvZipMemoryReader.h"

#include "Utf8Text.h"

#include <minizip/unzip.h>

#include <sys/stat.h>

#include <cstring>

namespace {

using Stream = KvZipMemoryReader::Stream;

// The opaque pointer is itself the stream handle, so the file name is ignored.
voidpf ZCALLBACK openStream(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK readStream(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  const quint64 total = quint64(s->data->size());
  // A seek may leave the position at the very end; returning here also keeps the subtraction below
  // from wrapping.
  if (s->position >= total) return 0;
  const quint64 n = qMin<quint64>(size, total - s->position);
  std::memcpy(buffer, s->data->constData() + s->position, size_t(n));
  s->position += n;
  return uLong(n);
}

uLong ZCALLBACK writeStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellStream(voidpf, voidpf stream) {
  return static_cast<Stream*>(stream)->position;
}

long ZCALLBACK seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<Stream*>(stream);
  const quint64 total = quint64(s->data->size());
  quint64 base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = s->position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = total;
      break;
    default:
      return -1;
  }
  // The sum is formed only once it is known to fit. With total 100, base 90 and offset 20, 90
  // exceeds 80 and the seek is refused; from the end, only offset 0 passes.
  if (offset > total || base > total - offset) return -1;
  s->position = base + offset;
  return 0;
}

int ZCALLBACK closeStream(voidpf, voidpf) { return 0; }
int ZCALLBACK errorStream(voidpf, voidpf) { return 0; }

}  // namespace

KvZipMemoryReader::KvZipMemoryReader(const QByteArray& archive) : archive_(archive) {
  // The stream points at the member copy, not at the argument, so the caller's array need not
  // outlive the reader.
  stream_.data = &archive_;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openStream;
  functions.zread_file = readStream;
  functions.zwrite_file = writeStream;
  functions.ztell64_file = tellStream;
  functions.zseek64_file = seekStream;
  functions.zclose_file = closeStream;
  functions.zerror_file = errorStream;
  functions.opaque = &stream_;
  zip_ = unzOpen2_64("memory", &functions);
}

KvZipMemoryReader::~KvZipMemoryReader() {
  if (zip_) unzClose(zip_);
}

bool KvZipMemoryReader::goToFirstEntry() { return zip_ && unzGoToFirstFile(zip_) == UNZ_OK; }

bool KvZipMemoryReader::goToNextEntry() { return zip_ && unzGoToNextFile(zip_) == UNZ_OK; }

std::optional<KvZipMemoryReader::Entry> KvZipMemoryReader::currentEntry() const {
  if (!zip_) return std::nullopt;
  unz_file_info64 info{};
  char name[4096] = {};
  if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
    return std::nullopt;
  // The longest name accepted is 4,094 bytes, as a length of 4,095 or more is refused.
  if (info.size_filename >= sizeof name - 1) return std::nullopt;  // cut short: refuse
  Entry entry;
  const QByteArray rawName(name, qsizetype(info.size_filename));
  // Bit 11 marks UTF-8 names; others are read as Latin-1 (close enough for refusing bad ones).
  entry.name =
      (info.flag & (1u << 11)) ? kvp::Utf8Text::decode(rawName) : QString::fromLatin1(rawName);
  // A zero byte replaces the whole name, since code reading it as a C string would see a shorter
  // one.
  if (rawName.contains('\0')) entry.name = QStringLiteral("\\invalid");
  entry.uncompressedSize = info.uncompressed_size;
  // The Unix mode counts only when the archive says it was made on Unix (3). Attributes 0xA1FF0000
  // give mode 0xA1FF, whose type bits 0xA000 mean a symbolic link.
  const quint32 unixMode = quint32(info.external_fa >> 16);
  const int madeBy = int(info.version >> 8);
  entry.isLink = madeBy == 3 && (unixMode & S_IFMT) == S_IFLNK;
  entry.isDirectory = entry.name.endsWith(QLatin1Char('/'));
  return entry;
}

std::optional<QByteArray> KvZipMemoryReader::readCurrentEntry(qint64 maxBytes) {
  const std::optional<Entry> entry = currentEntry();
  // The declared size is checked before the buffer is reserved, so a huge claim allocates nothing.
  // maxBytes must not be negative, because the cast would make it a huge limit.
  if (!entry || entry->uncompressedSize > quint64(maxBytes)) return std::nullopt;
  if (unzOpenCurrentFile(zip_) != UNZ_OK) return std::nullopt;
  QByteArray data;
  data.reserve(qsizetype(entry->uncompressedSize));
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const int n = unzReadCurrentFile(zip_, buffer, sizeof buffer);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // Never more than declared: a lying header cannot make the entry grow.
    if (quint64(data.size()) + quint64(n) > entry->uncompressedSize) {
      ok = false;
      break;
    }
    data.append(buffer, n);
  }
  const int closed = unzCloseCurrentFile(zip_);  // reports a checksum mismatch
  // The entry is closed after a failed read too; data shorter than declared is refused here.
  if (!ok || closed != UNZ_OK || quint64(data.size()) != entry->uncompressedSize)
    return std::nullopt;
  return data;
}
