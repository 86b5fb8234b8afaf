#pragma once

#include <QtCore/QByteArray>

#include <memory>
#include <optional>
#include <vector>

// One BER-TLV node of a chip-card file or answer (ISO/IEC 7816-4 profile of the Basic Encoding
// Rules): tag, length and either the value bytes (primitive) or the child nodes (constructed).
// A node owns its children. Not thread-safe; a tree is built and read by one thread.
class KvSmartCard_TLV_Object {
 public:
  KvSmartCard_TLV_Object() = default;
  KvSmartCard_TLV_Object(const KvSmartCard_TLV_Object&) = delete;
  KvSmartCard_TLV_Object& operator=(const KvSmartCard_TLV_Object&) = delete;

  // The tag's class: 0 universal, 1 application, 2 context-specific, 3 private.
  qint32 type() const { return type_; }
  void setType(qint32 type) { type_ = type; }
  bool isConstructed() const { return isConstructed_; }
  void setIsConstructed(bool constructed) { isConstructed_ = constructed; }
  // Every tag byte as one big-endian number (9F 1A is 0x9F1A).
  quint64 tag() const { return tag_; }
  void setTag(quint64 tag) { tag_ = tag; }
  // The tag number: the low five bits of a one-byte tag; for longer tags the following bytes
  // with their top bit cleared, joined 8 bits per byte (5F 81 02 gives 0x0102).
  quint64 cleanTag() const { return cleanTag_; }
  void setCleanTag(quint64 tag) { cleanTag_ = tag; }
  quint64 length() const { return length_; }
  void setLength(quint64 length) { length_ = length; }
  // A primitive node's value; none for a constructed one.
  const std::optional<QByteArray>& value() const { return value_; }
  void setValue(const std::optional<QByteArray>& value) { value_ = value; }
  // Tag bytes + length bytes + value length.
  quint64 totalLength() const { return totalLength_; }
  void setTotalLength(quint64 length) { totalLength_ = length; }

  const std::vector<std::unique_ptr<KvSmartCard_TLV_Object>>& children() const { return children_; }
  // Appends `child` (null is ignored); the node takes ownership.
  void addChildObject(std::unique_ptr<KvSmartCard_TLV_Object> child);

  // The first child whose `tag` equals `tag`. With `recursive`, each child's subtree is searched
  // right after the child itself, before the next sibling. Null when none matches; the node
  // keeps ownership.
  const KvSmartCard_TLV_Object* findChildWithTag(quint64 tag, bool recursive = false) const;

 private:
  qint32 type_ = 0;
  bool isConstructed_ = false;
  quint64 tag_ = 0;
  quint64 cleanTag_ = 0;
  quint64 length_ = 0;
  std::optional<QByteArray> value_;
  std::vector<std::unique_ptr<KvSmartCard_TLV_Object>> children_;
  quint64 totalLength_ = 0;
};
