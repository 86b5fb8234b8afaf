/*
 * Declares an abstract interface through which settings of an analyser object are changed, one
 * setting per call, without knowing which manager does the work. It holds no state and has no
 * behaviour of its own, so checking, storing and notifying fall to the class that implements it.
 * The target object comes last in each setter. The bool result tells whether the object was
 * accepted, not whether anything changed.
 */
#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

// Forward declarations are enough because these types appear here only behind pointers and
// references. A caller that builds the optional colour argument needs the full definition of
// KvColor.
class KvCDAccount;
class KvCDAnalyserListObject;
class KvCDAnalyserObject;
class KvCDCategory;
class KvCDContact;
class KvColor;

// The setters of analyser-object settings, shared by the budget, chart and report managers.
// Each answers false, changing nothing, for a missing, deleted or context-less object or one of
// a kind the manager does not keep; true otherwise, also when the value was already equal (then
// nothing is stored and nobody is told). Main thread only.
class KvCAnalyserObjectManagerProtocol {
 public:
  // Virtual, so that an implementing manager can be destroyed through a pointer to this interface.
  virtual ~KvCAnalyserObjectManagerProtocol() = default;
  virtual bool changeNameForAnalyserObject(const QString& name, KvCDAnalyserObject* object) = 0;
  virtual bool changeCurrencyForAnalyserObject(const QString& isoCode,
                                               KvCDAnalyserObject* object) = 0;
  // The option travels as a plain integer, so the compiler does not restrict which values are
  // passed.
  virtual bool changeTransferFilterOptionForAnalyserObject(qint64 option,
                                                           KvCDAnalyserObject* object) = 0;
  // Active, inactive and old accounts have a flag each, set by separate calls; a caller that wants
  // a certain combination has to set all three.
  virtual bool changeIsAutoActiveAccountsForAnalyserObject(bool value,
                                                           KvCDAnalyserObject* object) = 0;
  virtual bool changeIsAutoInactiveAccountsForAnalyserObject(bool value,
                                                             KvCDAnalyserObject* object) = 0;
  virtual bool changeIsAutoOldAccountsForAnalyserObject(bool value, KvCDAnalyserObject* object) = 0;
  // Whether contacts are used, whether all are meant and whether the no-contact case counts are
  // three separate settings, as they are for categories below.
  virtual bool changeUseContactsForAnalyserObject(bool value, KvCDAnalyserObject* object) = 0;
  virtual bool changeIsAllContactsForAnalyserObject(bool value, KvCDAnalyserObject* object) = 0;
  virtual bool changeIsUsingNoContactObjectsForAnalyserObject(bool value,
                                                              KvCDAnalyserObject* object) = 0;
  virtual bool changeUseCategoriesForAnalyserObject(bool value, KvCDAnalyserObject* object) = 0;
  virtual bool changeIsAllCategoriesForAnalyserObject(bool value, KvCDAnalyserObject* object) = 0;
  virtual bool changeIsUsingNoCategoryObjectsForAnalyserObject(bool value,
                                                               KvCDAnalyserObject* object) = 0;
  virtual bool changeMergeSubcategoriesForAnalyserObject(bool value,
                                                         KvCDAnalyserObject* object) = 0;
  virtual bool changeUseTagsForAnalyserObject(bool value, KvCDAnalyserObject* object) = 0;
  // A setting apart from the one that turns tags on; the tag texts themselves are passed as one
  // string each, wanted and negative ones through different setters.
  virtual bool changeUseANDTagsForAnalyserObject(bool value, KvCDAnalyserObject* object) = 0;
  virtual bool changeTagsForAnalyserObject(const QString& tags, KvCDAnalyserObject* object) = 0;
  virtual bool changeTagsNegativeForAnalyserObject(const QString& tags,
                                                   KvCDAnalyserObject* object) = 0;
  virtual bool setAutoTimePeriodModeToActiveForAnalyserObject(bool active,
                                                              KvCDAnalyserObject* object) = 0;
  // Both dates required.
  virtual bool setTimePeriodStartDateEndDateForAnalyserObject(qint64 mode, const QDateTime& start,
                                                              const QDateTime& end,
                                                              KvCDAnalyserObject* object) = 0;
  // Accounts, contacts and categories are added and removed one at a time, so replacing a whole
  // selection takes several calls, each with its own result.
  virtual bool addAccountToAnalyserObject(KvCDAccount* account, KvCDAnalyserObject* object) = 0;
  virtual bool removeAccountFromAnalyserObject(KvCDAccount* account,
                                               KvCDAnalyserObject* object) = 0;
  virtual bool addContactToAnalyserObject(KvCDContact* contact, KvCDAnalyserObject* object) = 0;
  virtual bool removeContactFromAnalyserObject(KvCDContact* contact,
                                               KvCDAnalyserObject* object) = 0;
  virtual bool addCategoryToAnalyserObject(KvCDCategory* category, KvCDAnalyserObject* object) = 0;
  virtual bool removeCategoryFromAnalyserObject(KvCDCategory* category,
                                                KvCDAnalyserObject* object) = 0;
  // The last three setters take a list object instead of an analyser object, so the two kinds of
  // target cannot be mixed up without a cast.
  virtual bool changeNameForAnalyserListObject(const QString& name,
                                               KvCDAnalyserListObject* object) = 0;
  // An empty optional stands for no colour, which keeps that case apart from every real colour
  // value.
  virtual bool changeColorForAnalyserListObject(const std::optional<KvColor>& color,
                                                KvCDAnalyserListObject* object) = 0;
  virtual bool changeColorMarkedForAnalyserListObject(bool marked,
                                                      KvCDAnalyserListObject* object) = 0;
};
