#pragma once

// Start-up of the banking formats: installs the DTAUS converter and the SEPA pain document
// factory behind the interfaces the FinTS segments call, and the MT940 reader of the file
// import. Call once before the first order is built or file read (tests call it in their
// set-up); calling it again does no harm.
namespace KvHBCIFormats {

void install();

}  // namespace KvHBCIFormats
