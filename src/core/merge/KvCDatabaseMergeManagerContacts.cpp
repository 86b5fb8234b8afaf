// The contacts phase: match the contacts, merge the fields of every pair by the winner rule or by
// asking, then the details and the picture files. A takes B's values through the contact's own
// setters, so every value taken from B carries the merge's change date.

#include "KvCDatabaseMergeManager.h"

#include "Localization.h"

#include "KvCDContact.h"
#include "KvCDEntityObject.h"
#include "KvCTagKeywordManager.h"
#include "KvColor.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

namespace {

QString contactMergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

QVariant contactMergeObject(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

// An image_name that begins with '#' does not count as a picture, just like an empty one:
// "anna.png" gives true, "#anna" and "" give false. contactPictureForQuestion then shows a
// placeholder.
bool hasContactPicture(const kvp::ManagedObject* contact) {
  const QString name = contact->stringValue(QStringLiteral("image_name"));
  return !name.isEmpty() && !name.startsWith('#');
}

// The stored value through the contact's ordinary setter: the change is stamped.
void takeContactValue(kvp::ManagedObject* a, const QString& key, const QVariant& value) {
  a->setValueForKey(value, key);
  // An object of another class keeps the new value but gets no new change date, since the cast
  // yields null.
  if (auto* entity = dynamic_cast<KvCDEntityObject*>(a)) entity->updateLastChangeDate();
}

}  // namespace

// A's database is asked first and B's only when A's gave a null image, so if both sides hold a
// picture under this name, A's is used. A null result means that neither side delivered one.
QImage KvCDatabaseMergeManager::contactImageNamed(const QString& name) {
  if (name.isEmpty()) return QImage();
  QImage image = askDelegateForContactImageWithNameForDatabaseURL(name, m_databaseAURL);
  if (image.isNull())
    image = askDelegateForContactImageWithNameForDatabaseURL(name, m_databaseBURL);
  return image;
}

bool KvCDatabaseMergeManager::mergeContactsWithErrorMinProgressMaxProgress(KvErrorPtr* error,
                                                                           float min, float max) {
  // Maps a share of this phase onto the caller's progress range: with min 0.4 and max 0.6, at(0.5)
  // gives 0.4 + 0.5 * 0.2 = 0.5.
  const auto at = [&](float f) { return min + f * (max - min); };
  updateGuiProgressDescription(contactMergeText("_MERGE_CONTACTS"));
  const auto contactsB = allContactsOfMocWithError(m_mocB.get(), error);
  if (!contactsB) return false;
  // The matching has to be done before the loop, which looks each contact of B up in
  // mappedContacts.
  if (!buildContactsMapTableWithWithBCContactsWithError(*contactsB, error)) return false;
  updateGuiProgressTo(at(0.2f));
  // Cancelling skips the merge of the fields but is no error: the steps below are still called,
  // and the phase returns true unless one of them fails.
  if (mappedContacts.count() > 0 && !isThreadCancelled()) {
    for (kvp::ManagedObject* b : *contactsB) {
      // The table is keyed by B's contact and yields A's. A contact without an entry, or whose
      // partner is not a KvCDContact, is passed over.
      const auto a = mappedContacts.objectForKey(b);
      if (a && dynamic_cast<KvCDContact*>(*a) && !mergeContactAWithContactBWithError(*a, b, error))
        return false;
    }
  }
  updateGuiProgressTo(at(0.6f));
  // From here on each step runs only if the one before it succeeded, and the first failure ends
  // the phase.
  if (!mergeEmailsWithError(error) || !mergePhoneNumbersWithError(error)) return false;
  updateGuiProgressTo(at(0.7f));
  if (!mergeOtherNamesWithError(error) || !mergeAddressesWithError(error)) return false;
  updateGuiProgressTo(at(0.8f));
  if (!mergeContactAccountRelationsWithError(error)) return false;
  updateGuiProgressTo(at(0.9f));
  if (!mergeContactImageFiles(error)) return false;
  updateGuiProgressTo(at(0.98f));
  // B's contacts are refreshed only now, when the steps that may still read them are through.
  // After an early return they stay as they are.
  for (kvp::ManagedObject* b : *contactsB) m_mocB->refreshObject(b, false);
  return true;
}

// Gives the question either the contact's own picture or a placeholder. The picture comes from the
// contact's own database, chosen by isA. If it is named but cannot be loaded, the result is an
// empty QVariant and not the placeholder. tintFrom must not be null when the contact has no
// picture, because the placeholder's symbol is read from it.
QVariant KvCDatabaseMergeManager::contactPictureForQuestion(kvp::ManagedObject* contact, bool isA,
                                                            kvp::ManagedObject* tintFrom) {
  if (hasContactPicture(contact)) {
    const QImage image = askDelegateForContactImageWithNameForDatabaseURL(
        contact->stringValue(QStringLiteral("image_name")), isA ? m_databaseAURL : m_databaseBURL);
    return image.isNull() ? QVariant() : QVariant(image);
  }
  // The placeholder follows A's present values, which already hold the earlier answers.
  auto* a = dynamic_cast<KvCDContact*>(tintFrom);
  const std::optional<KvColor> tint = a ? a->colorObject() : std::nullopt;
  const QColor color = tint ? tint->systemColor() : QColor(Qt::black);
  const QString symbol = tintFrom->boolValue(QStringLiteral("is_person"))
                             ? QStringLiteral("contact_person")
                             : QStringLiteral("contact_company");
  // The renderer is optional. Without one, or when it returns a null image, the result is a file
  // name such as contact_person.svg, so the receiver has to cope with an image, a string and an
  // empty value.
  if (m_symbolRenderer) {
    const QImage picture = m_symbolRenderer(symbol, color);
    if (!picture.isNull()) return picture;
  }
  return symbol + QStringLiteral(".svg");
}

// Merges one matched pair, with all writes below going to A. Differing fields follow the winner or
// the user's answer, apart from a few further down that have rules of their own. Every exit
// returns true, so the result does not tell whether the pair was finished or the merge was
// cancelled halfway.
bool KvCDatabaseMergeManager::mergeContactAWithContactBWithError(kvp::ManagedObject* a,
                                                                 kvp::ManagedObject* b,
                                                                 KvErrorPtr*) {
  auto* contactA = dynamic_cast<KvCDContact*>(a);
  auto* contactB = dynamic_cast<KvCDContact*>(b);
  if (!contactA || !contactB) return true;
  const QString stamp = QStringLiteral("sync_last_change_date");
  // The winner has to be settled before the first field is taken: takeContactValue renews A's
  // change date, and a later comparison would see that new date. Null means that neither side wins
  // and the user is asked.
  kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(
      a->dateValue(stamp), a, b->dateValue(stamp), b);
  const bool bWins = w == b;
  const bool noWinner = !w;

  // The pictures are fetched once per pair, and only when a question shows them.
  std::optional<std::optional<QVariantMap>> info;
  // The outer optional says whether the pictures were fetched, the inner one is the result, which
  // may itself be empty. With a single level an empty result would be fetched again for every
  // question.
  const auto imagesInfo = [&]() {
    if (!info) info = contactImagesUserInfo(a, b);
    return *info;
  };
  const auto ask = [&](const char* key, bool both, const char* highlight) {
    return askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
        contactMergeText(key), contactMergeObject(a), contactMergeObject(b), both,
        QLatin1String(highlight), imagesInfo(), QVariant());
  };
  // B wins: taken; no winner: asked. The answer, or 1 when nothing was asked.
  const auto decide = [&](const char* question, bool both, const char* highlight) -> quint64 {
    // A winner settles the field without a question, even where both values could be kept.
    // AnswerBoth can therefore come only from the user.
    if (bWins) return AnswerTakeB;
    if (noWinner) return ask(question, both, highlight);
    return AnswerKeepA;
  };

  struct TextField {
    const char* key;
    const char* question;
  };
  // These fields can only come from one side or the other. Each is decided by itself, so with no
  // winner A may end up with its own first name and B's last name.
  for (const TextField& field : {TextField{"first_name", "_CONTACT_CONFLICT_FIRST_NAME"},
                                 TextField{"last_name", "_CONTACT_CONFLICT_LAST_NAME"},
                                 TextField{"name_prefix", "_CONTACT_CONFLICT_NAME_PREFIX"},
                                 TextField{"name_suffix", "_CONTACT_CONFLICT_NAME_SUFFIX"},
                                 TextField{"company_name", "_CONTACT_CONFLICT_COMPANY_NAME"}}) {
    // Checked before each field, as the merge may have been cancelled during the question before.
    // Fields already taken stay in A, and the raising of A's date at the end is skipped.
    if (isThreadCancelled()) return true;
    const QString key = QLatin1String(field.key);
    // A missing text and an empty one are alike.
    if (a->stringValue(key) == b->stringValue(key)) continue;
    // What is written is B's stored value and not the string used for the comparison, so a value
    // that is null in B arrives as null in A.
    if (decide(field.question, false, field.key) == AnswerTakeB)
      takeContactValue(a, key, b->primitiveValueForKey(key));
  }

  if (isThreadCancelled()) return true;
  // The comparison has to stand first: decide may put a question to the user, which must not
  // happen for equal values. The same holds for the nickname below.
  if (a->boolValue(QStringLiteral("is_person")) != b->boolValue(QStringLiteral("is_person")) &&
      decide("_CONTACT_CONFLICT_IS_PERSON", false, "is_person") == AnswerTakeB)
    takeContactValue(a, QStringLiteral("is_person"),
                     b->primitiveValueForKey(QStringLiteral("is_person")));

  if (isThreadCancelled()) return true;
  if (a->stringValue(QStringLiteral("nick_name")) != b->stringValue(QStringLiteral("nick_name")) &&
      decide("_CONTACT_CONFLICT_NICK_NAME", false, "nick_name") == AnswerTakeB)
    takeContactValue(a, QStringLiteral("nick_name"),
                     b->primitiveValueForKey(QStringLiteral("nick_name")));

  if (isThreadCancelled()) return true;
  {
    const std::optional<KvColor> colorA = contactA->colorObject();
    const std::optional<KvColor> colorB = contactB->colorObject();
    // A colour that only B has is taken whoever won, and one that only A has stays. The winner or
    // the user decides only when both have a colour and the two differ.
    if (!colorA && colorB)
      contactA->setColorObject(colorB);
    else if (colorA && colorB && !colorA->isEqualToColor(*colorB) &&
             decide("_CONTACT_CONFLICT_COLOR", false, "color") == AnswerTakeB)
      contactA->setColorObject(colorB);
  }

  // Comment and key words may keep both sides.
  for (const bool isComment : {true, false}) {
    if (isThreadCancelled()) return true;
    const QString key = isComment ? QStringLiteral("comment") : QStringLiteral("keywords");
    const QString valueA = a->stringValue(key), valueB = b->stringValue(key);
    if (valueA == valueB) continue;
    const quint64 answer =
        decide(isComment ? "_CONTACT_CONFLICT_COMMENT" : "_CONTACT_CONFLICT_KEYWORDS", true,
               isComment ? "comment" : "keywords");
    // With AnswerBoth and an empty value in B neither branch applies: A stays as it is and gets no
    // new date.
    if (answer == AnswerTakeB) {
      takeContactValue(a, key, b->primitiveValueForKey(key));
    } else if (answer == AnswerBoth && !valueB.isEmpty()) {
      // With nothing in A there is nothing to join, and B's value alone avoids a comment that
      // begins with an empty line.
      if (valueA.isEmpty()) {
        takeContactValue(a, key, valueB);
      } else if (isComment) {
        // A's text comes first and B's on a new line. The form of arg with two arguments replaces
        // both marks in one pass, so a "%2" typed into A's comment is not taken for a mark.
        takeContactValue(a, key, QStringLiteral("%1\n%2").arg(valueA, valueB));
      } else {
        // A's key words keep their order and B's follow if they are not there yet: "home, work"
        // and "work, club" become home, work, club. The comparison is case-sensitive.
        QStringList tags = KvCTagKeywordManager::tagsFromString(valueA);
        for (const QString& tag : KvCTagKeywordManager::tagsFromString(valueB))
          if (!tags.contains(tag)) tags << tag;
        takeContactValue(a, key, KvCTagKeywordManager::tagsStringFromTagsArray(tags));
      }
    }
  }

  if (isThreadCancelled()) return true;
  const QString imageKey = QStringLiteral("image_name");
  if (a->stringValue(imageKey) != b->stringValue(imageKey)) {
    // If A won, this stays false and no question follows.
    bool take = bWins;
    if (noWinner) {
      // This question shows the two pictures instead of the contacts, so they are fetched here and
      // not through imagesInfo. Both calls pass a as the source of the tint.
      const QVariant pictureA = contactPictureForQuestion(a, true, a);
      const QVariant pictureB = contactPictureForQuestion(b, false, a);
      take =
          askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              contactMergeText("_CONTACT_CONFLICT_IMAGE")
                  .arg(contactA->representation_name_no_nickname()),
              pictureA, pictureB, false, QString(), std::nullopt, QVariant()) == AnswerTakeB;
    }
    // Only the name is taken here. The files are dealt with by mergeContactImageFiles after all
    // pairs are through.
    if (take) takeContactValue(a, imageKey, b->primitiveValueForKey(imageKey));
  }
  if (isThreadCancelled()) return true;

  const QString syncKey = QStringLiteral("addressbook_sync");
  // The stored values are read because null, false and true have to be told apart. A null in A
  // takes B's value, a null in B leaves A alone, and two different values become true whoever won.
  const QVariant syncA = a->primitiveValueForKey(syncKey), syncB = b->primitiveValueForKey(syncKey);
  if (syncA.isNull() && !syncB.isNull())
    takeContactValue(a, syncKey, syncB);
  else if (!syncA.isNull() && !syncB.isNull() && syncA.toBool() != syncB.toBool())
    takeContactValue(a, syncKey, true);

  const QString idKey = QStringLiteral("unique_id");
  const QString idA = a->stringValue(idKey), idB = b->stringValue(idKey);
  // An empty ID in A is filled from B whoever won. If both have one and they differ, B's is taken
  // only when B won; without a winner A keeps its own, and no question is asked. An empty ID in B
  // overwrites nothing.
  if (!idB.isEmpty() && (idA.isEmpty() || (bWins && idA != idB))) takeContactValue(a, idKey, idB);

  // A is left no older than B: a conflict answered with A's values would otherwise keep B's later
  // date standing, and the next synchronisation would hand the contact to B's values the user
  // just turned down. Never later than the merge clock, never earlier than a stamp just given.
  QDateTime raised = b->dateValue(stamp);
  // With A at 10:00, B at 12:00 and the merge clock at 11:00, raised becomes 11:00 and A gets it.
  // If A was stamped 11:30 by a field just taken, it keeps 11:30. Without a valid date in B
  // nothing happens.
  if (raised.isValid()) {
    if (m_currentSyncDate.isValid() && raised > m_currentSyncDate) raised = m_currentSyncDate;
    const QDateTime dateA = a->dateValue(stamp);
    if (!dateA.isValid() || dateA < raised) a->setPrimitiveValueForKey(raised, stamp);
  }
  return true;
}
