#pragma once

#include <QtCore/QString>

#include <chrono>
#include <functional>

namespace kvtest {

// Points HOME and the XDG folders at a fresh temporary folder for the whole test run.
// Must be called before any Qt application object exists.
void setUpTemporaryHome();

// The temporary HOME of this test run.
QString temporaryHome();

// Runs the Qt event loop until `condition` holds or `timeout` passes; returns whether it held.
// Tests wait for asynchronous work with this, never with a sleep.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Folder of a test's fixtures (the test's source folder), and a file inside it.
QString fixturePath(const QString& relativePath);

}  // namespace kvtest
