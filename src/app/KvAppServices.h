#pragma once

// The services the program installs at start-up, in one visible step.
namespace KvAppServices {

// Installs every service in its order; call once on the main thread, after the application
// object exists and before any window or database opens.
void installServices();

}  // namespace KvAppServices
