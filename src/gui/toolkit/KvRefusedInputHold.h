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

// Posted once the user discarded refused input, after each such field shows its stored value
// again: Escape in the field, or the answer that lets a quit or the close of a window go on. The
// sender is the window the input was discarded in (a const QWidget*), null for a quit (every
// window): an owner there drops what that input alone would have filled (a new entry left
// without any content), so that nothing stores an empty object.
const QString& discardedNotification();  // "KvRefusedInputDiscardedNotification"

// The user closes `window` (its close button, the close command): where a field of it holds
// refused text, a question asks, as before a quit, whether to correct or discard it; `close`
// runs once the user chose to discard it. True when the question was asked (the caller does not
// close now); false without refused text or without an installed question.
bool asksBeforeClosing(QWidget* window, std::function<void()> close);

// Installs the question asksBeforeClosing asks (the application does this once; null removes it).
void setCloseQuestion(std::function<bool(QWidget*, std::function<void()>)> question);

}  // namespace KvRefusedInputHold
