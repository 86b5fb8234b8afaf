#pragma once

#include <QtCore/QVariantMap>

#include <optional>

// What the description sheet tells the transfer-printing window when it closes.
class KvTransferPrintingTemplateDescriptionProtocol {
 public:
  virtual ~KvTransferPrintingTemplateDescriptionProtocol() = default;
  // The answer {"name", "bankName", "country" (ISO code)}, each key only when given; none when
  // the sheet was cancelled.
  virtual void templateDidChangeDescription(const std::optional<QVariantMap>& description) = 0;
};
