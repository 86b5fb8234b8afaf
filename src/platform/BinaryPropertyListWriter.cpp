#include "BinaryPropertyListWriter.h"

#include "PropertyList.h"
#include "PropertyListUID.h"
#include "ThreadLocalOrNull.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <algorithm>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace kvp {
namespace {

constexpr int kMaxBinaryDepth = 512;

// Room for `bytes` more at the end of `out`, written in place: an append of a few bytes goes
// through the general insertion, and a list is written a few bytes at a time.
char* appendRoom(QByteArray& out, qsizetype bytes) {
  const qsizetype at = out.size();
  out.resize(at + bytes);
  return out.data() + at;
}

void appendBigEndian(QByteArray& out, quint64 value, int bytes) {
  char* const to = appendRoom(out, bytes);
  for (int i = 0; i < bytes; ++i) to[i] = char((value >> (8 * (bytes - 1 - i))) & 0xFF);
}

int bytesForUnsigned(quint64 value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFFULL) return 4;
  return 8;
}

int log2Bytes(int bytes) { return bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3; }

void appendInteger(QByteArray& out, qint64 value) {
  if (value < 0) {
    out.append(char(0x13));
    appendBigEndian(out, quint64(value), 8);
    return;
  }
  const int bytes = bytesForUnsigned(quint64(value));
  out.append(char(0x10 | log2Bytes(bytes)));
  appendBigEndian(out, quint64(value), bytes);
}

void appendMarkerWithCount(QByteArray& out, quint8 high, quint64 count) {
  if (count < 15) {
    out.append(char(high | count));
  } else {
    out.append(char(high | 0x0F));
    appendInteger(out, qint64(count));
  }
}

void appendDouble(QByteArray& out, quint8 marker, double value) {
  quint64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  out.append(char(marker));
  appendBigEndian(out, bits, 8);
}

void appendString(QByteArray& out, QStringView text) {
  const char16_t* const chars = text.utf16();
  const qsizetype length = text.size();
  const bool ascii = std::all_of(chars, chars + length, [](char16_t c) { return c < 0x80; });
  // The characters are written into room made once, not appended one by one.
  appendMarkerWithCount(out, ascii ? 0x50 : 0x60, quint64(length));
  char* const to = appendRoom(out, ascii ? length : 2 * length);
  for (qsizetype i = 0; i < length; ++i) {
    if (ascii) {
      to[i] = char(chars[i]);
    } else {
      to[2 * i] = char(chars[i] >> 8);
      to[2 * i + 1] = char(chars[i] & 0xFF);
    }
  }
}

void appendData(QByteArray& out, QByteArrayView data) {
  appendMarkerWithCount(out, 0x40, quint64(data.size()));
  out.append(data);
}

void appendUID(QByteArray& out, quint64 uid) {
  const int bytes = bytesForUnsigned(uid);
  out.append(char(0x80 | (bytes - 1)));
  appendBigEndian(out, uid, bytes);
}

void appendBoolean(QByteArray& out, bool value) { out.append(char(value ? 0x09 : 0x08)); }

// One object of the list: a scalar's encoding in Flattener::scalars, or a container's
// references in Flattener::refs.
struct Node {
  quint32 at = 0;              // first byte of the encoding, or first reference
  quint32 count = 0;           // bytes of the encoding, or references
  quint8 containerMarker = 0;  // 0 scalar, 0xA0 array, 0xD0 dictionary (keys, then values)
};

// The objects of one list in the order they are written. A writer runs for every archived
// value (an import archives one per entry), so everything is kept in a few buffers that a
// thread reuses from list to list instead of a block per object.
class Flattener {
 public:
  bool ok = true;
  QString failure;
  std::vector<Node> nodes;
  QByteArray scalars;
  std::vector<quint64> refs;
  // A builder of this thread holds the buffers.
  bool building = false;

  void reset() {
    ok = true;
    failure.clear();
    nodes.clear();
    scalars.resize(0);
    refs.clear();
    pending_.clear();
    open_.clear();
    std::fill(table_.begin(), table_.end(), 0u);
    uniqued_ = 0;
  }

  bool allClosed() const { return open_.empty(); }

  quint64 add(const QVariant& value, int depth) {
    if (!ok) return 0;
    if (depth > kMaxBinaryDepth) return fail(QStringLiteral("nested too deep"));
    switch (PropertyList::kindOf(value)) {
      case PropertyList::Kind::Dictionary:
        return addDictionary(value, depth);
      case PropertyList::Kind::Array:
        return addArray(value, depth);
      case PropertyList::Kind::Invalid:
        return fail(QStringLiteral("a value of type %1 is no property list")
                        .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name()
                                                                         : "null")));
      default:
        return addScalar(value);
    }
  }

  quint64 addScalar(const QVariant& value) {
    return addEncoded([&value](QByteArray& out) { encodeScalar(out, value); });
  }

  // Encodes a scalar at the end of `scalars` with `encode`; an equal one written before is
  // used instead.
  template <typename Encode>
  quint64 addEncoded(Encode&& encode) {
    const qsizetype at = scalars.size();
    encode(scalars);
    const QByteArrayView encoded = QByteArrayView(scalars).sliced(at);
    if ((uniqued_ + 1) * 2 > table_.size()) grow();
    const size_t mask = table_.size() - 1;
    for (size_t slot = qHash(encoded) & mask;; slot = (slot + 1) & mask) {
      const quint32 entry = table_[slot];
      if (entry == 0) {
        nodes.push_back(Node{quint32(at), quint32(encoded.size()), 0});
        table_[slot] = quint32(nodes.size());
        ++uniqued_;
        return nodes.size() - 1;
      }
      if (scalarOf(nodes[entry - 1]) == encoded) {
        scalars.resize(at);
        return entry - 1;
      }
    }
  }

  // A container's node; its members follow through `member` until `close`.
  quint64 open(quint8 marker) {
    nodes.push_back(Node{0, 0, marker});
    const quint64 index = nodes.size() - 1;
    open_.push_back(Open{index, pending_.size()});
    return index;
  }

  void member(quint64 reference) { pending_.push_back(reference); }

  void close() {
    if (open_.empty()) {
      fail(QStringLiteral("a container closed twice"));
      return;
    }
    const Open last = open_.back();
    open_.pop_back();
    finishContainer(last.index, last.start, nodes[last.index].containerMarker == 0xD0);
  }

  quint64 fail(const QString& reason) {
    if (ok) failure = reason;
    ok = false;
    return 0;
  }

 private:
  struct Open {
    quint64 index = 0;
    size_t start = 0;
  };
  // The references of the containers being added, innermost last.
  std::vector<quint64> pending_;
  std::vector<Open> open_;
  // Open addressing over the scalars added so far: node index + 1, 0 for a free slot.
  std::vector<quint32> table_;
  size_t uniqued_ = 0;

  QByteArrayView scalarOf(const Node& node) const {
    return QByteArrayView(scalars).sliced(node.at, node.count);
  }

  void grow() {
    std::vector<quint32> old = std::move(table_);
    table_.assign(std::max<size_t>(64, old.size() * 2), 0u);
    const size_t mask = table_.size() - 1;
    for (const quint32 entry : old) {
      if (entry == 0) continue;
      size_t slot = qHash(scalarOf(nodes[entry - 1])) & mask;
      while (table_[slot] != 0) slot = (slot + 1) & mask;
      table_[slot] = entry;
    }
  }

  // Moves the references pending from `start` on to `refs` as the container's.
  void finishContainer(quint64 index, size_t start, bool dictionary) {
    Node& node = nodes[index];
    node.at = quint32(refs.size());
    node.count = quint32(pending_.size() - start);
    if (dictionary) {
      // Pending as key, value, key, value…; written as all keys, then all values.
      for (size_t k = start; k < pending_.size(); k += 2) refs.push_back(pending_[k]);
      for (size_t k = start + 1; k < pending_.size(); k += 2) refs.push_back(pending_[k]);
    } else {
      refs.insert(refs.end(), pending_.begin() + qsizetype(start), pending_.end());
    }
    pending_.resize(start);
  }

  quint64 addArray(const QVariant& value, int depth) {
    const QVariantList list = value.toList();
    const quint64 index = open(0xA0);
    for (const QVariant& member : list) pending_.push_back(add(member, depth + 1));
    close();
    return index;
  }

  quint64 addDictionary(const QVariant& value, int depth) {
    QVariantMap map;
    if (value.metaType().id() == QMetaType::QVariantHash) {
      const QVariantHash hash = value.toHash();
      for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        map.insert(it.key(), it.value());
    } else {
      map = value.toMap();
    }
    const quint64 index = open(0xD0);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
      const QString& key = it.key();
      pending_.push_back(addEncoded([&key](QByteArray& out) { appendString(out, key); }));
      pending_.push_back(add(it.value(), depth + 1));
    }
    close();
    return index;
  }

  static void encodeScalar(QByteArray& out, const QVariant& value) {
    switch (PropertyList::kindOf(value)) {
      case PropertyList::Kind::String:
        appendString(out, value.toString());
        break;
      case PropertyList::Kind::Data:
        appendData(out, value.toByteArray());
        break;
      case PropertyList::Kind::Date: {
        const double seconds = double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0 -
                               double(PropertyList::kReferenceDateOffset);
        appendDouble(out, 0x33, seconds);
        break;
      }
      case PropertyList::Kind::Integer: {
        const int id = value.metaType().id();
        if ((id == QMetaType::ULongLong || id == QMetaType::ULong) &&
            value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
          out.append(char(0x14));
          appendBigEndian(out, 0, 8);
          appendBigEndian(out, value.toULongLong(), 8);
        } else {
          appendInteger(out, value.toLongLong());
        }
        break;
      }
      case PropertyList::Kind::Real:
        appendDouble(out, 0x23, value.toDouble());
        break;
      case PropertyList::Kind::Boolean:
        appendBoolean(out, value.toBool());
        break;
      case PropertyList::Kind::UID:
        appendUID(out, value.value<PropertyListUID>().value);
        break;
      default:
        break;
    }
  }
};

}  // namespace

// The buffers one list is written in: a thread reuses them from list to list.
struct BinaryPropertyListBuffers {
  Flattener flattener;
  QByteArray out;
  std::vector<quint64> offsets;
};

namespace {

// This thread's buffers; null once they are destroyed.
BinaryPropertyListBuffers* threadBuffers() {
  return threadLocalOrNull<BinaryPropertyListBuffers>();
}

// This thread's buffers, or, once they are gone, buffers of its own that live as long as it.
class BuffersInUse {
 public:
  BuffersInUse() : m_buffers(threadBuffers()) {
    if (!m_buffers) {
      m_own = std::make_unique<BinaryPropertyListBuffers>();
      m_buffers = m_own.get();
    }
  }
  BinaryPropertyListBuffers& operator*() const { return *m_buffers; }

 private:
  std::unique_ptr<BinaryPropertyListBuffers> m_own;
  BinaryPropertyListBuffers* m_buffers;
};

// The list held by `buffers`' flattener, in the binary form.
QByteArray serialize(BinaryPropertyListBuffers& buffers, SystemError* error) {
  Flattener& flattener = buffers.flattener;
  if (!flattener.ok || !flattener.allClosed() || flattener.nodes.empty()) {
    if (error)
      *error = PropertyList::writeError(flattener.ok ? QStringLiteral("an unfinished list")
                                                     : flattener.failure);
    return QByteArray();
  }
  QByteArray& out = buffers.out;
  const std::vector<Node>& nodes = flattener.nodes;
  const int refSize = bytesForUnsigned(nodes.size() - 1);

  out.resize(0);
  out.append("bplist00");
  std::vector<quint64>& offsets = buffers.offsets;
  offsets.clear();
  for (const Node& node : nodes) {
    offsets.push_back(quint64(out.size()));
    if (node.containerMarker == 0) {
      std::memcpy(appendRoom(out, node.count), flattener.scalars.constData() + node.at, node.count);
      continue;
    }
    const quint64 count = node.containerMarker == 0xD0 ? node.count / 2 : node.count;
    appendMarkerWithCount(out, node.containerMarker, count);
    for (quint32 k = node.at; k < node.at + node.count; ++k)
      appendBigEndian(out, flattener.refs[k], refSize);
  }
  const quint64 offsetTableOffset = quint64(out.size());
  const int offsetSize = bytesForUnsigned(offsets.empty() ? 0 : offsets.back());
  for (quint64 offset : offsets) appendBigEndian(out, offset, offsetSize);

  // Trailer: 6 unused bytes, offset size, reference size, object count, top object, table offset.
  out.append(QByteArray(6, '\0'));
  out.append(char(offsetSize));
  out.append(char(refSize));
  appendBigEndian(out, nodes.size(), 8);
  appendBigEndian(out, 0, 8);
  appendBigEndian(out, offsetTableOffset, 8);
  const QByteArray written(out.constData(), out.size());
  // A rare large list does not keep its buffers for the rest of the thread's life.
  constexpr qsizetype kKeptBytes = 1 << 16;
  if (out.capacity() > kKeptBytes || flattener.scalars.capacity() > kKeptBytes) {
    out = QByteArray();
    const bool building = flattener.building;
    flattener = Flattener();
    flattener.building = building;
    offsets = std::vector<quint64>();
  }
  return written;
}

}  // namespace

QByteArray BinaryPropertyListWriter::write(const QVariant& plist, SystemError* error) {
  // The buffers of this thread's last list, kept for the next (a list nested in a value being
  // written is not possible: nothing here calls out).
  const BuffersInUse buffers;
  Flattener& flattener = (*buffers).flattener;
  Q_ASSERT(!flattener.building);
  flattener.reset();
  flattener.add(plist, 0);
  return serialize(*buffers, error);
}

BinaryPropertyListBuilder::BinaryPropertyListBuilder() : m_buffers(threadBuffers()) {
  if (!m_buffers) {
    m_ownBuffers = std::make_unique<BinaryPropertyListBuffers>();
    m_buffers = m_ownBuffers.get();
  }
  Flattener& flattener = m_buffers->flattener;
  Q_ASSERT(!flattener.building);
  flattener.reset();
  flattener.building = true;
}

BinaryPropertyListBuilder::~BinaryPropertyListBuilder() { m_buffers->flattener.building = false; }

quint64 BinaryPropertyListBuilder::string(QStringView text) {
  return m_buffers->flattener.addEncoded([text](QByteArray& out) { appendString(out, text); });
}

quint64 BinaryPropertyListBuilder::integer(qint64 value) {
  return m_buffers->flattener.addEncoded([value](QByteArray& out) { appendInteger(out, value); });
}

quint64 BinaryPropertyListBuilder::real(double value) {
  return m_buffers->flattener.addEncoded(
      [value](QByteArray& out) { appendDouble(out, 0x23, value); });
}

quint64 BinaryPropertyListBuilder::boolean(bool value) {
  return m_buffers->flattener.addEncoded([value](QByteArray& out) { appendBoolean(out, value); });
}

quint64 BinaryPropertyListBuilder::data(QByteArrayView bytes) {
  return m_buffers->flattener.addEncoded([bytes](QByteArray& out) { appendData(out, bytes); });
}

quint64 BinaryPropertyListBuilder::uid(quint64 value) {
  return m_buffers->flattener.addEncoded([value](QByteArray& out) { appendUID(out, value); });
}

quint64 BinaryPropertyListBuilder::scalar(const QVariant& value) {
  Flattener& flattener = m_buffers->flattener;
  switch (PropertyList::kindOf(value)) {
    case PropertyList::Kind::Dictionary:
    case PropertyList::Kind::Array:
    case PropertyList::Kind::Invalid:
      return flattener.fail(QStringLiteral("a value of type %1 is no scalar")
                                .arg(QString::fromLatin1(
                                    value.metaType().name() ? value.metaType().name() : "null")));
    default:
      return flattener.addScalar(value);
  }
}

quint64 BinaryPropertyListBuilder::beginArray() { return m_buffers->flattener.open(0xA0); }

quint64 BinaryPropertyListBuilder::beginDictionary() { return m_buffers->flattener.open(0xD0); }

void BinaryPropertyListBuilder::member(quint64 reference) {
  m_buffers->flattener.member(reference);
}

void BinaryPropertyListBuilder::end() { m_buffers->flattener.close(); }

QByteArray BinaryPropertyListBuilder::finish(SystemError* error) {
  return serialize(*m_buffers, error);
}

}  // namespace kvp
