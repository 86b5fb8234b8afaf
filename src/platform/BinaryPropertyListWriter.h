#pragma once

#include "SystemError.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QStringView>
#include <QtCore/QVariant>

#include <memory>

namespace kvp {

struct BinaryPropertyListBuffers;

// Writes the binary form ("bplist00") of a property list. Equal scalar values (texts, numbers,
// data, dates, UIDs) are stored once and referenced from every place they occur, as the
// format's readers expect; containers are stored once per occurrence.
class BinaryPropertyListWriter {
 public:
  static QByteArray write(const QVariant& plist, SystemError* error = nullptr);
};

// Writes the same binary form from objects handed over one by one, for writers that hold their
// list in a form of their own (keyed archives, one per imported entry, would otherwise build a
// tree of QVariants only to have it taken apart again). Objects come in the order `write` walks
// a tree: a container before its members, a dictionary's members as key, value, key, value…
// in key order, the first object being the top one. Every call returns the object's reference
// for its container's `member`. The builder works in buffers of its thread: one builder at a
// time per thread, and no `write` while it is open. Both may be used at any time, also while the
// program ends (from a static destructor or an at-exit handler, after the thread's own objects
// are gone).
class BinaryPropertyListBuilder {
 public:
  BinaryPropertyListBuilder();
  ~BinaryPropertyListBuilder();
  BinaryPropertyListBuilder(const BinaryPropertyListBuilder&) = delete;
  BinaryPropertyListBuilder& operator=(const BinaryPropertyListBuilder&) = delete;

  quint64 string(QStringView text);
  quint64 integer(qint64 value);
  quint64 real(double value);
  quint64 boolean(bool value);
  quint64 data(QByteArrayView bytes);
  quint64 uid(quint64 value);
  // Any scalar a QVariant list may hold (a failure for containers and other types).
  quint64 scalar(const QVariant& value);

  quint64 beginArray();
  quint64 beginDictionary();
  void member(quint64 reference);
  // Closes the innermost open container.
  void end();

  // The list; empty data and an error after a failure or with containers left open.
  QByteArray finish(SystemError* error = nullptr);

 private:
  // This thread's buffers, or, once those are destroyed, the builder's own.
  BinaryPropertyListBuffers* m_buffers = nullptr;
  std::unique_ptr<BinaryPropertyListBuffers> m_ownBuffers;
};

}  // namespace kvp
