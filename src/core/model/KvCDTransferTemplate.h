#pragma once

#include "KvCDTransferTemplateBase.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// A stored transfer form (in the model; the program creates none).
class KvCDTransferTemplate : public KvCDTransferTemplateBase {
 public:
  using KvCDTransferTemplateBase::KvCDTransferTemplateBase;

  // The unarchived `info_dict`; none without data or when the archive is damaged (logged).
  std::optional<QVariantMap> infoDictionary() const;
  // Archives and stores the dictionary (stamping); none clears `info_dict`.
  void setInfoDictionary(const std::optional<QVariantMap>& dictionary);

 protected:
  // Writes the delete log of kind "TransferTemplate".
  void prepareForDeletion() override;
};
