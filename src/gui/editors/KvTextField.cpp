#include "KvTextField.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDropEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <utility>

#include "KeyCode.h"
#include "KvAutocompletionTriggerProtocol.h"
#include "KvAutocompletionView.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvOsxFieldEditor.h"
#include "KvRefusedInputHold.h"
#include "KvTextFieldDelegate.h"
#include "KvTextFieldEscapeDelegate.h"
#include "Localization.h"
#include "NotificationCenter.h"

KvTextField::KvTextField(const QRectF& frame, QWidget* parent) : kvp::View<QWidget>(parent) {
  applyFrame(frame);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  cell_.setTextInsets(QMarginsF(3, 2, 3, 2));  // left, top, right, bottom
  cell_.setTextColor(std::nullopt);            // the theme's text-field font colour
  setControlType(0);
  // Tables, sections and windows ask before the user leaves refused text (they sit below us).
  static const bool holdInstalled = [] {
    KvRefusedInputHold::setCheck(&KvTextField::holdUserOnRefusedTextIn);
    return true;
  }();
  (void)holdInstalled;
}

KvTextField::~KvTextField() {
  // The editor is a child: its focus loss while the field dies must not end an edit here.
  if (editor_) editor_->removeEventFilter(this);
  delegate_ = nullptr;
  trigger_ = nullptr;
  escapeDelegate_ = nullptr;
}

const QString& KvTextField::becomeFirstResponderNotification() {
  static const QString name = QStringLiteral("KvTextFieldBecomeFirstResponder");
  return name;
}

const QString& KvTextField::didResignFirstResponderNotification() {
  static const QString name = QStringLiteral("KvTextFieldDidResignFirstResponderNotification");
  return name;
}

QString KvTextField::cutText(const QString& text, int maximum) {
  if (maximum < 0) maximum = 0;
  if (text.size() <= maximum) return text;
  int end = maximum;
  if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) --end;
  return text.left(end);
}

QString KvTextField::text() const {
  return editor_ && isEditing() ? editor_->text() : cell_.stringValue();
}

void KvTextField::setText(const QString& text) {
  QString stored = text.isNull() ? QStringLiteral("") : text;
  if (maximumCharacters_) stored = cutText(stored, *maximumCharacters_);
  if (committingPending_ && editor_ && isEditing()) {
    // The owner shows the data it was just given (or kept) while the user goes on typing: the
    // editor, its caret, its selection and its undo stay; the end of the edit shows the data.
    textSet_ = stored;
    return;
  }
  // The owner shows what it holds once more (a refresh after another change): what the user
  // typed and the reader refused is still theirs to correct.
  if (refused_ && stored == textSet_) return;
  refused_ = false;
  textSet_ = stored;
  // Marks belong to the text they were made for.
  if (stored != cell_.stringValue()) setMarkedCharacters({});
  cell_.setStringValue(stored);
  if (editor_ && isEditing() && editor_->text() != stored) {
    const int caret = std::min(editor_->cursorPosition(), int(stored.size()));
    editor_->setText(stored);
    editor_->setCursorPosition(caret);
  }
  refreshCounter();
  update();
}

void KvTextField::setPlaceholder(const QString& placeholder) {
  cell_.setPlaceholderString(placeholder.isNull() ? QStringLiteral("") : placeholder);
  update();
}

void KvTextField::setMarkedCharacters(const QList<QTextLayout::FormatRange>& marks) {
  if (marks.isEmpty() && cell_.markedCharacters().isEmpty()) return;
  cell_.setMarkedCharacters(marks);
  if (editor_ && isEditing()) editor_->setMarkedCharacters(marks);
  update();
}

QTextCharFormat KvTextField::invalidCharacterFormat() {
  // Red alone does not stand out in a field whose text is already red (a negative amount): the
  // wave under the characters does.
  QTextCharFormat red;
  red.setForeground(KvColor::redColor().systemColor());
  red.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  red.setUnderlineColor(KvColor::redColor().systemColor());
  return red;
}

void KvTextField::markTextInvalid() {
  const QString shown = text();
  setMarkedCharacters(shown.isEmpty() ? QList<QTextLayout::FormatRange>()
                                      : QList<QTextLayout::FormatRange>{
                                            {0, int(shown.size()), invalidCharacterFormat()}});
}

void KvTextField::setTextReader(std::function<bool(const QString&)> reader, TextKind kind) {
  reader_ = std::move(reader);
  textKind_ = kind;
}

void KvTextField::unmarkRefusedText() {
  setMarkedCharacters({});
  // The reason beside the field belongs to the mark.
  if (QToolTip::isVisible() && QToolTip::text() == refusedTextReason(textKind_))
    QToolTip::hideText();
}

bool KvTextField::textIsValid() const { return !reader_ || reader_(text()); }

void KvTextField::discardRefusedText() {
  if (!refused_) return;
  refused_ = false;
  const QString shown = textSet_;
  textSet_.clear();  // setText below must not keep the refused text
  setText(shown);
  unmarkRefusedText();
  if (editor_ && isEditing()) editor_->selectAll();
}

bool KvTextField::discardTextNotTaken() {
  if (!reader_ || (!refused_ && textIsValid())) return false;
  refused_ = true;
  discardRefusedText();
  return true;
}

bool KvTextField::holdsRefusedText() const {
  if (!reader_ || !isVisible()) return false;
  if (refused_) return true;
  // An empty text is never kept as refused (see textDidEndEditing).
  return isEditing() && !text().isEmpty() && !textIsValid();
}

QString KvTextField::refusedTextReason(TextKind kind) {
  return kvp::tr(kind == TextKind::Date ? "_DATE_REFUSED_REASON" : "_INPUT_REFUSED_REASON");
}

namespace {

// Shows the reason beside `field` once the mouse button that is down comes up: Qt hides a tip on
// every button press and release, so one shown while the click that left the field is still
// down would go at once. Goes with the field at the latest.
class ReasonAfterRelease : public QObject {
 public:
  ReasonAfterRelease(KvTextField* field, QString reason)
      : QObject(field), field_(field), reason_(std::move(reason)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        QApplication::mouseButtons() == Qt::NoButton) {
      qApp->removeEventFilter(this);
      // After the release has gone through Qt's own tip handling.
      QTimer::singleShot(0, this, [this] {
        if (field_ && field_->holdsRefusedText())
          QToolTip::showText(field_->mapToGlobal(QPoint(0, field_->height())), reason_, field_);
        deleteLater();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<KvTextField> field_;
  QString reason_;
};

}  // namespace

bool KvTextField::holdUserOnRefusedTextIn(const QWidget* window) {
  if (!window) return false;
  // (No meta-object of its own: qobject_cast cannot tell a text field from another widget.)
  for (QWidget* child : window->findChildren<QWidget*>()) {
    auto* field = dynamic_cast<KvTextField*>(child);
    if (!field || !field->holdsRefusedText()) continue;
    if (!field->refused_) {
      field->refused_ = true;
      field->markTextInvalid();
    }
    if (!field->isEditing())
      field->becomeFirstResponder();
    else if (field->editor_ && !field->editor_->hasFocus())
      field->editor_->setFocus(Qt::OtherFocusReason);
    const QString reason = refusedTextReason(field->textKind_);
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), reason, field);
    if (QApplication::mouseButtons() != Qt::NoButton) new ReasonAfterRelease(field, reason);
    return true;
  }
  return false;
}

void KvTextField::setTextInsets(const QMarginsF& insets) {
  cell_.setTextInsets(insets);
  update();
}

void KvTextField::setVerticalTextAlignment(uint32_t alignment) {
  cell_.setVerticalTextAlignment(alignment);
  update();
}

void KvTextField::setFont(const QFont& font) {
  cell_.setFont(font);
  if (editor_) editor_->setFont(font);
  update();
}

void KvTextField::setControlType(int32_t type) {
  if (type == controlType_) return;
  controlType_ = type;
  cell_.setControlType(type);
  update();
}

KvLabel* KvTextField::counterLabel() const { return counter_; }

void KvTextField::setMaximumCharacters(std::optional<int> maximum) {
  if (!maximum) {
    maximumCharacters_.reset();
    if (counter_) counter_->deleteLater();
    counter_ = nullptr;
    if (editor_) editor_->setTextMargins(0, 0, 0, 0);
    return;
  }
  maximumCharacters_ = std::max(0, *maximum);
  if (!counter_) {
    counter_ = new KvLabel(QRectF(), this);
    counter_->setAutoresizingMask(kvp::ViewMinXMargin | kvp::ViewHeightSizable);
    counter_->setAlignment(Qt::AlignRight);
    counter_->setTextColor(KvColor::kavaroSubFontColor());
    counter_->setFont(cell_.font());
    counter_->setText(QString::number(*maximumCharacters_));
    // Sized once, for the count at creation: later counts keep the width.
    const double fitted = QFontMetricsF(counter_->font()).horizontalAdvance(counter_->text());
    counter_->setFrameSize(QSizeF(std::ceil(fitted) + 4, frame().height()));
    counter_->show();
  }
  setText(text());
  placeCounter();
}

void KvTextField::refreshCounter() {
  if (!counter_ || !maximumCharacters_) return;
  counter_->setText(QString::number(std::max<qsizetype>(0, *maximumCharacters_ - text().size())));
}

void KvTextField::placeCounter() {
  if (!counter_) return;
  const double width = counter_->frame().width();
  counter_->setFrame(QRectF(frame().width() - width - 4, 0, width, frame().height()));
  counter_->raise();
  if (editor_) editor_->setTextMargins(0, 0, int(std::ceil(width)), 0);
}

void KvTextField::setTargetAction(const QObject* target, std::function<void(KvTextField&)> action) {
  target_ = target;
  action_ = std::move(action);
}

KvAutocompletionView* KvTextField::autocompletionView() const { return autocompletionView_; }

void KvTextField::setAutocompletionView(KvAutocompletionView* view) { autocompletionView_ = view; }

KvOsxFieldEditor* KvTextField::currentEditor() const {
  return isEditing() ? editor_.data() : nullptr;
}

bool KvTextField::becomeFirstResponder() {
  if (isEditing()) {
    if (editor_ && !editor_->hasFocus()) editor_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if (!editor_) {
    editor_ = new KvOsxFieldEditor(this);
    editor_->installEventFilter(this);
    QObject::connect(editor_, &QLineEdit::textEdited, this, [this] { editorTextEdited(); });
  }
  editedInSession_ = false;
  textAtBeginning_ = cell_.stringValue();
  cell_.selectWithFrameInViewEditorDelegateStartLength(bounds(), this, *editor_, this, 0,
                                                       int(cell_.stringValue().size()));
  placeCounter();
  kvp::NotificationCenter::defaultCenter().post(becomeFirstResponderNotification(), this);
  didBecomeFirstResponder();
  return true;
}

void KvTextField::focusWithCaret(int position) {
  becomeFirstResponder();
  if (editor_) {
    editor_->deselect();
    editor_->setCursorPosition(std::clamp(position, 0, int(editor_->text().size())));
  }
}

bool KvTextField::hasPendingEdit() const {
  return editor_ && isEditing() && !editor_->isReadOnly() && editor_->isModified();
}

void KvTextField::commitPendingEdit() {
  if (!hasPendingEdit()) return;
  // Taken in: a later key marks the text as typed again; the editor's undo stays.
  editor_->setModified(false);
  // Text the reader refuses is no data yet: it stays as typed, unmarked, for the end of the
  // edit to judge, and nobody hears of it.
  if (!textIsValid()) return;
  cell_.setStringValue(editor_->text());
  const QPointer<KvTextField> alive(this);
  committingPending_ = true;
  if (delegate_) delegate_->controlTextDidCommitPendingEdit(*this);
  if (alive && target_ && action_) action_(*this);
  if (!alive) return;
  committingPending_ = false;
  // A window that showed the changed data (an entry moved in its list by a new date) may have
  // taken the focus: the edit goes on here.
  if (editor_ && isEditing() && !editor_->hasFocus() && editor_->isVisible())
    editor_->setFocus(Qt::OtherFocusReason);
}

bool KvTextField::resignFirstResponder() {
  if (!isEditing()) return true;
  endEditing();
  return true;
}

void KvTextField::endEditing() {
  if (!isEditing() || !editor_ || ending_) return;
  ending_ = true;
  editor_->removeEventFilter(this);
  if (editor_->hasFocus()) editor_->clearFocus();
  cell_.endEditing(*editor_);
  editor_->installEventFilter(this);
  ending_ = false;
  update();
  const QPointer<KvTextField> alive(this);
  if (!refused_ && text() == textAtBeginning_) {
    // Leaving a field whose text the user did not change changes nothing: the text the program
    // shows need not read back as exactly what it holds, and is not handed on. The delegate
    // hears of the end of the edit (it closes what it opened for it).
    if (delegate_) delegate_->controlTextDidEndEditing(*this);
  } else {
    textDidEndEditing();
  }
  if (!alive) return;
  kvp::NotificationCenter::defaultCenter().post(didResignFirstResponderNotification(), this);
}

void KvTextField::editorTextEdited() {
  if (!editedInSession_) {
    editedInSession_ = true;
    if (delegate_) delegate_->controlTextDidBeginEditing(*this);
  }
  textDidChange();
}

void KvTextField::textDidChange() {
  if (maximumCharacters_ && counter_ && editor_) {
    const QString current = editor_->text();
    const QString cut = cutText(current, *maximumCharacters_);
    if (cut != current) {
      const int caret = std::min(editor_->cursorPosition(), int(cut.size()));
      editor_->setText(cut);
      editor_->setCursorPosition(caret);
    }
    cell_.setStringValue(cut);
    refreshCounter();
  } else if (editor_) {
    cell_.setStringValue(editor_->text());
  }
  // Refused text stays marked while it is corrected; the mark goes once it would be taken.
  if (refused_) {
    if (textIsValid())
      unmarkRefusedText();
    else
      markTextInvalid();
  }
  if (delegate_) delegate_->controlTextDidChange(*this);
}

void KvTextField::textDidEndEditing() {
  if (!textIsValid()) {
    // Nothing is handed on: the text stays, marked, for the user to correct or Escape. An
    // empty text has nothing to mark and nothing to correct: the text last set shows again.
    refused_ = true;
    if (text().isEmpty())
      discardRefusedText();
    else
      markTextInvalid();
    return;
  }
  if (refused_) {
    refused_ = false;
    unmarkRefusedText();
  }
  // Taken: what Escape brings back over text refused later, unless the owner shows another.
  textSet_ = text();
  const QPointer<KvTextField> alive(this);
  if (delegate_) delegate_->controlTextDidEndEditing(*this);
  if (alive && target_ && action_) action_(*this);
  // Handed on: leaving the field with this text later changes nothing more.
  if (alive) textAtBeginning_ = text();
}

bool KvTextField::textViewDoCommandBySelector(const QString& selector) {
  if (autocompletionView_) {
    if (selector == QLatin1String("insertNewline:"))
      return autocompletionView_->useSelectedAutocompletionObject();
    if (selector == QLatin1String("cancelOperation:")) {
      autocompletionView_->shouldClose();
      return true;
    }
    if (selector == QLatin1String("complete:")) return true;
  }
  if (selector == QLatin1String("complete:") && trigger_) {
    trigger_->autocompletionShouldShowForTextField(*this);
    return true;
  }
  // Escape over text that would not be taken shows the text last set again.
  if (selector == QLatin1String("cancelOperation:") && discardTextNotTaken()) {
    // What that text alone filled goes with it (a new entry left empty).
    kvp::NotificationCenter::defaultCenter().post(KvRefusedInputHold::discardedNotification(),
                                                  static_cast<const QWidget*>(window()));
    return true;
  }
  if (selector == QLatin1String("cancelOperation:") && escapeDelegate_) {
    escapeDelegate_->escapeKeyPressed(*this);
    return true;
  }
  return false;
}

bool KvTextField::keyPressed(const QKeyEvent& event) {
  QString selector;
  const int code = kvp::keyCode(event);
  if (code == 36 || code == 76) {
    selector = QStringLiteral("insertNewline:");
  } else if (code == 53) {
    selector = QStringLiteral("cancelOperation:");
  } else if (event.key() == Qt::Key_Space && (event.modifiers() & Qt::ControlModifier)) {
    selector = QStringLiteral("complete:");  // the Linux convention for completion
  }
  if (selector.isEmpty()) return true;
  const QPointer<KvTextField> alive(this);
  if (textViewDoCommandBySelector(selector)) return false;
  if (!alive) return false;
  if (selector == QLatin1String("insertNewline:")) {
    // Return commits and keeps editing with the whole text selected; the window's default
    // button (a prompt's "Send") then performs, as the key would have it in any other field.
    if (editor_) {
      cell_.setStringValue(editor_->text());
      editor_->setModified(false);  // taken in: nothing typed waits for a save on its own
    }
    textDidEndEditing();
    if (alive && editor_ && isEditing()) editor_->selectAll();
    // Refused text was not taken: nothing is sent with it.
    if (alive && !refused_ && !event.isAutoRepeat()) KvButton::performDefaultButtonNear(this);
    return false;
  }
  // Ctrl+Space without a trigger would type a space: swallowed; Escape goes its standard way.
  return selector != QLatin1String("complete:");
}

bool KvTextField::paste(QObject* /*sender*/) { return false; }

void KvTextField::keyUp(const QKeyEvent& event) {
  if (!autocompletionView_) return;
  const int code = kvp::keyCode(event);
  if (code == 125) {
    autocompletionView_->selectNextAutocompletionObject();
  } else if (code == 126) {
    autocompletionView_->selectPreviousAutocompletionObject();
  }
}

void KvTextField::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  cell_.drawWithFrameInView(painter, bounds(), this);
}

void KvTextField::focusInEvent(QFocusEvent* event) {
  kvp::View<QWidget>::focusInEvent(event);
  if (event->reason() == Qt::BacktabFocusReason && backtabbing_) {
    // Backtab out of our own editor lands on the field first: go on to the widget before it.
    backtabbing_ = false;
    focusNextPrevChild(false);
    return;
  }
  // Focusing a field that is being edited hands the focus back to its editor, the caret and the
  // selection where they were: what the user types next replaces the text selected on starting.
  if (isEditing() && editor_) {
    const std::optional<EditorPlace> place = std::exchange(handedBack_, std::nullopt);
    editor_->setFocus(Qt::OtherFocusReason);
    if (place && place->selectionStart >= 0 && place->cursor == place->selectionStart)
      editor_->setSelection(place->selectionStart + place->selectionLength,
                            -place->selectionLength);
    else if (place && place->selectionStart >= 0)
      editor_->setSelection(place->selectionStart, place->selectionLength);
    else if (place)
      editor_->setCursorPosition(place->cursor);
    return;
  }
  becomeFirstResponder();
}

void KvTextField::resizeEvent(QResizeEvent* event) {
  kvp::View<QWidget>::resizeEvent(event);
  placeCounter();
  if (editor_ && isEditing()) {
    const QRectF rect =
        controlType_ == 0 ? bounds().adjusted(2, 2, -2, -2) : cell_.titleRectForBounds(bounds());
    editor_->setGeometry(rect.toAlignedRect());
  }
  if (autocompletionView_) autocompletionView_->positionWindowRelativeToAttachmentTarget();
}

void KvTextField::moveEvent(QMoveEvent* event) {
  kvp::View<QWidget>::moveEvent(event);
  if (autocompletionView_) autocompletionView_->positionWindowRelativeToAttachmentTarget();
}

bool KvTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_) return kvp::View<QWidget>::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool backtab = key->key() == Qt::Key_Backtab ||
                           (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
      if ((backtab || key->key() == Qt::Key_Tab) &&
          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // The editor joined the window's focus chain at its end when it was made, and a key
        // order set later moves the field alone: put it back right after the field, so the
        // walk goes on from where the key order put the field (the views around the field
        // may walk their own order first).
        if (editor_ && (focusPolicy() & Qt::TabFocus)) QWidget::setTabOrder(this, editor_);
        backtabbing_ = backtab;
        const QPointer<KvTextField> alive(this);
        focusNextPrevChild(!backtab);
        if (alive) backtabbing_ = false;
        return true;
      }
      break;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->mimeData() && drop->mimeData()->hasText() && dropText(drop->mimeData()->text())) {
        drop->acceptProposedAction();
        return true;
      }
      break;
    }
    case QEvent::KeyRelease:
      if (isEditing()) keyUp(*static_cast<QKeyEvent*>(event));
      break;
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // A pop-up (the editor's context menu), another window or a focus given to the field
      // itself (which hands it back) keeps the edit running.
      const bool toField = QApplication::focusWidget() == this && reason != Qt::BacktabFocusReason;
      // The editor drops its selection as it loses the focus; the field puts it back.
      if (toField && isEditing() && editor_)
        handedBack_ = EditorPlace{editor_->cursorPosition(), editor_->selectionStart(),
                                  int(editor_->selectedText().size())};
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !toField &&
          isEditing() && !committingPending_) {
        endEditing();
      }
      break;
    }
    default:
      break;
  }
  return kvp::View<QWidget>::eventFilter(watched, event);
}
