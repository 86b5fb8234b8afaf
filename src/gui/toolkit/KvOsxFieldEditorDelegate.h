#pragma once

class QKeyEvent;
class QObject;

// What the field being edited may answer its field editor. Both are optional: the defaults
// let keys through and leave pasting to the editor.
class KvOsxFieldEditorDelegate {
 public:
  virtual ~KvOsxFieldEditorDelegate() = default;
  // false swallows the key.
  virtual bool keyPressed(const QKeyEvent& /*event*/) { return true; }
  // true: the field took the paste over completely.
  virtual bool paste(QObject* /*sender*/) { return false; }
};
