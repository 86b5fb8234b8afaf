#include "KvMT940Transaction.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"

namespace {

const QString kKey61 = QStringLiteral("61");
const QString kKey86 = QStringLiteral("86");

bool differsWhenBothSet(const QString& a, const QString& b) {
  return !a.isNull() && !b.isNull() && a != b;
}

// The list rule of the comparison: only a list on this side is compared, an absent list on the
// other side counts as empty.
bool listsDiffer(const std::optional<QStringList>& mine, const std::optional<QStringList>& theirs) {
  if (!mine) return false;
  const QStringList other = theirs.value_or(QStringList());
  return *mine != other;
}

}  // namespace

std::optional<QMap<QString, QByteArray>> KvMT940Transaction::mt940_data_dict() const {
  if (data61_.isNull() && data86_.isNull() && !otherData_) return std::nullopt;
  QMap<QString, QByteArray> dict = otherData_ ? *otherData_ : QMap<QString, QByteArray>();
  if (!data61_.isNull()) dict.insert(kKey61, data61_);
  if (!data86_.isNull()) dict.insert(kKey86, data86_);
  return dict;
}

QByteArray KvMT940Transaction::mt940Data(const QString& key) const {
  if (key == kKey61) return data61_;
  if (key == kKey86) return data86_;
  return otherData_ ? otherData_->value(key) : QByteArray();
}

void KvMT940Transaction::addMT940DataForMT940Key(const QByteArray& data, const QString& key) {
  if (data.isEmpty() || key.isEmpty()) return;
  if (key == kKey61) {
    data61_ = data;
  } else if (key == kKey86) {
    data86_ = data;
  } else {
    if (!otherData_) otherData_ = std::make_unique<QMap<QString, QByteArray>>();
    otherData_->insert(key, data);
  }
}

QString KvMT940Transaction::completeBookingDateFromMT940Transaction(const KvMT940Transaction& t) {
  const QString& booking = t.booking_date_;
  const QString& valuta = t.valuta_date_;
  if (!booking.isEmpty() && !valuta.isEmpty() && booking.size() == 4) {
    const int bookingMonth = booking.left(2).toInt();
    const int valueYear = valuta.left(2).toInt();
    const int valueMonth = valuta.mid(2, 2).toInt();
    int year = valueYear;
    // An entry in January for a value date in autumn lies in the next year, an entry in autumn
    // for a value date in winter in the year before.
    if (valueMonth >= 9 && bookingMonth <= 3)
      year = valueYear + 1;
    else if (valueMonth < 4 && bookingMonth > 8)
      year = valueYear - 1;
    if (year < 0 || year > 99) return QString();
    return QStringLiteral("%1").arg(year, 2, 10, QLatin1Char('0')) + booking;
  }
  if (!t.opening_saldo_date_.isEmpty() && !t.closing_saldo_date_.isEmpty() &&
      t.opening_saldo_date_ == t.closing_saldo_date_)
    return t.opening_saldo_date_;
  if (valuta.size() == 6) return valuta;
  return QString();
}

bool KvMT940Transaction::isEqualToMT940Transaction(const KvMT940Transaction* other) const {
  if (!other || !amount_ || !other->amount_) return false;
  if (*amount_ != *other->amount_) return false;
  if (differsWhenBothSet(booking_date_, other->booking_date_) ||
      differsWhenBothSet(valuta_date_, other->valuta_date_) ||
      differsWhenBothSet(opening_saldo_date_, other->opening_saldo_date_) ||
      differsWhenBothSet(closing_saldo_date_, other->closing_saldo_date_) ||
      differsWhenBothSet(currency_, other->currency_))
    return false;
  if (is_storno_ != other->is_storno_) return false;
  if (differsWhenBothSet(bank_id_, other->bank_id_) ||
      differsWhenBothSet(account_id_, other->account_id_) ||
      differsWhenBothSet(account_id_of_transfer_partner_, other->account_id_of_transfer_partner_) ||
      differsWhenBothSet(bank_id_of_transfer_partner_, other->bank_id_of_transfer_partner_) ||
      differsWhenBothSet(primanota_, other->primanota_))
    return false;
  if (listsDiffer(usage_texts_, other->usage_texts_)) return false;
  if (listsDiffer(names_of_transfer_partner_, other->names_of_transfer_partner_)) return false;
  return true;
}

QString KvMT940Transaction::description() const {
  QString text = QStringLiteral("MT940Transaction");
  if (!bank_id_.isNull()) text += QStringLiteral(" Bank:") + bank_id_;
  if (!account_id_.isNull()) text += QStringLiteral(" Account:") + account_id_;
  if (!opening_saldo_date_.isNull()) text += QStringLiteral(" OpeningSaldoDate:") + opening_saldo_date_;
  if (!closing_saldo_date_.isNull()) text += QStringLiteral(" ClosingSaldoDate:") + closing_saldo_date_;
  if (!valuta_date_.isNull()) text += QStringLiteral(" ValutaDate:") + valuta_date_;
  if (!booking_date_.isNull()) text += QStringLiteral(" (BookingDate:%1)").arg(booking_date_);
  if (amount_) text += QStringLiteral(" Amount:") + amount_->toString() + currency_;
  if (!booking_text_.isNull()) text += QStringLiteral(" BookingText:") + booking_text_;
  if (!primanota_.isNull()) text += QStringLiteral(" Primanota:") + primanota_;
  if (usage_texts_) text += QStringLiteral(" Text:") + usage_texts_->join(QString());
  const bool hasNames = names_of_transfer_partner_.has_value();
  const bool hasPartnerAccount =
      !bank_id_of_transfer_partner_.isNull() || !account_id_of_transfer_partner_.isNull();
  if (hasNames || hasPartnerAccount) {
    text += QStringLiteral(" TransferPartner:");
    if (hasNames) {
      text += QLatin1Char('\'');
      for (const QString& name : *names_of_transfer_partner_) text += name + QLatin1Char('\'');
    }
    if (hasPartnerAccount) {
      text += QLatin1Char('(') + bank_id_of_transfer_partner_;
      if (!account_id_of_transfer_partner_.isNull())
        text += QLatin1Char('-') + account_id_of_transfer_partner_;
      text += QLatin1Char(')');
    }
  }
  if (const auto raw = mt940_data_dict()) {
    text += QStringLiteral("MT940 Data:\n");
    for (const QByteArray& bytes : *raw) {
      if (bytes.isValidUtf8()) text += QString::fromUtf8(bytes) + QLatin1Char('\n');
    }
  }
  if (sepa_data_ && !sepa_data_->isEmpty()) {
    text += QStringLiteral("SEPA:");
    for (auto it = sepa_data_->cbegin(); it != sepa_data_->cend(); ++it)
      text += QStringLiteral(" [%1, %2]").arg(it.key(), it.value());
  }
  return text;
}

QStringList KvMT940Transaction::archiveClassChain() const {
  return {QStringLiteral("KvMT940Transaction"), QStringLiteral("NSObject")};
}

void KvMT940Transaction::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  auto encodeText = [&coder](const QString& text, const char* key) {
    if (!text.isNull()) coder.encodeObject(text, QLatin1String(key));
  };
  encodeText(opening_saldo_date_, "opening_saldo_date");
  encodeText(closing_saldo_date_, "closing_saldo_date");
  encodeText(valuta_date_, "valuta_date");
  encodeText(booking_date_, "booking_date");
  if (amount_) coder.encodeObject(QVariant::fromValue(*amount_), QStringLiteral("amount"));
  encodeText(currency_, "currency");
  if (is_storno_) coder.encodeBool(true, QStringLiteral("is_storno"));
  encodeText(bank_id_, "bank_id");
  encodeText(account_id_, "account_id");
  encodeText(booking_text_, "booking_text");
  encodeText(primanota_, "primanota");
  if (usage_texts_) coder.encodeObject(*usage_texts_, QStringLiteral("usage_texts"));
  encodeText(bank_id_of_transfer_partner_, "bank_id_of_transfer_partner");
  encodeText(account_id_of_transfer_partner_, "account_id_of_transfer_partner");
  if (names_of_transfer_partner_)
    coder.encodeObject(*names_of_transfer_partner_, QStringLiteral("names_of_transfer_partner"));
  if (const auto raw = mt940_data_dict()) {
    QVariantMap dict;
    for (auto it = raw->cbegin(); it != raw->cend(); ++it) dict.insert(it.key(), it.value());
    coder.encodeObject(dict, QStringLiteral("mt940_data_dict"));
  }
  if (sepa_data_) {
    QVariantMap dict;
    for (auto it = sepa_data_->cbegin(); it != sepa_data_->cend(); ++it) dict.insert(it.key(), it.value());
    coder.encodeObject(dict, QStringLiteral("sepa_data"));
  }
  coder.encodeInt(indexPositionAtDay_, QStringLiteral("indexPositionAtDay"));
}

void KvMT940Transaction::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(QStringLiteral("KvMT940Transaction"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
    static const QStringList kText{QStringLiteral("NSString")};
    static const QStringList kTexts{QStringLiteral("NSArray"), QStringLiteral("NSString")};
    auto t = std::make_shared<KvMT940Transaction>();
    auto text = [&c](const char* key) {
      const QVariant v = c.decodeObjectForKey(QLatin1String(key), kText);
      return v.isValid() ? v.toString() : QString();
    };
    auto texts = [&c](const char* key) -> std::optional<QStringList> {
      const QVariant v = c.decodeObjectForKey(QLatin1String(key), kTexts);
      if (!v.isValid()) return std::nullopt;
      QStringList list;
      for (const QVariant& item : v.toList()) list.append(item.toString());
      return list;
    };
    t->opening_saldo_date_ = text("opening_saldo_date");
    t->closing_saldo_date_ = text("closing_saldo_date");
    t->valuta_date_ = text("valuta_date");
    t->booking_date_ = text("booking_date");
    const QVariant amount = c.decodeObjectForKey(QStringLiteral("amount"), {QStringLiteral("NSDecimalNumber")});
    if (amount.canConvert<kvp::Decimal>() && amount.isValid()) t->amount_ = amount.value<kvp::Decimal>();
    t->currency_ = text("currency");
    t->is_storno_ = c.decodeBoolForKey(QStringLiteral("is_storno"));
    t->bank_id_ = text("bank_id");
    t->account_id_ = text("account_id");
    t->booking_text_ = text("booking_text");
    t->primanota_ = text("primanota");
    t->usage_texts_ = texts("usage_texts");
    t->bank_id_of_transfer_partner_ = text("bank_id_of_transfer_partner");
    t->account_id_of_transfer_partner_ = text("account_id_of_transfer_partner");
    t->names_of_transfer_partner_ = texts("names_of_transfer_partner");
    const QVariant raw = c.decodeObjectForKey(
        QStringLiteral("mt940_data_dict"), {QStringLiteral("NSDictionary"), QStringLiteral("NSData")});
    const QVariantMap rawMap = raw.toMap();
    for (auto it = rawMap.cbegin(); it != rawMap.cend(); ++it)
      t->addMT940DataForMT940Key(it.value().toByteArray(), it.key());
    const QVariant sepa = c.decodeObjectForKey(
        QStringLiteral("sepa_data"), {QStringLiteral("NSDictionary"), QStringLiteral("NSString")});
    if (sepa.isValid()) {
      QMap<QString, QString> map;
      const QVariantMap sepaMap = sepa.toMap();
      for (auto it = sepaMap.cbegin(); it != sepaMap.cend(); ++it) map.insert(it.key(), it.value().toString());
      t->sepa_data_ = map;
    }
    t->indexPositionAtDay_ = c.decodeIntForKey(QStringLiteral("indexPositionAtDay"));
    if (c.hasFailed()) return nullptr;
    return t;
  });
}
