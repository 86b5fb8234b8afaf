/*
 * Reads an institution's profile from a parsed dictionary and describes it as text. The
 * constructor copies the plain texts, then builds the sign-on infos and hands the message-set list
 * to a second step that builds one object for each known set. Nothing here fails: a missing or
 * wrongly shaped entry leaves its field unset, and both the description and the profile wrapper
 * treat that as "not given".
 */
#include "KvOFXFIProfileResponse.h"

#include "KvOFXHelper.h"
#include "KvOFXMessageSetProfileBanking.h"
#include "KvOFXMessageSetProfileCreditCard.h"
#include "KvOFXMessageSetProfileSignOn.h"
#include "KvOFXMessageSetProfileSignUp.h"
#include "KvOFXSignOnInfo.h"
#include "KvOFXSignOnResponse.h"

namespace {

// The dictionary under `key`, or the first dictionary of an array there (a set listed twice).
std::optional<QVariantMap> firstDict(const QVariantMap& dict, const QString& key) {
  const auto it = dict.constFind(key);
  if (it == dict.cend()) return std::nullopt;
  if (it->typeId() == QMetaType::QVariantMap) return it->toMap();
  // Items that are not dictionaries are passed over, so a list of a text and a map gives the map,
  // and a list without a map gives none.
  if (it->typeId() == QMetaType::QVariantList)
    for (const QVariant& item : it->toList())
      if (item.typeId() == QMetaType::QVariantMap) return item.toMap();
  return std::nullopt;
}

// The version entry inside the list entry `listKey`.
std::optional<QVariantMap> versionEntry(const QVariantMap& list, const QString& listKey) {
  // For "SIGNONMSGSET" this looks for "SIGNONMSGSETV1" inside it. Only the first listed set is
  // searched: if that one has no such entry, a second one is not tried.
  const auto set = firstDict(list, listKey);
  return set ? firstDict(*set, listKey + QStringLiteral("V1")) : std::nullopt;
}

}  // namespace

KvOFXFIProfileResponse::KvOFXFIProfileResponse() = default;
KvOFXFIProfileResponse::~KvOFXFIProfileResponse() = default;

KvOFXFIProfileResponse::KvOFXFIProfileResponse(const QVariantMap& parseDict)
    : KvOFXResponse(parseDict) {
  // Pairs each key with the member it fills. A key without a text leaves its member empty, so
  // adding a plain text field needs one row here and, to show it, one in description().
  const std::pair<const char*, QString*> texts[] = {{"FINAME", &fiName_},
                                                    {"CITY", &city_},
                                                    {"STATE", &state_},
                                                    {"POSTALCODE", &postalCode_},
                                                    {"COUNTRY", &country_},
                                                    {"URL", &informationURL_},
                                                    {"EMAIL", &email_},
                                                    {"TSPHONE", &technicalSupportPhoneNumber_},
                                                    {"CSPHONE", &customerServicePhoneNumber_},
                                                    {"FAXPHONE", &faxNumber_}};
  for (const auto& [key, field] : texts)
    if (const auto v = textValue(parseDict, QLatin1String(key))) *field = *v;
  // The second and third lines count only when there is a first. Lines "A" and "C" under ADDR1 and
  // ADDR3 give "A\nC", with no gap for the absent ADDR2.
  if (const auto addr1 = textValue(parseDict, QStringLiteral("ADDR1"))) {
    address_ = *addr1;
    if (const auto addr2 = textValue(parseDict, QStringLiteral("ADDR2")))
      address_ += QLatin1Char('\n') + *addr2;
    if (const auto addr3 = textValue(parseDict, QStringLiteral("ADDR3")))
      address_ += QLatin1Char('\n') + *addr3;
  }
  // A text that cannot be read as a date gives an invalid date-time, which description() leaves
  // out.
  if (const auto v = textValue(parseDict, QStringLiteral("DTPROFUP")))
    updateTime_ = KvOFXHelper::instance().dateFromOFXDateString(*v);
  if (const auto list = dictValue(parseDict, QStringLiteral("SIGNONINFOLIST"))) {
    QList<std::shared_ptr<KvOFXSignOnInfo>> infos;
    const QVariant entry = list->value(QStringLiteral("SIGNONINFO"));
    // One SIGNONINFO arrives as a map and several as a list; wrapping the single one lets the same
    // loop serve both. An absent entry becomes one invalid variant, which the type check in the
    // loop drops.
    const QVariantList items =
        entry.typeId() == QMetaType::QVariantList ? entry.toList() : QVariantList{entry};
    for (const QVariant& item : items)
      if (item.typeId() == QMetaType::QVariantMap)
        infos.append(std::make_shared<KvOFXSignOnInfo>(item.toMap()));
    // Set only when something was read, so a parsed response does not get a bare "signonInfoList:"
    // heading in its description.
    if (!infos.isEmpty()) signonInfoList_ = infos;
  }
  if (const auto list = dictValue(parseDict, QStringLiteral("MSGSETLIST")))
    readMessageSetList(*list);
}

void KvOFXFIProfileResponse::readMessageSetList(const QVariantMap& list) {
  // The four sets are read independently of each other. One that is absent keeps its null pointer,
  // which KvOFXFIProfile reports as not supported.
  if (const auto v = versionEntry(list, QStringLiteral("SIGNONMSGSET")))
    signOn_ = std::make_shared<KvOFXMessageSetProfileSignOn>(*v);
  if (const auto v = versionEntry(list, QStringLiteral("SIGNUPMSGSET")))
    signUp_ = std::make_shared<KvOFXMessageSetProfileSignUp>(*v);
  if (const auto v = versionEntry(list, QStringLiteral("BANKMSGSET")))
    banking_ = std::make_shared<KvOFXMessageSetProfileBanking>(*v);
  if (const auto v = versionEntry(list, QStringLiteral("CREDITCARDMSGSET")))
    creditCard_ = std::make_shared<KvOFXMessageSetProfileCreditCard>(*v);
}

QString KvOFXFIProfileResponse::description() const {
  // The same word that KvOFXFIProfile::description() returns when it has no response at all.
  QString text = QStringLiteral("KvOFXFIProfile");
  const std::pair<const char*, const QString*> fields[] = {
      {"fiName", &fiName_}, {"address", &address_}, {"postalCode", &postalCode_},
      {"city", &city_},     {"state", &state_},     {"country", &country_}};
  for (const auto& [name, value] : fields)
    if (!value->isEmpty())
      text += QStringLiteral("\n   ") + QLatin1String(name) + QStringLiteral(" = ") + *value;
  if (updateTime_.isValid())
    text += QStringLiteral("\n   updateTime = ") + KvOFXSignOnResponse::dateText(updateTime_);
  const std::pair<const char*, const QString*> more[] = {
      {"customerServicePhoneNumber", &customerServicePhoneNumber_},
      {"technicalSupportPhoneNumber", &technicalSupportPhoneNumber_},
      {"faxNumber", &faxNumber_},
      {"informationURL", &informationURL_},
      {"email", &email_}};
  for (const auto& [name, value] : more)
    if (!value->isEmpty())
      text += QStringLiteral("\n   ") + QLatin1String(name) + QStringLiteral(" = ") + *value;
  // The line breaks between sections are added even when a section is missing, so an empty
  // response gives "KvOFXFIProfile" followed by three line breaks.
  text += QLatin1Char('\n');
  if (signonInfoList_) {
    text += QStringLiteral("\nsignonInfoList:");
    for (const auto& info : *signonInfoList_) text += QStringLiteral("\n\t") + info->description();
  }
  text += QLatin1Char('\n');
  if (banking_) text += QStringLiteral("\nmessageSetBanking = ") + banking_->description();
  text += QLatin1Char('\n');
  if (signOn_) text += QStringLiteral("\nmessageSetSignOn = ") + signOn_->description();
  return text;
}
