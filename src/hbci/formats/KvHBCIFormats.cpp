/*
 * Connects the interfaces used elsewhere for DTAUS texts, pain messages, MT940 files, credit-card
 * entries and statement answers with their implementations. The small adapter classes hold no data
 * and only forward calls; the statement reader also combines the parser's transactions and
 * balances into one result. install hands one shared instance of each to its interface, so callers
 * need to know the interfaces alone.
 */
#include "KvHBCIFormats.h"

#include "KvDTAUSConversion.h"
#include "KvDTAUSConverter.h"
#include "KvHBCIDKKKUTransaction.h"
#include "KvHBCIDKKKUTransactionHook.h"
#include "KvMT940Balance.h"
#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"
#include "KvMT940FileReader.h"
#include "SepaPainMessageDocument.h"

#include "../jobs/KvHBCIStatementParser.h"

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
    // Without a transaction type there is nothing to choose a format by, so the caller gets a
    // default-constructed document and the formats are ignored.
    if (!transactionType) return std::make_shared<SepaPainMessageDocument>();
    return SepaPainMessageDocument::createWithTransactionTypeSepaDataFormats(*transactionType,
                                                                             sepaDataFormats);
  }
};

// The credit-card entries of a statement answer as transaction records.
class DkkkuTransactionHook : public KvHBCIDKKKUTransactionHook {
 public:
  std::any transactionFromEntry(const QVariantMap& entry) const override {
    auto transaction = KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(entry);
    // A null pointer inside the any would still count as a value, so a rejected entry returns an
    // empty any. Whoever reads it has to cast to exactly a shared_ptr of KvHBCIDKKKUTransaction.
    return transaction ? std::any(transaction) : std::any();
  }
};

// The job queue's reading of statement answers (structured :86:); a parse error escapes to the
// queue, which fails the job.
class StatementReader : public KvHBCIStatementParser {
 public:
  KvHBCIStatementParser::ParsedStatement parse(const QByteArray& mt940) const override {
    KvHBCIStatementParser::ParsedStatement parsed;
    // A new parser for each answer, so no parser state carries over from one to the next.
    KvMT940Parser parser;
    std::optional<KvMT940Parser::BalanceList> balances;
    const auto transactions =
        parser.parseMT940DataParse86FieldStructuredBalancesArray(mt940, true, &balances);
    // No transaction list at all gives an empty result; an empty list goes on, so its balances are
    // still reported.
    if (!transactions) return parsed;
    // The counting needs a balance list even when the parser gave none, so it then works on a
    // local one that is not passed on.
    KvMT940Parser::BalanceList counted = balances.value_or(KvMT940Parser::BalanceList());
    if (!balances) counted.reserve(8);
    KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(&*transactions, &counted);
    parsed.transactions = *transactions;
    // Copied only after the counting, so the reported balances include what it set.
    if (balances) parsed.balances = counted;
    return parsed;
  }
};

}  // namespace

namespace KvHBCIFormats {

// Has to run before code relies on these interfaces to reach the implementations here.
void install() {
  KvDTAUSConversion::install(std::make_shared<DTAUSConverterConversion>());
  SepaPainMessageFactory::install(std::make_shared<DocumentFactory>());
  KvCMT940FileReader::install(std::make_shared<KvMT940FileReader>());
  KvHBCIDKKKUTransactionHook::install(std::make_shared<DkkkuTransactionHook>());
  KvHBCIStatementParser::install(std::make_shared<StatementReader>());
}

}  // namespace KvHBCIFormats
