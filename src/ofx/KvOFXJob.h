#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <variant>

class KvOFXJob;
class KvOFXResponse;
using KvOFXJobPtr = std::shared_ptr<KvOFXJob>;
using KvOFXResponsePtr = std::shared_ptr<KvOFXResponse>;

// What the OFX library is to fetch. A job without sub-jobs becomes one request message; a job
// with sub-jobs runs as one dialog with one message per sub-job, in order. Job kinds are told
// apart by their exact class. Not thread-safe.
class KvOFXJob {
 public:
  // A value of the responses dictionary: one response or a list of them.
  using ResponseEntry = std::variant<KvOFXResponsePtr, QList<KvOFXResponsePtr>>;
  using Responses = QMap<QString, ResponseEntry>;

  // `initWithName:`.
  explicit KvOFXJob(const QString& jobName);
  virtual ~KvOFXJob();

  const QString& jobName() const { return jobName_; }
  // None until the first sub-job is added.
  const std::optional<QList<KvOFXJobPtr>>& subJobs() const { return subJobs_; }
  // Appends `job`; nothing for none or this job itself.
  void addSubJob(const KvOFXJobPtr& job);

  // The base: nothing without sub-jobs, else the sub-jobs' answers in order.
  virtual QList<KvOFXResponsePtr> resultsForJobFromOfxMessageResponses(
      const Responses& responses) const;

 protected:
  // Every response of the lists (and single values) whose class is `className`.
  static QList<KvOFXResponsePtr> responsesOfClass(const Responses& responses,
                                                  const QString& className);

 private:
  QString jobName_;
  std::optional<QList<KvOFXJobPtr>> subJobs_;
};
