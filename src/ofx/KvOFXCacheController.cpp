/*
 * Keeps bank profiles and users' account lists in memory for each context key and mirrors them to
 * folders, one file per entry, named after the entry's key. A load creates the dictionary of its
 * kind, and until then the setters store nothing. Each change restarts a timer for its context and
 * kind; when it fires, the entries of that kind are written, so a burst of changes ends in one
 * write. Changing a folder or removing a context first writes what is still waiting, while the old
 * path and entries are there.
 */
#include "KvOFXCacheController.h"
#include "DataFolder.h"

#include "KvOFXFIProfile.h"
#include "KvOFXUserAccountInfo.h"
#include "KvOFXUserSettings.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

namespace {

// Loading account lists skips files without this ending and cuts it off to get the key back, so
// saving, removing and loading must all use the same one.
const QString kAccountInfoSuffix = QStringLiteral(".acctInfo");

}  // namespace

KvOFXCacheController::KvOFXCacheController(std::chrono::milliseconds writeDelay)
    : writeDelay_(writeDelay) {}

KvOFXCacheController::~KvOFXCacheController() = default;

std::shared_ptr<KvOFXCacheController> KvOFXCacheController::defaultOFXCacheController() {
  static const std::shared_ptr<KvOFXCacheController> instance =
      std::make_shared<KvOFXCacheController>();
  return instance;
}

// FID "3000" and ORG "B1" give "3000-B1". The two-argument arg() fills both places in one pass, so
// a "%2" inside the FID is kept as text.
std::optional<QString> KvOFXCacheController::fiProfileDictKeyForFIDOrg(const QString& fid,
                                                                       const QString& org) {
  if (fid.isEmpty() || org.isEmpty()) return std::nullopt;
  return QStringLiteral("%1-%2").arg(fid, org);
}

// An empty user ID is allowed, unlike an empty FID or ORG: "3000" and "B1" without a user give
// "3000-B1-".
std::optional<QString> KvOFXCacheController::accountInfoDictKeyForFIDOrgAndUserID(
    const QString& fid, const QString& org, const QString& userID) {
  if (fid.isEmpty() || org.isEmpty()) return std::nullopt;
  return QStringLiteral("%1-%2-%3").arg(fid, org, userID);
}

// Escapes only the characters that would break a file name, so most keys stay readable on disk.
// For example ".a/b%" becomes "%2Ea%2Fb%25". A leading dot is escaped so that no key gives a
// hidden file, "." or "..".
QString KvOFXCacheController::fileNameForKey(const QString& key) {
  QString out;
  out.reserve(key.size());
  for (qsizetype i = 0; i < key.size(); ++i) {
    const QChar c = key.at(i);
    // The percent sign itself must be escaped for keyForFileName() to restore the key: a key
    // holding "%2F" is stored as "%252F" and decodes to "%2F", not to a slash.
    if (c == u'%')
      out += QStringLiteral("%25");
    else if (c == u'/')
      out += QStringLiteral("%2F");
    else if (c == QChar(0))
      out += QStringLiteral("%00");
    else if (i == 0 && c == u'.')
      out += QStringLiteral("%2E");
    else if (i == 0 && c == u':')  // Qt's resource prefix: QDir::filePath would drop the folder
      out += QStringLiteral("%3A");
    else
      out += c;
  }
  return out;
}

// Undoes fileNameForKey(). The decoder works on bytes, hence the way through UTF-8, and it decodes
// any percent escape, not just the ones written here.
QString KvOFXCacheController::keyForFileName(const QString& fileName) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(fileName.toUtf8()));
}

// --- folders -----------------------------------------------------------------------------------

void KvOFXCacheController::setFIProfileSavePathForContextKey(const QString& path,
                                                             const QString& contextKey) {
  if (contextKey.isEmpty()) return;
  const auto it = contexts_.constFind(contextKey);
  // Setting the same path again must not drop the entries in memory and read the folder anew.
  if (it != contexts_.cend() && it->fiProfileSavePath == path) return;
  // Must run before the path changes, so that waiting changes reach the old folder; after the
  // reset below they would be gone.
  invalidateAllSaveTimerAndSaveForContextKey(contextKey);
  Context& context = contexts_[contextKey];
  context.fiProfileSavePath = path;
  // The load creates a dictionary only when there is none, so without this reset the old folder's
  // entries would mix with the new ones and later be written to the new folder.
  context.fiProfileDict.reset();
  loadFIProfilesForContextKey(contextKey);
}

void KvOFXCacheController::setAccountInfoSavePathForContextKey(const QString& path,
                                                               const QString& contextKey) {
  if (contextKey.isEmpty()) return;
  const auto it = contexts_.constFind(contextKey);
  if (it != contexts_.cend() && it->accountInfoSavePath == path) return;
  // Writes waiting changes of both kinds, although only the account folder changes here.
  invalidateAllSaveTimerAndSaveForContextKey(contextKey);
  Context& context = contexts_[contextKey];
  context.accountInfoSavePath = path;
  context.accountInfosDict.reset();
  loadAccountInfosForContextKey(contextKey);
}

std::optional<QString> KvOFXCacheController::fiProfileSavePathForContextKey(
    const QString& contextKey) const {
  const auto it = contexts_.constFind(contextKey);
  // An unknown context and a context without a path give the same nullopt.
  return it == contexts_.cend() ? std::nullopt : it->fiProfileSavePath;
}

std::optional<QString> KvOFXCacheController::accountInfoSavePathForContextKey(
    const QString& contextKey) const {
  const auto it = contexts_.constFind(contextKey);
  return it == contexts_.cend() ? std::nullopt : it->accountInfoSavePath;
}

// --- profiles ----------------------------------------------------------------------------------

KvOFXCacheController::ProfilePtr KvOFXCacheController::fiProfileForFIDOrgContextKey(
    const QString& fid, const QString& org, const QString& contextKey) const {
  const auto it = contexts_.constFind(contextKey);
  // An unknown context, a dictionary not yet loaded, an empty FID or ORG and a missing entry all
  // end in a null pointer.
  if (it == contexts_.cend() || !it->fiProfileDict) return nullptr;
  const auto key = fiProfileDictKeyForFIDOrg(fid, org);
  return key ? it->fiProfileDict->value(*key) : nullptr;
}

void KvOFXCacheController::setFIProfileForFIDOrgContextKey(const ProfilePtr& profile,
                                                           const QString& fid, const QString& org,
                                                           const QString& contextKey) {
  const auto it = contexts_.find(contextKey);
  // Without a loaded dictionary the profile is dropped silently, so the context has to be loaded
  // first.
  if (!profile || it == contexts_.end() || !it->fiProfileDict) return;
  const auto key = fiProfileDictKeyForFIDOrg(fid, org);
  if (!key) return;
  it->fiProfileDict->insert(*key, profile);
  // Only starts the timer; the profile is in memory at once and reaches its file later.
  saveFIProfilesForContextKey(contextKey);
}

bool KvOFXCacheController::removeFIProfileForFIDOrgContextKey(const QString& fid,
                                                              const QString& org,
                                                              const QString& contextKey) {
  const auto it = contexts_.find(contextKey);
  if (it == contexts_.end() || !it->fiProfileDict) return false;
  const auto key = fiProfileDictKeyForFIDOrg(fid, org);
  // remove() returns how many entries it took out, so an unknown profile gives false and no file
  // is touched.
  if (!key || it->fiProfileDict->remove(*key) == 0) return false;
  // Without this the entry would come back at the next load.
  removeFile(it->fiProfileSavePath, fileNameForKey(*key));
  // The removed entry's file is already gone; this later save writes the entries that are left and
  // deletes nothing itself.
  saveFIProfilesForContextKey(contextKey);
  return true;
}

QList<KvOFXCacheController::ProfilePtr> KvOFXCacheController::allAvailableFIProfilesForContextKey(
    const QString& contextKey) const {
  const auto it = contexts_.constFind(contextKey);
  if (it == contexts_.cend() || !it->fiProfileDict) return {};
  // The list holds shared pointers to the cached profiles, not copies of them.
  return it->fiProfileDict->values();
}

// --- account information -----------------------------------------------------------------------

KvOFXCacheController::AccountInfoPtr KvOFXCacheController::accountInfosForUserSettings(
    const KvOFXUserSettings& settings) const {
  if (settings.contextKey().isEmpty()) return nullptr;
  const auto it = contexts_.constFind(settings.contextKey());
  if (it == contexts_.cend() || !it->accountInfosDict) return nullptr;
  const auto key = accountInfoDictKeyForFIDOrgAndUserID(settings.financialInstituteID(),
                                                        settings.financialInstituteOrganization(),
                                                        settings.userID());
  return key ? it->accountInfosDict->value(*key) : nullptr;
}

void KvOFXCacheController::setAccountInfosForUserSettings(const AccountInfoPtr& infos,
                                                          const KvOFXUserSettings& settings) {
  // A list without accounts is refused, so it cannot replace a fuller one cached earlier.
  if (!infos || infos->allAccounts().isEmpty() || settings.contextKey().isEmpty()) return;
  const auto it = contexts_.find(settings.contextKey());
  if (it == contexts_.end() || !it->accountInfosDict) return;
  const auto key = accountInfoDictKeyForFIDOrgAndUserID(settings.financialInstituteID(),
                                                        settings.financialInstituteOrganization(),
                                                        settings.userID());
  if (!key) return;
  it->accountInfosDict->insert(*key, infos);
  saveAccountInfosForContextKey(settings.contextKey());
}

bool KvOFXCacheController::removeAccountInfosForUserSettings(const KvOFXUserSettings& settings) {
  const auto it = contexts_.find(settings.contextKey());
  if (settings.contextKey().isEmpty() || it == contexts_.end() || !it->accountInfosDict)
    return false;
  const auto key = accountInfoDictKeyForFIDOrgAndUserID(settings.financialInstituteID(),
                                                        settings.financialInstituteOrganization(),
                                                        settings.userID());
  // As with profiles, false means that nothing was cached under this key and no file was touched.
  if (!key || it->accountInfosDict->remove(*key) == 0) return false;
  // The suffix is added after the escaping, exactly as in the save, so both name the same file.
  removeFile(it->accountInfoSavePath, fileNameForKey(*key) + kAccountInfoSuffix);
  saveAccountInfosForContextKey(settings.contextKey());
  return true;
}

QList<KvOFXCacheController::AccountInfoPtr>
KvOFXCacheController::allAvailableAccountInfosForContextKey(const QString& contextKey) const {
  const auto it = contexts_.constFind(contextKey);
  if (it == contexts_.cend() || !it->accountInfosDict) return {};
  return it->accountInfosDict->values();
}

void KvOFXCacheController::removeCachesForContextKey(const QString& contextKey) {
  // A list received just before the database closed would otherwise never reach its file.
  invalidateAllSaveTimerAndSaveForContextKey(contextKey);
  // Comes after the write above, which takes the entries and the folder from this context.
  contexts_.remove(contextKey);
  // Erasing a timer destroys it, so no later timeout can fire for this context.
  saveFIProfileTimers_.erase(contextKey);
  saveAccountInfoTimers_.erase(contextKey);
}

// --- loading -----------------------------------------------------------------------------------

void KvOFXCacheController::loadFIProfilesForContextKey(const QString& contextKey) {
  if (contextKey.isEmpty()) return;
  // Creates the context when the key is new, so a load is also how a context comes into being.
  Context& context = contexts_[contextKey];
  // Done before the path is checked: a context without a folder, or with one that does not exist
  // yet, still gets a dictionary and can hold entries in memory.
  if (!context.fiProfileDict) context.fiProfileDict.emplace();
  if (!context.fiProfileSavePath) return;
  const QDir folder(*context.fiProfileSavePath);
  if (!folder.exists()) return;
  // QDir::Files alone would leave out hidden and system files.
  const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    // Only regular files: a link could point anywhere.
    if (entry.isSymLink() || !entry.isFile()) continue;
    QFile file;
    // A file that cannot be opened is skipped and the others are still loaded.
    if (!kvp::openReadOnly(file, entry.filePath())) continue;
    // A file replaces an entry already in memory under the same key.
    context.fiProfileDict->insert(keyForFileName(entry.fileName()),
                                  std::make_shared<KvOFXFIProfile>(file.readAll()));
  }
}

void KvOFXCacheController::loadAccountInfosForContextKey(const QString& contextKey) {
  if (contextKey.isEmpty()) return;
  Context& context = contexts_[contextKey];
  // As with profiles, the dictionary exists from here on even if no folder can be read.
  if (!context.accountInfosDict) context.accountInfosDict.emplace();
  if (!context.accountInfoSavePath) return;
  const QDir folder(*context.accountInfoSavePath);
  if (!folder.exists()) return;
  const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (entry.isSymLink() || !entry.isFile() || !name.endsWith(kAccountInfoSuffix)) continue;
    QFile file;
    if (!kvp::openReadOnly(file, entry.filePath())) continue;
    // The suffix is cut off before decoding, the reverse of the save: "3000-B1-u7.acctInfo" loses
    // its last nine characters and gives the key "3000-B1-u7".
    context.accountInfosDict->insert(keyForFileName(name.chopped(kAccountInfoSuffix.size())),
                                     std::make_shared<KvOFXUserAccountInfo>(file.readAll()));
  }
}

// --- writing -----------------------------------------------------------------------------------

void KvOFXCacheController::schedule(TimerMap& timers, const QString& contextKey, bool profiles) {
  // Each context has one timer per kind, made at the first change and used again afterwards.
  auto& timer = timers[contextKey];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // The key is captured by copy because the parameter is only a reference. Capturing this is
    // sound as long as the map passed in belongs to this object, since its timers then go away
    // with it.
    QObject::connect(timer.get(), &QTimer::timeout, [this, contextKey, profiles] {
      if (profiles)
        saveFIProfilesImmediatelyForContextKey(contextKey);
      else
        saveAccountInfosImmediatelyForContextKey(contextKey);
    });
  }
  // Starting a running timer restarts it: with a delay of 500 ms, changes at 0 and 300 ms give one
  // write at 800 ms. The timeout needs a running event loop in this thread.
  timer->start(writeDelay_);
}

void KvOFXCacheController::saveFIProfilesForContextKey(const QString& contextKey) {
  // The flag must fit the map: true goes with the profile timers and false with the account
  // timers, or the timeout would save the wrong kind.
  if (!contextKey.isEmpty()) schedule(saveFIProfileTimers_, contextKey, true);
}

void KvOFXCacheController::saveAccountInfosForContextKey(const QString& contextKey) {
  if (!contextKey.isEmpty()) schedule(saveAccountInfoTimers_, contextKey, false);
}

bool KvOFXCacheController::prepareFolder(const QString& path) {
  const QFileInfo info(path);
  // If something other than a folder is at the path, the save is given up without a message.
  if (info.exists()) return info.isDir();
  if (kvp::DataFolder::made(path)) return true;
  qWarning().noquote() << QStringLiteral("OFX cache: cannot create the folder %1").arg(path);
  return false;
}

void KvOFXCacheController::writeFile(const QString& path, const std::optional<QByteArray>& data) {
  // An entry without data writes nothing and leaves a file already there as it is.
  if (!data) return;
  if (!kvp::DataFolder::writeFile(path, *data))
    qWarning().noquote()
        << QStringLiteral("OFX cache: cannot write %1: %2").arg(path, qt_error_string(errno));
}

void KvOFXCacheController::removeFile(const std::optional<QString>& folder,
                                      const QString& fileName) {
  // Without a folder the entry was only in memory.
  if (!folder) return;
  const QString path = QDir(*folder).filePath(fileName);
  // A missing file is no error: the entry may have been removed before its first delayed write.
  if (QFileInfo(path).isFile() && !kvp::DataFolder::removeFile(path))
    qWarning().noquote() << QStringLiteral("OFX cache: cannot remove %1").arg(path);
}

// Writes the whole dictionary, not just what changed, and leaves files that have no entry alone.
// Without a folder it does nothing. A file that cannot be written is logged and the loop goes on;
// the caller is not told.
void KvOFXCacheController::saveFIProfilesImmediatelyForContextKey(const QString& contextKey) {
  const auto it = contexts_.constFind(contextKey);
  if (it == contexts_.cend() || !it->fiProfileDict || !it->fiProfileSavePath) return;
  if (!prepareFolder(*it->fiProfileSavePath)) return;
  const QDir folder(*it->fiProfileSavePath);
  for (auto entry = it->fiProfileDict->cbegin(); entry != it->fiProfileDict->cend(); ++entry)
    if (entry.value())
      writeFile(folder.filePath(fileNameForKey(entry.key())), entry.value()->data());
}

// The same for account lists, with the suffix added to each name.
void KvOFXCacheController::saveAccountInfosImmediatelyForContextKey(const QString& contextKey) {
  const auto it = contexts_.constFind(contextKey);
  if (it == contexts_.cend() || !it->accountInfosDict || !it->accountInfoSavePath) return;
  if (!prepareFolder(*it->accountInfoSavePath)) return;
  const QDir folder(*it->accountInfoSavePath);
  for (auto entry = it->accountInfosDict->cbegin(); entry != it->accountInfosDict->cend(); ++entry)
    if (entry.value())
      writeFile(folder.filePath(fileNameForKey(entry.key()) + kAccountInfoSuffix),
                entry.value()->data());
}

void KvOFXCacheController::invalidateAllSaveTimerAndSaveForContextKey(const QString& contextKey) {
  // Pending has to be tested before the timer is stopped, because a stopped timer no longer counts
  // as active. When nothing is waiting, no file is written.
  if (hasPendingFIProfileWrite(contextKey)) {
    invalidateFIProfileSaveTimerForContextKey(contextKey);
    saveFIProfilesImmediatelyForContextKey(contextKey);
  }
  if (hasPendingAccountInfoWrite(contextKey)) {
    invalidateAccountInfosSaveTimerForContextKey(contextKey);
    saveAccountInfosImmediatelyForContextKey(contextKey);
  }
}

// Stops the timer without saving; the changes stay in memory until a later save. The timer stays
// in the map for the next schedule().
void KvOFXCacheController::invalidateFIProfileSaveTimerForContextKey(const QString& contextKey) {
  const auto it = saveFIProfileTimers_.find(contextKey);
  if (it != saveFIProfileTimers_.end()) it->second->stop();
}

void KvOFXCacheController::invalidateAccountInfosSaveTimerForContextKey(const QString& contextKey) {
  const auto it = saveAccountInfoTimers_.find(contextKey);
  if (it != saveAccountInfoTimers_.end()) it->second->stop();
}

// Covers all contexts and writes nothing, so a caller that needs the waiting changes on disk must
// save them itself.
void KvOFXCacheController::invalidateAllFIProfileSaveTimer() {
  for (auto& entry : saveFIProfileTimers_) entry.second->stop();
}

void KvOFXCacheController::invalidateAllAccountInfoSaveTimer() {
  for (auto& entry : saveAccountInfoTimers_) entry.second->stop();
}

// A running timer is the only record of unsaved changes. A single-shot timer is inactive once it
// has fired, so changes already handed to the save do not count.
bool KvOFXCacheController::hasPendingFIProfileWrite(const QString& contextKey) const {
  const auto it = saveFIProfileTimers_.find(contextKey);
  return it != saveFIProfileTimers_.end() && it->second->isActive();
}

bool KvOFXCacheController::hasPendingAccountInfoWrite(const QString& contextKey) const {
  const auto it = saveAccountInfoTimers_.find(contextKey);
  return it != saveAccountInfoTimers_.end() && it->second->isActive();
}
