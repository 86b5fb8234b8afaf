#include "KvHBCIFormats.h"

#include "KvDTAUSConversion.h"
#include "KvDTAUSConverter.h"
#include "SepaPainMessageDocument.h"

namespace KvHBCIFormats {

void install() {
  KvDTAUSConversion::installConverter(&KvDTAUSConverter::stringToDTAUS);
  SepaPainMessage::installFactory(
      [](std::optional<qint32> transactionType,
         const std::optional<QStringList>& sepaDataFormats) -> std::shared_ptr<SepaPainMessage> {
        if (!transactionType) return std::make_shared<SepaPainMessageDocument>();
        return SepaPainMessageDocument::createWithTransactionTypeSepaDataFormats(*transactionType, sepaDataFormats);
      });
}

}  // namespace KvHBCIFormats
