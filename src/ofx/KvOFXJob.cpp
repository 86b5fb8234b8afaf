/*
 * Keeps a tree of jobs and picks from a dialog's responses those that answer each job; the base
 * class delegates to its sub-jobs, and responsesOfClass() serves subclasses that select by class.
 */
#include "KvOFXJob.h"

#include "KvOFXResponse.h"

KvOFXJob::KvOFXJob(const QString& jobName) : jobName_(jobName) {}
KvOFXJob::~KvOFXJob() = default;

void KvOFXJob::addSubJob(const KvOFXJobPtr& job) {
  // A job holding itself would make the result recursion below endless.
  if (!job || job.get() == this) return;
  if (!subJobs_) subJobs_ = QList<KvOFXJobPtr>();
  subJobs_->append(job);
}

QList<KvOFXResponsePtr> KvOFXJob::resultsForJobFromOfxMessageResponses(
    const Responses& responses) const {
  QList<KvOFXResponsePtr> results;
  if (!subJobs_) return results;
  // Each sub-job searches the full dictionary, so two sub-jobs of the same kind return the same
  // responses twice.
  for (const KvOFXJobPtr& job : *subJobs_)
    results += job->resultsForJobFromOfxMessageResponses(responses);
  return results;
}

QList<KvOFXResponsePtr> KvOFXJob::responsesOfClass(const Responses& responses,
                                                   const QString& className) {
  QList<KvOFXResponsePtr> found;
  for (const ResponseEntry& entry : responses) {
    if (const auto* list = std::get_if<QList<KvOFXResponsePtr>>(&entry)) {
      // Compares the exact class name, so an object reporting a derived name is not found.
      for (const KvOFXResponsePtr& response : *list)
        if (response && response->className() == className) found.append(response);
    } else if (const auto* single = std::get_if<KvOFXResponsePtr>(&entry)) {
      if (*single && (*single)->className() == className) found.append(*single);
    }
  }
  return found;
}
