#include "BinaryPropertyListWriter.h"

#include "PropertyList.h"
#include "PropertyListUID.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <cstring>
#include <limits>
#include <vector>

namespace kvp {
namespace {

constexpr int kMaxBinaryDepth = 512;

void appendBigEndian(QByteArray& out, quint64 value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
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

struct Node {
  QByteArray scalar;           // complete encoding of a scalar
  quint8 containerMarker = 0;  // 0xA0 array, 0xD0 dictionary
  std::vector<quint64> refs;   // array members, or dictionary keys then values
};

class Flattener {
 public:
  bool ok = true;
  QString failure;
  std::vector<Node> nodes;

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
        return addScalar(encodeScalar(value));
    }
  }

 private:
  QHash<QByteArray, quint64> uniqued_;

  quint64 fail(const QString& reason) {
    ok = false;
    failure = reason;
    return 0;
  }

  quint64 addScalar(const QByteArray& encoded) {
    const auto it = uniqued_.constFind(encoded);
    if (it != uniqued_.constEnd()) return it.value();
    nodes.push_back(Node{encoded, 0, {}});
    const quint64 index = nodes.size() - 1;
    uniqued_.insert(encoded, index);
    return index;
  }

  quint64 addArray(const QVariant& value, int depth) {
    const QVariantList list = value.toList();
    nodes.push_back(Node{QByteArray(), 0xA0, {}});
    const quint64 index = nodes.size() - 1;
    std::vector<quint64> refs;
    refs.reserve(list.size());
    for (const QVariant& member : list) refs.push_back(add(member, depth + 1));
    nodes[index].refs = std::move(refs);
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
    nodes.push_back(Node{QByteArray(), 0xD0, {}});
    const quint64 index = nodes.size() - 1;
    std::vector<quint64> keys, values;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
      keys.push_back(addScalar(encodeScalar(QVariant(it.key()))));
      values.push_back(add(it.value(), depth + 1));
    }
    keys.insert(keys.end(), values.begin(), values.end());
    nodes[index].refs = std::move(keys);
    return index;
  }

  static QByteArray encodeScalar(const QVariant& value) {
    QByteArray out;
    switch (PropertyList::kindOf(value)) {
      case PropertyList::Kind::String: {
        const QString text = value.toString();
        bool ascii = true;
        for (const QChar c : text) {
          if (c.unicode() >= 0x80) {
            ascii = false;
            break;
          }
        }
        if (ascii) {
          appendMarkerWithCount(out, 0x50, quint64(text.size()));
          out.append(text.toLatin1());
        } else {
          appendMarkerWithCount(out, 0x60, quint64(text.size()));
          for (const QChar c : text) appendBigEndian(out, c.unicode(), 2);
        }
        break;
      }
      case PropertyList::Kind::Data: {
        const QByteArray data = value.toByteArray();
        appendMarkerWithCount(out, 0x40, quint64(data.size()));
        out.append(data);
        break;
      }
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
        out.append(char(value.toBool() ? 0x09 : 0x08));
        break;
      case PropertyList::Kind::UID: {
        const quint64 uid = value.value<PropertyListUID>().value;
        const int bytes = bytesForUnsigned(uid);
        out.append(char(0x80 | (bytes - 1)));
        appendBigEndian(out, uid, bytes);
        break;
      }
      default:
        break;
    }
    return out;
  }
};

}  // namespace

QByteArray BinaryPropertyListWriter::write(const QVariant& plist, SystemError* error) {
  Flattener flattener;
  flattener.add(plist, 0);
  if (!flattener.ok) {
    if (error) *error = PropertyList::writeError(flattener.failure);
    return QByteArray();
  }
  const std::vector<Node>& nodes = flattener.nodes;
  const int refSize = bytesForUnsigned(nodes.size() - 1);

  QByteArray out("bplist00");
  std::vector<quint64> offsets;
  offsets.reserve(nodes.size());
  for (const Node& node : nodes) {
    offsets.push_back(quint64(out.size()));
    if (node.containerMarker == 0) {
      out.append(node.scalar);
      continue;
    }
    const quint64 count = node.containerMarker == 0xD0 ? node.refs.size() / 2 : node.refs.size();
    appendMarkerWithCount(out, node.containerMarker, count);
    for (quint64 ref : node.refs) appendBigEndian(out, ref, refSize);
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
  return out;
}

}  // namespace kvp
