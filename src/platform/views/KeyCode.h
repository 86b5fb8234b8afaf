#pragma once

class QKeyEvent;

namespace kvp {

// The desktop platform's virtual key code of a key event: 36 Return, 48 Tab, 49 space,
// 51 Delete (backspace), 53 Escape, 76 Enter, 117 Forward Delete, 123 left, 124 right,
// 125 down, 126 up; -1 for every other key.
int keyCode(const QKeyEvent& event);

}  // namespace kvp
