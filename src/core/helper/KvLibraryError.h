#pragma once

#include "SystemError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>
#include <variant>

class KvLibraryError;

// One error of a banking library as the core receives it: either that library's own error
// object or a plain system error.
using KvLibraryErrorItem = std::variant<std::shared_ptr<const KvLibraryError>, kvp::SystemError>;

// The error objects of the FinTS and the OFX libraries, seen through the fields the core reads
// when it converts them into KvError. The libraries implement this; the core does not depend on
// them. Texts that are null mean "none" (a null title becomes the generic title, an empty one
// stays empty).
class KvLibraryError {
 public:
  virtual ~KvLibraryError() = default;

  virtual qint32 type() const = 0;     // 8 information, 16 warning, 32 error
  virtual QDateTime date() const = 0;  // invalid when none
  virtual QString title() const = 0;
  virtual QString error_description() const = 0;
  virtual QString solution() const = 0;
  virtual QList<KvLibraryErrorItem> subErrors() const = 0;
  virtual std::optional<QVariantMap> debugInfos() const = 0;
  virtual QString domain() const = 0;
};
