#pragma once

#include <QtGui/QTextLayout>
#include <QtWidgets/QLineEdit>

#include <memory>

class KvOsxFieldEditorDelegate;
class QMenu;

// The field editor: a line edit placed over a field's text while it is edited. The field (its
// delegate, not owned) may veto keys and take over pasting; QLineEdit::paste is not virtual, so
// every way in (Ctrl+V, Shift+Insert, the context menu, a middle click, a drop) is routed here.
class KvOsxFieldEditor : public QLineEdit {
 public:
  explicit KvOsxFieldEditor(QWidget* parent = nullptr);

  KvOsxFieldEditorDelegate* delegate() const { return delegate_; }
  void setDelegate(KvOsxFieldEditorDelegate* delegate) { delegate_ = delegate; }
  // The delegate's paste when it takes it, otherwise the line edit's own.
  void paste(QObject* sender);
  // Draws these runs of the text in their own format (QLineEdit keeps them as it keeps an
  // input method's formats); an empty list clears them.
  void setMarkedCharacters(const QList<QTextLayout::FormatRange>& marks);
  // The standard context menu whose paste entry comes here (the caller owns it).
  std::unique_ptr<QMenu> createContextMenu();

 protected:
  // Undo and Redo with nothing of the editor's own to take back go on to the window's undo.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  KvOsxFieldEditorDelegate* delegate_ = nullptr;
};
