#pragma once

#include <QtCore/QString>

#include "KvHBCIDeclaredKeys.h"

// Every key of the answer dictionaries that more than one file reads or writes, spelled once.
// A key a segment declaration names (`KvHBCIKey::<Name>` in an element of KvHBCIDeclarations.cpp
// or KvHBCIAnswerDeclarations.cpp) is made a constant by that alone: the build generates
// `KV_HBCI_DECLARED_KEYS` from the declarations (src/hbci/syntax/gen). Listed here by hand are
// only the keys no declaration names: the segment head, the binaries and the segments the parser
// and the interpreter keep themselves.
// Readers of a dictionary use `KV_HBCI_KEY(name)`, which fails to compile for a name not listed
// and gives the key as a static QString (no allocation per lookup).
#define KV_HBCI_UNDECLARED_KEYS(X) \
  X(Bezugssegment)                 \
  X(BinaryData)                    \
  X(BinaryDataLength)              \
  X(BinaryDataStartPos)            \
  X(HIDAB_Segment)                 \
  X(HITUB_Segment)                 \
  X(HKEND_DialogID)                \
  X(MessageParserResultSegment)    \
  X(Segmentkennung)                \
  X(Segmentkopf)                   \
  X(Segmentversion)

#define KV_HBCI_KEYS(X) KV_HBCI_DECLARED_KEYS(X) KV_HBCI_UNDECLARED_KEYS(X)

namespace KvHBCIKey {
#define KV_HBCI_KEY_CONSTANT(name) inline constexpr char name[] = #name;
KV_HBCI_KEYS(KV_HBCI_KEY_CONSTANT)
#undef KV_HBCI_KEY_CONSTANT
}  // namespace KvHBCIKey

#define KV_HBCI_KEY(name) (static_cast<void>(sizeof(KvHBCIKey::name)), QStringLiteral(#name))

namespace KvHBCIKey {
// A card transaction's description, line by line (1 to 4): its base text and its addition.
inline QString DIKKU_DescriptionBaseText(int line) {
  static constexpr const char* kKeys[] = {DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_1,
                                          DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_2,
                                          DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_3,
                                          DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_4};
  return QLatin1String(kKeys[line - 1]);
}
inline QString DIKKU_DescriptionAddition(int line) {
  static constexpr const char* kKeys[] = {
      DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_1, DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_2,
      DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_3, DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_4};
  return QLatin1String(kKeys[line - 1]);
}
inline constexpr int DIKKU_DescriptionLines = 4;
}  // namespace KvHBCIKey

// Keys only the answer parser writes into the dictionaries that no declaration names, spelled
// once like the shared ones.
#define KV_HBCI_PARSER_KEYS(X)                  \
  X(MessageParserKreditinstitutsmeldungenArray) \
  X(Segmentnummer)

// Keys whose text is no C++ name: each has a name, its text is spelled once below, and
// `KV_HBCI_SPELLED_KEY(name)` gives it as a static QString.
#define KV_HBCI_KEY_TEXT_HBCI_Version "HBCI-Version"
#define KV_HBCI_KEY_TEXT_MessageParserGermanSegmentName "-MessageParserGermanSegmentName-"
#define KV_HBCI_KEY_TEXT_MessageParserKnownSegment "-MessageParserKnownSegment-"
#define KV_HBCI_KEY_TEXT_MessageParserSegmentAsStringKey "-MessageParserSegmentAsStringKey-"
#define KV_HBCI_SPELLED_KEYS(X)     \
  X(HBCI_Version)                   \
  X(MessageParserGermanSegmentName) \
  X(MessageParserKnownSegment)      \
  X(MessageParserSegmentAsStringKey)

namespace KvHBCIKey {
#define KV_HBCI_KEY_CONSTANT(name) inline constexpr char name[] = #name;
KV_HBCI_PARSER_KEYS(KV_HBCI_KEY_CONSTANT)
#undef KV_HBCI_KEY_CONSTANT
#define KV_HBCI_SPELLED_KEY_CONSTANT(name) inline constexpr char name[] = KV_HBCI_KEY_TEXT_##name;
KV_HBCI_SPELLED_KEYS(KV_HBCI_SPELLED_KEY_CONSTANT)
#undef KV_HBCI_SPELLED_KEY_CONSTANT
}  // namespace KvHBCIKey

#define KV_HBCI_SPELLED_KEY(name) \
  (static_cast<void>(sizeof(KvHBCIKey::name)), QStringLiteral(KV_HBCI_KEY_TEXT_##name))
