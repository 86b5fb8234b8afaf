#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QList>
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

  // The codes the program may choose for a file on its own, in the order it tries them: UTF-8
  // and ASCII (with `all` in menu order, ASCII first), then Windows-1252 (the common export of
  // banks, which reads Latin-1 files the same for every printable character), then Latin-1;
  // with `all` the other encodings of the menu follow in menu order. NEXTSTEP is never among
  // them: it reads nearly any byte, so a Latin-1 file would come out with wrong letters; the
  // user may still choose it.
  static QList<quint64> automaticChoiceOrder(bool all);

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
