#pragma once

// What a benchmark needs of a dialog's reports: whether it ended, failed, and its result.

#include "KvHBCIDialogProtocol.h"

#include <any>

class DialogEndReport : public KvHBCIDialogProtocol {
 public:
  void dialogResultLogHbciMessages(
      const std::any& r, const QString&,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>&) override {
    done = true;
    result = r;
  }
  void dialogProgressUpdateLog(float, const QString&) override {}
  void dialogEndedWithErrorLogHbciMessages(
      const KvHBCIErrorPtr&, const QString&,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>&) override {
    done = failed = true;
  }
  void dialogCanceled_log(const QString&) override { done = failed = true; }
  bool done = false;
  bool failed = false;
  std::any result;
};
