#pragma once

#include "SepaPainMessage.h"

#include <QtCore/QMap>

#include <memory>
#include <optional>

class XmlElement;

// The SEPA pain document of one order: written for credit transfers in the versions the
// German banking standard lists (pain.001.001.02, .002.02, .002.03, .003.03), read from the
// documents a bank sends back, and checked against the schema files among the resources.
// The writer escapes '&', '<' and '>' in every value (and '"' in attributes), so no text can
// break the document or add elements. Not thread-safe; one document belongs to one order.
class SepaPainMessageDocument : public SepaPainMessage {
 public:
  using Transaction = QMap<QString, QString>;

  // `init`: a new message identification and time stamp, type 0, everything else empty.
  SepaPainMessageDocument();
  ~SepaPainMessageDocument() override;

  // `initWithTransactionType:sepaDataFormats:`: without formats the reader's empty document;
  // with formats the best known version among them, or null when none fits or has no namespace.
  static std::shared_ptr<SepaPainMessageDocument> createWithTransactionTypeSepaDataFormats(
      qint32 transactionType, const std::optional<QStringList>& sepaDataFormats);

  void setDebtorInformationWithNameIBANBIC(const QString& name, const QString& iban,
                                           const QString& bic) override;
  void addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      const QString& creditorName, const QString& iban, const QString& bic, const QString& amount,
      const QString& currency, const QString& remmitanceInformation) override;
  void setExecutionDate(const QDate& date) override;
  QString sepaDescriptor() const override { return sepaDescriptor_; }
  QByteArray data() const override;
  QString description() const { return QString::fromUtf8(data()); }
  // Elements nested deeper than kMaxDepth make the document unreadable.
  bool parseFromData(const QByteArray& data) override;
  QString parseError() const override { return parseError_; }
  // Checks the document as read (a written one as `data` gives it) against its version's shipped
  // schema: false with the schema's first error, and false for a version without a schema.
  bool validateAgainstSchemaAndReturnError(std::shared_ptr<KvHBCIError>* error) const override;

  qint32 transactionType() const override { return transactionType_; }
  QString painVersionString() const override { return painVersionString_; }
  QString xmlNamespace() const override { return xmlNamespace_; }
  QString debtorName() const override { return debtorName_; }
  QString debtorIBAN() const override { return debtorIBAN_; }
  QString debtorBIC() const override { return debtorBIC_; }
  QString requestedExecutionDate() const override { return requestedExecutionDate_; }
  QString creditorName() const override {
    return firstTransactionValue(QStringLiteral("CreditorName"));
  }
  QString creditorIBAN() const override {
    return firstTransactionValue(QStringLiteral("CreditorAcct"));
  }
  QString creditorBIC() const override {
    return firstTransactionValue(QStringLiteral("CreditorAgent"));
  }
  QString amount() const override { return firstTransactionValue(QStringLiteral("Amount")); }
  QString currency() const override { return firstTransactionValue(QStringLiteral("Currency")); }
  QString remmitanceInformation() const override {
    return firstTransactionValue(QStringLiteral("RemmitanceInformation"));
  }
  QString valueForXmlPath(const QString& path) const override;

  const QString& xsiSchemaLocation() const { return xsiSchemaLocation_; }
  void setXsiSchemaLocation(const QString& location) { xsiSchemaLocation_ = location; }
  const QString& messageID() const { return messageID_; }
  const QString& sepaTimestamp() const { return sepaTimestamp_; }
  const std::optional<QList<Transaction>>& transactionInformation() const {
    return transactionInformation_;
  }
  const XmlElement* xmlRootElement() const { return xmlRootElement_.get(); }
  const QByteArray& originalData() const { return originalData_; }

  static constexpr int kMaxDepth = 256;

  // Steps of the writer.
  QString transactionInformationForDict(const Transaction& transaction) const;
  QString computeCtrlSum() const;
  // The namespace of a version "a.b.c" (e.g. urn:iso:std:iso:20022:tech:xsd:pain.001.003.03);
  // null for a version without one.
  static QString getFullNamespaceForSchemaVersion(const QString& version);
  // 23, 24 or 27 by the namespace family of the version; 0 for a version without namespace.
  static int getSpecificationVersionForSchemaVersion(const QString& version);
  // Stable: entries of five "."-separated parts by message number, variant and version, the
  // larger first; any other entry compares as equal.
  static QStringList sortedDescendingSepaDataFormatsArray(const QStringList& formats);

  // Blanks removed, upper case.
  static QString repairMalformedIBANorBIC(const QString& text);
  // ö→oe, Ö→OE, ä→ae, Ä→AE, ü→ue, Ü→UE, ß→ss.
  static QString replaceUmlautCharactersOfString(const QString& text);

 private:
  QString firstTransactionValue(const QString& key) const;
  QString rootElementName() const;

  QString painVersionString_;
  QString sepaDescriptor_;
  QString xmlNamespace_;
  QString xsiSchemaLocation_;
  qint32 transactionType_ = 0;
  QString debtorName_;
  QString debtorIBAN_;
  QString debtorBIC_;
  QString requestedExecutionDate_;
  std::optional<QList<Transaction>> transactionInformation_;
  QString messageID_;
  QString sepaTimestamp_;
  std::unique_ptr<XmlElement> xmlRootElement_;
  QByteArray originalData_;
  QString parseError_;
};
