#pragma once

// What the widget program installs before it makes its controller: the FinTS formats, queue,
// parameter caches and bank directory the application uses (the widget's own instances, with
// the system's trust store), and the application's name for the shared keychain items.
namespace KvWidgetServices {

// The name both programs form their keychain services from ("Kavaro: HBCI-PIN", …).
inline constexpr const char* kKeychainProgramName = "Kavaro";

void install();

}  // namespace KvWidgetServices
