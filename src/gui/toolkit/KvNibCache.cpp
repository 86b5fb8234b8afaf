/*
 * Maps names to builders in one table created on first use.
 */
#include "KvNibCache.h"

#include <QtCore/QHash>

namespace {

QHash<QString, std::shared_ptr<KvNibCache::Builder>>& registry() {
  static QHash<QString, std::shared_ptr<KvNibCache::Builder>> nibs;
  return nibs;
}

}  // namespace

void KvNibCache::registerNib(const QString& name, Builder builder) {
  // Held by pointer, so a builder keeps its address when the hash grows; registering the name
  // again releases the old one.
  registry().insert(name, std::make_shared<Builder>(std::move(builder)));
}

const KvNibCache::Builder* KvNibCache::nibNamed(const QString& name) {
  if (name.isNull()) return nullptr;
  const auto it = registry().constFind(name);
  return it == registry().cend() ? nullptr : it->get();
}
