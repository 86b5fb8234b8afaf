#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QStringList>

#include <memory>

namespace kvp {

class KeyedArchiver;

// An object of our own that keyed archives can hold (errors, colours, …). It writes its values
// under keys; reading is done by a decoder function that the reading code registers with a
// KeyedUnarchiver under the class name, so only classes the caller expects are ever made.
class KeyedArchivable {
 public:
  virtual ~KeyedArchivable() = default;

  // The class name first, then its superclasses up to the root, as archives record them
  // (for example {"KvError", "NSObject"}).
  virtual QStringList archiveClassChain() const = 0;

  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// How a QVariant holds an archivable object (in arrays and dictionaries handed to the archiver
// and in the values a decoder hands back).
using ArchivableObject = std::shared_ptr<KeyedArchivable>;

}  // namespace kvp

Q_DECLARE_METATYPE(kvp::ArchivableObject)
