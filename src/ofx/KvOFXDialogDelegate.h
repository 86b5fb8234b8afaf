#pragma once

#include "KvOFXError.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class KvOFXResponse;

// What a dialog reports to its job status. After the result or the error the dialog calls its
// delegate no more; a cancelled dialog calls nothing.
class KvOFXDialogDelegate {
 public:
  using Responses = QList<std::shared_ptr<KvOFXResponse>>;

  virtual ~KvOFXDialogDelegate() = default;
  virtual void dialogResultCommunicationLog(const Responses& results, const QString& log) = 0;
  virtual void dialogProgressUpdateCommunicationLog(float progress, const QString& log) = 0;
  virtual void dialogEndedWithErrorResultsCommunicationLog(const KvOFXErrorPtr& error,
                                                           const Responses& results,
                                                           const QString& log) = 0;
};
