/*
 * Presents one address book card as plain getters and as lists of maps. The getters read the
 * shared card and return null or empty values when there is none, so callers need no check of
 * their own. The detail lists are built anew on each call, leave out empty values, and also feed
 * the log text. The picture is the exception: it is decoded on demand into an image that the
 * copies of a person share.
 */
#include "KvCAddressBookPerson.h"

#include "AddressBookPerson.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QImageReader>

namespace {

QString label(const QString& text, const QString& fallback = QString()) {
  return text.isEmpty() ? fallback : text;
}

// `key` names the value in each map. An unlabelled value gets no "type" entry at all: "12" without
// label becomes {number: 12}.
QVariantList labeled(const QList<kvp::AddressBookPerson::LabeledValue>& values,
                     const QString& key) {
  QVariantList list;
  for (const auto& value : values) {
    if (value.value.isEmpty()) continue;
    QVariantMap map{{key, value.value}};
    if (!value.label.isEmpty()) map.insert(QStringLiteral("type"), value.label);
    list.append(map);
  }
  return list;
}

}  // namespace

KvCAddressBookPerson::KvCAddressBookPerson(std::shared_ptr<const kvp::AddressBookPerson> person)
    : m_person(std::move(person)), m_image(std::make_shared<QImage>()) {
  // The hash comes from the same identifier that isEqual compares, so equal persons hash alike.
  // Without a card it stays 0.
  if (m_person) m_hashValue = qHash(m_person->uniqueId);
}

QString KvCAddressBookPerson::first_name() const {
  return m_person ? m_person->firstName : QString();
}
QString KvCAddressBookPerson::last_name() const {
  return m_person ? m_person->lastName : QString();
}
QString KvCAddressBookPerson::nick_name() const {
  return m_person ? m_person->nickname : QString();
}
QString KvCAddressBookPerson::company_name() const {
  return m_person ? m_person->organization : QString();
}
QString KvCAddressBookPerson::name_prefix() const { return m_person ? m_person->title : QString(); }
QString KvCAddressBookPerson::name_suffix() const {
  return m_person ? m_person->suffix : QString();
}
QString KvCAddressBookPerson::note() const { return m_person ? m_person->note : QString(); }
bool KvCAddressBookPerson::is_company_contact() const { return m_person && m_person->isCompany; }
QString KvCAddressBookPerson::addressbook_id() const {
  return m_person ? m_person->uniqueId : QString();
}

QImage KvCAddressBookPerson::image() const {
  // Returns the picture already decoded, or the null image when the card has nothing to decode.
  if (!m_image->isNull() || !m_person || m_person->imageData.isEmpty()) return *m_image;
  // QBuffer needs a pointer to a mutable byte array and the card is const. The copy shares its
  // bytes with the card until one of them is written.
  QByteArray data = m_person->imageData;
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kMaxImageAllocationMB);
  QImage decoded;
  // After a failed read the shared image stays null, so the next call tries again and logs again.
  if (!reader.read(&decoded)) {
    qWarning().noquote() << QStringLiteral("address book: the picture of %1 cannot be read: %2")
                                .arg(m_person->uniqueId, reader.errorString());
    return QImage();
  }
  *m_image = decoded;
  return decoded;
}

QString KvCAddressBookPerson::full_name() const {
  QStringList parts;
  for (const QString& part : {name_prefix(), first_name(), last_name(), name_suffix()})
    if (!part.isEmpty()) parts.append(part);
  return parts.join(QLatin1Char(' '));
}

QVariantList KvCAddressBookPerson::emails() const {
  return m_person ? labeled(m_person->emails, QStringLiteral("email")) : QVariantList();
}

QVariantList KvCAddressBookPerson::phone_numbers() const {
  return m_person ? labeled(m_person->phones, QStringLiteral("number")) : QVariantList();
}

QVariantList KvCAddressBookPerson::addresses() const {
  QVariantList list;
  if (!m_person) return list;
  for (const auto& address : m_person->addresses) {
    QVariantMap map;
    const std::pair<const char*, QString> fields[] = {
        {"street", address.street},   {"city", address.city},
        {"state", address.state},     {"zip", address.zip},
        {"country", address.country}, {"country_code", address.countryCode}};
    for (const auto& [key, value] : fields)
      if (!value.isEmpty()) map.insert(QString::fromLatin1(key), value);
    // Tested before "type" goes in: an address with nothing but a label is left out, and each map
    // returned has at least one real field.
    if (map.isEmpty()) continue;
    map.insert(QStringLiteral("type"), label(address.label, QStringLiteral("other")));
    list.append(map);
  }
  return list;
}

bool KvCAddressBookPerson::isEqual(const KvCAddressBookPerson& other) const {
  // Comparing the pointers first also makes two persons without cards equal. One with and one
  // without a card are not.
  if (this == &other || m_person == other.m_person) return true;
  return m_person && other.m_person && m_person->uniqueId == other.m_person->uniqueId;
}

QString KvCAddressBookPerson::description() const {
  QString text = QStringLiteral("AddressBookPerson:");
  if (is_company_contact())
    text += QStringLiteral(" Company: ") + company_name();
  else
    text +=
        QStringLiteral(" %1 %2 %3 (%4)").arg(name_prefix(), first_name(), last_name(), nick_name());
  text += QStringLiteral(" Emails:");
  for (const QVariant& email : emails()) {
    const QVariantMap map = email.toMap();
    text += QStringLiteral(" %1 (%2)")
                .arg(map.value(QStringLiteral("email")).toString(),
                     map.value(QStringLiteral("type")).toString());
  }
  text += QStringLiteral(" Addresses: ");
  QStringList addressTexts;
  for (const QVariant& address : addresses()) {
    QStringList parts;
    const QVariantMap map = address.toMap();
    // QVariantMap iterates in key order, so the fields appear alphabetically (city, country, ...)
    // and not in the order of insertion.
    for (auto it = map.begin(); it != map.end(); ++it)
      parts.append(it.key() + u'=' + it.value().toString());
    addressTexts.append(parts.join(QStringLiteral(", ")));
  }
  return text + addressTexts.join(QStringLiteral("; "));
}
