#pragma once

#include "KvCTransportSettings.h"
#include "KvOFXCommunicationResultHandler.h"
#include "KvOFXError.h"
#include "KvOFXResult.h"
#include "KvOFXUserSettings.h"
#include "OFXTestSupport.h"
#include "support/OfxTestServer.h"

#include <QtCore/QDir>
#include <QtNetwork/QSslCertificate>

#include <functional>
#include <memory>

// Shared pieces of the network tests of the OFX library: a recording result target, settings,
// the test authority and the scripted answers of the loopback server.
namespace ofxnet {

// A user ID and a password with characters that OFX escapes, so masking is tested raw and
// escaped.
inline const QString kUser = QStringLiteral("jdoe<7>");
inline const QString kPassword = QStringLiteral("p&ss<wd>");
inline const QString kFID = QStringLiteral("10898");
inline const QString kORG = QStringLiteral("KAVBANK");

struct Event {
  enum Kind { Progress, Finished, Failed, Canceled } kind;
  quint64 jobID = 0;
  float progress = 0;
  QString log;
  KvOFXErrorPtr error;
  std::shared_ptr<KvOFXResult> result;
};

// Records every callback; `onEvent` runs inside the callback (to cancel or start jobs there).
class RecordingTarget : public KvOFXCommunicationResultHandler {
 public:
  void jobFinishedSuccessfullyWithResultLogJobID(const std::shared_ptr<KvOFXJob>&,
                                                 const std::shared_ptr<KvOFXResult>& result,
                                                 const QString& log, quint64 jobID) override {
    record({Event::Finished, jobID, 0, log, nullptr, result});
  }
  void jobProgressUpdateLogJobID(const std::shared_ptr<KvOFXJob>&, float progress,
                                 const QString& log, quint64 jobID) override {
    record({Event::Progress, jobID, progress, log, nullptr, nullptr});
  }
  void jobFailedWithErrorLogResultJobID(const std::shared_ptr<KvOFXJob>&,
                                        const KvOFXErrorPtr& error, const QString& log,
                                        const std::shared_ptr<KvOFXResult>& result,
                                        quint64 jobID) override {
    record({Event::Failed, jobID, 0, log, error, result});
  }
  void jobWasCanceledLogJobID(const std::shared_ptr<KvOFXJob>&, const QString& log,
                              quint64 jobID) override {
    record({Event::Canceled, jobID, 0, log, nullptr, nullptr});
  }
  bool acceptAuthenticationChallenge(const QList<QSslError>&) override {
    ++challengesAsked;
    return true;  // never asked: trust is not the target's to grant
  }

  // The final event of a job, or null while it has none.
  const Event* final(quint64 jobID) const {
    for (const Event& event : events)
      if (event.jobID == jobID && event.kind != Event::Progress) return &event;
    return nullptr;
  }
  int finals(quint64 jobID) const {
    int count = 0;
    for (const Event& event : events)
      if (event.jobID == jobID && event.kind != Event::Progress) ++count;
    return count;
  }
  QList<float> progress(quint64 jobID) const {
    QList<float> out;
    for (const Event& event : events)
      if (event.jobID == jobID && event.kind == Event::Progress) out.append(event.progress);
    return out;
  }

  QList<Event> events;
  int challengesAsked = 0;
  std::function<void(const Event&)> onEvent;

 private:
  void record(const Event& event) {
    events.append(event);
    if (onEvent) onEvent(event);
  }
};

inline KvCTransportSettings trustingTestCA() {
  return KvCTransportSettings::trustingOnly(QSslCertificate::fromPath(
      QDir(OfxTestServer::certificateFolder()).filePath(QStringLiteral("ca.pem"))));
}

inline std::shared_ptr<KvOFXUserSettings> settings(const QString& contextKey, const QString& url,
                                                   const QString& user = kUser,
                                                   const QString& org = kORG,
                                                   const QString& fid = kFID) {
  auto out = std::make_shared<KvOFXUserSettings>(contextKey);
  out->setUserID(user);
  out->setUserPassword(kPassword);
  out->setFinancialInstituteID(fid);
  out->setFinancialInstituteOrganization(org);
  out->setServerURL(url);
  out->setOfxVersion(102);
  return out;
}

// The profile fixture with a sign-up message set, its message sets pointing at `url`.
inline QByteArray profileAnswer(const QString& url) {
  QByteArray text = ofxtest::readFixture(QStringLiteral("profile_102.ofx"));
  const QByteArray signUp =
      "</SIGNONMSGSET>\n<SIGNUPMSGSET>\n<SIGNUPMSGSETV1>\n<MSGSETCORE>\n<VER>1\n<URL>" +
      url.toUtf8() +
      "\n<OFXSEC>NONE\n<TRANSPSEC>Y\n<SIGNONREALM>DEFAULT\n<LANGUAGE>ENG\n<SYNCMODE>LITE\n"
      "<RESPFILEER>N\n</MSGSETCORE>\n<WEBENROLL>\n<URL>https://example.test/enroll\n"
      "</WEBENROLL>\n<CHGUSERINFO>N\n<AVAILACCTS>Y\n<CLIENTACTREQ>N\n</SIGNUPMSGSETV1>\n"
      "</SIGNUPMSGSET>";
  text.replace("</SIGNONMSGSET>", signUp);
  text.replace("https://ofx.example.test/ofx", url.toUtf8());
  return text;
}

inline QByteArray accountsAnswer() {
  return ofxtest::readFixture(QStringLiteral("acctinfo_102.ofx"));
}

inline QByteArray statementAnswer() {
  return ofxtest::readFixture(QStringLiteral("stmt_102_ascii.ofx"));
}

// The statement with the sign-on status (and, with `inTransaction`, the statement's) an ERROR;
// the sign-on message echoes the user ID raw and escaped.
inline QByteArray errorAnswer(bool inSignOn, bool inTransaction) {
  QByteArray text = statementAnswer();
  const qsizetype signOn = text.indexOf("<SEVERITY>INFO</SEVERITY>");
  const qsizetype transaction = text.indexOf("<SEVERITY>INFO</SEVERITY>", signOn + 1);
  if (inTransaction)
    text.replace(transaction, 25, "<SEVERITY>ERROR</SEVERITY><MESSAGE>No such account");
  if (inSignOn)
    text.replace(signOn, 25,
                 "<SEVERITY>ERROR</SEVERITY>\n<MESSAGE>Refused jdoe&lt;7&gt; p&amp;ss&lt;wd&gt;");
  if (inSignOn) text.replace("<MESSAGE>Signon ok\n", "");
  return text;
}

// No form of the user ID or password in `text`.
inline bool holdsNoSecret(const QString& text) {
  for (const QString& secret : {kUser, kPassword, QStringLiteral("jdoe&lt;7&gt;"),
                                QStringLiteral("p&amp;ss&lt;wd&gt;"), QStringLiteral("p&ss")})
    if (text.contains(secret)) return false;
  return true;
}

}  // namespace ofxnet
