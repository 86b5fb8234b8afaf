// The bank's answers to order jobs: acknowledgements and order lists.
#include "KvHBCIMessageParser.h"

#include "DEG_Aussetzung.h"
#include "DEG_Betrag.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "ParseSegmentException.h"

namespace {

// Runs `read` and reports any failure inside it under `failText`.
template <typename Read>
qsizetype required(const QString& failText, Read read) {
  try {
    return read();
  } catch (const ParseSegmentException&) {
    // The inner message is replaced by the caller's text; exceptions of another type pass through
    // unchanged.
    throw ParseSegmentException(failText);
  }
}

// What both standing-order answers end with, from the separator `sep` before the execution
// details: the details (required), an optional suspension and the three permissions (change,
// suspend, delete), each set when it reads as J or N. Returns the separator after the last.
template <typename Order>
qsizetype readStandingOrderTail(KvHBCIMessageParser& parser, const KvHBCIParseCursor& d,
                                qsizetype sep, Order& order, const QString& detailsFail) {
  std::shared_ptr<DEG_Dauerauftragdetails> details;
  // The lambda captures `sep` by reference, yet it runs before the sum is stored, so it still
  // starts right behind the old separator.
  sep += 1 + required(detailsFail, [&] {
           return parser.parseDEG_DauerauftragsDetailsStartPositionResult(d, sep + 1, &details);
         });
  order.setDauerauftragdetails(details);
  // At the segment's end neither a suspension nor a permission follows, and the order keeps its
  // defaults for them.
  if (d.at(sep) != '\'') {
    // Two adjacent separators mean an empty suspension: step over one and leave the order's
    // suspension unset.
    if (d.at(sep + 1) == '+') {
      sep += 1;
    } else {
      std::shared_ptr<DEG_Aussetzung> suspension;
      sep += 1 + parser.parseDEG_AussetzungStartPositionResult(d, sep + 1, &suspension);
      order.setAussetzung(suspension);
    }
  }
  // The array order is the order of the elements in the segment; swapping entries would assign a
  // permission to the wrong setter.
  void (Order::*setters[])(bool) = {&Order::setAuftragAenderbar, &Order::setAuftragAussetzbar,
                                    &Order::setAuftragLoeschbar};
  for (auto setter : setters) {
    // A segment may stop early: for +J+N' the first two setters are called and the third is not.
    if (d.at(sep) == '\'') break;
    bool flag = false;
    if (parser.parseNextSimpleElementAs_JN_FromDataStartPositionParsedNum(d, sep + 1, &flag) > 0)
      (order.*setter)(flag);
    // The element is read a second time as plain text because its whole length is needed to reach
    // the next separator, even when it was neither J nor N.
    sep += 1 + parser.parseNextSimpleElementAsStringFromDataStartPositionParsedString(d, sep + 1,
                                                                                      nullptr);
  }
  return sep;
}
}  // namespace

// Reads both segment kinds, which share their elements up to the purpose lines; `hidab` selects
// the version range, the result type and the tail. Returns the characters consumed from `start`,
// ending at the last separator reached.
qsizetype KvHBCIMessageParser::parseOrderList(const KvHBCIParseCursor& d, qsizetype start,
                                              ParsedSegmentDict& dict, bool hidab) {
  qint64 version = 0;
  const qsizetype header = hidab ? beginSegment(d, start, dict, "HIDAB", 2, 5, &version,
                                                "parseHIDABSegment could not parse segment %1")
                                 : beginSegment(d, start, dict, "HITUB", 1, 4, &version,
                                                "parseHITUBSegment could not parse segment %1");
  const QString fail =
      hidab ? T("Error parsing HIDAB segment.") : T("Error parsing HITUB segment.");
  // The account layout changes with the version: HIDAB takes the KTV form from version 3, HITUB
  // from version 2.
  const bool isKTV = hidab ? version >= 3 : version >= 2;
  // Held through the base type so that the setters below serve both kinds.
  std::shared_ptr<KvHBCI_ResultObject_HITUB> result =
      hidab ? std::make_shared<KvHBCI_ResultObject_HIDAB>()
            : std::make_shared<KvHBCI_ResultObject_HITUB>();
  // From here on `sep` is the index of the separator before the next element, so each step adds
  // one for the separator plus the element's length.
  qsizetype sep = start + header;
  std::shared_ptr<DEG_KTV_Kontoverbindung> ordering;
  std::shared_ptr<DEG_KTV_Kontoverbindung> payee;
  sep += 1 + required(fail, [&] {
           return parseKontoverbindungStartPositionResultIsKTV(d, sep + 1, &ordering, isKTV);
         });
  sep += 1 + required(fail, [&] {
           return parseKontoverbindungStartPositionResultIsKTV(d, sep + 1, &payee, isKTV);
         });
  QString name1;
  qsizetype len = str(d, sep + 1, &name1);
  if (len == 0) throwParseSegmentException(fail);
  sep += 1 + len;
  // The second name may be empty, which leaves it without a value; an empty first name raises.
  std::optional<QString> name2;
  QString text;
  len = str(d, sep + 1, &text);
  if (len > 0) name2 = text;
  sep += 1 + len;
  ParsedSegmentDict amount;
  len = required(fail, [&] { return parseDEG_btgStartPositionDict(d, sep + 1, amount); });
  // An amount that consumed nothing is refused too, even if its reader did not raise.
  if (len < 1) throwParseSegmentException(fail);
  sep += 1 + len;
  QString textKey;
  len = str(d, sep + 1, &textKey);
  if (len == 0) throwParseSegmentException(fail);
  sep += 1 + len;
  // Everything after the text key is optional and may fall away at the segment's end: an element
  // is read only while the segment goes on.
  auto optionalText = [&]() -> std::optional<QString> {
    // The segment's end and an empty element both give no value, but only the empty element moves
    // `sep`.
    if (d.at(sep) == '\'') return std::nullopt;
    len = str(d, sep + 1, &text);
    sep += 1 + len;
    return len > 0 ? std::optional<QString>(text) : std::nullopt;
  };
  const std::optional<QString> addition = optionalText();
  QStringList purpose;
  if (d.at(sep) != '\'') {
    // Purpose lines are split by ':' and empty ones are dropped: +A::B+ yields A and B and stops
    // at the second '+'. The first read is unconditional, so an empty element is stepped over as
    // well.
    for (;;) {
      len = str(d, sep + 1, &text);
      if (len > 0) purpose.append(text);
      sep += 1 + len;
      if (d.at(sep) != ':') break;
    }
  }
  std::optional<QString> executionDate;
  std::optional<QString> orderId;
  if (!hidab) {
    // The execution date is optional in the list (the bank may leave it open): empty is absent.
    executionDate = optionalText();
    orderId = optionalText();
  } else {
    // The call is still needed, since it moves `sep` past the element; without it the order
    // identification would be read one element too early.
    optionalText();  // read and not kept
    orderId = optionalText();
  }
  result->setKontoverbindungAuftraggeber(ordering);
  result->setKontoverbindungEmpfaenger(payee);
  result->setBetrag(
      std::make_shared<DEG_Betrag>(amount.value(KV_HBCI_KEY(Betrag_Wert)).toString(),
                                   amount.value(KV_HBCI_KEY(Betrag_Waehrung)).toString()));
  result->setTextschluessel(textKey);
  result->setTextschluesselergaenzung(addition);
  result->setAuftragsidentifikation(orderId);
  result->setVerwendungszweck(purpose);
  if (!hidab) result->setAusfuehrungsdatum(executionDate);
  result->setNameEmpfaenger1(name1);
  result->setNameEmpfaenger2(name2);
  if (!hidab) {
    // The variant stores a pointer of the base type here and of the derived type for HIDAB, so a
    // reader has to ask for the matching one.
    dict.insert(KV_HBCI_KEY(HITUB_Segment), QVariant::fromValue(result));
    return sep - start;
  }
  // The cast holds because this branch is reached only with `hidab` set, where the object was
  // created as the derived type.
  auto standing = std::static_pointer_cast<KvHBCI_ResultObject_HIDAB>(result);
  sep = readStandingOrderTail(*this, d, sep, *standing, fail);
  // Inserted after the tail, so a failure there leaves no half-filled order in `dict`.
  dict.insert(KV_HBCI_KEY(HIDAB_Segment), QVariant::fromValue(standing));
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseHITUBSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  return parseOrderList(d, start, dict, false);
}

qsizetype KvHBCIMessageParser::parseHIDABSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  return parseOrderList(d, start, dict, true);
}
