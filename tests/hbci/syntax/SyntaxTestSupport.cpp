/*
 * Gives tests replacements for the DTAUS conversion and the SEPA message factory, and a filled
 * sample account. Constructing a StandIns installs both replacements through static install()
 * calls, and destroying it installs null in their place.
 */
#include "SyntaxTestSupport.h"

#include "KvDTAUSConversion.h"

namespace kvtest {

namespace {

// Enough of the DTAUS set for the tests: capitals, umlauts to their codes, others to "*".
QString standInDTAUS(const QString& text) {
  QString out;
  // Upper-casing comes first, so that small umlauts match the codes below: "Müller" becomes
  // "M]LLER".
  for (const QChar c : text.toUpper()) {
    if (c == QChar(0xC4)) {
      out.append(QLatin1Char('['));
    } else if (c == QChar(0xD6)) {
      out.append(QLatin1Char('\\'));
    } else if (c == QChar(0xDC)) {
      out.append(QLatin1Char(']'));
    } else if (c.isDigit() || (c >= u'A' && c <= u'Z') ||
               QStringLiteral(" .,&-+*%/$").contains(c)) {
      out.append(c);
    } else {
      out.append(QLatin1Char('*'));
    }
  }
  return out;
}

class StandInConversion : public KvDTAUSConversion {
 public:
  QString toDTAUS(const QString& text) const override { return standInDTAUS(text); }
};

// Stand-in documents for the credit-transfer formats (pain.001) only.
class StandInPainFactory : public SepaPainMessageFactory {
 public:
  std::shared_ptr<SepaPainMessage> create(
      std::optional<qint32>, const std::optional<QStringList>& formats) const override {
    // No list at all gives a message with a null descriptor; a list without a pain.001 format, or
    // an empty one, gives nullptr. Otherwise the first match in list order wins.
    if (!formats) {
      return std::make_shared<StandInPainMessage>(QString());
    }
    for (const QString& f : *formats) {
      if (f.contains(QLatin1String("pain.001."))) {
        return std::make_shared<StandInPainMessage>(f);
      }
    }
    return nullptr;
  }
};

}  // namespace

StandIns::StandIns() {
  KvDTAUSConversion::install(std::make_shared<StandInConversion>());
  SepaPainMessageFactory::install(std::make_shared<StandInPainFactory>());
}

// Null is installed, not whatever was there before, so the lifetimes of two StandIns must not
// overlap.
StandIns::~StandIns() {
  KvDTAUSConversion::install(nullptr);
  SepaPainMessageFactory::install(nullptr);
}

KvHBCIUPDAccountObject account() {
  KvHBCIUPDAccountObject a;
  a.accountID = QStringLiteral("1234");
  a.country_code = QStringLiteral("280");
  a.bank_id = QStringLiteral("10050000");
  a.iban = QStringLiteral("DE02100500000001234567");
  a.bic = QStringLiteral("BELADEBEXXX");
  a.account_holder_name = QStringLiteral("Erika");
  return a;
}

}  // namespace kvtest
