#pragma once

#include <functional>

class QWidget;

// What keeps the user on input a field refused (an amount that cannot be read) before they leave
// what it belongs to: another row, another section, the window. The editors install the check,
// for they know the fields; tables, section commands and windows ask it before they act on a
// user's click or key. A quit never asks: it must not wait on the user. Main thread only.
namespace KvRefusedInputHold {

// Whether a field of `window` shows text it refused, or would refuse at the end of its edit.
// If so, that field takes the keys again with its text kept and marked and says why beside it,
// and the answer is true: the caller does not go on. False without an installed check.
bool holdsUserIn(const QWidget* window);

// Installs the check holdsUserIn runs (the editors do this once).
void setCheck(std::function<bool(const QWidget*)> check);

// Posted (no object) once the user chose to discard refused input so that a quit goes on, after
// each such field shows its stored value again: an owner drops what that input alone would have
// filled (a new entry left without any content), so that the quit stores no empty object.
const QString& discardedForQuitNotification();  // "KvRefusedInputDiscardedForQuitNotification"

}  // namespace KvRefusedInputHold
