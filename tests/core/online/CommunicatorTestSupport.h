/*
 * Records what the HBCI and OFX communicators report, so that tests can compare it with an exact
 * list. Each final report goes through a target's note(), which adds a line to events and raises
 * the counter that ends() reads; tests wait on that counter and then look at events and errors.
 * Progress reports are passed on to an optional callback, from which a test can act in the middle
 * of a job. The free functions read and write small files and list the spellings in which a secret
 * could show up in them.
 */
#pragma once

// Recording targets of the two communicators and small helpers of the communicator tests.

#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCOFXCommunicatorTargetProtocol.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <functional>
#include <map>

namespace commtest {

// Writes down every report as "<kind> <job ID>"; "done" for communicationFinished.
class HBCITarget : public KvCHBCICommunicatorTargetProtocol {
 public:
  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>&,
                                              quint64 jobID) override {
    note(QStringLiteral("finished %1").arg(jobID), jobID);
  }
  void jobProgressUpdateJobID(float progress, quint64 jobID) override {
    // Stored before the callback runs, so the callback already finds the value and may cancel the
    // job from within.
    progress_[jobID].append(progress);
    if (onProgress) onProgress(jobID);
  }
  void jobEndedWithErrorResultJobID(const KvErrorPtr& error,
                                    const std::shared_ptr<KvHBCIResultObject>&,
                                    quint64 jobID) override {
    // Stored before note() raises the counter, so whoever waits for the end finds the error in
    // place.
    errors[jobID] = error;
    note(QStringLiteral("error %1").arg(jobID), jobID);
  }
  void jobCanceledWithJobID(quint64 jobID) override {
    note(QStringLiteral("canceled %1").arg(jobID), jobID);
  }
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>&,
      std::function<void(const QString&)> action, std::function<void()>, quint64) override {
    challenges << challenge;
    // Answers at once from inside the call, without waiting for a user. The plus sign and the
    // apostrophe are separators in FinTS, so the TAN only arrives whole if it is escaped.
    action(QStringLiteral("T+4'1"));
    return true;
  }
  // Carries no job ID, so it appears in events but does not count as an end.
  void communicationFinished() override { events << QStringLiteral("done"); }

  int ends(quint64 jobID) const {
    // Uses find and not the index operator, which would insert an entry for an unknown ID and
    // could not be used in a const method.
    const auto it = ends_.find(jobID);
    return it == ends_.end() ? 0 : it->second;
  }
  QStringList events;
  QStringList challenges;
  std::map<quint64, KvErrorPtr> errors;
  std::map<quint64, QList<float>> progress_;
  std::function<void(quint64)> onProgress;

 private:
  void note(const QString& event, quint64 jobID) {
    events << event;
    ++ends_[jobID];
  }
  std::map<quint64, int> ends_;
};

// Works like HBCITarget but keeps no progress values and writes no "done", so a finished OFX job
// leaves exactly one line in events.
class OFXTarget : public KvCOFXCommunicatorTargetProtocol {
 public:
  void ofxJobFinishedSuccessfullyWithResult(quint64 jobID,
                                            const std::shared_ptr<KvOFXResult>&) override {
    note(QStringLiteral("finished %1").arg(jobID), jobID);
  }
  void ofxJobProgressUpdate(quint64 jobID, float) override {
    if (onProgress) onProgress(jobID);
  }
  void ofxJobEndedWithErrorResult(quint64 jobID, const KvErrorPtr& error,
                                  const std::shared_ptr<KvOFXResult>&) override {
    errors[jobID] = error;
    note(QStringLiteral("error %1").arg(jobID), jobID);
  }
  void ofxJobWasCanceled(quint64 jobID) override {
    note(QStringLiteral("canceled %1").arg(jobID), jobID);
  }
  int ends(quint64 jobID) const {
    const auto it = ends_.find(jobID);
    return it == ends_.end() ? 0 : it->second;
  }
  QStringList events;
  std::map<quint64, KvErrorPtr> errors;
  std::function<void(quint64)> onProgress;

 private:
  void note(const QString& event, quint64 jobID) {
    events << event;
    ++ends_[jobID];
  }
  std::map<quint64, int> ends_;
};

// Hidden files are included, subfolders are not entered, and the names come sorted, so the result
// can be compared with a fixed list.
inline QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A file that cannot be opened gives an empty text, just as an empty file does.
inline QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline bool writeText(const QString& path, const QString& text = QStringLiteral("x")) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  // Opening this way replaces earlier content. Zero written bytes count as success, so an empty
  // text can be written too.
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// The texts a secret may hide behind in a log or message.
inline QStringList secretForms(const QString& secret) {
  QString escaped = secret;
  // The ampersand has to be replaced first. Done last, it would turn the "&lt;" made from "<" into
  // "&amp;lt;".
  escaped.replace('&', QStringLiteral("&amp;")).replace('<', QStringLiteral("&lt;"));
  escaped.replace('>', QStringLiteral("&gt;"));
  QString fintsEscaped = secret;
  fintsEscaped.replace('?', QStringLiteral("??")).replace(':', QStringLiteral("?:"));
  return {secret, escaped, fintsEscaped, QString::fromLatin1(secret.toUtf8().toBase64())};
}

}  // namespace commtest
