/*
 * Decides whether a form's window may close by comparing the form's texts with a copy taken when
 * it was last at rest. markAtRest takes the copy and clears the sent mark; allowsClose agrees at
 * once when nothing would be lost, and otherwise shows a question, answers false and leaves what
 * follows to the discard callback. Before the first markAtRest the copy is empty, so any text that
 * is not blank counts as unsent.
 */
#include "KvUnsentFormGuard.h"

#include <QtWidgets/QWidget>

#include "KvAlert.h"
#include "KvCDateFormatter.h"
#include "KvError.h"
#include "Localization.h"

#include <algorithm>

KvUnsentFormGuard::KvUnsentFormGuard(Contents contents, QObject* parent)
    : QObject(parent), contents_(std::move(contents)) {}

KvUnsentFormGuard::~KvUnsentFormGuard() {
  if (question_) question_->closeDialogWithoutResult();
}

void KvUnsentFormGuard::markAtRest() {
  atRest_ = contents_ ? contents_() : QStringList();
  possiblySentAt_ = QDateTime();
}

void KvUnsentFormGuard::markPossiblySent(const QDateTime& sentAt) { possiblySentAt_ = sentAt; }

bool KvUnsentFormGuard::hasUnsentContent() const {
  if (!contents_) return false;
  const QStringList now = contents_();
  // Emptied again by the user: nothing is lost.
  if (std::all_of(now.begin(), now.end(),
                  [](const QString& text) { return text.trimmed().isEmpty(); }))
    return false;
  // Keeps at(i) below within atRest_. With Rent and 100 at rest, Rent and 120 is unsent, while a
  // mere space added after Rent is not, as both sides are trimmed.
  if (now.size() != atRest_.size()) return true;
  for (qsizetype i = 0; i < now.size(); ++i)
    if (now.at(i).trimmed() != atRest_.at(i).trimmed()) return true;
  return false;
}

// question_ stays set after the alert has gone, so the pointer alone does not tell.
bool KvUnsentFormGuard::isAsking() const { return question_ && question_->isShown(); }

bool KvUnsentFormGuard::allowsClose(QWidget* window, std::function<void()> discard) {
  if (isAsking()) return false;
  const bool possiblySent = possiblySentAt_.isValid();
  if (!possiblySent && !hasUnsentContent()) return true;
  KvErrorPtr question =
      possiblySent
          ? KvError::questionWithInfoText(
                kvp::tr("_UNSENT_FORM_MAY_BE_SENT_TITLE"),
                kvp::tr("_UNSENT_FORM_MAY_BE_SENT_DESC")
                    .replace(QLatin1String("%@"),
                             KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(
                                 possiblySentAt_)))
          : KvError::questionWithInfoText(kvp::tr("_UNSENT_FORM_TITLE"),
                                          kvp::tr("_UNSENT_FORM_DESC"));
  const QPointer<KvUnsentFormGuard> self(this);
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_UNSENT_FORM_DISCARD"), this,
      [self, discard = std::move(discard)](QObject*, const QVariant&) {
        // Comes before discard, so that a close started there finds neither new text nor a sent
        // mark to ask about.
        if (self) self->markAtRest();
        if (discard) discard();
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  // The way out (Escape, Ctrl+W, the window's close) and the default (Return): the work stays.
  question
      ->addButtonWithNameTargetActionParameterObject(kvp::tr("_UNSENT_FORM_KEEP_EDITING"), nullptr,
                                                     {}, QVariant())
      ->setKeyEquivalent(QStringLiteral("\r"));
  question_ = std::make_shared<KvAlert>(question);
  question_->showForWindow(window);
  return false;
}
