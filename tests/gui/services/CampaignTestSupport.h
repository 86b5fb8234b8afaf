/*
 * Helpers for tests of signed campaign replies and of links that open in the browser. The recorder
 * collects the https addresses that go through QDesktopServices. The signer makes its key pairs
 * once, turns a payload map into a property list and has a shell script wrap that list with or
 * without a signature. Construct the signer, check ready(), then hand the result of payload() to
 * reply(). Replies share two scratch files in one temporary folder, so every call overwrites the
 * files of the call before.
 */
#pragma once

#include "MakerTestServer.h"
#include "PropertyList.h"
#include "TestEnvironment.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantMap>
#include <QtGui/QDesktopServices>

namespace kvtest {

// Takes the place of the browser for https addresses while it lives.
class BrowserRecorder : public QObject {
  Q_OBJECT

 public:
  // Qt calls the handler by its name through the meta-object, so `open` has to stay a slot with a
  // single QUrl parameter.
  BrowserRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
  // The handler table is global to the process; without this it would keep pointing at a destroyed
  // object.
  ~BrowserRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

// Campaign replies signed with openssl through tests/core/services/make_campaign.sh: one key
// pair per program, and a second one for replies signed by someone else.
class CampaignSigner {
 public:
  CampaignSigner() {
    m_ready = run({QStringLiteral("key"), m_dir.filePath(QStringLiteral("maker"))}) &&
              run({QStringLiteral("key"), m_dir.filePath(QStringLiteral("other"))});
  }
  bool ready() const { return m_ready; }
  // The raw public key of the maker's pair.
  QByteArray publicKey() const {
    QFile file(m_dir.filePath(QStringLiteral("maker/public.b64")));
    // The file holds base64 text, so surrounding white space is cut before decoding. A file that
    // can't be opened gives an empty key.
    return file.open(QIODevice::ReadOnly) ? QByteArray::fromBase64(file.readAll().trimmed())
                                          : QByteArray();
  }
  static QVariantMap payload(const QString& id, const QUrl& display, const QUrl& promoted,
                             const QByteArray& displayContent) {
    return {{"campaignID", id},
            {"campaignTitle", QStringLiteral("Campaign %1").arg(id)},
            {"displayURL", display.toString()},
            {"promotedURL", promoted.toString()},
            {"displaySHA256",
             QString::fromLatin1(
                 QCryptographicHash::hash(displayContent, QCryptographicHash::Sha256).toHex())}};
  }
  enum class Signature { Maker, Other, None };
  // The reply for `payload`; `tamper` changes the payload after signing.
  QByteArray reply(const QVariantMap& payload, Signature signature = Signature::Maker,
                   bool tamper = false) {
    const QString in = m_dir.filePath(QStringLiteral("payload.plist"));
    const QString out = m_dir.filePath(QStringLiteral("reply.plist"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(kvp::PropertyList::dataFromPropertyList(payload, kvp::PropertyList::Format::Xml));
    // Closing flushes the payload to disk before the script, another process, reads it.
    file.close();
    const bool ok =
        signature == Signature::None
            ? run({QStringLiteral("unsigned"), in, out})
            : run({QStringLiteral("sign"),
                   m_dir.filePath(signature == Signature::Maker ? QStringLiteral("maker/key.pem")
                                                                : QStringLiteral("other/key.pem")),
                   in, out});
    QFile result(out);
    if (!ok || !result.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = result.readAll();
    if (tamper) {
      QVariantMap map = kvp::PropertyList::propertyListFromData(bytes).toMap();
      QByteArray inner = map.value("payload").toByteArray();
      // Only the payload inside the finished reply changes; the other entries, signature included,
      // go back as they were. "Campaign 7" becomes "Kampagne 7", the same length, and the key
      // campaignTitle stays because the match is case-sensitive.
      inner.replace("Campaign", "Kampagne");
      map.insert("payload", inner);
      bytes = kvp::PropertyList::dataFromPropertyList(map, kvp::PropertyList::Format::Xml);
    }
    return bytes;
  }

 private:
  static bool run(const QStringList& arguments) {
    QProcess script;
    // The script path is relative, so the tests must run from the folder that contains tests/.
    script.start(QStringLiteral("/bin/bash"),
                 QStringList{QStringLiteral("tests/core/services/make_campaign.sh")} + arguments);
    return script.waitForFinished(30000) && script.exitCode() == 0;
  }
  QTemporaryDir m_dir;
  bool m_ready = false;
};

}  // namespace kvtest
