/*
 * Decodes a binary property list from memory into nested QVariants. It starts at the trailer in
 * the last 32 bytes, which tells where the offset table lies and which object is the top one, and
 * from there follows references recursively. Object numbers go through object(), which handles
 * repeats, cycles and depth, and parse() decodes the bytes behind them. The first failure is
 * recorded as text and makes the calls above it return at once, so the caller gets either the
 * complete tree or an error.
 */
#include "BinaryPropertyListReader.h"

#include "PropertyListUID.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace kvp {
namespace {

class BinaryPlistReader {
 public:
  // Both arguments are held by reference and must outlive the reader.
  BinaryPlistReader(const QByteArray& data, const PropertyList::Limits& limits)
      : data_(data), limits_(limits) {}

  QString failure;

  QVariant run() {
    const qint64 size = data_.size();
    // The smallest input is an 8-byte header and a 32-byte trailer.
    if (size < 8 + 32 || !data_.startsWith("bplist0"))
      return fail(QStringLiteral("not a binary property list"));
    const qint64 t = size - 32;
    offsetSize_ = quint8(data_[t + 6]);
    refSize_ = quint8(data_[t + 7]);
    const quint64 count = readUnsigned(t + 8, 8);
    const quint64 top = readUnsigned(t + 16, 8);
    tableOffset_ = readUnsigned(t + 24, 8);
    // Up to 8 bytes fit the 64-bit result of readUnsigned, and a size of at least 1 keeps the
    // divisions by these sizes below valid.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
      return fail(QStringLiteral("bad trailer"));
    if (count == 0 || count > quint64(limits_.maxObjects))
      return fail(QStringLiteral("bad object count"));
    // The table must lie between header and trailer. Dividing instead of multiplying avoids
    // overflow: with the trailer at 100, the table at 60 and 2-byte offsets, at most 20 objects
    // fit. parse() relies on this when it reads a table entry unchecked.
    if (tableOffset_ < 8 || tableOffset_ > quint64(t) ||
        count > (quint64(t) - tableOffset_) / offsetSize_)
      return fail(QStringLiteral("bad offset table"));
    if (top >= count) return fail(QStringLiteral("bad top object"));
    count_ = count;
    memo_.assign(count, std::nullopt);
    busy_.assign(count, false);
    QVariant result = object(top, 0);
    return failure.isEmpty() ? result : QVariant();
  }

 private:
  const QByteArray& data_;
  const PropertyList::Limits& limits_;
  int offsetSize_ = 0;
  int refSize_ = 0;
  quint64 tableOffset_ = 0;
  quint64 count_ = 0;
  // Finished objects by number, so one that is referenced many times is parsed once.
  std::vector<std::optional<QVariant>> memo_;
  // Marks the objects now being parsed, from the top one down to the current one.
  std::vector<bool> busy_;

  QVariant fail(const QString& reason) {
    // The first reason is kept, since it is nearest to the cause.
    if (failure.isEmpty()) failure = reason;
    return QVariant();
  }

  const uchar* bytes() const { return reinterpret_cast<const uchar*>(data_.constData()); }

  // Caller guarantees the range lies inside the data.
  quint64 readUnsigned(qint64 pos, int n) const {
    // Numbers are stored with the highest byte first.
    quint64 value = 0;
    for (int i = 0; i < n; ++i) value = (value << 8) | bytes()[pos + i];
    return value;
  }

  // Whether [pos, pos + n) lies inside the object area.
  bool inObjects(quint64 pos, quint64 n) const {
    // Written as a subtraction because pos + n could wrap. With the table at 60 and pos at 50, n
    // may be 10 but not 11.
    return pos <= tableOffset_ && n <= tableOffset_ - pos;
  }

  // Reads the count of a marker whose low nibble is 0xF from the integer that follows it.
  bool readCount(quint8 marker, quint64& pos, quint64& countOut) {
    // Marker 0x53 has the count 3 in itself and leaves pos alone. For 0x5F followed by 0x10 0x14
    // the count is 20 and pos moves on by 2, to the first content byte.
    const quint64 low = marker & 0x0F;
    if (low != 0x0F) {
      countOut = low;
      return true;
    }
    if (!inObjects(pos, 1)) return false;
    const quint8 intMarker = bytes()[pos];
    if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return false;
    const int n = 1 << (intMarker & 0x0F);
    if (!inObjects(pos + 1, quint64(n))) return false;
    countOut = readUnsigned(qint64(pos + 1), n);
    pos += 1 + quint64(n);
    return true;
  }

  QVariant object(quint64 index, int depth) {
    if (!failure.isEmpty()) return QVariant();
    if (index >= count_) return fail(QStringLiteral("bad object reference"));
    // Must come before the busy test and after the failure test: only objects parsed without
    // failure are stored here.
    if (memo_[index]) return *memo_[index];
    // The top object has depth 0 and a container's members one more than the container; a depth
    // equal to the limit is still allowed.
    if (depth > limits_.maxDepth) return fail(QStringLiteral("nested too deep"));
    // If array 3 lists object 3, the inner call finds the mark set by the outer one and stops the
    // endless recursion.
    if (busy_[index]) return fail(QStringLiteral("a container contains itself"));
    busy_[index] = true;
    QVariant value = parse(index, depth);
    busy_[index] = false;
    if (!failure.isEmpty()) return QVariant();
    memo_[index] = value;
    return value;
  }

  QVariant parse(quint64 index, int depth) {
    const quint64 start = readUnsigned(qint64(tableOffset_ + index * offsetSize_), offsetSize_);
    // Offsets below 8 would point into the header.
    if (start < 8 || !inObjects(start, 1)) return fail(QStringLiteral("bad object offset"));
    const quint8 marker = bytes()[start];
    quint64 pos = start + 1;
    // The high half of the marker is the type; the low half holds a size or a count.
    switch (marker & 0xF0) {
      case 0x00:
        if (marker == 0x08) return QVariant(false);
        if (marker == 0x09) return QVariant(true);
        return fail(QStringLiteral("unsupported object 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
      case 0x10: {
        // The low half is a power of two: 0x12 means 4 bytes.
        const int n = 1 << (marker & 0x0F);
        if (n > 16 || !inObjects(pos, quint64(n))) return fail(QStringLiteral("bad integer"));
        if (n == 16) {
          // 128-bit integers: only values that fit 64 bits are supported.
          const quint64 high = readUnsigned(qint64(pos), 8);
          const quint64 low = readUnsigned(qint64(pos + 8), 8);
          // Values above the signed maximum stay unsigned, so 2^63 does not turn negative.
          if (high == 0)
            return low > quint64(std::numeric_limits<qint64>::max()) ? QVariant(low)
                                                                     : QVariant(qint64(low));
          // A negative number that fits has a high half of all ones and the top bit of the low
          // half set; all ones in both is -1.
          if (high == ~quint64(0) && (low >> 63)) return QVariant(qint64(low));
          return fail(QStringLiteral("integer out of range"));
        }
        const quint64 raw = readUnsigned(qint64(pos), n);
        // 8-byte integers are signed; shorter ones are unsigned.
        return QVariant(n == 8 ? qint64(raw) : qint64(raw));
      }
      case 0x20: {
        const int n = 1 << (marker & 0x0F);
        if ((n != 4 && n != 8) || !inObjects(pos, quint64(n)))
          return fail(QStringLiteral("bad real"));
        if (n == 4) {
          // The bits are put together as an integer first and then copied, so the result does not
          // depend on the byte order of the machine.
          const quint32 bits = quint32(readUnsigned(qint64(pos), 4));
          float f;
          std::memcpy(&f, &bits, 4);
          return QVariant(double(f));
        }
        const quint64 bits = readUnsigned(qint64(pos), 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return QVariant(d);
      }
      case 0x30: {
        if (marker != 0x33 || !inObjects(pos, 8)) return fail(QStringLiteral("bad date"));
        const quint64 bits = readUnsigned(qint64(pos), 8);
        double seconds;
        std::memcpy(&seconds, &bits, 8);
        // The file counts seconds from its own reference date; the offset moves them to the Unix
        // epoch before they become whole milliseconds.
        const double ms =
            std::round((seconds + double(PropertyList::kReferenceDateOffset)) * 1000.0);
        // QDateTime's range is far wider, but keep to a sane window of years.
        if (!std::isfinite(ms) || std::fabs(ms) > 1.0e17) return fail(QStringLiteral("bad date"));
        return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC));
      }
      case 0x40: {
        quint64 n = 0;
        if (!readCount(marker, pos, n) || !inObjects(pos, n))
          return fail(QStringLiteral("bad data length"));
        return QVariant(QByteArray(data_.constData() + pos, qsizetype(n)));
      }
      case 0x50: {
        quint64 n = 0;
        if (!readCount(marker, pos, n) || !inObjects(pos, n))
          return fail(QStringLiteral("bad string length"));
        return QVariant(QString::fromLatin1(data_.constData() + pos, qsizetype(n)));
      }
      case 0x60: {
        quint64 n = 0;
        // The count is in 16-bit units, not bytes. Comparing it with half the area first keeps 2 *
        // n from wrapping.
        if (!readCount(marker, pos, n) || n > tableOffset_ / 2 || !inObjects(pos, 2 * n))
          return fail(QStringLiteral("bad string length"));
        QString text(qsizetype(n), Qt::Uninitialized);
        for (quint64 i = 0; i < n; ++i)
          text[qsizetype(i)] = QChar(ushort(readUnsigned(qint64(pos + 2 * i), 2)));
        return QVariant(text);
      }
      case 0x80: {
        // The low half is the length minus one, so 0x80 is followed by one byte.
        const int n = (marker & 0x0F) + 1;
        if (n > 8 || !inObjects(pos, quint64(n))) return fail(QStringLiteral("bad UID"));
        return QVariant::fromValue(PropertyListUID{readUnsigned(qint64(pos), n)});
      }
      case 0xA0: {
        quint64 n = 0;
        if (!readCount(marker, pos, n) || n > tableOffset_ / quint64(refSize_) ||
            !inObjects(pos, n * quint64(refSize_)))
          return fail(QStringLiteral("bad array"));
        QVariantList list;
        // The count has been checked against the data by now, so a false one cannot ask for a huge
        // reservation.
        list.reserve(qsizetype(n));
        for (quint64 i = 0; i < n; ++i) {
          list.append(object(readUnsigned(qint64(pos + i * refSize_), refSize_), depth + 1));
          if (!failure.isEmpty()) return QVariant();
        }
        return QVariant(list);
      }
      case 0xD0: {
        quint64 n = 0;
        if (!readCount(marker, pos, n) || n > tableOffset_ / (2 * quint64(refSize_)) ||
            !inObjects(pos, 2 * n * quint64(refSize_)))
          return fail(QStringLiteral("bad dictionary"));
        QVariantMap map;
        // All key references come first, then all value references: with two entries and 1-byte
        // references, keys are at pos and pos + 1, values at pos + 2 and pos + 3.
        for (quint64 i = 0; i < n; ++i) {
          const QVariant key =
              object(readUnsigned(qint64(pos + i * refSize_), refSize_), depth + 1);
          if (!failure.isEmpty()) return QVariant();
          if (key.metaType().id() != QMetaType::QString)
            return fail(QStringLiteral("dictionary key is no text"));
          const QVariant value =
              object(readUnsigned(qint64(pos + (n + i) * refSize_), refSize_), depth + 1);
          if (!failure.isEmpty()) return QVariant();
          // A repeated key keeps its last value, and the map sorts by key, so the order in the
          // file is lost.
          map.insert(key.toString(), value);
        }
        return QVariant(map);
      }
      default:
        return fail(QStringLiteral("unsupported object 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
    }
  }
};

}  // namespace

QVariant BinaryPropertyListReader::read(const QByteArray& data, const PropertyList::Limits& limits,
                                        SystemError* error) {
  BinaryPlistReader reader(data, limits);
  QVariant result = reader.run();
  // The failure text decides, not the result. On success `error` is left untouched, and it may be
  // null.
  if (!reader.failure.isEmpty()) {
    if (error) *error = PropertyList::readError(reader.failure);
    return QVariant();
  }
  return result;
}

}  // namespace kvp
