#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <memory>

class QTimer;
class SVGData;

// The process-wide cache of read SVG documents, keyed by resource name (svgNamed) or URL
// (svgAtURL). A cached document nobody else holds is handed out itself; one in use (a
// shared_ptr use count above the cache's own) is handed out as a private copy. Grows by one
// entry per new name; a trim is scheduled 10 s after a store finds more than 16 entries, and
// runs at once when a store finds 50 or more. Documents in use are never removed.
//
// Main thread only. svgNamed and svgAtURL called on another thread read a new document and
// leave the cache alone.
class SVGCache {
 public:
  static constexpr std::size_t minObjects = 4;
  static constexpr std::size_t avgObjects = 16;
  static constexpr std::size_t maxObjects = 50;
  static constexpr std::chrono::milliseconds cleanCacheTime{10000};

  // `trimDelay` replaces cleanCacheTime (tests use a short one).
  explicit SVGCache(std::chrono::milliseconds trimDelay = cleanCacheTime);
  ~SVGCache();
  SVGCache(const SVGCache&) = delete;
  SVGCache& operator=(const SVGCache&) = delete;

  // The process-wide cache, made on first use.
  static SVGCache& sharedSVGCache();

  // The document of that resource file (the name may hold sub-folders); null for an empty name,
  // a missing file or one without an "svg" element (nothing is cached then), and for a name that
  // is not a relative path of plain components (absolute, "." or "..", an empty component, a
  // leading ":", a backslash or a control character): such a name may come from a database.
  std::shared_ptr<SVGData> svgNamed(const QString& name);
  // The same for any file URL.
  std::shared_ptr<SVGData> svgAtURL(const QUrl& url);

  void startCleanCacheTimer();
  void invalidateCleanCacheTimer();
  bool isCleanCacheTimerActive() const;
  // Time left until the scheduled trim; negative when none is scheduled.
  std::chrono::milliseconds cleanCacheRemainingTime() const;
  // The trim: keeps the five newest, those in use, and among the 6th to 17th newest as many as
  // not balanced by documents in use met before them; drops the rest.
  void cleanCacheNormal();
  // Drops every document not in use.
  void cleanCacheHardcore();
  void removeCacheObjectForKey(const QString& key);
  void updateAccessDateForCacheKey(const QString& key);

  std::size_t count() const { return static_cast<std::size_t>(cacheDict_.size()); }
  bool contains(const QString& key) const { return cacheDict_.contains(key); }

 private:
  using Clock = std::chrono::steady_clock;

  std::shared_ptr<SVGData> lookup(const QString& key, const QUrl& url);
  void store(const QString& key, const std::shared_ptr<SVGData>& document);

  std::chrono::milliseconds trimDelay_;
  QHash<QString, std::shared_ptr<SVGData>> cacheDict_;
  QHash<QString, Clock::time_point> cacheLastAccessDict_;
  std::unique_ptr<QTimer> cleanCacheTimer_;
};
