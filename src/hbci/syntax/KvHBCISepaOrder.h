#pragma once

#include "KvHBCIElement.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_KTI_KontoverbindungInternational;
class KvHBCI_HKCCS_JobValues;
class KvHBCISegment;
class KvHBCIUPDAccountObject;
class SepaPainMessage;

// What the SEPA order segments share: the credit-transfer document of one order, the descriptor
// and document elements, and the list of the bank's credit-transfer formats.
class KvHBCISepaOrder {
 public:
  KvHBCISepaOrder() = delete;

  // A credit-transfer document for the bank's formats with the UPD account as debtor and the
  // job's one transaction; null when the formats are absent or empty, or the writer knows none.
  static std::shared_ptr<SepaPainMessage> makeDocument(
      const KvHBCI_HKCCS_JobValues& jobValues, const KvHBCIUPDAccountObject& updAccount,
      const std::optional<QStringList>& sepaDatenformate);
  // What every SEPA order segment starts with: its version, the ordering account (`kti`, the
  // segment's own member) from the UPD account and the document; false when no document can be
  // made, and then the segment must not be used.
  static bool fillOrderSegment(KvHBCISegment& segment,
                               std::shared_ptr<const DEG_KTI_KontoverbindungInternational>& kti,
                               quint32 version, const KvHBCI_HKCCS_JobValues& jobValues,
                               const KvHBCIUPDAccountObject& updAccount,
                               const std::optional<QStringList>& sepaDatenformate);
  // The value of the elements every SEPA order segment starts with: ordering account, descriptor
  // (escaped) and document (binary), both empty without a document; an empty element for any
  // other key.
  static KvHBCIElement value(const char* key,
                             const std::shared_ptr<const DEG_KTI_KontoverbindungInternational>& kti,
                             const SepaPainMessage* document);
  // The bank's formats whose last ":"-component starts with "pain.001.", each escaped, joined
  // by ":"; empty when there is none.
  static QString supportedCreditTransferFormats(const std::optional<QStringList>& formats);
};
