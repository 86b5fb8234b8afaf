#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

class KvTextField;

// What a text field tells and asks its delegate. Every message has a default, the answer a
// field gets from a delegate that does not care about it, so a delegate that forwards to a
// previous delegate can forward every message unchanged.
class KvTextFieldDelegate {
 public:
  virtual ~KvTextFieldDelegate() = default;
  virtual void controlTextDidBeginEditing(KvTextField& /*field*/) {}
  // The user changed the text (never sent for a text the program sets).
  virtual void controlTextDidChange(KvTextField& /*field*/) {}
  virtual void controlTextDidEndEditing(KvTextField& /*field*/) {}
  // What was typed is taken in while the edit goes on (a save on its own). It is no end of the
  // edit: by default nothing happens. A delegate that stores the text at the end of editing
  // overrides it to store the value it can read, and leaves out text it cannot read; it never
  // writes into the field, asks a question, or creates or links an object from the text.
  virtual void controlTextDidCommitPendingEdit(KvTextField& /*field*/) {}
  virtual bool controlTextShouldBeginEditing(KvTextField& /*field*/) { return true; }
  virtual bool controlTextShouldEndEditing(KvTextField& /*field*/) { return true; }
  virtual bool controlIsValidObject(KvTextField& /*field*/, const QVariant& /*object*/) {
    return true;
  }
  virtual bool controlDidFailToFormatStringErrorDescription(KvTextField& /*field*/,
                                                            const QString& /*string*/,
                                                            const QString& /*error*/) {
    return true;
  }
  virtual void controlDidFailToValidatePartialStringErrorDescription(KvTextField& /*field*/,
                                                                     const QString& /*string*/,
                                                                     const QString& /*error*/) {}
  virtual QStringList controlTextViewCompletionsForPartialWordRangeIndexOfSelectedItem(
      KvTextField& /*field*/, const QStringList& /*words*/, int /*start*/, int /*length*/,
      int* /*index*/) {
    return {};
  }
  virtual bool controlTextViewDoCommandBySelector(KvTextField& /*field*/,
                                                  const QString& /*selector*/) {
    return true;
  }
};
