/*
 * Joins the set parts of a balance into one debug line.
 */
#include "KvMT940Balance.h"

QString KvMT940Balance::description() const {
  QString text = QStringLiteral("MT940Balance");
  if (!mt940_type_.isEmpty()) text += QStringLiteral(" Typ:") + mt940_type_;
  // From here on the test is isNull, not isEmpty: a text that is empty but not null still prints
  // its label.
  if (!bankIDorSWIFTcode_.isNull()) text += QStringLiteral(" Bank:") + bankIDorSWIFTcode_;
  if (!accountIDorIBAN_.isNull()) text += QStringLiteral(" Account:") + accountIDorIBAN_;
  if (!date_.isNull()) text += QStringLiteral(" Date:") + date_;
  if (amount_) text += QStringLiteral(" Amount:") + amount_->toString() + currency_;
  if (countOfTransactions_ < 0)
    text += QStringLiteral(" CountOfTransactions:unknown");
  else
    text += QStringLiteral(" CountOfTransactions:%1").arg(countOfTransactions_);
  return text;
}
