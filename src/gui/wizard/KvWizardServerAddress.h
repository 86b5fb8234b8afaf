#pragma once

#include <QtCore/QString>

// The check of a server address typed into the wizard: a well-formed https address with a host
// with a full stop that at least two characters follow, no user information and no white
// space. Banking logins travel to it, so text that merely contains "https://" somewhere is not
// enough.
namespace KvWizardServerAddress {

enum class Verdict { Valid, Empty, Invalid, MissingProtocol };

Verdict check(const QString& text);
// The title and description keys of a refusal; null for a valid address.
const char* titleKey(Verdict verdict);
const char* descriptionKey(Verdict verdict);

}  // namespace KvWizardServerAddress
