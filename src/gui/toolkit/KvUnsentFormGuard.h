#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class KvAlert;
class QWidget;

// Keeps what the user typed into a form from going with one key: while the form holds texts
// other than those it held when last at rest (opened and filled in by the program, sent,
// printed), closing its window in any way (its close button, Ctrl+W, Escape) first asks whether
// to discard them or keep editing; Return and Escape keep editing. A form that holds nothing, or
// nothing new, closes at once. A form whose order may have gone out (its outcome unknown) says so
// in its question, which it asks whatever it holds, until it is at rest again. Main thread only.
class KvUnsentFormGuard : public QObject {
 public:
  // The form's texts, in a fixed order of its fields.
  using Contents = std::function<QStringList()>;
  explicit KvUnsentFormGuard(Contents contents, QObject* parent = nullptr);
  ~KvUnsentFormGuard() override;

  // What the form holds now is nothing to lose; a mark of a possibly sent order goes.
  void markAtRest();
  // The form's order went to the bank at `sentAt` and whether the bank carried it out is
  // unknown.
  void markPossiblySent(const QDateTime& sentAt);
  // When the form's order may have gone out; invalid when it is not so marked.
  const QDateTime& possiblySentAt() const { return possiblySentAt_; }
  // Whether the form holds typed text it did not hold at rest.
  bool hasUnsentContent() const;
  // True when `window` may close now. Otherwise the question shows as a sheet of `window` (once,
  // however often the window is closed meanwhile) and answers false; `discard` runs when the
  // user chooses to discard, keeping editing leaves the form as it is.
  bool allowsClose(QWidget* window, std::function<void()> discard);
  // Whether the question shows.
  bool isAsking() const;

 private:
  Contents contents_;
  QStringList atRest_;
  QDateTime possiblySentAt_;
  std::shared_ptr<KvAlert> question_;
};
