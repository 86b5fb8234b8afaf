#pragma once

#include "KvCTransportSettings.h"
#include "SystemError.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QFile;

// Told of a download's progress and end; every call comes on the main thread.
class BRXPCAutoUpdateDownloaderDelegate {
 public:
  virtual ~BRXPCAutoUpdateDownloaderDelegate() = default;
  virtual void expectedFileSizeReceived(qint64) {}
  virtual void takeProgress(double) {}
  virtual void downloadDone(const QString&) {}
  virtual void downloadFailed(const kvp::SystemError&) {}
};

// Downloads an update archive whose size and SHA-256 a signed offer named. Only https addresses
// on the update host are asked, redirects are followed only over https within that host, at most
// the named size is written, and the archive is hashed while it arrives. The file lies in an
// owner-only folder and appears under its final name only when size and hash match; any other
// end (failure, cancel, mismatch) leaves nothing behind.
//
// Main thread only; the delegate is not owned and hears of the end exactly once (nothing after
// cancelDownload()).
class BRXPCAutoUpdateDownloader : public QObject {
  Q_OBJECT

 public:
  // What the signed offer promises of the download.
  struct Expectation {
    QByteArray sha256;    // raw 32 bytes
    qint64 size = 0;      // bytes, 1 … kMaxArchiveBytes
    QString archiveName;  // reduced to its last path component
  };
  static constexpr qint64 kMaxArchiveBytes = qint64(512) * 1024 * 1024;
  // The error domain of an HTTP status other than 200 (the code is the status).
  static QString statusCodeErrorDomain() { return QStringLiteral("StatusCode"); }
  // The domain of this downloader's own refusals (codes below).
  static QString errorDomain() { return QStringLiteral("BRXPCAutoUpdateDownloader"); }
  enum ErrorCode { AddressRefused = 1, RedirectRefused, TooLarge, Damaged, FileError };

  // `host` is the update host every address and redirect must stay on; `folder` receives the
  // archive (created owner-only when missing).
  BRXPCAutoUpdateDownloader(const QString& url, const Expectation& expectation, const QString& host,
                            const KvCTransportSettings& transport, const QString& folder);
  ~BRXPCAutoUpdateDownloader() override;
  BRXPCAutoUpdateDownloader(const BRXPCAutoUpdateDownloader&) = delete;
  BRXPCAutoUpdateDownloader& operator=(const BRXPCAutoUpdateDownloader&) = delete;

  void setDelegate(BRXPCAutoUpdateDownloaderDelegate* delegate) { m_delegate = delegate; }
  // Starts once; a refused address or folder fails on the next turn of the event loop.
  void startDownload();
  // Ends a running download, deletes what was written and reports nothing.
  void cancelDownload();
  bool isRunning() const { return m_running; }
  // Where the archive lies once done.
  QString targetPath() const { return m_targetPath; }

  // The archive's name reduced to a plain file name; empty when nothing usable is left.
  static QString safeArchiveName(const QString& name);
  // The default folder: "Updates" in the cache location.
  static QString defaultFolder();

 private:
  void fail(const kvp::SystemError& error);
  void readAvailable();
  void finished();
  void closeConnection();
  // The archive's name while it is written; removed (with the file) when the download fails or
  // is cancelled.
  QString partialPath() const;
  void dropPartial();
  bool allowedAddress(const QUrl& url) const;

  QString m_path;
  Expectation m_expectation;
  QString m_host;
  KvCTransportSettings m_transport;
  QString m_folder;
  QString m_targetPath;
  BRXPCAutoUpdateDownloaderDelegate* m_delegate = nullptr;  // not owned
  std::unique_ptr<QNetworkAccessManager> m_manager;
  QPointer<QNetworkReply> m_reply;
  // The archive being written, under a name of its own beside the target (partialPath()) until
  // it is whole: made new through the folder layer, moved into place when checked.
  std::unique_ptr<QFile> m_file;
  QCryptographicHash m_hash{QCryptographicHash::Sha256};
  qint64 m_bytesRead = 0;
  double m_expectedLength = 0;
  bool m_running = false;
  bool m_started = false;
};
