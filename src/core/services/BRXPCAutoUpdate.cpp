/*
 * Carries an update from the check to the installation: it posts a request, verifies the signed
 * reply, opens the window, downloads the archive and starts a helper program before quitting. The
 * stages hand over through members: m_updateInfo feeds the download, m_signedPayload and
 * m_signature are written beside the archive, and m_updateArchivePath lets runInstall proceed.
 * m_stopAutoUpdate is true while idle; a check clears it and endCheck sets it again. The window
 * and the client delegate are both optional, so their calls are guarded.
 */
#include "BRXPCAutoUpdate.h"
#include "DataFolder.h"

#include "BRAdsQuery.h"
#include "BRXPCAutoUpdateClientDelegate.h"
#include "BRXPCAutoUpdateInstaller.h"
#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"

#include "Localization.h"
#include "PropertyList.h"
#include "UpdateOffer.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTimer>

namespace {

using ControlView = BRXPCAutoUpdateUserInterface::ControlView;

constexpr double kFirstTransition = 0.2;
constexpr double kTransition = 0.5;

// A function-local static is built on first use, so the factory can be set without depending on
// the initialisation order of other files. The two overrides below work the same way.
BRXPCAutoUpdate::UserInterfaceFactory& uiFactory() {
  static BRXPCAutoUpdate::UserInterfaceFactory factory;
  return factory;
}
QString& executableOverride() {
  static QString path;
  return path;
}
// 0 means no override; continueInstall then passes the id of the running process.
qint64& pidOverride() {
  static qint64 pid = 0;
  return pid;
}

QString text(const char* key) { return kvp::tr(key, "BRAutoUpdate"); }

// These limits apply to the envelope, which has to be parsed before its signature can be checked.
kvp::PropertyListLimits replyLimits() {
  kvp::PropertyListLimits limits;
  limits.maxBytes = BRXPCAutoUpdate::kMaxReplyBytes;
  limits.maxObjects = 1024;
  limits.maxDepth = 8;
  return limits;
}

// Reads a dynamic property of the application object. The result is empty when there is no
// application object or the property was not set, which makes requestDictionary give up.
QString appProperty(const char* name) {
  return QCoreApplication::instance() ? QCoreApplication::instance()->property(name).toString()
                                      : QString();
}

QString shortVersion() { return QCoreApplication::applicationVersion(); }

// An offer is usable only when its download can be checked: an archive name, a size within
// the bound and a SHA-256.
bool offerIsUsable(const kvp::UpdateOffer& offer) {
  // An offer without a new version has nothing to download. It passes here so that the check can
  // still report that the program is current.
  if (!offer.newVersionAvailable) return true;
  return offer.namesArchive() && offer.size <= BRXPCAutoUpdateDownloader::kMaxArchiveBytes &&
         !BRXPCAutoUpdateDownloader::safeArchiveName(offer.archiveName).isEmpty() &&
         offer.values.value(QStringLiteral("url")).typeId() == QMetaType::QString;
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
  return kvp::DataFolder::writeFile(path, bytes);
}

}  // namespace

// The factory is used only in the constructor, so a later change affects only objects created
// afterwards.
void BRXPCAutoUpdate::setUserInterfaceFactory(UserInterfaceFactory factory) {
  uiFactory() = std::move(factory);
}

BRXPCAutoUpdate::BRXPCAutoUpdate(QObject* parent) : QObject(parent) {
  // Without a factory m_ui stays null: a check still runs, but an available update ends at
  // ensureWindow and alerts go to the log.
  if (uiFactory()) m_ui = uiFactory()(this);
  initParameter();
}

BRXPCAutoUpdate::~BRXPCAutoUpdate() {
  // The request's callback captures this and the downloader reports to this, so both are stopped
  // before the members go.
  if (m_updateInfoConnection) m_updateInfoConnection->abort();
  if (m_downloader) m_downloader->cancelDownload();
  if (m_ui && m_ui->isLoaded()) m_ui->unloadNib();
}

// Forgets the offer and its archive together. Clearing m_updateArchivePath also makes runInstall
// refuse until another download has finished.
void BRXPCAutoUpdate::initParameter() {
  m_updateInfo.clear();
  m_signedPayload.clear();
  m_signature.clear();
  m_updateArchivePath.clear();
}

bool BRXPCAutoUpdate::isAvailable() { return KvMakerServicesConfig::current().hasUpdateURL(); }

QString BRXPCAutoUpdate::appName() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Kavaro") : name;
}

void BRXPCAutoUpdate::setExecutablePathForTesting(const QString& path) {
  executableOverride() = path;
}

void BRXPCAutoUpdate::setProcessIdForTesting(qint64 pid) { pidOverride() = pid; }

// ---- The request.

int BRXPCAutoUpdate::releaseType() {
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // The first enabled setting wins, so alpha and beta together give 20, and 40 is sent when none
  // is set.
  if (defaults.boolForKey(QStringLiteral("acceptBreloraDeveloperUpdates"))) return 10;
  if (defaults.boolForKey(QStringLiteral("acceptBreloraAlphaUpdates"))) return 20;
  if (defaults.boolForKey(acceptBetaUpdatesKey())) return 30;
  return 40;
}

QVariantMap BRXPCAutoUpdate::requestDictionary() {
  const QString product = appProperty("AppIdentifier");
  const QString build = appProperty("CFBundleVersion");
  // An empty dictionary tells checkForUpdateWithDialog to send nothing, since the product and
  // build identify what is being asked about.
  if (product.isEmpty() || build.isEmpty()) return {};
  QStringList languages =
      kvp::UserDefaults::standardUserDefaults().stringArrayForKey(QStringLiteral("AppleLanguages"));
  if (languages.isEmpty()) languages = QLocale::system().uiLanguages();
  // English comes last as the fallback, so the list is never empty; user languages "de" and "fr"
  // give "de", "fr", "en".
  languages.append(QStringLiteral("en"));
  QVariantList languageList;
  for (const QString& language : languages) languageList.append(language);
  return {{QStringLiteral("product_id"), product},
          {QStringLiteral("bundle_id"), build.toLongLong()},
          {QStringLiteral("release_type"), releaseType()},
          {QStringLiteral("preferred_languages"), languageList}};
}

// Returns the offer's values only after the signature, the offer reader and offerIsUsable have all
// agreed. The two output arguments are optional and are written on success only, so after a
// refusal they keep their former contents.
std::optional<QVariantMap> BRXPCAutoUpdate::verifiedReply(const QByteArray& body,
                                                          QByteArray* payloadOut,
                                                          QByteArray* signatureOut) {
  const QByteArray key = KvMakerServicesConfig::current().makerPublicKey();
  if (body.isEmpty() || key.isEmpty()) return std::nullopt;
  const QVariant reply =
      kvp::PropertyList::propertyListFromData(body, nullptr, nullptr, replyLimits());
  if (reply.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariant payload = reply.toMap().value(QStringLiteral("payload"));
  const QVariant signature = reply.toMap().value(QStringLiteral("signature"));
  if (payload.typeId() != QMetaType::QByteArray || signature.typeId() != QMetaType::QByteArray)
    return std::nullopt;
  if (!BRAdsQuery::verifySignature(payload.toByteArray(), signature.toByteArray(), key))
    return std::nullopt;
  // The helper reads the offer again with the same reader: what one refuses, both refuse.
  const std::optional<kvp::UpdateOffer> offer =
      kvp::UpdateOffer::fromPayload(payload.toByteArray());
  if (!offer || !offerIsUsable(*offer)) return std::nullopt;
  // The exact signed bytes are handed out, not a re-encoded copy, because the signature is valid
  // only for these bytes.
  if (payloadOut) *payloadOut = payload.toByteArray();
  if (signatureOut) *signatureOut = signature.toByteArray();
  return offer->values;
}

// Finds the folder the update would replace, or returns an empty string when this copy cannot be
// updated in place. For a program at /opt/kavaro/bin/kavaro, bin is /opt/kavaro/bin, the prefix is
// /opt/kavaro and the parent that must be writable is /opt.
QString BRXPCAutoUpdate::installationPrefix() {
  const QString running = executableOverride().isEmpty() ? QCoreApplication::applicationFilePath()
                                                         : executableOverride();
  const QFileInfo program(running);
  // Links are resolved first, so a program started through a link elsewhere is still traced to its
  // real folder. The path is empty when the file does not exist.
  const QString canonical = program.canonicalFilePath();
  if (canonical.isEmpty()) return QString();
  const QDir bin = QFileInfo(canonical).dir();
  if (bin.dirName() != QLatin1String("bin")) return QString();
  QDir prefix = bin;
  if (!prefix.cdUp()) return QString();
  const QFileInfo installed(prefix.filePath(QStringLiteral("bin/kavaro")));
  const QFileInfo helper(prefix.filePath(QStringLiteral("bin/") + helperProgramName()));
  // The running file must be bin/kavaro itself, with the executable helper next to it. A renamed
  // copy therefore gets no prefix.
  if (installed.canonicalFilePath() != canonical || !helper.isExecutable()) return QString();
  if (!QFileInfo(prefix.path()).isWritable() || !QFileInfo(bin.path()).isWritable() ||
      !installed.isWritable())
    return QString();
  // The helper stages the new tree beside the prefix.
  QDir parent = prefix;
  if (!parent.cdUp() || !QFileInfo(parent.path()).isWritable()) return QString();
  return prefix.path();
}

// ---- The check.

void BRXPCAutoUpdate::checkForUpdateWithDialog(bool withDialog) {
  if (!m_stopAutoUpdate) return;  // one check at a time
  if (!isAvailable()) return;
  // The setting silences only checks without a dialog; one the user asked for still runs.
  if (!withDialog && kvp::UserDefaults::standardUserDefaults().boolForKey(dontCheckForUpdatesKey()))
    return;
  const QVariantMap request = requestDictionary();
  if (request.isEmpty()) return;
  kvp::SystemError error;
  const QByteArray body =
      kvp::PropertyList::dataFromPropertyList(request, kvp::PropertyList::Format::Xml, &error);
  if (body.isEmpty()) {
    qWarning("AUTOUPDATE ERROR: %s", qPrintable(error.description()));
    return;
  }
  // The returns above leave the idle state untouched. From here on the object counts as busy until
  // endCheck, which also covers the time the update window stays open.
  m_stopAutoUpdate = false;
  m_showAlwaysResultDialog = withDialog;
  // Lets endCheck send updateDidEnd once for this check, however many times endCheck runs.
  m_requestSent = true;
  const KvMakerServicesConfig& config = KvMakerServicesConfig::current();
  m_updateInfoConnection = KvMakerRequest::start(
      "POST", KvMakerServicesConfig::endpoint(config.updateURL(), QStringLiteral("/check")), body,
      {{"Content-Type", "application/xml"}}, config.transportSettings(), kCheckTimeoutMs,
      [this](const KvMakerRequest::Result& result) {
        requestFinished(result.body, result.completed, result.status, result.error);
      },
      this, kMaxReplyBytes);
}

void BRXPCAutoUpdate::requestFinished(const QByteArray& body, bool completed, int status,
                                      const QString& errorText) {
  // The request is over, so the destructor must no longer find it to abort.
  m_updateInfoConnection = nullptr;
  // A failed connection is told apart from an unusable reply: the alert carries the transport's
  // error text, and the client gets no updateResult, only updateDidEnd.
  if (!completed) {
    qWarning("AUTOUPDATE ERROR: Connection failed... %s", qPrintable(errorText));
    if (m_showAlwaysResultDialog) showAlert(text("_AutoUpdateConnectionFailed"), errorText);
    endCheck();
    return;
  }
  std::optional<QVariantMap> reply;
  // Another status leaves reply empty, which handleUpdateInfoResult treats like a reply that
  // failed verification.
  if (status >= 200 && status <= 299) {
    QByteArray payload;
    QByteArray signature;
    reply = verifiedReply(body, &payload, &signature);
    if (reply) {
      // Kept for downloadDone, which stores both beside the archive.
      m_signedPayload = payload;
      m_signature = signature;
    } else {
      qWarning("AUTOUPDATE ERROR: %s", "the reply is unreadable or not signed by the maker");
    }
  }
  handleUpdateInfoResult(reply);
}

// Decides how the check ends and tells the client: -1 for no usable information, 0 for no newer
// version, 1 for an available one. Only the last case can leave the window open, and then endCheck
// waits for the user's choice.
void BRXPCAutoUpdate::handleUpdateInfoResult(const std::optional<QVariantMap>& reply) {
  if (!reply || !reply->contains(QStringLiteral("new_version_available"))) {
    qInfo("NO Update Information!");
    if (m_showAlwaysResultDialog)
      showAlert(text("_AutoUpdateConnectionFailed"), text("_AutoUpdateNoUpdateInformationError"));
    if (m_clientDelegate) m_clientDelegate->updateResult(-1);
    endCheck();
    return;
  }
  const bool available = reply->value(QStringLiteral("new_version_available")).toBool();
  if (m_clientDelegate) m_clientDelegate->updateResult(available ? 1 : 0);
  // The date is stored for a usable answer even when there is no update; a failed check leaves the
  // former date in place.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QDateTime::currentDateTimeUtc(),
                                                            lastUpdateCheckDateKey());
  if (!available) {
    qInfo("NO Update available! Your version: %s", qPrintable(shortVersion()));
    if (m_showAlwaysResultDialog)
      showAlert(text("_AutoUpdateNoNewerVersion"),
                text("_AutoUpdateNoNewerVersionInfo").arg(appName(), shortVersion()));
    endCheck();
    return;
  }
  const QString marketing = reply->value(QStringLiteral("marketing_number")).toString();
  qInfo("Auto Update Check: Current Version:%s This Version:%s", qPrintable(marketing),
        qPrintable(shortVersion()));
  // A window still loaded (a skipped build, a failed installation) is reused.
  if (!ensureWindow()) {
    endCheck();
    return;
  }
  // The window's actions work from this copy: skipUpdate takes the build number, downloadUpdate
  // the address, hash, size and archive name.
  m_updateInfo = *reply;
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // No stored skip gives -2, while an offer without a build number gives -1 below. The two differ,
  // so such an offer is not mistaken for a skipped one.
  const long long skipped = defaults.hasStoredValueForKey(skipVersionKey())
                                ? defaults.integerForKey(skipVersionKey())
                                : -2;
  bool hasBuild = false;
  long long build = reply->value(QStringLiteral("build_number")).toLongLong(&hasBuild);
  if (!hasBuild) build = -1;
  // If build 120 was skipped, a silent check offering 120 stops here. Build 121, or a check the
  // user started, goes on to the window.
  if (!m_showAlwaysResultDialog && skipped == build) {
    qInfo("Auto Update skipping update \"%s(%lli)\"…", qPrintable(marketing), skipped);
    endCheck();
    return;
  }
  m_ui->localizeAndSetGUIElements(m_forceInstallMode);
  // Showing an offer drops the earlier skip; the user has to skip again to silence this build.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(0, skipVersionKey());
  // Without a replaceable installation folder the update can still be downloaded, but installing
  // is not offered.
  m_ui->setInstallOffered(!installationPrefix().isEmpty());
  m_ui->changeControllerViewTo(ControlView::DownloadButtons, kFirstTransition);
  m_ui->setVersionTexts(
      QStringLiteral("%1 %2").arg(text("_AutoUpdateInstalledVersion"), shortVersion()),
      QStringLiteral("%1 %2").arg(text("_AutoUpdateActualVersion"), marketing),
      text("_AutoUpdateChanges").arg(shortVersion()));
  const QString changelog = reply->value(QStringLiteral("changelog")).toString();
  if (!changelog.isEmpty())
    m_ui->setWebViewContent(changelog);
  else
    m_ui->showWindow();
}

bool BRXPCAutoUpdate::ensureWindow() {
  if (!m_ui) {
    qWarning("Nib named '%s' failed loading or has no window", "BRAutoUpdate.nib");
    return false;
  }
  // A loaded window is kept; loadNib runs only when there is none, and its failure ends the check.
  return m_ui->isLoaded() || m_ui->loadNib();
}

void BRXPCAutoUpdate::endCheck() {
  // Reads and clears the flag in one step, so a second endCheck, such as closing the window after
  // a failed installation, does not report the end twice.
  const bool sent = std::exchange(m_requestSent, false);
  m_stopAutoUpdate = true;
  if (sent && m_clientDelegate) {
    QPointer<BRXPCAutoUpdate> self(this);
    // The client hears of the end on a later turn of the event loop, after the calling method has
    // finished. The delegate is read again at that point, so one cleared in the meantime is not
    // called.
    QTimer::singleShot(0, this, [self] {
      if (self && self->m_clientDelegate) self->m_clientDelegate->updateDidEnd();
    });
  }
}

void BRXPCAutoUpdate::showAlert(const QString& message, const QString& information) {
  if (m_ui)
    m_ui->showAlert(message, information);
  else
    qInfo("%s: %s", qPrintable(message), qPrintable(information));
}

// ---- The window's actions.

void BRXPCAutoUpdate::skipUpdate() {
  qInfo("Updated skipped…");
  bool hasBuild = false;
  const long long build = m_updateInfo.value(QStringLiteral("build_number")).toLongLong(&hasBuild);
  // Only a real number is stored. Without one the former value stays, and the same offer appears
  // again at the next check.
  if (hasBuild) kvp::UserDefaults::standardUserDefaults().setIntegerForKey(build, skipVersionKey());
  if (m_ui && m_ui->isLoaded()) m_ui->unloadNib();
  initParameter();
  endCheck();
}

void BRXPCAutoUpdate::cancelAutoUpdate() {
  if (m_downloader) {
    // The downloader is destroyed right away here, unlike in downloadDone and downloadFailed,
    // which it calls itself.
    m_downloader->cancelDownload();
    m_downloader.reset();
  }
  endUpdateWindow();
}

void BRXPCAutoUpdate::endUpdateWindow() {
  if (m_ui && m_ui->isLoaded()) m_ui->unloadNib();
  initParameter();
  endCheck();
}

void BRXPCAutoUpdate::downloadUpdate() {
  const QString url = m_updateInfo.value(QStringLiteral("url")).toString();
  if (url.isEmpty() || m_downloader || !m_ui) {
    endUpdateWindow();
    return;
  }
  m_ui->resetDownloadProgress();
  m_ui->changeControllerViewTo(ControlView::DownloadProgress, kTransition);
  // What the archive must match is taken from the verified offer, not from anything the download
  // server says. The hash goes from hexadecimal text to raw bytes.
  BRXPCAutoUpdateDownloader::Expectation expectation;
  expectation.sha256 =
      QByteArray::fromHex(m_updateInfo.value(QStringLiteral("sha256")).toString().toLatin1());
  expectation.size = m_updateInfo.value(QStringLiteral("size")).toLongLong();
  expectation.archiveName = m_updateInfo.value(QStringLiteral("archiveName")).toString();
  const KvMakerServicesConfig& config = KvMakerServicesConfig::current();
  m_downloader = std::make_unique<BRXPCAutoUpdateDownloader>(
      url, expectation, config.updateURL().host(), config.transportSettings(),
      BRXPCAutoUpdateDownloader::defaultFolder());
  // Set before the start, so that no report from the downloader is missed.
  m_downloader->setDelegate(this);
  m_downloader->startDownload();
}

void BRXPCAutoUpdate::expectedFileSizeReceived(qint64 bytes) {
  if (m_ui) m_ui->expectedFileSizeReceived(bytes);
}

void BRXPCAutoUpdate::takeProgress(double fraction) {
  if (m_ui) m_ui->takeProgress(fraction);
}

void BRXPCAutoUpdate::downloadDone(const QString& path) {
  // The downloader may not be destroyed inside its own callback.
  if (m_downloader) m_downloader.release()->deleteLater();
  // The offer goes beside the archive, so the helper can check the archive once more.
  if (!writeWhole(path + payloadSuffix(), m_signedPayload) ||
      !writeWhole(path + signatureSuffix(), m_signature)) {
    // An archive without its signed offer could not be checked again by the helper, so it is
    // removed and the step counts as a failed download. m_downloader is already null here, so
    // downloadFailed does not release it twice.
    kvp::DataFolder::removeFile(path);
    downloadFailed(kvp::SystemError::withDescription(BRXPCAutoUpdateDownloader::errorDomain(),
                                                     BRXPCAutoUpdateDownloader::FileError,
                                                     text("_AutoUpdateDownloadNoFile")));
    return;
  }
  // Set only once all three files are written; a non-empty path is what runInstall takes as ready.
  m_updateArchivePath = path;
  if (m_ui) {
    m_ui->changeControllerViewTo(ControlView::InstallButtons, kTransition);
    m_ui->requestAttention();
  }
}

void BRXPCAutoUpdate::downloadFailed(const kvp::SystemError& error) {
  qWarning("AUTOUPDATE DOWNLOAD ERROR: %s", qPrintable(error.description()));
  if (m_downloader) m_downloader.release()->deleteLater();
  // The window, the offer and the busy state are cleared first, so the object is idle again when
  // the alert appears.
  if (m_ui && m_ui->isLoaded()) m_ui->unloadNib();
  initParameter();
  endCheck();
  showAlert(text("_AutoUpdateDownloadFailed"), error.localizedDescription());
}

// ---- Installation.

void BRXPCAutoUpdate::runInstall() {
  // The prefix is looked up again, since the folders may have changed or lost write permission
  // after the window opened.
  if (m_updateArchivePath.isEmpty() || installationPrefix().isEmpty()) {
    endCheck();
    return;
  }
  if (m_ui) {
    m_ui->setInstallIndicatorRunning(true);
    m_ui->changeControllerViewTo(ControlView::InstallProgress, kTransition);
  }
  // Both flags are reset before the client is asked, because it may cancel from inside its prepare
  // call. In the synchronous case the cancellation is only noted, and continueInstall below acts
  // on it.
  m_cancelInstall = false;
  m_asyncPrepare = false;
  if (m_clientDelegate && m_clientDelegate->answersPrepareForUpdateInstall()) {
    m_clientDelegate->prepareForUpdateInstall();
  } else if (m_clientDelegate && m_clientDelegate->answersPrepareForUpdateInstallAsync()) {
    // Set before the call so that a client answering at once is handled correctly. The
    // installation then rests until the client calls continueInstall or cancelInstallByClient.
    m_asyncPrepare = true;
    m_clientDelegate->prepareForUpdateInstallAsync();
    return;
  }
  continueInstall();
}

void BRXPCAutoUpdate::cancelInstallByClient() {
  m_cancelInstall = true;
  // Only a waiting asynchronous preparation needs a push; continueInstall then sees the flag and
  // takes the failure path.
  if (m_asyncPrepare) continueInstall();
}

void BRXPCAutoUpdate::continueInstall() {
  // Cleared first, so a late cancellation cannot run this method a second time.
  m_asyncPrepare = false;
  if (!m_cancelInstall) {
    const QString prefix = installationPrefix();
    const qint64 pid = pidOverride() ? pidOverride() : QCoreApplication::applicationPid();
    // A result of 0 from run lets the program quit. An empty prefix or another result falls
    // through to the same ending as a cancellation.
    if (!prefix.isEmpty() &&
        BRXPCAutoUpdateInstaller(m_updateArchivePath, prefix, pid).run() == 0) {
      // The helper waits for this process to end before it replaces anything.
      if (m_quit)
        m_quit();
      else
        QCoreApplication::quit();
      return;
    }
  }
  qWarning("Install aborted");
  if (m_clientDelegate) m_clientDelegate->updateInstallFailed();
  if (m_ui) {
    // The archive path is kept, so the user can try the installation again from the restored
    // buttons without another download.
    m_ui->changeControllerViewTo(ControlView::InstallButtons, kTransition);
    m_ui->setInstallIndicatorRunning(false);
  }
  showAlert(text("_AutoUpdateInstallFailed"), text("_AutoUpdateInstallFailedInfo").arg(appName()));
  endCheck();
}

// Gives the same message as a failed installation in this run, but leaves the window and the check
// state alone, so it can be called without a check in progress.
void BRXPCAutoUpdate::reportInstallFailedAtLaunch() {
  showAlert(text("_AutoUpdateInstallFailed"), text("_AutoUpdateInstallFailedInfo").arg(appName()));
  if (m_clientDelegate) m_clientDelegate->updateInstallFailed();
}
