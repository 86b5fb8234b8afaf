#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "SepaPainMessageFactory.h"

#include <memory>
#include <optional>

class KvHBCIError;

// The SEPA pain XML document of one order, as the segments and the answer parser see it. The
// banking-formats library implements it and installs its SepaPainMessageFactory at start-up; the
// installed factory decides what `create` answers.
//
// Not thread-safe: one document belongs to one segment or answer object at a time.
class SepaPainMessage {
 public:
  virtual ~SepaPainMessage() = default;

  // `init`: an empty document (the factory is given no type and no formats); null when no
  // factory is installed.
  static std::shared_ptr<SepaPainMessage> create() {
    return SepaPainMessageFactory::installed()->create(std::nullopt, std::nullopt);
  }
  // `initWithTransactionType:sepaDataFormats:`; null when no factory is installed or the
  // formats name no known pain version.
  static std::shared_ptr<SepaPainMessage> createWithTransactionTypeSepaDataFormats(
      qint32 transactionType, const std::optional<QStringList>& sepaDataFormats) {
    return SepaPainMessageFactory::installed()->create(transactionType, sepaDataFormats);
  }

  virtual void setDebtorInformationWithNameIBANBIC(const QString& name, const QString& iban,
                                                   const QString& bic) = 0;
  virtual void addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      const QString& creditorName, const QString& iban, const QString& bic, const QString& amount,
      const QString& currency, const QString& remmitanceInformation) = 0;
  // An invalid date is ignored.
  virtual void setExecutionDate(const QDate& date) = 0;
  virtual QString sepaDescriptor() const = 0;
  // The document as UTF-8 XML bytes.
  virtual QByteArray data() const = 0;
  // Keeps and reads bank-supplied bytes; NO when they are no pain document.
  virtual bool parseFromData(const QByteArray& data) = 0;
  // Why the last `parseFromData` answered NO, when the reader can tell (a document that is not
  // well-formed or nests too deep); null otherwise.
  virtual QString parseError() const { return QString(); }

  // YES when the document may be sent: valid against its schema. Otherwise (also when no schema
  // of its version is at hand to check it) NO, and `error` (when given) receives the reason (a
  // filled slot gets it as sub-error).
  virtual bool validateAgainstSchemaAndReturnError(std::shared_ptr<KvHBCIError>* error) const {
    (void)error;
    return true;
  }

  // Read accessors of the document's values; null texts when not set. The creditor values are
  // those of the first transaction.
  virtual qint32 transactionType() const { return 0; }
  virtual QString painVersionString() const { return QString(); }
  virtual QString xmlNamespace() const { return QString(); }
  virtual QString debtorName() const { return QString(); }
  virtual QString debtorIBAN() const { return QString(); }
  virtual QString debtorBIC() const { return QString(); }
  virtual QString requestedExecutionDate() const { return QString(); }
  virtual QString creditorName() const { return QString(); }
  virtual QString creditorIBAN() const { return QString(); }
  virtual QString creditorBIC() const { return QString(); }
  virtual QString amount() const { return QString(); }
  virtual QString currency() const { return QString(); }
  virtual QString remmitanceInformation() const { return QString(); }
  // The content of the element at a "/"-separated path of a read document; null when none.
  virtual QString valueForXmlPath(const QString& path) const {
    (void)path;
    return QString();
  }
};
