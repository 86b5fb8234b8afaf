#pragma once

class QWidget;

// Escape and the Close command's Ctrl+W close a window that has nothing to confirm (about,
// licences): a window without the database window's menu bar has no other key to close it.
// The keys act while the window is active; a control that takes Escape itself keeps it.
namespace KvWindowCloseKeys {

void install(QWidget* window);

}  // namespace KvWindowCloseKeys
