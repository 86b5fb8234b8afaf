/*
 * Reads the core settings of a message set from a parsed dictionary and prints them as one line of
 * text. The constructor starts from the member defaults and replaces only those whose key holds a
 * usable value, so an incomplete profile still gives a complete object.
 */
#include "KvOFXMessageSetCore.h"

KvOFXMessageSetCore::KvOFXMessageSetCore(const QVariantMap& parseDict) : KvOFXAggregate(parseDict) {
  if (const auto v = textValue(parseDict, QStringLiteral("VER"))) version_ = integerValue(*v);
  if (const auto v = textValue(parseDict, QStringLiteral("URL"))) url_ = *v;
  languages_ = textList(parseDict, QStringLiteral("LANGUAGE"));
  // Text other than these three spellings leaves the default, so an unrecognised value reads as
  // SecurityNone. The sync mode below differs: there the default is SyncUnknown.
  if (const auto v = textValue(parseDict, QStringLiteral("OFXSEC"))) {
    if (*v == u"NONE")
      security_ = SecurityNone;
    else if (*v == u"TYPE1" || *v == u"TYPE 1")
      security_ = SecurityType1;
  }
  if (const auto v = textValue(parseDict, QStringLiteral("TRANSPSEC")))
    usesTransportLevelSecurity_ = flagValue(*v);
  if (const auto v = textValue(parseDict, QStringLiteral("SIGNONREALM"))) signonRealm_ = *v;
  if (const auto v = textValue(parseDict, QStringLiteral("SYNCMODE"))) {
    if (*v == u"LITE")
      syncMode_ = SyncLite;
    else if (*v == u"FULL")
      syncMode_ = SyncFull;
  }
  if (const auto v = textValue(parseDict, QStringLiteral("RESPFILEER")))
    supportsErrorRecovery_ = flagValue(*v);
  if (const auto v = textValue(parseDict, QStringLiteral("SPNAME"))) serviceProviderName_ = *v;
}

// An array holding "ENG", a number and "SPA" gives ENG and SPA. The stored type must be exactly a
// string or a variant list; a QStringList variant gives an empty result.
QStringList KvOFXMessageSetCore::textList(const QVariantMap& dict, const QString& key) {
  const auto it = dict.constFind(key);
  if (it == dict.cend()) return {};
  if (it->typeId() == QMetaType::QString) return {it->toString()};
  QStringList out;
  if (it->typeId() == QMetaType::QVariantList)
    for (const QVariant& item : it->toList())
      if (item.typeId() == QMetaType::QString) out.append(item.toString());
  return out;
}

// Empty texts and a version of 0 are left out, while security, sync mode and both flags are
// written regardless. A default object therefore starts with "MessageSetCore: security:NONE".
// UNKNOWN security can come only from setSecurity.
QString KvOFXMessageSetCore::description() const {
  auto yesNo = [](bool flag) { return flag ? QStringLiteral("YES") : QStringLiteral("NO"); };
  QString text = QStringLiteral("MessageSetCore:");
  if (!serviceProviderName_.isEmpty()) text += QStringLiteral(" provider:") + serviceProviderName_;
  if (version_ > 0) text += QStringLiteral(" version:") + QString::number(version_);
  if (!url_.isEmpty()) text += QStringLiteral(" url:") + url_;
  text += QStringLiteral(" security:") + (security_ == SecurityNone    ? QStringLiteral("NONE")
                                          : security_ == SecurityType1 ? QStringLiteral("TYPE1")
                                                                       : QStringLiteral("UNKNOWN"));
  text += QStringLiteral(" uses_transport_level_security:") + yesNo(usesTransportLevelSecurity_);
  if (!signonRealm_.isEmpty()) text += QStringLiteral(" signon_realm:") + signonRealm_;
  if (!languages_.isEmpty())
    text += QStringLiteral(" languages:{") + languages_.join(QStringLiteral(", ")) + u'}';
  text += QStringLiteral(" sync_mode:") + (syncMode_ == SyncLite   ? QStringLiteral("LITE")
                                           : syncMode_ == SyncFull ? QStringLiteral("FULL")
                                                                   : QStringLiteral("UNKNOWN"));
  return text + QStringLiteral(" supports_error_recovery:") + yesNo(supportsErrorRecovery_);
}
