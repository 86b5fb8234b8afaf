/*
 * Assigns a bank to a numbered group and supplies what the login fields of that group ask for.
 * groupFor() works from the BIC, the bank code and the server address, looking up comparison
 * addresses through the caller's directory function; its result is the index into the table behind
 * fieldSetup(). Two further functions find the server address and compose the user ID for group 6.
 * The only data kept are constant tables, built on first use.
 */
#include "KvWizardBankGroups.h"

namespace KvWizardBankGroups {

// Groups 4 and 8 have no rule here because groupFor() recognises them by BIC or bank code; 0 is
// the answer when nothing matches.
const QList<AddressRule>& addressRules() {
  // Haspa, BW-Bank and Postbank; the Fiducia server of the Volksbanks; the GAD server of the VR
  // banks; Dresdner Bank; Deutsche Bank; HypoVereinsbank.
  static const QList<AddressRule> rules = {
      {1, {QStringLiteral("20050550"), QStringLiteral("60050101"), QStringLiteral("10010010")}},
      {2, {QStringLiteral("10090000")}},
      {3, {QStringLiteral("13090000")}},
      {5, {QStringLiteral("85080000")}},
      {6, {QStringLiteral("10070000")}},
      {7, {QStringLiteral("70020270")}},
  };
  return rules;
}

int groupFor(const QString& bic, const QString& bankCode, const QString& serverUrl,
             const DirectoryAddress& directory) {
  // Tested as a prefix, so the form with a branch suffix, such as "DAAEDEDDXXX", matches too. It
  // takes precedence over every address.
  if (bic.startsWith(QLatin1String("DAAEDEDD"))) return 4;
  // Calling an empty std::function would throw, so the rules are skipped without a directory. The
  // first equal address decides, which makes the order of the rules matter when groups share a
  // server.
  if (!serverUrl.isEmpty() && directory)
    for (const AddressRule& rule : addressRules())
      for (const QString& code : rule.bankCodes) {
        const QString address = directory(code);
        if (!address.isEmpty() && address == serverUrl) return rule.group;
      }
  // Reached only when no address matched; either the bank code or the BIC is enough.
  if (bankCode == QLatin1String("76030080") || bic == QLatin1String("CSDBDE71")) return 8;
  return 0;
}

const FieldSetup& fieldSetup(int group) {
  // The position of an entry is its group number, so entries must not be reordered, and a new one
  // needs the array size and the range check below raised. Group 6 is the one with tags 3 and 4,
  // the two parts that deutscheBankUserID() joins.
  static const FieldSetup setups[9] = {
      {"_HBCI_SETTINGS_USER_ID", 0, "_HBCI_SETTINGS_CUSTOMER_ID", 1,
       "_HBCI_WIZARD_HINT_USERID_UNKNOWN", "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_UNKNOWN_UIC",
       "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_UNKNOWN_CID"},
      {"_CONTACT_ACCOUNT_RELATIONSHIP_ACCOUNT_ID", 0, nullptr, 1,
       "_HBCI_WIZARD_HINT_USERID_UNKNOWN", "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_POSTBANK",
       nullptr},
      {"_HBCI_SETTINGS_USER_ID", 0, nullptr, 1, "_HBCI_WIZARD_HINT_USERID_VRNETKEY",
       "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_VOLKSBANK", nullptr},
      {"_HBCI_WIZARD_VR_KENNUNG_LABEL", 0, nullptr, 1, "_HBCI_WIZARD_HINT_USERID_VRKENNUNG",
       "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_VRBANK_ID", nullptr},
      {"_HBCI_WIZARD_VRK_KENNUNG_LABEL", 0, nullptr, 1, "_HBCI_WIZARD_HINT_USERID_VRKKENNUNG",
       "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_APOBANK", nullptr},
      {"_HBCI_SETTINGS_USER_ID", 0, nullptr, 1, "_HBCI_WIZARD_HINT_USERID_UNKNOWN",
       "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_DRESDENERBANK", nullptr},
      {"_HBCI_WIZARD_HINT_USERID_BRANCH_NUMBER", 3, "_ACCOUNT_ID", 4,
       "_HBCI_WIZARD_HINT_USERID_DEUTSCHEBANK",
       "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_DEUTSCHEBANK_FILIAL",
       "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_DEUTSCHEBANK_ID"},
      {"_HBCI_SETTINGS_USER_ID", 0, nullptr, 1, "_HBCI_WIZARD_HINT_USERID_HYPOVERBANK",
       "_WIZARD_USERID_TEXTFIELD_DESCRIPTION_HYPOVERBANK", nullptr},
      {"_ACCOUNT_ID", 0, "_HBCI_WIZARD_BENEFICIARY_NUMBER", 1, "_HBCI_WIZARD_HINT_CONSORSBANK",
       nullptr, nullptr},
  };
  // A number outside 0 to 8 gets the general entry 0, so the reference is always valid.
  return setups[(group >= 0 && group < 9) ? group : 0];
}

QString deutscheBankAddress(const DirectoryAddress& directory) {
  // Takes the first bank code of group 6 for which the directory has an address; an empty
  // directory function gives an empty result.
  for (const AddressRule& rule : addressRules())
    if (rule.group == 6 && directory)
      for (const QString& code : rule.bankCodes) {
        const QString address = directory(code);
        if (!address.isEmpty()) return address;
      }
  return QString();
}

std::optional<QString> deutscheBankUserID(const std::optional<QString>& branch,
                                          const std::optional<QString>& account) {
  if (!branch || branch->size() != 3) return std::nullopt;
  QString id = *branch;
  const QString number = account.value_or(QString());
  // Branch "123" and account "4567" give "123" + "0004567" + "00" = "123000456700". A missing
  // account number counts as empty and becomes seven zeros.
  if (number.size() <= 7) id += number.rightJustified(7, QLatin1Char('0'));
  return id + QStringLiteral("00");
}

}  // namespace KvWizardBankGroups
