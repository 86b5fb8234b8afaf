#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class KvOFXFIProfile;
class KvOFXUserAccountInfo;
class KvOFXUserSettings;
class QTimer;

// Keeps, per context key (one per open database), the FI profiles institutions sent and the
// account lists of their users, in memory and in two folders of files ("FIProfiles",
// "AccountInfos"). Changes are written after a quiet delay (2.0 s in the application), so several
// changes in a row cost one write. Memory stays authoritative: a failed write is logged and the
// cache keeps its entries.
//
// File names come from the profile and account keys with "%", "/", NUL and a leading "."
// percent-encoded, so no key can name a file outside its folder; loading decodes them.
//
// Main thread only; the write timers run on the run loop of the thread that made the change.
// Not copyable.
class KvOFXCacheController {
 public:
  using ProfilePtr = std::shared_ptr<KvOFXFIProfile>;
  using AccountInfoPtr = std::shared_ptr<KvOFXUserAccountInfo>;

  explicit KvOFXCacheController(std::chrono::milliseconds writeDelay = std::chrono::seconds(2));
  ~KvOFXCacheController();
  KvOFXCacheController(const KvOFXCacheController&) = delete;
  KvOFXCacheController& operator=(const KvOFXCacheController&) = delete;

  // The process-wide cache, created on first use.
  static std::shared_ptr<KvOFXCacheController> defaultOFXCacheController();

  // "<FID>-<ORG>"; none when either is empty.
  static std::optional<QString> fiProfileDictKeyForFIDOrg(const QString& fid, const QString& org);
  // "<FID>-<ORG>-<user>"; none when FID or ORG is empty.
  static std::optional<QString> accountInfoDictKeyForFIDOrgAndUserID(const QString& fid,
                                                                     const QString& org,
                                                                     const QString& userID);
  // The file name of a key, and back.
  static QString fileNameForKey(const QString& key);
  static QString keyForFileName(const QString& fileName);

  // Sets the folder of a context: pending changes go to the old folder first, then the cache
  // is reloaded from the new one. Nothing for an empty key or the folder the context has.
  void setFIProfileSavePathForContextKey(const QString& path, const QString& contextKey);
  void setAccountInfoSavePathForContextKey(const QString& path, const QString& contextKey);
  std::optional<QString> fiProfileSavePathForContextKey(const QString& contextKey) const;
  std::optional<QString> accountInfoSavePathForContextKey(const QString& contextKey) const;

  // Null when the context is not registered or the key cannot be formed.
  ProfilePtr fiProfileForFIDOrgContextKey(const QString& fid, const QString& org,
                                          const QString& contextKey) const;
  // Stores (replacing) and schedules a write; nothing for a null profile, an unknown context
  // or a key that cannot be formed.
  void setFIProfileForFIDOrgContextKey(const ProfilePtr& profile, const QString& fid,
                                       const QString& org, const QString& contextKey);
  // True when an entry was removed; its file goes too.
  bool removeFIProfileForFIDOrgContextKey(const QString& fid, const QString& org,
                                          const QString& contextKey);
  QList<ProfilePtr> allAvailableFIProfilesForContextKey(const QString& contextKey) const;

  AccountInfoPtr accountInfosForUserSettings(const KvOFXUserSettings& settings) const;
  // Stores and schedules a write; an account list without accounts neither is stored nor
  // replaces an earlier one.
  void setAccountInfosForUserSettings(const AccountInfoPtr& infos,
                                      const KvOFXUserSettings& settings);
  bool removeAccountInfosForUserSettings(const KvOFXUserSettings& settings);
  QList<AccountInfoPtr> allAvailableAccountInfosForContextKey(const QString& contextKey) const;

  // Writes what is pending, then forgets the context (memory only; files stay).
  void removeCachesForContextKey(const QString& contextKey);

  void loadFIProfilesForContextKey(const QString& contextKey);
  void loadAccountInfosForContextKey(const QString& contextKey);
  // Schedules a write after the delay; a pending one is restarted.
  void saveFIProfilesForContextKey(const QString& contextKey);
  void saveAccountInfosForContextKey(const QString& contextKey);
  // Writes now (nothing without a dictionary or a folder, or when the folder path is a file).
  void saveFIProfilesImmediatelyForContextKey(const QString& contextKey);
  void saveAccountInfosImmediatelyForContextKey(const QString& contextKey);
  void invalidateAllSaveTimerAndSaveForContextKey(const QString& contextKey);
  void invalidateFIProfileSaveTimerForContextKey(const QString& contextKey);
  void invalidateAccountInfosSaveTimerForContextKey(const QString& contextKey);
  void invalidateAllFIProfileSaveTimer();
  void invalidateAllAccountInfoSaveTimer();

  // Whether a write of the context is pending (for tests and diagnostics).
  bool hasPendingFIProfileWrite(const QString& contextKey) const;
  bool hasPendingAccountInfoWrite(const QString& contextKey) const;

 private:
  struct Context {
    std::optional<QString> fiProfileSavePath;
    std::optional<QMap<QString, ProfilePtr>> fiProfileDict;
    std::optional<QString> accountInfoSavePath;
    std::optional<QMap<QString, AccountInfoPtr>> accountInfosDict;
  };
  using TimerMap = std::map<QString, std::unique_ptr<QTimer>>;

  void schedule(TimerMap& timers, const QString& contextKey, bool profiles);
  static bool prepareFolder(const QString& path);
  static void writeFile(const QString& path, const std::optional<QByteArray>& data);
  static void removeFile(const std::optional<QString>& folder, const QString& fileName);

  std::chrono::milliseconds writeDelay_;
  QMap<QString, Context> contexts_;
  TimerMap saveFIProfileTimers_;
  TimerMap saveAccountInfoTimers_;
};
