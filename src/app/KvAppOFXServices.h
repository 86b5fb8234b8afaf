#pragma once

// Connects the OFX library to the core at start-up: the file import reads OFX files through it,
// and opening and closing a database register its context key with the OFX facade.
// Call once on the main thread before any database opens.
namespace KvAppOFXServices {

void install();

}  // namespace KvAppOFXServices
