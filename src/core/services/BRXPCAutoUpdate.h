#pragma once

#include "BRXPCAutoUpdateDownloader.h"
#include "BRXPCAutoUpdateUserInterface.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class BRXPCAutoUpdateClientDelegate;
class KvMakerRequest;

// Keeps the application up to date: asks the update address whether a newer build exists
// (a POST of a small property list to "/check"), trusts only replies signed with the maker's
// key, shows the update window with the change log, downloads the archive the signed offer
// names (size and SHA-256 checked), and hands it to the update helper, which replaces the
// installation once this process has ended. Without an update address nothing is ever sent.
//
// One check runs at a time: from the request until the window's end (or a failed installation)
// further checks are ignored. Main thread only; the client delegate and the window are reached
// only from it.
class BRXPCAutoUpdate : public QObject, public BRXPCAutoUpdateDownloaderDelegate {
  Q_OBJECT

 public:
  using UserInterfaceFactory =
      std::function<std::unique_ptr<BRXPCAutoUpdateUserInterface>(BRXPCAutoUpdate*)>;

  // User defaults the check reads and the preference pane writes.
  static QString dontCheckForUpdatesKey() { return QStringLiteral("DontCheckForUpdates"); }
  static QString acceptBetaUpdatesKey() { return QStringLiteral("acceptBetaUpdates"); }
  static QString lastUpdateCheckDateKey() { return QStringLiteral("lastUpdateCheckDate"); }
  static QString skipVersionKey() { return QStringLiteral("autoUpdateSkipVersion"); }
  // The program option of a start after a failed installation.
  static QString installFailedOption() { return QStringLiteral("--update-install-failed"); }
  // The helper program's file name, beside the application's executable.
  static QString helperProgramName() { return QStringLiteral("kavaro-update-helper"); }
  // The two files beside a downloaded archive that let the helper check it again.
  static QString payloadSuffix() { return QStringLiteral(".payload"); }
  static QString signatureSuffix() { return QStringLiteral(".signature"); }

  static constexpr int kCheckTimeoutMs = 30000;
  static constexpr qint64 kMaxReplyBytes = 256 * 1024;

  // The GUI's window (installed by the application before the first updater is made).
  static void setUserInterfaceFactory(UserInterfaceFactory factory);

  explicit BRXPCAutoUpdate(QObject* parent = nullptr);
  ~BRXPCAutoUpdate() override;
  BRXPCAutoUpdate(const BRXPCAutoUpdate&) = delete;
  BRXPCAutoUpdate& operator=(const BRXPCAutoUpdate&) = delete;

  // Whether an update address is configured (else every check does nothing).
  static bool isAvailable();

  // Not owned; must outlive the updater or be replaced first.
  BRXPCAutoUpdateClientDelegate* clientDelegate() const { return m_clientDelegate; }
  void setClientDelegate(BRXPCAutoUpdateClientDelegate* client) { m_clientDelegate = client; }
  bool isForceInstallMode() const { return m_forceInstallMode; }
  void setForceInstallMode(bool on) { m_forceInstallMode = on; }
  // Ends the process after the helper has started (default: QCoreApplication::quit).
  void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

  // Starts a check: user-started (`withDialog`) shows every result, silent ones only a newer
  // version and only unless "DontCheckForUpdates". Ignored while a check runs.
  void checkForUpdateWithDialog(bool withDialog);
  // The menu action: a user-started check.
  void checkForUpdate() { checkForUpdateWithDialog(true); }
  bool isCheckRunning() const { return !m_stopAutoUpdate; }

  // Evaluates a verified reply (nullopt: no or an untrusted reply).
  void handleUpdateInfoResult(const std::optional<QVariantMap>& reply);

  // The window's actions.
  void downloadUpdate();
  void skipUpdate();
  void installUpdate() { runInstall(); }
  void cancelAutoUpdate();

  // Installation (continueInstall/cancelInstallByClient answer the asynchronous preparation).
  void runInstall();
  void continueInstall();
  void cancelInstallByClient();
  // A start after the helper put the old version back: the alert and the client's hook.
  void reportInstallFailedAtLaunch();

  // Closes and unloads the window, drops the reply and ends the check.
  void endUpdateWindow();

  BRXPCAutoUpdateUserInterface* userInterface() const { return m_ui.get(); }
  QVariantMap updateInfo() const { return m_updateInfo; }
  QString updateArchivePath() const { return m_updateArchivePath; }
  BRXPCAutoUpdateDownloader* downloader() const { return m_downloader.get(); }

  // ---- Building blocks, public for the tests.
  // The request dictionary; empty when the application names no identifier or build.
  static QVariantMap requestDictionary();
  // 10 developer, 20 alpha, 30 beta, 40 release, from the user defaults.
  static int releaseType();
  // The reply dictionary when `body` is a reply signed with the configured key whose offer (if
  // any) names a usable download; `payload` and `signature` receive the signed parts.
  static std::optional<QVariantMap> verifiedReply(const QByteArray& body,
                                                  QByteArray* payload = nullptr,
                                                  QByteArray* signature = nullptr);
  // The install prefix when this program may replace itself (a prefix the user can write whose
  // "bin/kavaro" is the running program and whose helper lies beside it); empty otherwise.
  static QString installationPrefix();
  // Tests: the program taken as the running one (empty: the real one).
  static void setExecutablePathForTesting(const QString& path);
  // Tests: the process the helper waits for (0: this one).
  static void setProcessIdForTesting(qint64 pid);
  // The application's display name.
  static QString appName();

  // ---- Downloader callbacks.
  void expectedFileSizeReceived(qint64 bytes) override;
  void takeProgress(double fraction) override;
  void downloadDone(const QString& path) override;
  void downloadFailed(const kvp::SystemError& error) override;

 private:
  void endCheck();
  void requestFinished(const QByteArray& body, bool completed, int status, const QString& error);
  void showAlert(const QString& message, const QString& information);
  bool ensureWindow();
  void initParameter();

  BRXPCAutoUpdateClientDelegate* m_clientDelegate = nullptr;  // not owned
  std::unique_ptr<BRXPCAutoUpdateUserInterface> m_ui;
  std::function<void()> m_quit;
  bool m_showAlwaysResultDialog = false;
  bool m_stopAutoUpdate = true;
  bool m_forceInstallMode = false;
  QPointer<KvMakerRequest> m_updateInfoConnection;
  QVariantMap m_updateInfo;
  QByteArray m_signedPayload;
  QByteArray m_signature;
  QString m_updateArchivePath;
  std::unique_ptr<BRXPCAutoUpdateDownloader> m_downloader;
  bool m_cancelInstall = false;
  bool m_asyncPrepare = false;
  bool m_requestSent = false;
};
