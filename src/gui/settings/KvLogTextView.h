#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <algorithm>

class QTextLayout;

// A read-only view of a long plain text such as a log of many megabytes. The line starts are
// found once (on any thread, see prepare()) and only the lines in sight are laid out and
// drawn, so the text shows at once where a text document would first build a block per line.
// Lines are not wrapped; the text can be selected with the mouse or as a whole and copied with
// the standard keys. Main thread only, except prepare().
class KvLogTextView : public QAbstractScrollArea {
 public:
  // A text with its line starts; made by prepare() on a worker thread and handed over whole.
  struct Lines {
    QString text;
    QList<qsizetype> starts;  // the index of each line's first character
    qsizetype longest = -1;   // the line with the most characters
  };
  static Lines prepare(QString text);

  explicit KvLogTextView(QWidget* parent = nullptr);
  ~KvLogTextView() override;

  void setPlainText(const QString& text) { setLines(prepare(text)); }
  void setLines(Lines lines);
  const QString& toPlainText() const { return lines_.text; }
  void clear() { setLines(Lines()); }
  bool isReadOnly() const { return true; }
  qsizetype lineCount() const { return lines_.starts.size(); }
  // The first line in sight.
  qsizetype firstVisibleLine() const;

  QString selectedText() const;
  // The selection as text indices, start before end; equal when nothing is selected.
  qsizetype selectionStart() const { return std::min(anchor_, cursor_); }
  qsizetype selectionEnd() const { return std::max(anchor_, cursor_); }
  void selectAll();
  void copy() const;
  // The text index nearest to a point of the viewport.
  qsizetype indexAt(const QPointF& point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QStringView lineText(qsizetype line) const;
  double lineHeight() const;
  void layOutLine(QTextLayout& layout, qsizetype line) const;
  void updateScrollBars();

  Lines lines_;
  double contentWidth_ = 0;  // grows when a drawn line is wider than the measured longest one
  qsizetype anchor_ = 0;
  qsizetype cursor_ = 0;
  bool selecting_ = false;
};
