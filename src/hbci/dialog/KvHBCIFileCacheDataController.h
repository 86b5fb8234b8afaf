#pragma once

#include "../parser/KvHBCICacheDataController.h"
#include "../syntax/KvHBCICacheFileSealer.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <chrono>
#include <map>
#include <memory>

class QTimer;

// The banking cache that keeps its entries in files under each database's cache folder: all
// bank parameter data of a context in one archive ("bpds"), one archive per user ("upd", file
// "<country>-<bank>-<user>.upd") and one per bank's public keys ("keysArray", file
// "<country>-<bank>.keys"). Changes of bank and user parameter data are written together after
// `saveDelay` (2 s in the application) past the last change; keys at once. Files are replaced
// whole (QSaveFile), so a crash mid-write leaves the previous file. Folders and files are
// owner-only, and with a sealer installed for the context every file is written and read through
// it. A key that cannot be one file name (kvp::ForeignFileName) stays in memory only, with a log
// line. Failures are logged and otherwise ignored. Main thread only (its timers run on that
// thread's event loop).
class KvHBCIFileCacheDataController : public KvHBCICacheDataController {
 public:
  static constexpr std::chrono::milliseconds kSaveDelay{2000};
  explicit KvHBCIFileCacheDataController(std::chrono::milliseconds saveDelay = kSaveDelay);
  ~KvHBCIFileCacheDataController() override;

  // Set the file of the bank parameter data and the folders of user parameter data and keys:
  // nothing for an empty context key or an unchanged path; otherwise pending writes of that
  // cache are made first, then the cache is read again from the new place.
  void setBpdSavePathForContextKey(const QString& path, const QString& contextKey);
  void setUpdsFolderSavePathForContextKey(const QString& path, const QString& contextKey);
  void setPublicKeysFolderSavePathForContextKey(const QString& path, const QString& contextKey);
  QString bpdSavePathForContextKey(const QString& contextKey) const;
  QString updsFolderSavePathForContextKey(const QString& contextKey) const;
  QString publicKeysFolderSavePathForContextKey(const QString& contextKey) const;
  // How the files of the context are kept at rest (null: as they are). Installed before the
  // paths are set, so the first reading goes through it; kept until the context is removed.
  void setSealerForContextKey(std::shared_ptr<const KvHBCICacheFileSealer> sealer,
                              const QString& contextKey);

  // Delayed writes (restarted by every call) and immediate ones.
  void saveBPDsForContextKey(const std::optional<QString>& contextKey) override;
  void saveUPDsForContextKey(const std::optional<QString>& contextKey) override;
  void saveImmediatelyBPDsForContextKey(const QString& contextKey);
  void saveImmediatelyUPDsForContextKey(const QString& contextKey);
  void addNewPublicKeyForContextKey(const std::shared_ptr<KvHBCIKeyObject>& key,
                                    const std::optional<QString>& contextKey) override;
  // Writes every key list of the context, one file each.
  void savePublicKeysForContextKey(const QString& contextKey);
  // Writes one key file, or deletes it for an empty list.
  void savePublicKeysArrayWithFileNameForContextKey(
      const QList<std::shared_ptr<KvHBCIKeyObject>>& keys, const QString& fileName,
      const QString& contextKey);

  // Writes pending delayed changes of the context at once.
  void invalidateAllSaveTimerAndSaveForContextKey(const QString& contextKey);
  // Writes pending changes, then forgets the context (its files stay).
  void removeCachesForContextKey(const QString& contextKey);
  void unloadContext(const QString& contextKey) override;

  // Whether a delayed write of the context is pending.
  bool hasPendingBPDSave(const QString& contextKey) const;
  bool hasPendingUPDSave(const QString& contextKey) const;

  // A file name made from a cache key is one path component, or the key stays in memory.
  static bool isUsableFileName(const QString& name);

 private:
  struct Paths {
    QString bpdFile;
    QString updFolder;
    QString keysFolder;
    std::shared_ptr<const KvHBCICacheFileSealer> sealer;
  };

  // Writes `data` to `path` through the context's sealer; the error text or empty.
  QString writeFile(const QString& contextKey, const QString& path, const QByteArray& data) const;
  // The clear content of `path`; empty when it cannot be read or opened.
  QByteArray readFile(const QString& contextKey, const QString& path) const;

  void loadBPDsForContextKey(const QString& contextKey);
  void loadUPDsForContextKey(const QString& contextKey);
  void loadPublicKeysForContextKey(const QString& contextKey);
  void schedule(std::map<QString, std::unique_ptr<QTimer>>& timers, const QString& contextKey,
                bool bpds);
  static bool cancel(std::map<QString, std::unique_ptr<QTimer>>& timers, const QString& contextKey);

  std::chrono::milliseconds saveDelay_;
  QHash<QString, Paths> paths_;
  std::map<QString, std::unique_ptr<QTimer>> saveBPDTimers_;
  std::map<QString, std::unique_ptr<QTimer>> saveUPDTimers_;
};
