/*
 * Completes a field with separator characters from a fixed table built in the constructor.
 * doAutocompletion reads the field's text, lets entriesForText filter the table through a
 * predicate, and passes the matches to the open list or opens one; doAutocompletionWithoutString
 * offers the table unfiltered. The list then asks autocompletionViewWantsViewForObject for the
 * cell of an entry. The static helpers turn an entry back into field text or into the character
 * itself, so the keys set in separator() tie all of this together.
 */
#include "KvImportSeparatorCharAutoCompletionCtrl.h"

#include <QtCore/QVariantMap>

#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvBankCompletionCells.h"
#include "KvLabel.h"
#include "KvTextField.h"
#include "Localization.h"
#include "Predicate.h"

namespace {

// Character, shown detail and field text are kept apart because a tab cannot be read on screen:
// its entry holds a real tab, shows \t and puts TAB in the field.
QVariantMap separator(const QString& character, const char* key, const QString& detail,
                      const QString& represented) {
  return QVariantMap{
      {QStringLiteral("RepresentedChar"), character},
      {QStringLiteral("CellText"),
       kvp::Localization::localizedString(QString::fromLatin1(key),
                                          QStringLiteral("KvCoreLocalizable"))},
      {QStringLiteral("DetailCellText"), detail},
      {QStringLiteral("RepresentedTextForTextfield"), represented},
  };
}

// Reads the keys of one separator entry for the predicate.
class EntrySource : public kvp::KeyValueSource {
 public:
  explicit EntrySource(const QVariantMap& entry) : entry_(entry) {}
  QVariant valueForKeyPath(const QStringList& keyPath, bool* known,
                           bool* missingJoin) const override {
    if (missingJoin) *missingJoin = false;
    // SELF.CellText arrives as two parts and is looked up as CellText; a single part is taken as
    // it is. Any other path becomes an empty key, which no entry has, so it is reported as
    // unknown.
    const QString key = keyPath.size() == 2 && keyPath.first() == QLatin1String("SELF")
                            ? keyPath.last()
                        : keyPath.size() == 1 ? keyPath.first()
                                              : QString();
    if (known) *known = entry_.contains(key);
    return entry_.value(key);
  }
  QVariant evaluatedObject() const override { return entry_; }

 private:
  // Only a reference: the map must outlive this source, as the local one in entriesForText does.
  const QVariantMap& entry_;
};

}  // namespace

KvImportSeparatorCharAutoCompletionCtrl::KvImportSeparatorCharAutoCompletionCtrl(
    KvTextField* field, KvTextFieldDelegate* initialDelegate, Callback callback,
    const QObject* callbackObject)
    : KvBasicAutocompletionCtrl(field, initialDelegate, std::move(callback), callbackObject) {
  setNeededTimeToOpen(0.4);
  entries_ = {
      separator(QStringLiteral(";"), "_IMPORT_SEPARATOR_CHARACTER_SEMICOLON_CELL_TITLE",
                QStringLiteral(";"), QStringLiteral(";")),
      separator(QStringLiteral("\t"), "_IMPORT_SEPARATOR_CHARACTER_HORIZONTAL_TAB_CELL_TITLE",
                QStringLiteral("\\t"), QStringLiteral("TAB")),
      separator(QStringLiteral(","), "_IMPORT_SEPARATOR_CHARACTER_COMMA_CELL_TITLE",
                QStringLiteral(","), QStringLiteral(",")),
      separator(QStringLiteral(":"), "_IMPORT_SEPARATOR_CHARACTER_COLON_CELL_TITLE",
                QStringLiteral(":"), QStringLiteral(":")),
  };
}

QVariantList KvImportSeparatorCharAutoCompletionCtrl::entriesForText(const QString& text) const {
  // The typed text is bound as an argument, never written into the predicate's text.
  const kvp::PredicatePtr predicate = kvp::Predicate::withFormat(
      QStringLiteral("SELF.CellText contains[cd] %@ OR SELF.RepresentedChar contains[cd] %@"),
      {text, text});
  QVariantList found;
  // Without a predicate nothing matches, rather than everything.
  if (!predicate) return found;
  for (const QVariant& entry : entries_) {
    const QVariantMap map = entry.toMap();
    if (predicate->evaluate(EntrySource(map))) found.append(entry);
  }
  return found;
}

void KvImportSeparatorCharAutoCompletionCtrl::doAutocompletionWithoutString() {
  invalidateTimer();
  showOrUpdateList(entries_, 150);
}

void KvImportSeparatorCharAutoCompletionCtrl::doAutocompletion() {
  if (!acTextField()) return;
  const QString text = acTextField()->text();
  if (text.isEmpty()) return;  // a shown list keeps its entries
  const QVariantList found = entriesForText(text);
  if (autocompletionView()) {
    autocompletionView()->setCompletionObjects(found);  // none: the list asks to be closed
  } else {
    showOrUpdateList(found, 150);
  }
}

// A dictionary lacking the key gives an empty string, not nullopt.
std::optional<QString> KvImportSeparatorCharAutoCompletionCtrl::representedTextForObject(
    const QVariant& object) {
  if (object.typeId() != QMetaType::QVariantMap) return std::nullopt;
  return object.toMap().value(QStringLiteral("RepresentedTextForTextfield")).toString();
}

// For the tab entry this gives U+0009, where representedTextForObject gives TAB.
char16_t KvImportSeparatorCharAutoCompletionCtrl::charForObject(const QVariant& object) {
  if (object.typeId() != QMetaType::QVariantMap) return 0;
  const QString character = object.toMap().value(QStringLiteral("RepresentedChar")).toString();
  return character.isEmpty() ? 0 : character.at(0).unicode();
}

QWidget* KvImportSeparatorCharAutoCompletionCtrl::autocompletionViewWantsViewForObject(
    KvAutocompletionView& list, const QVariant& object) {
  if (object.typeId() != QMetaType::QVariantMap) return nullptr;
  const QVariantMap map = object.toMap();
  // The last cell is told apart by comparing values, which works because no two table entries are
  // equal; the list must not be empty here, since last() needs an element.
  KvAutocompletionViewTableCell* cell =
      kvbankcells::cellForList(list, QStringLiteral("ImportSeparatorAutocompletionView"),
                               object == list.completionObjects().last());
  const QString title = map.value(QStringLiteral("CellText")).toString();
  const QString detail = map.value(QStringLiteral("DetailCellText")).toString();
  if (!title.isEmpty()) cell->textLabel()->setText(title);
  if (!detail.isEmpty()) cell->detailTextLabel()->setText(detail);
  return cell;
}
