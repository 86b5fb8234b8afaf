#include "KvHBCIFormats.h"

#include "KvDTAUSConversion.h"
#include "KvDTAUSConverter.h"
#include "KvHBCIDKKKUTransaction.h"
#include "KvHBCIDKKKUTransactionHook.h"
#include "KvMT940FileReader.h"
#include "SepaPainMessageDocument.h"

namespace {

// The banking-formats converter in both directions.
class DTAUSConverterConversion : public KvDTAUSConversion {
 public:
  QString toDTAUS(const QString& text) const override {
    return KvDTAUSConverter::stringToDTAUS(text);
  }
  QString fromDTAUS(const QString& text) const override {
    return KvDTAUSConverter::dtausToString(text);
  }
  bool isValid(const QString& text) const override { return KvDTAUSConverter::isValidString(text); }
};

// The banking-formats pain documents.
class DocumentFactory : public SepaPainMessageFactory {
 public:
  std::shared_ptr<SepaPainMessage> create(
      std::optional<qint32> transactionType,
      const std::optional<QStringList>& sepaDataFormats) const override {
    if (!transactionType) return std::make_shared<SepaPainMessageDocument>();
    return SepaPainMessageDocument::createWithTransactionTypeSepaDataFormats(*transactionType,
                                                                             sepaDataFormats);
  }
};

}  // namespace

namespace KvHBCIFormats {

void install() {
  KvDTAUSConversion::install(std::make_shared<DTAUSConverterConversion>());
  SepaPainMessageFactory::install(std::make_shared<DocumentFactory>());
  KvCMT940FileReader::install(std::make_shared<KvMT940FileReader>());
  KvHBCIDKKKUTransactionHook::install([](const QVariantMap& entry) -> std::any {
    auto transaction = KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(entry);
    return transaction ? std::any(transaction) : std::any();
  });
}

}  // namespace KvHBCIFormats
