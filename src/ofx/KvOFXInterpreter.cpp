/*
 * Walks the parse dictionary from "ofx_data" down through the OFX aggregates and their message
 * sets, and builds one response object per answer. interpret() first clears earlier results, then
 * interpretMessageSet() unrolls repeated elements, and interpretResponseDictWithMessageSetKey()
 * unwraps, builds and files each object before it joins its message-set list. The lists and maps
 * hold the same shared objects, so a change made through one is seen through the others.
 * Dictionaries are iterated in key order; only repeated elements of one name keep their list
 * order.
 */
#include "KvOFXInterpreter.h"

#include "KvOFXAccountInfoResponse.h"
#include "KvOFXCCStatementResponse.h"
#include "KvOFXFIProfileResponse.h"
#include "KvOFXSignOnResponse.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatus.h"

namespace {

// Indexed by MessageSet, so the order must match the enum. The names stop before the version
// digit: "BANKMSGSRSV1" begins with entry 2, Banking. No entry is the beginning of another, so at
// most one matches.
const char* const messageSetPrefixes[KvOFXInterpreter::MessageSetCount] = {
    "SIGNONMSGSRSV",    "SIGNUPMSGSRSV",   "BANKMSGSRSV",    "CREDITCARDMSGSRSV", "INVSTMTMSGSRSV",
    "INTERXFERMSGSRSV", "WIREXFERMSGSRSV", "BILLPAYMSGSRSV", "EMAILMSGSRSV",      "SECLISTMSGSRSV"};

// The dictionaries of a value: itself, or those of an array in order; nothing of other kinds.
QList<QVariantMap> dictionaries(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return {value.toMap()};
  QList<QVariantMap> out;
  if (value.typeId() == QMetaType::QVariantList)
    for (const QVariant& item : value.toList())
      if (item.typeId() == QMetaType::QVariantMap) out.append(item.toMap());
  return out;
}

// A transaction wrapper ("…TRNRS") holding its response several times ("<STMTRS>" twice: a
// statement per account) as one wrapper per response, each with the wrapper's ID and status, so
// that every one is read; any other dictionary as it is.
QList<QVariantMap> singleResponses(const QVariantMap& dict, const QString& key) {
  if (!key.endsWith(QStringLiteral("TRNRS"))) return {dict};
  QString responseName = key;
  // Cuts the three letters "TRN" out of the ending: "STMTTRNRS" has 9 characters, so 3 are removed
  // at index 4, leaving "STMTRS".
  responseName.remove(responseName.size() - 5, 3);
  const QList<QVariantMap> responses = dictionaries(dict.value(responseName));
  if (responses.size() < 2) return {dict};
  QList<QVariantMap> out;
  for (const QVariantMap& response : responses) {
    // The copy keeps TRNUID and STATUS, and the insert replaces the list by one response. Two
    // STMTRS thus give two wrappers with the same ID, which later share one entry in the per-ID
    // map.
    QVariantMap single = dict;
    single.insert(responseName, response);
    out.append(single);
  }
  return out;
}

}  // namespace

KvOFXInterpreter::KvOFXInterpreter(const QVariantMap& parserDict) : parserDict_(parserDict) {}
KvOFXInterpreter::~KvOFXInterpreter() = default;

void KvOFXInterpreter::reset() {
  signOnResponse_.reset();
  fiProfileResponse_.reset();
  responseObjects_.clear();
  responseObjectsPerTranUID_.clear();
  responseObjectsPerSGMLKey_.clear();
  statusObjects_.clear();
  for (auto& list : messageSets_) list.clear();
}

bool KvOFXInterpreter::interpret() {
  reset();
  const QVariant data = parserDict_.value(QStringLiteral("ofx_data"));
  // Leaves all results empty, as reset() has already run.
  if (data.typeId() != QMetaType::QVariantMap) return false;
  bool found = false;
  // Two concatenated documents give an array of OFX aggregates: each is read, in order.
  for (const QVariantMap& ofx : dictionaries(data.toMap().value(QStringLiteral("OFX")))) {
    // An empty aggregate does not count as found, so a body with nothing else returns false.
    if (ofx.isEmpty()) continue;
    found = true;
    for (auto it = ofx.cbegin(); it != ofx.cend(); ++it)
      for (const QVariantMap& messageSet : dictionaries(it.value()))
        interpretMessageSet(it.key(), messageSet);
  }
  return found;
}

void KvOFXInterpreter::interpretMessageSet(const QString& name, const QVariantMap& messageSet) {
  for (auto it = messageSet.cbegin(); it != messageSet.cend(); ++it) {
    // Plain values such as texts directly in a message set produce no response.
    if (it->typeId() != QMetaType::QVariantMap && it->typeId() != QMetaType::QVariantList) continue;
    for (const QVariantMap& dict : dictionaries(it.value()))
      for (const QVariantMap& single : singleResponses(dict, it.key()))
        addResponseToMessageSet(interpretResponseDictWithMessageSetKey(single, it.key()), name);
  }
}

KvOFXInterpreter::ResponsePtr KvOFXInterpreter::interpretResponseDictWithMessageSetKey(
    const QVariantMap& dict, const QString& key) {
  // For a wrapper this is the wrapper's own STATUS, which is passed on to the response inside; for
  // an unwrapped entry such as SONRS it is the entry's STATUS.
  std::shared_ptr<KvOFXStatus> status;
  if (const auto statusDict = KvOFXAggregate::dictValue(dict, QStringLiteral("STATUS")))
    status = std::make_shared<KvOFXStatus>(*statusDict);
  std::optional<QString> transactionUID;
  QString responseName = key;
  std::optional<QVariantMap> content = dict;
  if (key.endsWith(QStringLiteral("TRNRS"))) {
    transactionUID = KvOFXAggregate::textValue(dict, QStringLiteral("TRNUID"));
    responseName.remove(responseName.size() - 5, 3);  // "…TRNRS" → "…RS"
    // None when the wrapper carries no response, for example only an ID and a status. An empty
    // response is still created below, so that this status can be reached.
    content = KvOFXAggregate::dictValue(dict, responseName);
  }
  ResponsePtr response = createResponseObjectForKeyAndResponseDict(responseName, content);
  // Set only when a STATUS was read here, so that whatever the response's constructor stored is
  // not overwritten with null.
  if (status) response->setStatus(status);
  if (transactionUID) response->setTransactionUID(*transactionUID);
  // Inserting replaces: when an ID occurs again, the last status stays, while the response lists
  // below keep every object.
  if (response->status() && !response->transactionUID().isEmpty())
    statusObjects_.insert(response->transactionUID(), response->status());
  // The name stored is the one already stripped of "TRN", the same one used as key for
  // responsesForKey().
  response->setTransactionWrapperName(responseName);
  response->setOriginalParseData(content);
  responseObjects_.append(response);
  responseObjectsPerSGMLKey_[responseName].append(response);
  if (!response->transactionUID().isEmpty())
    responseObjectsPerTranUID_[response->transactionUID()].append(response);
  return response;
}

KvOFXInterpreter::ResponsePtr KvOFXInterpreter::createResponseObjectForKeyAndResponseDict(
    const QString& key, const std::optional<QVariantMap>& dict) {
  const QVariantMap content = dict.value_or(QVariantMap());
  if (key == u"SONRS") {
    // A later sign-on answer replaces this pointer; the earlier object stays in the lists it was
    // filed in. The profile below behaves the same.
    signOnResponse_ = dict ? std::make_shared<KvOFXSignOnResponse>(content)
                           : std::make_shared<KvOFXSignOnResponse>();
    return signOnResponse_;
  }
  if (key == u"PROFRS") {
    fiProfileResponse_ = dict ? std::make_shared<KvOFXFIProfileResponse>(content)
                              : std::make_shared<KvOFXFIProfileResponse>();
    return fiProfileResponse_;
  }
  if (key == u"ACCTINFORS")
    return dict ? std::make_shared<KvOFXAccountInfoResponse>(content)
                : std::make_shared<KvOFXAccountInfoResponse>();
  if (key == u"STMTRS")
    return dict ? std::make_shared<KvOFXStatementResponse>(content)
                : std::make_shared<KvOFXStatementResponse>();
  if (key == u"CCSTMTRS")
    return dict ? std::make_shared<KvOFXCCStatementResponse>(content)
                : std::make_shared<KvOFXCCStatementResponse>();
  // Names without a class of their own still give a base response, so their status, ID and parse
  // data are kept.
  return dict ? std::make_shared<KvOFXResponse>(content) : std::make_shared<KvOFXResponse>();
}

void KvOFXInterpreter::addResponseToMessageSet(const ResponsePtr& response,
                                               const QString& messageSetName) {
  for (int set = 0; set < MessageSetCount; ++set) {
    // A prefix test, so that the version number at the end of the set's name does not matter.
    if (messageSetName.startsWith(QLatin1String(messageSetPrefixes[set]))) {
      messageSets_[set].append(response);
      return;
    }
  }
}

// Expects the name without "TRN", such as "STMTRS". Lists are created only by appending, so a
// returned list is not empty; constFind keeps a failed lookup from adding an entry.
std::optional<KvOFXInterpreter::ResponseList> KvOFXInterpreter::responsesForKey(
    const QString& responseName) const {
  const auto it = responseObjectsPerSGMLKey_.constFind(responseName);
  return it == responseObjectsPerSGMLKey_.cend() ? std::nullopt : std::optional<ResponseList>(*it);
}

std::optional<KvOFXInterpreter::ResponseList> KvOFXInterpreter::responsesForTransactionUID(
    const QString& transactionUID) const {
  const auto it = responseObjectsPerTranUID_.constFind(transactionUID);
  return it == responseObjectsPerTranUID_.cend() ? std::nullopt : std::optional<ResponseList>(*it);
}
