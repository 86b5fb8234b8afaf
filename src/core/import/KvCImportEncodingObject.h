#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace kvp {
class KeyedUnarchiver;
}

class KvCImportEncodingObject;
using KvCImportEncodingList = std::vector<std::shared_ptr<KvCImportEncodingObject>>;

// One text encoding the user can choose for an imported file: its menu name, its code (a
// stored value: import settings keep it, so the codes never change) and whether the current
// file decodes in it. A plain value; not thread-safe.
class KvCImportEncodingObject : public kvp::KeyedArchivable {
 public:
  // Empty name, not available.
  explicit KvCImportEncodingObject(quint64 encoding);

  // A new list of the 22 selectable encodings in menu order, named, none available. Each call
  // makes new objects; the caller owns them.
  static KvCImportEncodingList buildEncodingsArray();
  // A new object with `encoding`, no name, not available.
  static std::shared_ptr<KvCImportEncodingObject> encodingObjectWithEncoding(quint64 encoding);
  // The first object of `list` whose code is `encoding`; null when there is none.
  static std::shared_ptr<KvCImportEncodingObject> objectWithStringEncoding(
      const KvCImportEncodingList& list, quint64 encoding);

  quint64 encoding() const { return encoding_; }
  bool available() const { return available_; }
  void setAvailable(bool available) { available_ = available; }
  const QString& name() const { return name_; }
  void setName(const QString& name) { name_ = name; }

  // Decodes `bytes` in this object's encoding (see KvCImportTextDecoder); false when they are
  // not text in it, `text` then unchanged.
  bool decodeData(const QByteArray& bytes, QString* text) const;

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make encoding objects of archives it reads (class "KvCImportEncodingObject"),
  // so that the class may be named among its allowed classes.
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  QString name_;
  quint64 encoding_ = 0;
  bool available_ = false;
};
