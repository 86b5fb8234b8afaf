#pragma once

// Start-up of the banking formats: installs the DTAUS converter and the SEPA pain document
// factory behind the interfaces the FinTS segments call. Call once before the first order is
// built (tests call it in their set-up); calling it again does no harm.
namespace KvHBCIFormats {

void install();

}  // namespace KvHBCIFormats
