/*
 * Fills the banking profile from a parsed dictionary and renders it as text. The base constructor
 * receives the same dictionary first, then the services are read: CLOSINGAVAIL from the top level,
 * the rest from the nested EMAILPROF and XFERPROF dictionaries. A missing nested dictionary is no
 * error; its fields keep their in-class defaults.
 */
#include "KvOFXMessageSetProfileBanking.h"

#include "KvOFXMessageSetCore.h"

KvOFXMessageSetProfileBanking::KvOFXMessageSetProfileBanking(const QVariantMap& parseDict)
    : KvOFXMessageSetProfile(parseDict) {
  // A missing tag reaches flagValue as an empty text, so flagValue decides that case too and its
  // result replaces the member's default.
  auto flag = [](const QVariantMap& dict, const char* key) {
    return flagValue(textValue(dict, QLatin1String(key)).value_or(QString()));
  };
  closingStatementInformationAvailable_ = flag(parseDict, "CLOSINGAVAIL");
  if (const auto email = dictValue(parseDict, QStringLiteral("EMAILPROF"))) {
    supportsEMail_ = flag(*email, "CANEMAIL");
    supportsNotification_ = flag(*email, "CANNOTIFY");
  }
  // Without XFERPROF this whole block is skipped: the day list and end time stay empty, the flags
  // false and the three numbers 0.
  if (const auto xfer = dictValue(parseDict, QStringLiteral("XFERPROF"))) {
    noProcessingDays_ = KvOFXMessageSetCore::textList(*xfer, QStringLiteral("PROCDAYSOFF"));
    processingEndTime_ = textValue(*xfer, QStringLiteral("PROCENDTM")).value_or(QString());
    supportsScheduledTransfers_ = flag(*xfer, "CANSCHED");
    supportsRecurringTransfers_ = flag(*xfer, "CANRECUR");
    supportsModifyTransfers_ = flag(*xfer, "CANMODXFERS");
    supportsModifyModels_ = flag(*xfer, "CANMODMDLS");
    // As with the flags, a missing number tag is handed to integerValue as an empty text.
    modelWindow_ = integerValue(textValue(*xfer, QStringLiteral("MODELWND")).value_or(QString()));
    daysWith_ = integerValue(textValue(*xfer, QStringLiteral("DAYSWITH")).value_or(QString()));
    defaultNumberOfDaysToPay_ =
        integerValue(textValue(*xfer, QStringLiteral("DFLTDAYSTOPAY")).value_or(QString()));
  }
}

QString KvOFXMessageSetProfileBanking::description() const {
  auto yesNo = [](bool flag) { return flag ? QStringLiteral("YES") : QStringLiteral("NO"); };
  QString text = KvOFXMessageSetProfile::description();
  text += QStringLiteral("\n   closing statement info available: ") +
          yesNo(closingStatementInformationAvailable_);
  // The day list and the end time get a line only when they hold something, while flags and
  // numbers are printed in every case. Entries SATURDAY and SUNDAY give "(SATURDAY, SUNDAY)".
  if (!noProcessingDays_.isEmpty())
    text += QStringLiteral("\n   no processing days: (") +
            noProcessingDays_.join(QStringLiteral(", ")) + u')';
  if (!processingEndTime_.isEmpty())
    text += QStringLiteral("\n   processing end time: ") + processingEndTime_;
  text +=
      QStringLiteral("\n   supports scheduled transfers: ") + yesNo(supportsScheduledTransfers_);
  text +=
      QStringLiteral("\n   supports recurring transfers: ") + yesNo(supportsRecurringTransfers_);
  text += QStringLiteral("\n   supports modify transfers: ") + yesNo(supportsModifyTransfers_);
  text += QStringLiteral("\n   supports modify models: ") + yesNo(supportsModifyModels_);
  text += QStringLiteral("\n   supports supports email: ") + yesNo(supportsEMail_);
  text += QStringLiteral("\n   supports notification: ") + yesNo(supportsNotification_);
  text += QStringLiteral("\n   model window: ") + QString::number(modelWindow_);
  text += QStringLiteral("\n   days with: ") + QString::number(daysWith_);
  return text + QStringLiteral("\n   default number of days to pay: ") +
         QString::number(defaultNumberOfDaysToPay_);
}
