#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvHBCIBPDObject;
class KvHBCICacheDataController;
class KvHBCIOnlineAccountSettings;
class KvHBCIResultBankMessage;
class KvHBCIUPDObject;

// One segment of a parsed answer (see KvHBCIMessageParser).
using ParsedSegmentDict = QVariantMap;

// Evaluates one parsed bank answer: walks its segments in order and turns return codes into
// flags, bank messages and continuation references; builds and updates the bank parameter data,
// the user parameter data and bank keys in the banking cache (only for the bank of the account
// settings); and collects the job answers unchanged for the dialog.
//
// An interpreter serves one answer on one thread: create it, call `interpretMessageAccountSettings`
// once, read the results, discard it. Not copyable.
class KvHBCIMessageInterpreter {
 public:
  // Uses `cache`, or the shared banking cache when null.
  explicit KvHBCIMessageInterpreter(std::shared_ptr<KvHBCICacheDataController> cache = nullptr);
  ~KvHBCIMessageInterpreter();
  KvHBCIMessageInterpreter(const KvHBCIMessageInterpreter&) = delete;
  KvHBCIMessageInterpreter& operator=(const KvHBCIMessageInterpreter&) = delete;

  // Clears the results, then walks the answer with the frame check. True when every segment was
  // handled and the frame is sound; the results are valid as far as the walk got either way, and
  // what earlier segments changed in the cache stays changed.
  bool interpretMessageAccountSettings(const std::optional<QList<ParsedSegmentDict>>& segments,
                                       const KvHBCIOnlineAccountSettings* settings);
  // The walk itself, with or without the frame check (first HNHBK, last HNHBS, same message
  // number). False for no or no segments, or at the first handler that fails.
  bool interpretMessageCheckForHeadAndEndSegmentAccountSettings(
      const QList<ParsedSegmentDict>& segments, bool checkFrame,
      const KvHBCIOnlineAccountSettings* settings);

  // The segment code of a parsed segment, or none (the outs untouched) when its header or code is
  // missing or empty; otherwise stores the header's version and reference segment (each may be
  // none) into the outs given.
  static std::optional<QString> kennungOfSegmentDictVersionBezugssegment(
      const ParsedSegmentDict& segment, std::optional<qint64>* version,
      std::optional<qint64>* reference);

  // --- results ---
  const std::shared_ptr<KvHBCIBPDObject>& foundBPD() const { return foundBPD_; }
  const std::shared_ptr<KvHBCIUPDObject>& foundUPD() const { return foundUPD_; }
  const std::optional<QString>& foundDialogID() const { return foundDialogID_; }
  // The message number of the answer's head, and the message it names as the one it answers
  // (its dialog ID and number); none where the head leaves them out.
  const std::optional<qint64>& foundMessageNumber() const { return foundMessageNumber_; }
  const std::optional<QString>& foundReferenceDialogID() const { return foundReferenceDialogID_; }
  const std::optional<qint64>& foundReferenceMessageNumber() const {
    return foundReferenceMessageNumber_;
  }
  const std::optional<QString>& foundSystemID() const { return foundSystemID_; }
  bool foundError() const { return foundError_; }
  bool foundSuccessful() const { return foundSuccessful_; }
  bool foundChallangeRequired() const { return foundChallangeRequired_; }
  bool foundDialogEnd() const { return foundDialogEnd_; }
  bool foundNoDataAvailable() const { return foundNoDataAvailable_; }
  const std::optional<QStringList>& foundAllowedTANs() const { return foundAllowedTANs_; }
  bool resetSystemIDifDialogInit() const { return resetSystemIDifDialogInit_; }
  bool foundPINError() const { return foundPINError_; }
  bool foundAuthanticationError() const { return foundAuthanticationError_; }
  bool saveUPDsAfterInterpretation() const { return saveUPDsAfterInterpretation_; }
  const std::optional<QList<std::shared_ptr<KvHBCIResultBankMessage>>>& foundMessages() const {
    return foundMessages_;
  }
  const std::optional<QList<ParsedSegmentDict>>& found_HISAL_Segments() const { return hisal_; }
  const std::optional<QList<ParsedSegmentDict>>& found_DIKKS_Segments() const { return dikks_; }
  const std::optional<QList<ParsedSegmentDict>>& found_HIKAZ_Segments() const { return hikaz_; }
  const std::optional<QList<ParsedSegmentDict>>& found_DIKKU_Segments() const { return dikku_; }
  const std::optional<QList<ParsedSegmentDict>>& found_HIDAB_Segments() const { return hidab_; }
  const std::optional<QList<ParsedSegmentDict>>& found_HITUB_Segments() const { return hitub_; }
  const std::optional<QList<ParsedSegmentDict>>& found_HITAN_Segments() const { return hitan_; }
  const std::optional<QList<ParsedSegmentDict>>& found_HITAB_Segments() const { return hitab_; }
  // Continuation references: request segment number ("%lu") → parameters of its code 3040.
  const std::optional<QHash<QString, QStringList>>& found_Parameters_for_Segments() const {
    return continuations_;
  }
  // The return codes of the answer's HIRMS segments that refer to the request's segment of
  // `number`, in order; empty when none refers to it. The message-wide codes (HIRMG) are not here.
  // The same for every referred segment: its number → its codes.
  const QHash<qint64, QList<qint64>>& foundSegmentCodes() const { return segmentCodes_; }
  // The return codes of the answer's HIRMG segment, in order.
  const QList<qint64>& foundMessageCodes() const { return messageCodes_; }
  // The collected answers to a job ("HKCDE" → the "HICDE" segments), in order; never none.
  QList<ParsedSegmentDict> foundResultsForJobSegment(const QString& jobCode) const;

  // --- the handlers of the walk (true: handled; false: the interpretation fails) ---
  bool getDialogInfosFromMessageHeader(const ParsedSegmentDict& segment);
  bool interpretHIRMGorHIRMSSegmentAccountSettings(const ParsedSegmentDict& segment,
                                                   const KvHBCIOnlineAccountSettings* settings);
  std::shared_ptr<KvHBCIBPDObject> createNewBPDWithHIBPASegmentAccountSettings(
      const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings);
  bool updateBPDwithHIKOMSegmentAccountSettings(const ParsedSegmentDict& segment,
                                                const KvHBCIOnlineAccountSettings* settings);
  bool updateBPDwithHIPINSSegmentAccountSettings(const ParsedSegmentDict& segment,
                                                 const KvHBCIOnlineAccountSettings* settings);
  bool updateBPDwithDIPINSSegmentAccountSettings(const ParsedSegmentDict& segment,
                                                 const KvHBCIOnlineAccountSettings* settings);
  bool addInfosOfParamterSegmentAccountSettings(const ParsedSegmentDict& segment,
                                                const KvHBCIOnlineAccountSettings* settings);
  std::shared_ptr<KvHBCIUPDObject> createNewUPDWithHIUPASegmentAccountSettings(
      const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings);
  bool updateUPDwithHIUPDSegment(const ParsedSegmentDict& segment);
  bool updateUPDwithHISPASegmentAccountSettings(const ParsedSegmentDict& segment,
                                                const KvHBCIOnlineAccountSettings* settings);
  bool interpretHISYNSegmentAccountSettings(const ParsedSegmentDict& segment,
                                            const KvHBCIOnlineAccountSettings* settings);
  bool interpretHITABSegmentAccountSettings(const ParsedSegmentDict& segment,
                                            const KvHBCIOnlineAccountSettings* settings);
  bool makeKeyObjectFromHIISASegmentAccountSettings(const ParsedSegmentDict& segment,
                                                    const KvHBCIOnlineAccountSettings* settings);
  // Appends a bank message; null is ignored.
  void addFoundMessage(const std::shared_ptr<KvHBCIResultBankMessage>& message);
  // Clears every result and the flags but the dialog end, PIN and authentication errors.
  void resetFoundObjects();

 private:
  template <typename List>
  bool walk(const List& segments, bool checkFrame, const KvHBCIOnlineAccountSettings* settings);
  bool interpretSegment(const ParsedSegmentDict& segment,
                        const KvHBCIOnlineAccountSettings* settings);
  bool collect(std::optional<QList<ParsedSegmentDict>>& list, const ParsedSegmentDict& segment);
  void allowedTanProcedures(const KvHBCIOnlineAccountSettings* settings);
  std::shared_ptr<KvHBCIUPDObject> cachedUPD(const KvHBCIOnlineAccountSettings* settings) const;
  void storeUPD(const std::shared_ptr<KvHBCIUPDObject>& upd,
                const KvHBCIOnlineAccountSettings* settings);

  std::shared_ptr<KvHBCICacheDataController> cache_;
  std::shared_ptr<KvHBCIBPDObject> foundBPD_;
  std::shared_ptr<KvHBCIUPDObject> foundUPD_;
  bool saveUPDsAfterInterpretation_ = false;
  std::optional<QString> foundDialogID_;
  bool headRead_ = false;
  std::optional<qint64> foundMessageNumber_;
  std::optional<QString> foundReferenceDialogID_;
  std::optional<qint64> foundReferenceMessageNumber_;
  std::optional<QString> foundSystemID_;
  bool foundError_ = false;
  bool foundSuccessful_ = false;
  bool foundChallangeRequired_ = false;
  bool foundDialogEnd_ = false;
  bool foundNoDataAvailable_ = false;
  std::optional<QStringList> foundAllowedTANs_;
  bool resetSystemIDifDialogInit_ = false;
  bool foundPINError_ = false;
  bool foundAuthanticationError_ = false;
  std::optional<QList<ParsedSegmentDict>> hisal_, dikks_, hikaz_, dikku_, hidab_, hitub_, hitan_,
      hitab_;
  std::optional<QHash<QString, QStringList>> continuations_;
  QHash<qint64, QList<qint64>> segmentCodes_;  // HIRMS: referred segment number → its codes
  QList<qint64> messageCodes_;                 // HIRMG
  std::optional<QList<ParsedSegmentDict>> foundResultSegments_;
  std::optional<QList<std::shared_ptr<KvHBCIResultBankMessage>>> foundMessages_;
};
