/*
 * Turns a sign-on realm's parsed elements into typed password rules and sign-on requirements, and
 * prints them as readable text. Each element is read independently, so their order in the
 * constructor does not matter. An absent element leaves the member's default in place: null text,
 * zero, false or the unknown character set. The character set is held as a number, with one
 * function mapping the OFX word to it and another mapping it to display text.
 */
#include "KvOFXSignOnInfo.h"

KvOFXSignOnInfo::KvOFXSignOnInfo(const QVariantMap& parseDict) : KvOFXAggregate(parseDict) {
  // Writes to the field just when the element is there as a text, so a missing one stays null and
  // is left out of the description.
  auto text = [&](const char* key, QString& field) {
    if (const auto t = textValue(parseDict, QLatin1String(key))) field = *t;
  };
  // A missing flag stays false, so afterwards it cannot be told from one the institution answered
  // with no.
  auto flag = [&](const char* key, bool& field) {
    if (const auto t = textValue(parseDict, QLatin1String(key))) field = flagValue(*t);
  };
  text("SIGNONREALM", signonRealm_);
  // Without MIN or MAX the limit stays 0, so a maximum of 0 can mean that none was stated rather
  // than that no characters are allowed.
  if (const auto t = textValue(parseDict, QStringLiteral("MIN")))
    minPasswordChars_ = integerValue(*t);
  if (const auto t = textValue(parseDict, QStringLiteral("MAX")))
    maxPasswordChars_ = integerValue(*t);
  if (const auto t = textValue(parseDict, QStringLiteral("CHARTYPE")))
    allowedPasswordCharacters_ = characterSetFromString(*t);
  flag("CASESEN", passwordIsCaseSensitive_);
  flag("SPECIAL", passwordAllowsSpecialChars_);
  flag("SPACES", passwordAllowsSpaces_);
  flag("PINCH", passwordChangeAllowed_);
  flag("CHGPINFIRST", passwordChangeRequiredAtFirstSignon_);
  text("USERCRED1LABEL", userCredentialText1_);
  text("USERCRED2LABEL", userCredentialText2_);
  flag("CLIENTUIDREQ", requiresClientUID_);
  flag("AUTHTOKENFIRST", requiresSendingAuthToken_);
  text("AUTHTOKENLABEL", authTokenText_);
  text("AUTHTOKENINFOURL", authTokenURL_);
  flag("MFACHALLENGESUPT", mfaSupport_);
  flag("MFACHALLENGEFIRST", requiresMFAChallengeRequest_);
}

// The comparison is case-sensitive and does not trim: "NUMERICONLY" gives 3, while "numericonly"
// or a text with a trailing space gives 0.
qint32 KvOFXSignOnInfo::characterSetFromString(const QString& text) {
  if (text == u"ALPHAORNUMERIC") return AlphaOrNumeric;
  if (text == u"ALPHAONLY") return AlphaOnly;
  if (text == u"NUMERICONLY") return NumericOnly;
  if (text == u"ALPHAANDNUMERIC") return AlphaAndNumeric;
  return Unknown;
}

// Takes a plain integer because the setter accepts any value; codes outside 1 to 4 print as
// "unknown". Code 3 gives "numeric", not the OFX word, so the result cannot be fed back into the
// parsing function.
QString KvOFXSignOnInfo::ofxCharacterSetToString(qint32 code) {
  switch (code) {
    case AlphaOrNumeric:
      return QStringLiteral("alpha or numeric");
    case AlphaOnly:
      return QStringLiteral("alpha only");
    case NumericOnly:
      return QStringLiteral("numeric");
    case AlphaAndNumeric:
      return QStringLiteral("alpha and numeric");
    default:
      return QStringLiteral("unknown");
  }
}

QString KvOFXSignOnInfo::description() const {
  auto yesNo = [](bool v) { return v ? QStringLiteral("YES") : QStringLiteral("NO"); };
  // Each line starts with its own break, so the text has none at the end.
  const QString lead = QStringLiteral("\n   ");
  QString text = QStringLiteral("KvOFXSignOnInfo");
  // Texts are skipped when null, but an empty one still prints its label. Numbers and flags are
  // printed even when they hold defaults.
  if (!signonRealm_.isNull()) text += lead + QStringLiteral("signonRealm = ") + signonRealm_;
  text += lead + QStringLiteral("minPasswordChars = ") + QString::number(minPasswordChars_);
  text += lead + QStringLiteral("maxPasswordChars = ") + QString::number(maxPasswordChars_);
  text += lead + QStringLiteral("allowedPasswordChars = ") +
          ofxCharacterSetToString(allowedPasswordCharacters_);
  text += lead + QStringLiteral("password is case sensitive = ") + yesNo(passwordIsCaseSensitive_);
  text += lead + QStringLiteral("password allows special chars = ") +
          yesNo(passwordAllowsSpecialChars_);
  text += lead + QStringLiteral("password allows spaces = ") + yesNo(passwordAllowsSpaces_);
  text += lead + QStringLiteral("password change allowed = ") + yesNo(passwordChangeAllowed_);
  text += lead + QStringLiteral("password change required on first login = ") +
          yesNo(passwordChangeRequiredAtFirstSignon_);
  if (!userCredentialText1_.isNull())
    text += lead + QStringLiteral("user credential text 1 = ") + userCredentialText1_;
  if (!userCredentialText2_.isNull())
    text += lead + QStringLiteral("user credential text 2 = ") + userCredentialText2_;
  text += lead + QStringLiteral("client uid required = ") + yesNo(requiresClientUID_);
  text += lead + QStringLiteral("auth token required = ") + yesNo(requiresSendingAuthToken_);
  if (!authTokenText_.isNull()) text += lead + QStringLiteral("authToken text = ") + authTokenText_;
  if (!authTokenURL_.isNull()) text += lead + QStringLiteral("authToken url = ") + authTokenURL_;
  text += lead + QStringLiteral("mfa supported = ") + yesNo(mfaSupport_);
  text += lead + QStringLiteral("mfa challenge required = ") + yesNo(requiresMFAChallengeRequest_);
  return text;
}
