/*
 * Builds SEPA pain messages as XML, reads received ones back into the same fields and checks
 * either kind against an XML schema. For a new message the factory picks a version from the given
 * formats, the setters fill in debtor, date and transactions, and data() writes them out.
 * parseFromData() goes the other way: it keeps the raw bytes, builds an element tree and copies
 * values out of it. Both paths meet in painVersionString_, from which the layout, the root element
 * name and the schema file follow. Validation takes the kept bytes when there are some, else the
 * output of data().
 */
#include "SepaPainMessageDocument.h"

#include "Bundle.h"
#include "DateFormatter.h"
#include "KvHBCIError.h"
#include "KvHBCIHelper.h"
#include "KvHBCISepaUmlautRule.h"
#include "NumberFormatter.h"
#include "SystemError.h"
#include "XmlElement.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <chrono>

namespace {

// Keys of a transaction's map, shared by the adding, writing and parsing code. A value stored
// under another key would be written as an empty element.
const QString kCreditorName = QStringLiteral("CreditorName");
const QString kCreditorAcct = QStringLiteral("CreditorAcct");
const QString kCreditorAgent = QStringLiteral("CreditorAgent");
const QString kAmount = QStringLiteral("Amount");
const QString kCurrency = QStringLiteral("Currency");
const QString kRemmitanceInformation = QStringLiteral("RemmitanceInformation");

// Values go into the document as character data: the three characters that could end it or
// open markup are escaped. Inside attribute values the quote is escaped as well.
QString escaped(const QString& text, bool attribute = false) {
  QString result;
  result.reserve(text.size());
  // Each source character is looked at once, so the ampersand that an escape brings in is not
  // escaped again, as could happen with replacements run one after another.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        result += QLatin1String("&amp;");
        break;
      case u'<':
        result += QLatin1String("&lt;");
        break;
      case u'>':
        result += QLatin1String("&gt;");
        break;
      case u'"':
        if (attribute)
          result += QLatin1String("&quot;");
        else
          result += c;
        break;
      default:
        result += c;
        break;
    }
  }
  return result;
}

// The numbers of a version such as 001.003.03, held as 1, 3 and 3. The initial -1 values match
// none of the known schemas.
struct VersionNumbers {
  int a = -1, b = -1, c = -1;
};

// Leading zeros disappear in the conversion, so 008.003.02 gives 8, 3, 2. Text that is not three
// integers separated by dots gives -1 three times.
VersionNumbers numbersOf(const QString& version) {
  VersionNumbers v;
  const QStringList parts = version.split(QLatin1Char('.'));
  if (parts.size() != 3) return v;
  bool ok1 = false, ok2 = false, ok3 = false;
  v.a = parts.at(0).toInt(&ok1);
  v.b = parts.at(1).toInt(&ok2);
  v.c = parts.at(2).toInt(&ok3);
  // A fresh value is returned because toInt() yields 0 for a part it cannot read, which would
  // leave v half filled.
  if (!ok1 || !ok2 || !ok3) return VersionNumbers();
  return v;
}

// Failure texts of the schema check, technical and fixed.
kvp::SystemError libxmlFailure(const QString& reason, const xmlError* error) {
  const QString message =
      error && error->message ? QString::fromUtf8(error->message).trimmed() : reason;
  // libxml2 leaves the line at 0 when it has no position to give; the suffix is then dropped.
  const QString where =
      error && error->line > 0 ? QStringLiteral(" (line %1)").arg(error->line) : QString();
  return kvp::SystemError(QStringLiteral("NSXMLParserErrorDomain"), error ? error->code : 1,
                          {{kvp::SystemError::LocalizedDescriptionKey, message + where},
                           {kvp::SystemError::LocalizedFailureReasonErrorKey, reason}});
}

// Keeps the first structured error libxml2 reports while the schema is read or applied.
struct FirstError {
  // Zeroed because xmlCopyError releases the strings its target already holds, and here there are
  // none yet.
  xmlError error{};
  bool set = false;
  // The copied strings belong to this object, so they are released here, and only if a copy was
  // made.
  ~FirstError() {
    if (set) xmlResetError(&error);
  }
  // A static function, since libxml2 takes a plain C callback; the object arrives as the user data
  // pointer. The error is copied because libxml2 owns the reported one and may reuse it for the
  // next. Later errors are ignored, as they are often mere consequences of the first.
  static void collect(void* self, xmlErrorPtr error) {
    auto* first = static_cast<FirstError*>(self);
    if (first->set || !error) return;
    xmlCopyError(error, &first->error);
    first->set = true;
  }
  const xmlError* get() const { return set ? &error : nullptr; }
};

}  // namespace

SepaPainMessageDocument::SepaPainMessageDocument() {
  // The message ID is the Unix time in seconds followed by the microseconds padded to six digits:
  // 1700000000 s and 42 µs give 1700000000000042. Without the padding, the same second with 42 and
  // with 420 µs would give IDs of different length, and the digits would no longer sort by time.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  messageID_ = QString::number(micros / 1000000) +
               QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
  // ID and timestamp are fixed at construction, not in data(), so writing the same message twice,
  // for instance once to validate and once to send, gives the same values.
  sepaTimestamp_ = KvHBCIHelper::helper().sepaTimestampDateFormatter().stringFromDate(
      QDateTime::currentDateTimeUtc());
}

SepaPainMessageDocument::~SepaPainMessageDocument() = default;

// Walks the formats from the highest version down and takes the first that contains a candidate
// for the transaction type. A missing list and an empty one differ: without a list the message
// comes back with no version or namespace, while a list with no match, and so an empty one too,
// gives null. An unknown transaction type has no candidates and gives null as well, if there is a
// list.
std::shared_ptr<SepaPainMessageDocument>
SepaPainMessageDocument::createWithTransactionTypeSepaDataFormats(
    qint32 transactionType, const std::optional<QStringList>& sepaDataFormats) {
  auto message = std::make_shared<SepaPainMessageDocument>();
  message->transactionType_ = transactionType;
  message->transactionInformation_ = QList<Transaction>();
  // Stays in the message until setExecutionDate() gets a valid date or a parse overwrites it, so
  // ReqdExctnDt is not written empty.
  message->requestedExecutionDate_ = QStringLiteral("1999-01-01");
  if (!sepaDataFormats) return message;

  QStringList candidates;
  switch (transactionType) {
    case 0:
      candidates = {"001.003.03", "001.002.03", "001.002.02", "001.001.02"};
      break;
    case 1:
      candidates = {"008.003.02", "008.002.02", "008.002.01", "008.001.01"};
      break;
    case 2:
      candidates = {"002.003.03", "002.002.03", "002.002.02", "002.001.02"};
      break;
    default:
      break;
  }
  for (const QString& entry : sortedDescendingSepaDataFormatsArray(*sepaDataFormats)) {
    for (const QString& candidate : candidates) {
      if (!entry.contains(candidate)) continue;
      const QString ns = getFullNamespaceForSchemaVersion(candidate);
      // The candidates listed above all have a namespace. This stops a version that is added
      // there, but not in getSpecificationVersionForSchemaVersion(), from going out without one.
      if (ns.isNull()) return nullptr;
      message->painVersionString_ = candidate;
      // The descriptor keeps the entry exactly as it was given, while the version is only the
      // matched part of it.
      message->sepaDescriptor_ = entry;
      message->xmlNamespace_ = ns;
      // An xsi:schemaLocation value is a pair of namespace and schema file, separated by a space.
      message->xsiSchemaLocation_ = QStringLiteral("%1 pain.%2.xsd").arg(ns, candidate);
      return message;
    }
  }
  return nullptr;
}

QStringList SepaPainMessageDocument::sortedDescendingSepaDataFormatsArray(
    const QStringList& formats) {
  // -1: a before b; 0: equal (also for entries of any other shape); 1: b before a.
  auto compare = [](const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    if (pa.size() != 5 || pb.size() != 5) return 0;
    for (int i = 1; i <= 3; ++i) {
      const int x = pa.at(i).toInt();
      const int y = pb.at(i).toInt();
      if (x != y) return x > y ? -1 : 1;
    }
    return 0;
  };
  // Insertion sort: stable, and sound with a comparison that is not transitive.
  QStringList sorted;
  for (const QString& entry : formats) {
    // The entry starts at the end and moves left only while it is strictly higher than its
    // neighbour, so equal entries keep the order of the input.
    qsizetype at = sorted.size();
    while (at > 0 && compare(entry, sorted.at(at - 1)) < 0) --at;
    sorted.insert(at, entry);
  }
  return sorted;
}

// Sorts a version into a generation, 23, 24 or 27, or 0 when it is unknown. Namespace, root
// element name and the place of the sums in data() depend on it. The last number can decide alone:
// 001.002.02 is listed as 24, while 001.002.03 passes the ranges further down and gives 27.
int SepaPainMessageDocument::getSpecificationVersionForSchemaVersion(const QString& version) {
  const VersionNumbers v = numbersOf(version);
  auto is = [&v](int a, int b, int c) { return v.a == a && v.b == b && v.c == c; };
  if (is(8, 1, 1) || is(1, 1, 2) || is(2, 1, 2)) return 23;
  if (is(8, 2, 1) || is(1, 2, 2) || is(2, 2, 2)) return 24;
  // The ranges are open upward, so 001.003.04 would count as 27 without a new entry. For 8 the
  // third number starts at 2, since 008.002.01 belongs to 24.
  if ((v.a == 8 && v.b >= 2 && v.c >= 2) || ((v.a == 1 || v.a == 2) && v.b >= 2 && v.c >= 3))
    return 27;
  return 0;
}

// Null for an unknown version, on which the factory gives up. The dollar sign in generation 24 is
// part of the namespace, as in urn:swift:xsd:$pain.008.002.01, and parseFromData() has to strip it
// again.
QString SepaPainMessageDocument::getFullNamespaceForSchemaVersion(const QString& version) {
  switch (getSpecificationVersionForSchemaVersion(version)) {
    case 23:
      return QStringLiteral("urn:sepade:xsd:pain.") + version;
    case 24:
      return QStringLiteral("urn:swift:xsd:$pain.") + version;
    case 27:
      return QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.") + version;
    default:
      return QString();
  }
}

// Only removes spaces and raises the case, so "de89 3704" becomes "DE893704". Length and check
// digits are not looked at, and other separators stay in.
QString SepaPainMessageDocument::repairMalformedIBANorBIC(const QString& text) {
  QString result = text;
  result.remove(QLatin1Char(' '));
  return result.toUpper();
}

// A capital umlaut becomes two capitals, so "Köln" gives "Koeln" but "Öl" gives "OEl". Characters
// outside this list are kept, including other accented letters.
QString SepaPainMessageDocument::replaceUmlautCharactersOfString(const QString& text) {
  QString result = text;
  result.replace(QStringLiteral("ö"), QStringLiteral("oe"));
  result.replace(QStringLiteral("Ö"), QStringLiteral("OE"));
  result.replace(QStringLiteral("ä"), QStringLiteral("ae"));
  result.replace(QStringLiteral("Ä"), QStringLiteral("AE"));
  result.replace(QStringLiteral("ü"), QStringLiteral("ue"));
  result.replace(QStringLiteral("Ü"), QStringLiteral("UE"));
  result.replace(QStringLiteral("ß"), QStringLiteral("ss"));
  return result;
}

void SepaPainMessageDocument::setDebtorInformationWithNameIBANBIC(const QString& name,
                                                                  const QString& iban,
                                                                  const QString& bic) {
  debtorName_ = name;
  debtorIBAN_ = repairMalformedIBANorBIC(iban);
  debtorBIC_ = repairMalformedIBANorBIC(bic);
  // Must come after debtorBIC_ is set, because the bank rule is asked with the repaired BIC, not
  // with the text as passed in.
  if (!KvHBCISepaUmlautRule::doesBankWithBicAllowUmlautCharactersInSepaMessage(debtorBIC_))
    debtorName_ = replaceUmlautCharactersOfString(debtorName_);
}

// IBAN and BIC are repaired here, the other texts are stored as given. The amount is text with a
// point as decimal separator: computeCtrlSum() reads it that way, and the same text goes unchanged
// into InstdAmt.
void SepaPainMessageDocument::
    addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
        const QString& creditorName, const QString& iban, const QString& bic, const QString& amount,
        const QString& currency, const QString& remmitanceInformation) {
  // The list is optional and may still be absent on an object that was not made by the factory.
  if (!transactionInformation_) transactionInformation_ = QList<Transaction>();
  transactionInformation_->append(Transaction{{kCreditorName, creditorName},
                                              {kCreditorAcct, repairMalformedIBANorBIC(iban)},
                                              {kCreditorAgent, repairMalformedIBANorBIC(bic)},
                                              {kAmount, amount},
                                              {kCurrency, currency},
                                              {kRemmitanceInformation, remmitanceInformation}});
}

// An invalid date is ignored and the date set before stays. Month and day are padded to two
// digits, so 5 March 2024 becomes 2024-03-05.
void SepaPainMessageDocument::setExecutionDate(const QDate& date) {
  if (!date.isValid()) return;
  requestedExecutionDate_ = QStringLiteral("%1-%2-%3")
                                .arg(date.year(), 4, 10, QLatin1Char('0'))
                                .arg(date.month(), 2, 10, QLatin1Char('0'))
                                .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// The result is a null string both when there is no transaction and when the first one lacks the
// key, so callers cannot tell these cases apart.
QString SepaPainMessageDocument::firstTransactionValue(const QString& key) const {
  if (!transactionInformation_ || transactionInformation_->isEmpty()) return QString();
  return transactionInformation_->first().value(key);
}

QString SepaPainMessageDocument::computeCtrlSum() const {
  kvp::Decimal sum;
  if (transactionInformation_) {
    for (const Transaction& t : *transactionInformation_) {
      bool ok = false;
      const kvp::Decimal amount = kvp::Decimal::fromString(t.value(kAmount), &ok, QLatin1Char('.'));
      // An amount that cannot be read adds not-a-number instead of being left out, which would
      // give a plausible total that is too small.
      sum += ok ? amount : kvp::Decimal::notANumber();
    }
  }
  return KvHBCIHelper::helper().sepaAmountNumberFormatter().stringFromNumber(sum);
}

// Up to generation 24 the element is named after the version, as in pain.008.002.01. In generation
// 27 the name depends on the transaction type alone, so 001.002.03 and 001.003.03 share one.
QString SepaPainMessageDocument::rootElementName() const {
  const int generation = getSpecificationVersionForSchemaVersion(painVersionString_);
  if (generation <= 24) {
    // The schema of pain.001.002.02 names its message element after 001.001.02.
    if (painVersionString_ == QLatin1String("001.002.02")) return QStringLiteral("pain.001.001.02");
    return QStringLiteral("pain.") + painVersionString_;
  }
  switch (transactionType_) {
    case 1:
      return QStringLiteral("CstmrDrctDbtInitn");
    case 2:
      return QStringLiteral("CstmrPmtStsRpt");
    default:
      return QStringLiteral("CstmrCdtTrfInitn");
  }
}

QString SepaPainMessageDocument::transactionInformationForDict(const Transaction& t) const {
  const QString element = transactionType_ == 1   ? QStringLiteral("DrctDbtTxInf")
                          : transactionType_ == 2 ? QStringLiteral("TxInfAndSts")
                                                  : QStringLiteral("CdtTrfTxInf");
  // All values go into one arg() call, which fills the placeholders in a single pass. With chained
  // calls, a purpose text containing "%1" would itself be taken for a placeholder. The first
  // argument is used twice, for the opening and the closing tag. A key missing from the map leaves
  // its element empty.
  return QStringLiteral(
             "<%1><PmtId><EndToEndId>NOTPROVIDED</EndToEndId></PmtId><Amt><InstdAmt "
             "Ccy=\"%2\">%3</InstdAmt></Amt>"
             "<CdtrAgt><FinInstnId><BIC>%4</BIC></FinInstnId></CdtrAgt><Cdtr><Nm>%5</Nm></Cdtr>"
             "<CdtrAcct><Id><IBAN>%6</IBAN></Id></CdtrAcct><RmtInf><Ustrd>%7</Ustrd></RmtInf></%1>")
      .arg(element, escaped(t.value(kCurrency), true), escaped(t.value(kAmount)),
           escaped(t.value(kCreditorAgent)), escaped(t.value(kCreditorName)),
           escaped(t.value(kCreditorAcct)), escaped(t.value(kRemmitanceInformation)));
}

// Writes the message from the fields, even after a parse; the bytes that were read are not used
// here. The pain schemas prescribe the order of the elements, so moving a block makes the document
// fail validation.
QByteArray SepaPainMessageDocument::data() const {
  const int generation = getSpecificationVersionForSchemaVersion(painVersionString_);
  const QString root = rootElementName();
  const QString count =
      QString::number(transactionInformation_ ? transactionInformation_->size() : 0);
  // Generations up to 24 carry the sum in the group header, later ones in PmtInf; it is written in
  // one of the two places, never in both.
  const QString ctrlSum = computeCtrlSum();
  QString xml;
  xml.reserve(2048);
  xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document xmlns=\"%1\" ")
             .arg(escaped(xmlNamespace_, true));
  xml +=
      QStringLiteral(
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"%1\"><%2>")
          .arg(escaped(xsiSchemaLocation_, true), root);
  xml += QStringLiteral("<GrpHdr><MsgId>%1</MsgId><CreDtTm>%2</CreDtTm><NbOfTxs>%3</NbOfTxs>")
             .arg(escaped(messageID_), escaped(sepaTimestamp_), count);
  if (generation <= 24) {
    const bool mixed =
        painVersionString_ == QLatin1String("001.002.02");  // its schema allows only MIXD
    xml += QStringLiteral("<CtrlSum>%1</CtrlSum><Grpg>%2</Grpg>")
               .arg(escaped(ctrlSum), mixed ? QStringLiteral("MIXD") : QStringLiteral("GRPD"));
  }
  xml += QStringLiteral("<InitgPty><Nm>%1</Nm></InitgPty></GrpHdr>").arg(escaped(debtorName_));
  // There is a single PmtInf block per message, so the message ID can serve as its ID too.
  xml += QStringLiteral("<PmtInf><PmtInfId>%1</PmtInfId><PmtMtd>%2</PmtMtd>")
             .arg(escaped(messageID_),
                  transactionType_ == 1 ? QStringLiteral("DD") : QStringLiteral("TRF"));
  // In effect this means 27, the only generation above 24 that
  // getSpecificationVersionForSchemaVersion() returns.
  if (generation >= 25)
    xml += QStringLiteral("<BtchBookg>true</BtchBookg><NbOfTxs>%1</NbOfTxs><CtrlSum>%2</CtrlSum>")
               .arg(count, escaped(ctrlSum));
  xml += QStringLiteral(
             "<PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl></PmtTpInf><ReqdExctnDt>%1</ReqdExctnDt>")
             .arg(escaped(requestedExecutionDate_));
  xml += QStringLiteral(
             "<Dbtr><Nm>%1</Nm></Dbtr><DbtrAcct><Id><IBAN>%2</IBAN></Id></"
             "DbtrAcct><DbtrAgt><FinInstnId><BIC>%3</BIC>"
             "</FinInstnId></DbtrAgt>")
             .arg(escaped(debtorName_), escaped(debtorIBAN_), escaped(debtorBIC_));
  xml += QStringLiteral("<ChrgBr>SLEV</ChrgBr>");
  if (transactionInformation_)
    for (const Transaction& t : *transactionInformation_) xml += transactionInformationForDict(t);
  xml += QStringLiteral("</PmtInf></%1></Document>").arg(root);
  // The encoding has to agree with the one declared in the XML header above.
  return xml.toUtf8();
}

// Returns true once the document is well-formed and its Document element has attributes; whether
// it fits a schema is left to validateAgainstSchemaAndReturnError(). parseError_ gets a text only
// when the reader fails, so a false result can come with an empty one. Debtor fields and
// transactions are touched only after these checks and keep their earlier values on failure.
bool SepaPainMessageDocument::parseFromData(const QByteArray& bytes) {
  originalData_ = bytes;
  xmlRootElement_.reset();
  parseError_.clear();
  QXmlStreamReader reader(bytes);
  // With namespace processing on, the reader would not list xmlns among the attributes, and the
  // version is taken from it further down. Names keep their prefix this way.
  reader.setNamespaceProcessing(false);
  XmlElement* current = nullptr;
  int depth = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        // A real pain document nests about ten levels; a far deeper one is refused before its
        // tree costs time and memory.
        if (++depth > kMaxDepth) {
          // Raising an error makes atEnd() true, so the loop ends and the shared error branch
          // below discards the tree.
          reader.raiseError(
              QStringLiteral("the elements are nested deeper than %1").arg(kMaxDepth));
          break;
        }
        auto element = std::make_unique<XmlElement>();
        element->setElementName(reader.qualifiedName().toString());
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.isEmpty()) {
          QMap<QString, QString> map;
          for (const QXmlStreamAttribute& attribute : attributes)
            map.insert(attribute.qualifiedName().toString(), attribute.value().toString());
          element->setAttributes(map);
        }
        // The first element becomes the root and owns the rest; current is only a borrowed pointer
        // to the element that is open at the moment.
        if (!xmlRootElement_) {
          xmlRootElement_ = std::move(element);
          current = xmlRootElement_.get();
        } else if (current) {
          current = current->addChild(std::move(element));
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        --depth;
        if (current) current = current->parent();
        break;
      case QXmlStreamReader::Characters:
        // Appended, not assigned, because the reader may deliver the text of one element in
        // several pieces, for instance around child elements or CDATA.
        if (current) current->appendContent(reader.text());
        break;
      default:
        break;
    }
  }
  // A document that is cut off or not well-formed is no document, whatever was read of it.
  if (reader.hasError()) {
    parseError_ = QStringLiteral("The SEPA document cannot be read: %1 (line %2).")
                      .arg(reader.errorString())
                      .arg(reader.lineNumber());
    xmlRootElement_.reset();
    return false;
  }
  if (!xmlRootElement_) return false;

  const XmlElement* document = xmlRootElement_->findElementAtPath(QStringLiteral("Document"));
  // The version is known only from the xmlns attribute, so a Document without attributes is
  // refused. With other attributes but no xmlns the version ends up empty and parsing goes on; the
  // schema check then reports that it has no schema.
  if (!document || !document->attributes() || document->attributes()->isEmpty()) return false;
  xmlNamespace_ = document->attributes()->value(QStringLiteral("xmlns"));
  sepaDescriptor_ = xmlNamespace_;
  // Takes the text after the last colon: urn:iso:std:iso:20022:tech:xsd:pain.001.003.03 gives
  // pain.001.003.03, and dropping the five characters of "pain." leaves 001.003.03. Without a
  // colon lastIndexOf() gives -1, so the cut starts at 0 and keeps the whole text.
  QString version = xmlNamespace_.mid(xmlNamespace_.lastIndexOf(QLatin1Char(':')) + 1);
  // The namespace of 001.002.02 ends in "$pain.001.002.02": without the "$" the version would
  // name no schema, and the document could never be checked.
  if (version.startsWith(QLatin1String("$pain."))) version = version.mid(1);
  if (version.startsWith(QLatin1String("pain."))) version = version.mid(5);
  painVersionString_ = version;

  // Elements that are missing give null strings, which replace what the fields held before, the
  // default execution date included.
  debtorName_ = valueForXmlPath(QStringLiteral("PmtInf/Dbtr/Nm"));
  debtorIBAN_ = valueForXmlPath(QStringLiteral("PmtInf/DbtrAcct/Id/IBAN"));
  debtorBIC_ = valueForXmlPath(QStringLiteral("PmtInf/DbtrAgt/FinInstnId/BIC"));
  requestedExecutionDate_ = valueForXmlPath(QStringLiteral("PmtInf/ReqdExctnDt"));

  if (!transactionInformation_) transactionInformation_ = QList<Transaction>();
  if (const XmlElement* paymentInformation =
          xmlRootElement_->findElementWithTag(QStringLiteral("PmtInf"))) {
    kvp::NumberFormatter& amounts = KvHBCIHelper::helper().sepaAmountNumberFormatter();
    for (const XmlElement* tx :
         paymentInformation->childrenWithTag(QStringLiteral("CdtTrfTxInf"))) {
      Transaction t;
      auto content = [tx](const QString& path) {
        const XmlElement* element = tx->findElementAtPath(path);
        return element ? element->elementContent() : QString();
      };
      if (const XmlElement* instructed = tx->findElementAtPath(QStringLiteral("Amt/InstdAmt"))) {
        // The amount is read and formatted again, so the map holds it in the formatter's spelling
        // and not in the sender's. If it cannot be read, the key is left out.
        if (const auto number = amounts.numberFromString(instructed->elementContent()))
          t.insert(kAmount, amounts.stringFromNumber(*number));
        if (instructed->attributes()) {
          const QString currency = instructed->attributes()->value(QStringLiteral("Ccy"));
          if (!currency.isEmpty()) t.insert(kCurrency, currency);
        }
      }
      const std::pair<QString, QString> paths[] = {
          {kCreditorAgent, QStringLiteral("CdtrAgt/FinInstnId/BIC")},
          {kCreditorName, QStringLiteral("Cdtr/Nm")},
          {kCreditorAcct, QStringLiteral("CdtrAcct/Id/IBAN")},
          {kRemmitanceInformation, QStringLiteral("RmtInf/Ustrd")}};
      for (const auto& [key, path] : paths) {
        const QString value = content(path);
        // Empty and missing elements are treated alike: neither gets a key.
        if (!value.isEmpty()) t.insert(key, value);
      }
      // Added even when none of its values could be read, so that each CdtTrfTxInf element has its
      // entry in the list.
      transactionInformation_->append(t);
    }
  }
  return true;
}

// Null before a successful parse as well as for a path that is not in the document.
QString SepaPainMessageDocument::valueForXmlPath(const QString& path) const {
  if (!xmlRootElement_) return QString();
  const XmlElement* element = xmlRootElement_->findElementAtPath(path);
  return element ? element->elementContent() : QString();
}

bool SepaPainMessageDocument::validateAgainstSchemaAndReturnError(
    std::shared_ptr<KvHBCIError>* error) const {
  // The schema is found by version alone, so 001.003.03 needs a resource named
  // pain.001.003.03.xsd.
  const QString schemaPath =
      kvp::Bundle::pathForResource(QStringLiteral("pain.") + painVersionString_,
                                   QStringLiteral("xsd"), QStringLiteral("SEPA_XML_Schemata"));
  // A version without a shipped schema cannot be checked; passing it would report as checked what
  // was not.
  if (painVersionString_.isEmpty() || schemaPath.isEmpty()) {
    const QString version = painVersionString_.isEmpty()
                                ? QStringLiteral("(none)")
                                : QStringLiteral("pain.") + painVersionString_;
    KvHBCIError::report(
        error, KvHBCIError::errorWithNSError(kvp::SystemError(
                   QStringLiteral("NSXMLParserErrorDomain"), 1,
                   {{kvp::SystemError::LocalizedDescriptionKey,
                     QStringLiteral("No schema is available for the SEPA document version %1.")
                         .arg(version)},
                    {kvp::SystemError::LocalizedFailureReasonErrorKey,
                     QStringLiteral("The SEPA document cannot be checked.")}})));
    return false;
  }

  // A document read from the bank is checked as it was read: writing it again would put a count
  // and sums of our own in place of what it held, and pass what its schema refuses.
  const QByteArray document = originalData_.isEmpty() ? data() : originalData_;
  // An explicit context is used so that the parser's last error can be asked for when reading
  // fails.
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return false;
  // No network, no entity substitution: the document is read as it stands.
  xmlDocPtr doc =
      xmlCtxtReadMemory(parser, document.constData(), static_cast<int>(document.size()), "pain.xml",
                        "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    // The error belongs to the parser context, so it has to be turned into a report before the
    // context is freed.
    KvHBCIError::report(error, KvHBCIError::errorWithNSError(libxmlFailure(
                                   QStringLiteral("The SEPA document is not well-formed XML."),
                                   xmlCtxtGetLastError(parser))));
    xmlFreeParserCtxt(parser);
    return false;
  }
  // The document does not depend on the context that read it; from here on each way out has to
  // free doc itself.
  xmlFreeParserCtxt(parser);

  FirstError schemaError;
  const QByteArray path = QFile::encodeName(schemaPath);
  xmlSchemaParserCtxtPtr schemaParser = xmlSchemaNewParserCtxt(path.constData());
  xmlSchemaPtr schema = nullptr;
  if (schemaParser) {
    // Set before parsing, otherwise errors in the schema would be printed instead of collected.
    xmlSchemaSetParserStructuredErrors(schemaParser, &FirstError::collect, &schemaError);
    schema = xmlSchemaParse(schemaParser);
    xmlSchemaFreeParserCtxt(schemaParser);
  }
  // Also reached when no schema parser could be created. Nothing was collected then, get() gives
  // null, and the report falls back to the fixed reason.
  if (!schema) {
    KvHBCIError::report(
        error, KvHBCIError::errorWithNSError(libxmlFailure(
                   QStringLiteral("The SEPA schema could not be read."), schemaError.get())));
    xmlFreeDoc(doc);
    return false;
  }
  FirstError validationError;
  // Starts as false, so a validator that cannot be created counts as a failed check.
  bool valid = false;
  if (xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema)) {
    xmlSchemaSetValidStructuredErrors(validator, &FirstError::collect, &validationError);
    // Zero means valid. A positive result is a violation and a negative one an internal error of
    // libxml2; both count as not valid.
    valid = xmlSchemaValidateDoc(validator, doc) == 0;
    xmlSchemaFreeValidCtxt(validator);
  }
  // The validator refers to both the schema and the document, so it is freed before them.
  xmlSchemaFree(schema);
  xmlFreeDoc(doc);
  // The document is already gone here. That is fine for the message, line and code, which were
  // copied, but the node pointer in the copied error must not be followed any more.
  if (!valid)
    KvHBCIError::report(error, KvHBCIError::errorWithNSError(libxmlFailure(
                                   QStringLiteral("The SEPA document does not match its schema."),
                                   validationError.get())));
  return valid;
}
