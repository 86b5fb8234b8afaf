#pragma once

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class KvHBCI_HKCCS_JobValues;
class KvHBCIUPDAccountObject;
class SepaPainMessage;
struct KvHBCILayout;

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
  // Appends the descriptor (escaped) and the document (binary); two empty elements without one.
  static void appendDocument(KvHBCILayout& layout, const SepaPainMessage* document);
  // The bank's formats whose last ":"-component starts with "pain.001.", each escaped, joined
  // by ":"; empty when there is none.
  static QString supportedCreditTransferFormats(const std::optional<QStringList>& formats);
};
