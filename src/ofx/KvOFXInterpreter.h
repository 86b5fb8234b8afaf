#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <array>
#include <memory>
#include <optional>

class KvOFXFIProfileResponse;
class KvOFXResponse;
class KvOFXSignOnResponse;
class KvOFXStatus;

// Turns the parse dictionary of one OFX answer or file into response objects and files each
// one object three ways: by message set, by response-aggregate name and by transaction ID; the
// status of every answered transaction is kept by its ID. Several OFX aggregates, and a message
// set that occurs more than once, are each interpreted in document order. Used by one thread.
class KvOFXInterpreter {
 public:
  using ResponsePtr = std::shared_ptr<KvOFXResponse>;
  using ResponseList = QList<ResponsePtr>;

  // The message sets with an array of their own, in the order their name prefixes are tested.
  enum MessageSet {
    SignOn,
    SignUp,
    Banking,
    CreditCard,
    Investment,
    InterbankFunds,
    WireFunds,
    BillPayment,
    EMail,
    SecurityList,
    MessageSetCount
  };

  // `initWithParserDict:`.
  explicit KvOFXInterpreter(const QVariantMap& parserDict);
  ~KvOFXInterpreter();

  // Clears everything and reads the dictionary; yes when the body has an "OFX" aggregate with at
  // least one entry (even if nothing in it was recognised).
  bool interpret();
  void reset();

  const std::shared_ptr<KvOFXSignOnResponse>& signOnResponse() const { return signOnResponse_; }
  const std::shared_ptr<KvOFXFIProfileResponse>& fiProfileResponse() const {
    return fiProfileResponse_;
  }
  const ResponseList& allResponses() const { return responseObjects_; }
  const QMap<QString, ResponseList>& allResponsesWithTransactionUID() const {
    return responseObjectsPerTranUID_;
  }
  const QMap<QString, std::shared_ptr<KvOFXStatus>>& allStatusObjects() const {
    return statusObjects_;
  }
  std::optional<ResponseList> responsesForKey(const QString& responseName) const;
  std::optional<ResponseList> responsesForTransactionUID(const QString& transactionUID) const;

  const ResponseList& messageSetResponses(MessageSet set) const { return messageSets_[set]; }
  const ResponseList& signonMsgSetResponses() const { return messageSets_[SignOn]; }
  const ResponseList& signupMsgSetResponses() const { return messageSets_[SignUp]; }
  const ResponseList& bankingMsgSetResponses() const { return messageSets_[Banking]; }
  const ResponseList& creditCardMsgSetResponses() const { return messageSets_[CreditCard]; }
  const ResponseList& investmentMgsSetResponses() const { return messageSets_[Investment]; }
  const ResponseList& interbankFundsMsgSetResponses() const { return messageSets_[InterbankFunds]; }
  const ResponseList& wireFundsMsgSetResponses() const { return messageSets_[WireFunds]; }
  const ResponseList& billPaymentMsgSetResponses() const { return messageSets_[BillPayment]; }
  const ResponseList& emailMsgSetReponses() const { return messageSets_[EMail]; }
  const ResponseList& investmentSecListMsgSetResponses() const {
    return messageSets_[SecurityList];
  }

  // One response of the entry `key` (a "…TRNRS" wrapper or a response aggregate), filed
  // everywhere but in a message-set array.
  ResponsePtr interpretResponseDictWithMessageSetKey(const QVariantMap& dict, const QString& key);
  // The class of the response name read from `dict` (none: an empty response of that class).
  ResponsePtr createResponseObjectForKeyAndResponseDict(const QString& key,
                                                        const std::optional<QVariantMap>& dict);
  // Appends to the array of the first prefix that begins `messageSetName`; no match, no array.
  void addResponseToMessageSet(const ResponsePtr& response, const QString& messageSetName);

 private:
  void interpretMessageSet(const QString& name, const QVariantMap& messageSet);

  QVariantMap parserDict_;
  std::shared_ptr<KvOFXSignOnResponse> signOnResponse_;
  std::shared_ptr<KvOFXFIProfileResponse> fiProfileResponse_;
  ResponseList responseObjects_;
  QMap<QString, ResponseList> responseObjectsPerTranUID_;
  QMap<QString, ResponseList> responseObjectsPerSGMLKey_;
  QMap<QString, std::shared_ptr<KvOFXStatus>> statusObjects_;
  std::array<ResponseList, MessageSetCount> messageSets_;
};
