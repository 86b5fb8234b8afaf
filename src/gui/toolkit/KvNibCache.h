#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

// The interface documents of the application. None are files here: each is a builder,
// registered by name, that makes the widgets for an owner (a controller), sets the owner's
// outlets and returns the top-level objects, which the owner then holds. The registry lives for
// the process. Main thread only.
class KvNibCache {
 public:
  using TopLevelObjects = std::vector<std::unique_ptr<QObject>>;
  using Builder = std::function<TopLevelObjects(QObject& owner)>;

  KvNibCache() = delete;

  // Registers (or replaces) the builder of a document.
  static void registerNib(const QString& name, Builder builder);
  // The document of that name, the same object on every request; null for a null name or a
  // document that is not registered.
  static const Builder* nibNamed(const QString& name);
};
