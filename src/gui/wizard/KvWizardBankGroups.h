#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

// The bank groups of the user-ID step: banks that name or form their login data alike. A group
// is found from the BIC, the bank code and the FinTS server address; the addresses compared with
// are the bank directory's own entries for the banks of each group, so they match what the
// directory gives character for character.
namespace KvWizardBankGroups {

// What a group's fields ask for: the keys of the placeholder, tag (0 user ID, 1 customer ID,
// 3 branch number, 4 account number) and accessibility text of each field, and the hint below.
struct FieldSetup {
  const char* firstPlaceholder;
  int firstTag;
  const char* secondPlaceholder;  // null: one field
  int secondTag;
  const char* description;
  const char* firstAccessibility;
  const char* secondAccessibility;
};

// The bank codes whose directory address stands for a group (groups 1, 2, 3, 5, 6, 7), in the
// order the rules are tried.
struct AddressRule {
  int group;
  QStringList bankCodes;
};
const QList<AddressRule>& addressRules();

// The directory's PIN/TAN address for a bank code (empty when none).
using DirectoryAddress = std::function<QString(const QString& bankCode)>;
// The group of a bank: 0 to 8.
int groupFor(const QString& bic, const QString& bankCode, const QString& serverUrl,
             const DirectoryAddress& directory);
const FieldSetup& fieldSetup(int group);
// The FinTS address of the Deutsche Bank group as the directory gives it (empty without one).
QString deutscheBankAddress(const DirectoryAddress& directory);
// Branch number (exactly 3 characters) + account number padded to 7 + "00"; none without a
// branch number of 3 characters.
std::optional<QString> deutscheBankUserID(const std::optional<QString>& branch,
                                          const std::optional<QString>& account);

}  // namespace KvWizardBankGroups
