#pragma once

#include "KvBasicAutocompletionCtrl.h"

// Offers the separator characters of the CSV import: semicolon, tab, comma and colon, each a
// dictionary with "RepresentedChar", "CellText" (localised), "DetailCellText" and
// "RepresentedTextForTextfield". Typing filters them by name or character, ignoring case and
// diacritics; clearing the field leaves a shown list as it is. Main thread only.
class KvImportSeparatorCharAutoCompletionCtrl : public KvBasicAutocompletionCtrl {
 public:
  KvImportSeparatorCharAutoCompletionCtrl(KvTextField* field, KvTextFieldDelegate* initialDelegate,
                                          Callback callback, const QObject* callbackObject);

  const QVariantList& autoCompletionArray() const { return entries_; }
  // The entries whose name or character contains the text, in table order. The text is a
  // predicate argument: quotes, "%@" or "OR" in it match literally.
  QVariantList entriesForText(const QString& text) const;
  // Shows all four entries, or gives them to the shown list.
  void doAutocompletionWithoutString();
  // The entry's "RepresentedTextForTextfield"; none for anything but a dictionary.
  static std::optional<QString> representedTextForObject(const QVariant& object);
  // The first UTF-16 unit of the entry's "RepresentedChar"; 0 without one.
  static char16_t charForObject(const QVariant& object);

  void doAutocompletion() override;
  QWidget* autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                const QVariant& object) override;

 private:
  QVariantList entries_;
};
