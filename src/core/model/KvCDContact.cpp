/*
 * Builds a contact's display names, turns address-book labels into localised texts and manages the
 * cached picture and colour. personOrCompanyName() and sortedOtherNames() are the sources that
 * most display names draw on, combined with the nickname in different fallback orders. These
 * fallbacks test for empty text, so a null and an empty name are treated alike. Changes to the
 * stored colour or image name empty the matching cache through didChangeValueForKey.
 */
#include "KvCDContact.h"

#include "KvCDContactOtherName.h"
#include "KvCOpenDatabaseManagerInterface.h"

#include "Localization.h"

#include <algorithm>

KvCDContact::KvCDContact(const kvp::EntityDescription* entity, kvp::ManagedObjectContext* context)
    : KvCDContactBase(entity, context),
      m_picture(&KvCOpenDatabaseManagerInterface::databaseContactImagesURL,
                QStringLiteral("ContactImages"), false) {}

QString KvCDContact::full_name() const {
  QString text = name_prefix();
  // The space is added only when text is already there, so "Ada" with suffix "Jr." and no prefix
  // or last name gives "Ada Jr." without a leading or double space.
  for (const QString& part : {first_name(), last_name(), name_suffix()}) {
    if (part.isEmpty()) continue;
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += part;
  }
  // A person without name parts gives an empty text, not a null one.
  return text.isNull() ? QStringLiteral("") : text;
}

QString KvCDContact::personOrCompanyName() const {
  return is_person() ? full_name() : company_name();
}

QString KvCDContact::representation_name() const {
  const QString nick = nick_name();
  return nick.isEmpty() ? personOrCompanyName() : nick;
}

QString KvCDContact::representation_name_no_nickname() const { return personOrCompanyName(); }

QString KvCDContact::representation_name_with_other_names() const {
  const QString nick = nick_name();
  if (!nick.isEmpty()) return nick;
  const QString name = personOrCompanyName();
  return name.isEmpty() ? representation_other_names() : name;
}

QString KvCDContact::representation_name_no_nickname_with_other_name() const {
  const QString name = personOrCompanyName();
  if (!name.isEmpty()) return name;
  const QList<KvCDContactOtherName*> others = other_names();
  // Takes the first in the order other_names() delivers, which can differ from the first of
  // sortedOtherNames().
  return others.isEmpty() ? QString() : others.first()->name();
}

QStringList KvCDContact::sortedOtherNames() const {
  QStringList names;
  for (const KvCDContactOtherName* other : other_names()) names.append(other->name());
  // QString's operator compares character codes without regard to locale, so "Zoe" comes before
  // "adam".
  std::sort(names.begin(), names.end());
  return names;
}

QString KvCDContact::representation_other_names() const {
  const QStringList names = sortedOtherNames();
  // value(0) gives the single name, or a null text for an empty list.
  if (names.size() <= 1) return names.value(0);
  // Sorted names A to E give "A, B, C, D, …", while A to D give "A, B, C, D" with no ellipsis.
  QString text = names.mid(0, 4).join(QStringLiteral(", "));
  if (names.size() >= 5) text += QStringLiteral(", \u2026");
  return text;
}

QString KvCDContact::all_other_names_in_one_string() const {
  const QStringList names = sortedOtherNames();
  return names.isEmpty() ? QString() : names.join(QStringLiteral(", "));
}

QString KvCDContact::allNamesForAutoCategorySearch() const {
  QStringList parts;
  // Here the nickname is added to the name and does not replace it, so a search can match either.
  for (const QString& part : {personOrCompanyName(), nick_name(), all_other_names_in_one_string()})
    if (!part.isEmpty()) parts.append(part);
  return parts.join(QLatin1Char(' '));
}

QString KvCDContact::localizedLabelTypeForTypeString(const QString& label) {
  // The address book's own labels and the keys of their display texts. The vCard import stores
  // the card's types in lower case ("work"; vCard 3.0 writes "WORK"), the older form is the
  // "_$!<Work>!$_" one: both are recognised, the plain words in any case.
  static const std::pair<const char*, const char*> plain[] = {
      {"work", "_CONTACT_LABEL_WORK"},
      {"home", "_CONTACT_LABEL_HOME"},
      {"other", "_CONTACT_LABEL_OTHER"},
  };
  // These wrapped forms are compared exactly: "_$!<work>!$_" matches nothing and is returned as it
  // stands, while plain "WORK" is found in the list above.
  static const std::pair<const char*, const char*> table[] = {
      {"_$!<Work>!$_", "_CONTACT_LABEL_WORK"},
      {"_$!<Home>!$_", "_CONTACT_LABEL_HOME"},
      {"_$!<Other>!$_", "_CONTACT_LABEL_OTHER"},
      {"_$!<Mobile>!$_", "_CONTACT_LABEL_MOBILE"},
      {"_$!<HomeFAX>!$_", "_CONTACT_LABEL_HOME_FAX"},
      {"_$!<WorkFAX>!$_", "_CONTACT_LABEL_WORK_FAX"},
      {"_$!<OtherFAX>!$_", "_CONTACT_LABEL_OTHER_FAX"},
      {"_$!<Main>!$_", "_CONTACT_LABEL_MAIN_OFFICE"},
      {"_$!<Pager>!$_", "_CONTACT_LABEL_PAGER"},
  };
  for (const auto& [text, key] : plain)
    if (label.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return kvp::tr(key);
  for (const auto& [text, key] : table)
    if (label == QLatin1String(text)) return kvp::tr(key);
  return label;
}

QImage KvCDContact::image() { return m_picture.image(*this); }

void KvCDContact::setImage(const QImage& image) { m_picture.setImage(*this, image); }

void KvCDContact::deleteImageFile() {
  if (databaseContext()) m_picture.deleteImageFile(*this);
}

QVariant KvCDContact::imageObjectForGui() {
  // The result holds either a QImage or, as the last resort, a QString with an icon file name, so
  // a caller has to check the variant's type.
  if (!m_picture.cachedImage().isNull()) return m_picture.cachedImage();
  const QImage picture = image();
  if (!picture.isNull()) return picture;
  return is_person() ? QStringLiteral("contact_person.svg") : QStringLiteral("contact_company.svg");
}

std::optional<KvColor> KvCDContact::colorObject() { return m_color.colorFromData(color()); }

void KvCDContact::setColorObject(const std::optional<KvColor>& color) {
  if (color) {
    setColor(color->data());
    return;
  }
  // setColor empties the cache itself; the primitive write below goes round it, so the cache is
  // emptied here.
  m_color.clear();
  setPrimitiveValueForKey(QVariant(), QStringLiteral("color"));
}

void KvCDContact::setColor(const QByteArray& data) {
  m_color.clear();
  KvCDContactBase::setColor(data);
}

void KvCDContact::didChangeValueForKey(const QString& key) {
  KvCDContactBase::didChangeValueForKey(key);
  // Runs once the change is made, so a colour cached from the old value while the change was under
  // way does not survive it.
  if (key == QLatin1String("color"))
    m_color.clear();
  else if (key == QLatin1String("image_name"))
    m_picture.clearCache();
}

void KvCDContact::prepareForDeletion() {
  KvCDContactBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
  deleteImageFile();
}
