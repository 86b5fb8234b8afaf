#pragma once

class QWidget;

// An edit whose typed text becomes data only when the edit ends: a field, a list cell, a title
// being renamed or a text view being typed into. Every editor of the windows answers through this
// protocol, so a save on its own can take in what the user typed, as leaving the field would,
// without ending the edit. Main thread only.
class KvPendingEditProtocol {
 public:
  virtual ~KvPendingEditProtocol() = default;

  // Whether text typed since the edit began (or was last taken in) is not data yet.
  virtual bool hasPendingEdit() const = 0;
  // Hands on what of that text can be read, and the edit goes on: the text, the focus, the caret,
  // the selection and the editor's own undo stay; nothing is written into the editor. Text the
  // editor cannot read yet (a refused amount, the beginning of a date) is left out and stays as
  // typed. A take-in asks no question and creates or links no object: what needs one waits for
  // the end of the edit. Nothing when nothing is pending.
  virtual void commitPendingEdit() = 0;

  // The edit `widget` (the focus widget) belongs to: the widget or its nearest ancestor that
  // answers this protocol; null when none does.
  static KvPendingEditProtocol* editHolding(QWidget* widget);
  // Takes in the pending edit that holds `focus` and puts the caret and the selection of `focus`
  // back should the taking in have moved them while leaving the text alone. True when something
  // was pending.
  static bool commitPendingEditHolding(QWidget* focus);
};
