/*
 * Runs a python3 https server as a child process and talks to it through files in a temporary
 * folder. Routes are written to routes.json for the server to read, and the requests it logs, one
 * JSON object a line, are parsed from log.jsonl. The constructor blocks until the server has
 * printed its port, so check ready() before using baseURL().
 */
#pragma once

#include "KvCTransportSettings.h"
#include "TestEnvironment.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

// The python3 https server of maker_test_server.py on 127.0.0.1, with the test authority's
// certificate: routes by path, every request recorded. Main thread only.
class MakerTestServer {
 public:
  struct Request {
    QByteArray method;
    QString path;  // with the query
    QJsonObject headers;
    QByteArray body;
    QString header(const QString& name) const {
      // Header names are case-insensitive in HTTP, so a plain key lookup could miss one. A missing
      // header gives an empty string.
      for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value().toString();
      return QString();
    }
  };

  explicit MakerTestServer(
      const QString& scriptPath = QStringLiteral("tests/core/services/maker_test_server.py")) {
    m_ready = m_dir.isValid() && kvtest::copyTestCertificates(m_dir.filePath("certs"));
    if (!m_ready) return;
    // The routes file is written before the start, so the server finds one from its first request
    // on.
    writeRoutes();
    m_process.start(
        QStringLiteral("/usr/bin/python3"),
        {scriptPath, m_dir.filePath("certs/server.pem"), m_dir.filePath("certs/server.key"),
         m_dir.filePath("routes.json"), m_dir.filePath("log.jsonl")});
    m_ready = m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000);
    // The first line of output is the port. Text that is no number becomes 0, which the next line
    // turns into not ready.
    if (m_ready) m_port = m_process.readLine().trimmed().toInt();
    m_ready = m_ready && m_port > 0;
  }
  ~MakerTestServer() {
    // The wait lets the process end before the members go, among them the folder it works in.
    m_process.kill();
    m_process.waitForFinished(5000);
  }
  MakerTestServer(const MakerTestServer&) = delete;
  MakerTestServer& operator=(const MakerTestServer&) = delete;

  bool ready() const { return m_ready; }
  QUrl baseURL() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port)); }
  QString host() const { return QStringLiteral("127.0.0.1"); }
  KvCTransportSettings transport() const {
    return KvCTransportSettings::trustingOnly(
        QSslCertificate::fromPath(m_dir.filePath("certs/ca.pem")));
  }

  // Answers requests for `path` with `status` and `body`; `hang` holds the answer back;
  // `headers` are sent with the answer (a redirect's Location).
  void route(const QString& path, int status, const QByteArray& body, bool hang = false,
             const QJsonObject& headers = QJsonObject()) {
    // The body travels as base64 because JSON can't hold arbitrary bytes. A second call for the
    // same path replaces the first answer.
    QJsonObject entry{{"status", status},
                      {"body_b64", QString::fromLatin1(body.toBase64())},
                      {"hang", hang},
                      {"headers", headers}};
    m_routes.insert(path, entry);
    writeRoutes();
  }
  QList<Request> requests() const {
    QList<Request> list;
    QFile log(m_dir.filePath("log.jsonl"));
    // No log file means no requests yet, which is also the state clearRequests() restores.
    if (!log.open(QIODevice::ReadOnly)) return list;
    for (const QByteArray& line : log.readAll().split('\n')) {
      // The split leaves an empty piece after the last line feed.
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      list.append({o.value("method").toString().toLatin1(), o.value("path").toString(),
                   o.value("headers").toObject(),
                   QByteArray::fromBase64(o.value("body").toString().toLatin1())});
    }
    return list;
  }
  void clearRequests() { QFile::remove(m_dir.filePath("log.jsonl")); }
  QString folder() const { return m_dir.path(); }

 private:
  void writeRoutes() {
    // Whole or not at all: the server reads the file while it answers.
    QSaveFile file(m_dir.filePath("routes.json"));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QJsonDocument(m_routes).toJson());
      file.commit();
    }
  }

  // Declared first and so destroyed last, after the process that uses the folder.
  QTemporaryDir m_dir;
  QJsonObject m_routes;
  QProcess m_process;
  int m_port = 0;
  bool m_ready = false;
};
