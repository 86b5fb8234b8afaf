#pragma once

// Connects the banking libraries to the core at start-up: the pain documents and DTAUS text
// conversions of the FinTS segments and answers, and the IBAN, BIC and country checks of
// contacts' bank accounts. Call once on the main thread before any database opens.
namespace KvAppBankingServices {

void install();

}  // namespace KvAppBankingServices
