/*
 * Keeps documents already read, so that a repeated request need not read the file again. Both
 * entry points settle a key and a URL and meet in lookup, which hands out the cached document, or
 * a copy of it, or reads and stores a new one. Two hashes run side by side, one with the documents
 * and one with their dates; cleanCacheNormal weighs dates and use counts to choose what goes.
 */
#include "SVGCache.h"

#include "Bundle.h"
#include "SVGData.h"
#include "SVGRootGroup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>
#include <vector>

namespace {

// Without an application object the answer is false, so each lookup then reads a fresh document
// and nothing is cached.
bool onMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

std::shared_ptr<SVGData> readDocument(const QUrl& url) {
  auto document = std::make_shared<SVGData>(url);
  document->convertPathesFromXmlDoc();
  // The svg element decides, not the reading error: a document that broke off after its svg
  // element is still returned with what was read.
  if (!document->svgRootGroup()) return nullptr;
  return document;
}

// Names reach here from databases, merged databases and themes (category symbols, pictures):
// only a path of plain components stays inside the resources folder. An absolute path, ".." or
// a ":" at the start (Qt's resource paths) would read any file the user can read.
bool isResourceName(const QString& name) {
  const QStringList components = name.split(QLatin1Char('/'));
  for (const QString& component : components) {
    if (component.isEmpty() || component == QLatin1String(".") ||
        component == QLatin1String("..") || component.startsWith(QLatin1Char(':')))
      return false;
    for (const QChar c : component)
      if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control) return false;
  }
  return true;
}

}  // namespace

SVGCache::SVGCache(std::chrono::milliseconds trimDelay) : trimDelay_(trimDelay) {}

SVGCache::~SVGCache() { invalidateCleanCacheTimer(); }

SVGCache& SVGCache::sharedSVGCache() {
  static SVGCache cache;
  return cache;
}

std::shared_ptr<SVGData> SVGCache::svgNamed(const QString& name) {
  if (name.isEmpty() || !isResourceName(name)) return nullptr;
  const QString path = QDir(kvp::Bundle::resourcesFolder()).filePath(name);
  // On the main thread the disk is asked only for a name not yet cached; a cached document is
  // served even when its file has gone since.
  if (!onMainThread() || !cacheDict_.contains(name)) {
    if (!QFileInfo(path).isFile()) return nullptr;
  }
  return lookup(name, QUrl::fromLocalFile(path));
}

std::shared_ptr<SVGData> SVGCache::svgAtURL(const QUrl& url) {
  if (url.isEmpty()) return nullptr;
  return lookup(url.toString(), url);
}

std::shared_ptr<SVGData> SVGCache::lookup(const QString& key, const QUrl& url) {
  if (!onMainThread()) return readDocument(url);
  const auto it = cacheDict_.constFind(key);
  if (it != cacheDict_.constEnd()) {
    // Held by reference, because a copy of the shared_ptr would itself raise the count to 2 and
    // make each hit look in use.
    const std::shared_ptr<SVGData>& cached = *it;
    if (cached.use_count() > 1) return cached->copyWithZone();
    return cached;
  }
  std::shared_ptr<SVGData> document = readDocument(url);
  if (!document) return nullptr;
  store(key, document);
  return document;
}

void SVGCache::store(const QString& key, const std::shared_ptr<SVGData>& document) {
  if (cacheDict_.isEmpty()) {
    cacheDict_.reserve(qsizetype(avgObjects));
    cacheLastAccessDict_.reserve(qsizetype(avgObjects));
  } else {
    // Counted before the new entry goes in, so a trim here cannot pick it. With 17 to 49 entries
    // the trim is left to the timer.
    const std::size_t n = count();
    if (n >= maxObjects)
      cleanCacheNormal();
    else if (n > avgObjects)
      startCleanCacheTimer();
  }
  cacheDict_.insert(key, document);
  updateAccessDateForCacheKey(key);
}

void SVGCache::startCleanCacheTimer() {
  // A pending trim keeps its time, so a steady run of stores cannot put it off.
  if (isCleanCacheTimerActive()) return;
  if (!cleanCacheTimer_) {
    // One single-shot timer, kept for the cache's life: "no trim scheduled" is a stopped timer.
    cleanCacheTimer_ = std::make_unique<QTimer>();
    cleanCacheTimer_->setSingleShot(true);
    QObject::connect(cleanCacheTimer_.get(), &QTimer::timeout, [this] { cleanCacheNormal(); });
  }
  cleanCacheTimer_->start(trimDelay_);
}

void SVGCache::invalidateCleanCacheTimer() {
  if (cleanCacheTimer_) cleanCacheTimer_->stop();
}

bool SVGCache::isCleanCacheTimerActive() const {
  return cleanCacheTimer_ && cleanCacheTimer_->isActive();
}

std::chrono::milliseconds SVGCache::cleanCacheRemainingTime() const {
  return isCleanCacheTimerActive() ? cleanCacheTimer_->remainingTimeAsDuration()
                                   : std::chrono::milliseconds(-1);
}

void SVGCache::cleanCacheNormal() {
  invalidateCleanCacheTimer();
  const std::size_t n = count();
  // At 17 entries or fewer none is older than the 17th newest; beyond that, both indexes below are
  // within range.
  if (n == 0 || n <= avgObjects + 1 || minObjects > avgObjects) return;
  std::vector<Clock::time_point> dates;
  dates.reserve(n);
  for (const auto& date : std::as_const(cacheLastAccessDict_)) dates.push_back(date);
  std::sort(dates.begin(), dates.end(), std::greater<>());
  // Dates are sorted newest first, so these are the 5th and the 17th newest. With 20 entries at
  // distinct dates and none in use, ranks 18 to 20 go and 17 stay.
  const Clock::time_point dMin = dates[minObjects];
  const Clock::time_point dAvg = dates[avgObjects];
  int credit = 0;
  const QStringList keys = cacheDict_.keys();
  for (const QString& key : keys) {
    const Clock::time_point d = cacheLastAccessDict_.value(key);
    if (d >= dMin) continue;
    const bool inUse = cacheDict_.constFind(key)->use_count() > 1;
    if (inUse) {
      // A credit lets one idle document of the same middle range go later in the loop. Keys come
      // in hash order, so which one goes is not fixed.
      if (d >= dAvg) ++credit;
      continue;
    }
    if (d < dAvg) {
      removeCacheObjectForKey(key);
    } else if (credit > 0) {
      removeCacheObjectForKey(key);
      --credit;
    }
  }
}

void SVGCache::cleanCacheHardcore() {
  const QStringList keys = cacheDict_.keys();
  for (const QString& key : keys) {
    if (cacheDict_.constFind(key)->use_count() <= 1) removeCacheObjectForKey(key);
  }
  if (cacheDict_.isEmpty()) {
    cacheDict_ = {};
    cacheLastAccessDict_ = {};
  }
}

// Both hashes lose the key together: cleanCacheNormal counts the one and takes its dates from the
// other.
void SVGCache::removeCacheObjectForKey(const QString& key) {
  cacheDict_.remove(key);
  cacheLastAccessDict_.remove(key);
}

void SVGCache::updateAccessDateForCacheKey(const QString& key) {
  cacheLastAccessDict_.insert(key, Clock::now());
}
