#pragma once

#include <QtCore/QPointer>

#include <optional>

#include "KvView.h"

class KvCDAnalyserListObject;
class KvColorMarkView;
class KvImageView;
class KvLabel;

// The one family of the analyses list's cells (chart, report and folder cell): icon, name in
// bold, a second line and the colour mark behind the name, indented by `shifting` (at most half
// the width). The kinds differ only in the data of `Kind` and in what they read from their
// object. A cell listens to its manager only while it sits in a superview and is not hidden: it
// unregisters when hidden (the table parks scrolled-out cells hidden), when taken out of its row,
// when its manager changes and when destroyed, and reads its object again when it starts
// listening after it missed something. Flipped. Object and manager are not owned. Main
// thread only.
class KvAnalysesListCell : public KvView {
 public:
  // What sets the three kinds apart.
  struct Kind {
    const char* identifier;            // the reuse identifier (the cell's object name)
    const char* emptyNameKey;          // the name shown for an object without one
    double iconBox;                    // the width of the icon column
    std::optional<double> svgMaxSide;  // the icon's largest side, none: not limited
  };

  KvAnalysesListCell(const Kind& kind, const QRectF& frame, QWidget* parent);
  ~KvAnalysesListCell() override;
  KvAnalysesListCell(const KvAnalysesListCell&) = delete;
  KvAnalysesListCell& operator=(const KvAnalysesListCell&) = delete;

  const Kind& kind() const { return kind_; }
  // The object shown, or none.
  virtual KvCDAnalyserListObject* representedObject() const = 0;
  double shifting() const { return shifting_; }
  // Lays out again when the value differs.
  void setShifting(double shifting);
  // True while registered with the manager.
  bool isListening() const { return listening_; }
  // Dark: the row is selected (every text and the icon take the selection font colour).
  void setBackgroundStyleDark(bool dark);
  bool backgroundStyleIsDark() const { return dark_; }
  // Re-reads the object (texts, icon, mark) and lays out again.
  virtual void updateFromObject() = 0;

  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* subTitleLabel() const { return subTitleLabel_; }
  KvImageView* imageView() const { return imageView_; }
  KvColorMarkView* colorMarkView() const { return colorMarkView_; }
  // The icon's file name shown now (chart and report cells); empty before the first.
  const QString& svgFileName() const { return svgFileName_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void setVisible(bool visible) override;
  void layoutSubviews() override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // The kind's manager: whether there is one, and registering with it or leaving it.
  virtual bool hasManager() const = 0;
  virtual void listenToManager(bool on) = 0;
  // Registers or unregisters as the cell's place and manager now ask; call after a change of
  // either. Starting to listen reads the object again.
  void updateRegistration();
  // Leaves the manager before it is forgotten or replaced.
  void stopListening();
  // The shared part of an update: the name (or the kind's empty-name text, "?" without object),
  // the second line and the colour mark; then lays out again.
  void showObject(KvCDAnalyserListObject* object, const QString& secondLine);
  // Shows the icon of this name unless it shows already; the new icon keeps the tint of the old.
  void showIconNamed(const QString& name);
  void clearIcon();
  // The icon's colours for the selection state (the folder cell tints it differently).
  virtual void applyIconColor(const KvColor& color);
  // Extra controls of a kind (the folder cell's indicator), placed over the icon box.
  virtual void layoutExtras(const QRectF& /*indented*/) {}
  virtual void applyExtraColor(const KvColor& /*color*/) {}

 private:
  void applyColors();

  Kind kind_;
  double shifting_ = 0;
  bool dark_ = false;
  bool listening_ = false;
  bool hiddenByOwner_ = false;  // hidden through setVisible, not by a move to another parent
  bool stale_ = false;          // it stopped listening since it last read its object
  QString svgFileName_;
  KvColorMarkView* colorMarkView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvLabel* subTitleLabel_ = nullptr;
  KvImageView* imageView_ = nullptr;
};
