/*
 * Builds a compound job whose two parts sit at fixed places in the inherited `subJobs`: balance at
 * 0, statements at 1. The typed getters and setters work on exactly those places.
 */
#include "KvHBCIJobStandardAccountSync.h"

#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"

KvHBCIJobStandardAccountSync::KvHBCIJobStandardAccountSync(
    std::shared_ptr<KvHBCIParameterObject> parameterObject)
    : KvHBCIJobValues(std::move(parameterObject)) {
  // Setting the name here makes `jobName()` skip the table lookup for the combined code.
  jobName_ = std::optional<QString>(QStringLiteral("Sync Account"));
  subJobs.append(std::make_shared<KvHBCI_HKSAL_JobValues>());
  subJobs.append(std::make_shared<KvHBCI_HKKAZ_JobValues>());
}

std::shared_ptr<KvHBCI_HKSAL_JobValues> KvHBCIJobStandardAccountSync::hksalJobValues() const {
  // The cast gives null if a job of another type stands here.
  return subJobs.size() > 0 ? std::dynamic_pointer_cast<KvHBCI_HKSAL_JobValues>(subJobs.at(0))
                            : nullptr;
}

std::shared_ptr<KvHBCI_HKKAZ_JobValues> KvHBCIJobStandardAccountSync::hkkazJobValues() const {
  return subJobs.size() > 1 ? std::dynamic_pointer_cast<KvHBCI_HKKAZ_JobValues>(subJobs.at(1))
                            : nullptr;
}

void KvHBCIJobStandardAccountSync::setHksalJobValues(std::shared_ptr<KvHBCI_HKSAL_JobValues> job) {
  // Null is ignored, so a setter cannot empty a place.
  if (!job) return;
  subJobs[0] = std::move(job);
}

void KvHBCIJobStandardAccountSync::setHkkazJobValues(std::shared_ptr<KvHBCI_HKKAZ_JobValues> job) {
  if (!job) return;
  subJobs[1] = std::move(job);
}
