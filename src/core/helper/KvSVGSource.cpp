/*
 * Keeps the one SVG loader of the process behind a mutex; a reader gets its own shared_ptr copy,
 * so replacing the loader never destroys one still in use.
 */
#include "KvSVGSource.h"

#include <QtCore/QMutex>

namespace {
struct Installed {
  QMutex mutex;
  std::shared_ptr<const KvSVGSource> source;
};

Installed& installed() {
  static Installed state;
  return state;
}
}  // namespace

std::shared_ptr<const KvSVGSource> KvSVGSource::sharedSource() {
  QMutexLocker lock(&installed().mutex);
  return installed().source;
}

void KvSVGSource::setSharedSource(std::shared_ptr<const KvSVGSource> source) {
  QMutexLocker lock(&installed().mutex);
  installed().source = std::move(source);
}
