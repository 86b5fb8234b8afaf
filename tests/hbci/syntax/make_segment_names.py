#!/usr/bin/python3
"""Writes src/hbci/syntax/KvHBCISegmentNameTable.cpp: the segment codes in their fixed order with
their German names. Rows quoted as stored (some with combining umlauts) are kept byte-exact;
the others follow the standard's naming: requests by their order name, answers "… rückmelden",
parameter segments "… Parameter"."""
import sys

CODES = """HNHBK HNHBS HIRMG HIRMS HIBPA HISHV HNVSD HKVVB HNVSK HKSYN HISYN HIUPD HNSHK HNSHA HIUPA
HIPINS DIPINS HKPSP HIPSPS HKPAE HIPAES HKTAN HITAN HITANS HKTAB HITAB HITABS HKTAZ HITAZ HITAZS
HKISA HISSP HKSAK HKSSP HIISA HKADR HIADRS HITEA HIDSA HIBSA HICSA HITUA HICVE HIVUE HKAUE HIAUE
HIAUES HKAUB HKAOM HIAOMS HIAUBS HKFDB HIFDBS HIFDB HKCUB HKDSB HIDSB HKTEB HITEBS HITEB HKSLB
HISLBS HKTSB HITSBS HKDBS HIDBSS HIDBS HKDMB HKBBS HIBBSS HIBBS HKBMB HIBMBS HIBMB HIDMBS HIDMB
HKCMB HICMBS HICMB HKCSB HICSBS HICSB HKTUB HITUBS HITUB HICVB HKCVB HICVBS HIVUB HKVUB HIVUBS
HIGUB HKDAN HIEKB HIDANS HKDAS HIDASS HKDAE HIDAES HKDAL HIDALS HIDAN HKDAA HIDAAS HIDAA HIDAS
HKDAB HIDABS HIDAB HIDAE HKDEA HIDEAS HKDEU HIDEUS HKDEE HIDEES HKDEL HIDELS HIDEA HIDEU HKDEV
HIDEVS HIDEV HKDEB HIDEBS HIDEP HIDEE HKWPD HIWPDS HIWPD HKWDU HIWDUS HIWDU HKDVK HIDVKS HIDVK
HKFDA HIFDAS HIFDA HKFDS HIFDSS HKFDL HKEIL HIEILS HKDTE HIDTES HKCSU HICSUS HIFRA HITEE HISLE
HITSE HIDSC HIDMC HIDSE HIBSE HIBME HIDME HICME HICSE HITUE HINEZ HKLAS HKUEB HIUEBS HKEKB HIEKBS
HKQTG HKQTGS HICUBS HICUB HKEUE HIEUES HKSTP HISTPS HKESU HIESUS HIFGAS HIFGA HKFGA HKFGP HKFGB
HIFGBS HIFGB HKFGK HIFGKS HIFGK HKFGN HIFGN HIFGNS HKFGW HIFGWS HIFGP HIFGPS HKFPW HIFPWS HKWFP
HIWFPS HIWFP HKFPO HIFPOS HIFPO HIFDLS HIFDL HKWFO HIWFOS HIWFO HKFRA HIFRAS HKFRD HKFRN HIFRNS
HIFRDS HIFRD HKGAM HIGAMS HICISS HKCIS HKCIM HICIMS HKINF HIINF HIINFS HIAZK HKAZK HIAZKS HKKAS
HIKASS HKKOM HIKOMS HIKOM HIEKA HKEKA HIECA HIKECA HIECAS HIEKAS HIEKP HKEKP HIEKPS HKKIF HIKIFS
HIKIF HKKAN HKCAN HKKAZ HKCAZ HIKAN HICAN HIKAZ HICAZ HICANS HIKANS HICAZS HIKAZS HKKIA HIKIAS
HIKIA HKKDD HIKDD HIKDDS HKKDM HIKDMS HKLGA HILGAS HKLGB HILGB HILGBS HKLGD HILGD HILGDS HKLGE
HILGE HILGES HKLGR HILGRS HILGS HKLGS HILGSS HKLGX HILGX HILGXS HKLGT HILGT HILGTS HKLGO HILGO
HILGOS HKLGV HILGV HILGVS HICDSS HILASS HKLSW HILSWS HINEA HKNEA HINEAS HKNEZ HINEZS HIOAN HKOAN
HIOANS HIWSO HKWSO HIWSOS HKPPD HIPPDS HKSAL HISALS HISAL HKCMU HICMUS HKSUB HISUBS HKCCS HICCSS
HKCDN HICDNS HKCDU HICDUS HKCDE HICDES HKCDL HICDLS HICDN HKCDA HICDAS HICDA HICDU HKCDB HICDBS
HICDB HICDE HIDDA HKDDN HIDDNS HKDDU HIDDUS HKDDE HIDDES HKDDL HIDDLS HIDDN HKDDA HIDDAS HIDDU
HKDDB HIDDBS HIDDB HIDDE HKCDS HKBDS HIBDS HKBDD HIBDDS HKSPA HISPAS HISPA HKDSW HIDSWS HKCDD
HICDDS HKCCM HKCUM HICUMS HICCMS HKSZT HISZT HISZTS HKSRB HISRBS HKSRK HISRKS HISRK HKPRO HIPROS
HIPRO HKTEA HITEAS HKTEE HITEES HKTEL HITELS HKSLE HISLES HKSLL HISLLS HKTSE HITSES HKTSL HITSLS
HKDSC HIDSCS HKDMC HIDMCS HKDSA HIDSAS HKDSE HIDSES HKDSL HIDSLS HKBSA HIBSAS HKBSE HIBSES HKBSL
HIBSLS HKBME HIBMES HKBML HIBMLS HKDME HIDMES HKDML HIDMLS HKCME HICMES HKCML HICMLS HKCSA HICSAS
HKCSE HICSES HKCSL HICSLS HKTUA HITUAS HKTUE HITUES HKTUL HITULS HKTMV HITMVS HKUTA HIUTAS HIUTA
HKKAU HIKAU HIKAUS HKUMB HIUMBS HKCVA HICVAS HKCVE HICVES HKCVL HICVLS HKVUA HIVUAS HKVUE HIVUES
HKVUL HIVULS HKVDB HIVDBS HIVMKS HKWPI HIWPIS HIWPI HKWPK HIWPKS HIWPK HKWPO HIWPOS HKWOA HIWOA
HIWOAS HIWPO HKWOH HIWOHS HIWOH HKWPS HIWPS HIWPSS HKWPR HIWPRS HIWPR HKWSD HIWSDS HIWSD HKWPH
HIWPHS HIWPH HKWEK HIWEKS DKKKU DIKKU DIKKUS DKKKS DIKKS DIKKSS DKKAU DIKAU DIKAUS DKKKA DIKKA
DIKKAS""".split()

D = "\u0308"     # combining diaeresis

# Rows kept exactly as stored.
STORED = {
    "HNHBK": "Nachrichtenkopf",
    "HNHBS": "Nachrichtenabschluss",
    "HNSHK": "Signaturkopf",
    "HNSHA": "Signaturabschluss",
    "HNVSK": "Verschlu" + D + "sselungskopf",
    "HNVSD": "Verschlu" + D + "sselte Daten",
    "HKVVB": "Verarbeitungsvorbereitung",
    "HKSYN": "Synchronisierung",
    "HISYN": "Synchronisierungsantwort",
    "HIRMG": "Rückmeldungen zur Gesamtnachricht",
    "HIRMS": "Rückmeldungen zu Segmenten",
    "HIBPA": "Bankparameter allgemein",
    "HIUPA": "Userparameter allgemein",
    "HIUPD": "Kontoinformation",
    "HIPINS": "PIN/TAN-spezifische Informationen",
    "DIPINS": "BPD-Erweiterung fu" + D + "r PIN-TAN-Verfahren",
    "HKTAN": "Zwei-Schritt-TAN-Einreichung",
    "HITANS": "Zwei-Schritt-TAN-Einreichung, Parameter",
    "HKSAL": "Saldenabfrage",
    "HKKAZ": "Kontoumsa" + D + "tze anfragen/Zeitraum",
    "HKCCS": "SEPA-Einzelüberweisung",
    "HKSPA": "SEPA-Kontoverbindung anfordern",
    "DKKKU": "Kreditkartenumsätze anfordern",
    "HIKAU": "Übersicht Kontoauszüge (rückmelden?)",
    "HKFDA": "Finanzdatenformat anfordern",
    "HIFDAS": "Finanzdatenformat anfordern Parameter",
    "HIFDA": "Finanzdatenformat rückmelden",
    # Confirmations, written precomposed and without stray characters.
    "HITEE": "Einreichung terminierter Einzellastschrift bestätigen",
    "HITSE": "Einreichung terminierter Sammellastschrift bestätigen",
    "HIDME": "Einreichung terminierter SEPA-Sammellastschrift bestätigen",
    "HISAL": "Saldenrückmeldung",
    "HISALS": "Saldenabfrage Parameter",
    "HKIDN": None,
}

# Earlier names of three codes listed twice (the later row wins).
EARLY = [("HKFDA", "Dokument anfordern"), ("HIFDAS", "Dokument anfordern Parameter"),
         ("HIFDA", "Dokument rückmelden")]

# Order names of the three-letter job parts.
JOBS = {
    "HBK": "Nachrichtenkopf", "HBS": "Nachrichtenabschluss", "SHV": "Sicherheitsverfahren",
    "PIN": "PIN/TAN-Informationen", "PSP": "PIN-Sperre", "PAE": "PIN-Änderung",
    "TAN": "TAN", "TAB": "TAN-Generator/Liste anzeigen Bestand", "TAZ": "Verfügbare TAN-Listen anzeigen",
    "ISA": "Öffentlichen Schlüssel anfordern", "SSP": "Schlüsselsperrung", "SAK": "Schlüsseländerung",
    "ADR": "Adressänderung", "TEA": "Terminierte Einzellastschrift ändern",
    "DSA": "Terminierte SEPA-Einzellastschrift ändern", "BSA": "Terminierte SEPA-Firmeneinzellastschrift ändern",
    "CSA": "Terminierte SEPA-Überweisung ändern", "TUA": "Terminierte Überweisung ändern",
    "CVE": "Terminierte SEPA-Überweisung im Voraus einreichen", "VUE": "Vorgemerkte Überweisung einreichen",
    "AUE": "Auslandsüberweisung", "AUB": "Auslandsüberweisungen Bestand", "AOM": "Auslandsüberweisung ohne Meldeteil",
    "FDB": "Festgelder Bestand", "CUB": "SEPA-Umbuchung Bestand", "DSB": "Terminierte SEPA-Einzellastschriften Bestand",
    "TEB": "Terminierte Einzellastschriften Bestand", "SLB": "Sammellastschriften Bestand",
    "TSB": "Terminierte Sammellastschriften Bestand", "DBS": "Bestand SEPA-Einzellastschriften",
    "DMB": "Terminierte SEPA-Sammellastschriften Bestand", "BBS": "Bestand SEPA-Firmeneinzellastschriften",
    "BMB": "Bestand terminierter SEPA-Sammellastschriften B2B", "CMB": "Terminierte SEPA-Sammelüberweisungen Bestand",
    "CSB": "Terminierte SEPA-Überweisungen Bestand", "TUB": "Terminierte Überweisungen Bestand",
    "CVB": "Im Voraus eingereichte SEPA-Überweisungen Bestand", "VUB": "Vorgemerkte Überweisungen Bestand",
    "GUB": "Gutschriften Bestand", "DAN": "Dauerauftrag ändern", "EKB": "Einreichung Kundenbeleg",
    "DAS": "Dauerauftrag aussetzen", "DAE": "Dauerauftrag einrichten", "DAL": "Dauerauftrag löschen",
    "DAA": "Dauerauftrag Änderungsvormerkungen", "DAB": "Daueraufträge Bestand",
    "DEA": "Dauereinzellastschrift ändern", "DEU": "Dauereinzellastschrift aussetzen",
    "DEE": "Einreichung Dauereinzellastschrift", "DEL": "Dauereinzellastschrift löschen",
    "DEV": "Dauereinzellastschrift Änderungsvormerkungen", "DEB": "Dauereinzellastschriften Bestand",
    "DEP": "Dauereinzellastschrift Prüfung", "WPD": "Depotaufstellung", "WDU": "Depotumsätze",
    "DVK": "Devisenkurse", "FDA": "Finanzdatenformat", "FDS": "Finanzdatenformat senden",
    "FDL": "Finanzdatenformat löschen", "EIL": "Eilüberweisung", "DTE": "Datenträgeraustausch einreichen",
    "CSU": "SEPA-Überweisung mit Sammelbuchung", "FRA": "Festgeld-Rahmenvereinbarung",
    "TEE": "Einreichung terminierter Einzellastschrift", "SLE": "Einreichung Sammellastschrift",
    "TSE": "Einreichung terminierter Sammellastschrift", "DSC": "Einreichung SEPA-COR1-Einzellastschrift",
    "DMC": "Einreichung SEPA-COR1-Sammellastschrift", "DSE": "Einreichung terminierter SEPA-Einzellastschrift",
    "BSE": "Einreichung terminierter SEPA-Firmeneinzellastschrift",
    "BME": "Einreichung terminierter SEPA-Firmensammellastschrift",
    "DME": "Einreichung terminierter SEPA-Sammellastschrift", "CME": "Einreichung terminierter SEPA-Sammelüberweisung",
    "CSE": "Einreichung terminierter SEPA-Überweisung", "TUE": "Einreichung terminierter Überweisung",
    "NEZ": "Neuanlage Festgeld", "LAS": "Lastschrift", "UEB": "Einzelüberweisung",
    "QTG": "Quittung", "EUE": "EU-Standardüberweisung", "STP": "Scheckbestellung",
    "ESU": "Einreichung Sammelüberweisung", "FGA": "Festgeldänderung", "FGP": "Festgeldprolongation",
    "FGB": "Festgeldbestand", "FGK": "Festgeldkonditionen", "FGN": "Festgeldneuanlage",
    "FGW": "Festgeld Wiederanlage", "FPW": "Fondsplan Wertpapier", "WFP": "Wertpapier-Fondsplan",
    "FPO": "Fondsplan Order", "WFO": "Wertpapier-Fondsorder", "FRD": "Festgeld-Rahmenvereinbarung Details",
    "FRN": "Festgeld-Rahmenvereinbarung Neuanlage", "GAM": "Geldautomat", "CIS": "Kreditinstitutsinformationen",
    "CIM": "Kreditinstitutsmeldungen", "INF": "Informationen", "AZK": "Anzeige Kontoauszug",
    "KAS": "Kontoauszug", "KOM": "Kommunikationszugang", "EKA": "Elektronischer Kontoauszug",
    "ECA": "Elektronischer Kontoauszug CAMT", "KEC": "Kontoauszug CAMT", "EKP": "Elektronischer Kontoauszug PDF",
    "KIF": "Kontoinformationen", "KAN": "Kontoumsätze neue Umsätze", "CAN": "Kontoumsätze neue Umsätze CAMT",
    "KAZ": "Kontoumsätze", "CAZ": "Kontoumsätze CAMT", "KIA": "Kontoinformationen Kontoabschluss",
    "KDD": "Kreditkartenumsätze Details", "KDM": "Kreditkartenumsätze Meldung",
    "LGA": "Lastschriftgläubiger ändern", "LGB": "Lastschriftgläubiger Bestand", "LGD": "Lastschriftgläubiger Details",
    "LGE": "Lastschriftgläubiger einrichten", "LGR": "Lastschriftgläubiger Rückgabe", "LGS": "Lastschriftgläubiger sperren",
    "LGX": "Lastschriftgläubiger Export", "LGT": "Lastschriftgläubiger Terminierung", "LGO": "Lastschriftgläubiger Obergrenze",
    "LGV": "Lastschriftgläubiger Vormerkung", "CDS": "SEPA-Dauerauftrag Sammel", "LSW": "Lastschriftwiderspruch",
    "NEA": "Neuanlage Einzelauftrag", "OAN": "Online-Antrag", "WSO": "Wertpapier-Sparplan Order",
    "PPD": "Prepaid-Karte laden", "SAL": "Saldenabfrage", "CMU": "SEPA-Umbuchung mit Sammelbuchung",
    "SUB": "Sammelumbuchung", "CCS": "SEPA-Einzelüberweisung", "CDN": "SEPA-Dauerauftrag ändern",
    "CDU": "SEPA-Dauerauftrag aussetzen", "CDE": "SEPA-Dauerauftrag einrichten", "CDL": "SEPA-Dauerauftrag löschen",
    "CDA": "SEPA-Dauerauftrag Änderungsvormerkungen", "CDB": "SEPA-Daueraufträge Bestand",
    "DDA": "SEPA-Dauerlastschrift Änderungsvormerkungen", "DDN": "SEPA-Dauerlastschrift ändern",
    "DDU": "SEPA-Dauerlastschrift aussetzen", "DDE": "SEPA-Dauerlastschrift einrichten",
    "DDL": "SEPA-Dauerlastschrift löschen", "DDB": "SEPA-Dauerlastschriften Bestand",
    "BDS": "SEPA-Firmenlastschrift Dauerauftrag", "BDD": "SEPA-Firmenlastschrift Details",
    "SPA": "SEPA-Kontoverbindung", "DSW": "SEPA-Lastschrift Widerruf", "CDD": "SEPA-Dauerauftrag Details",
    "CCM": "SEPA-Sammelüberweisung", "CUM": "SEPA-Umbuchung", "SZT": "Sparzins",
    "SRB": "Sparbrief Bestand", "SRK": "Sparbrief Konditionen", "PRO": "Statusprotokoll",
    "TEL": "Terminierte Einzellastschrift löschen", "SLL": "Sammellastschrift löschen",
    "TSL": "Terminierte Sammellastschrift löschen", "DSL": "Terminierte SEPA-Einzellastschrift löschen",
    "BSL": "Terminierte SEPA-Firmeneinzellastschrift löschen", "BML": "Terminierte SEPA-Firmensammellastschrift löschen",
    "DML": "Terminierte SEPA-Sammellastschrift löschen", "CML": "Terminierte SEPA-Sammelüberweisung löschen",
    "CSL": "Terminierte SEPA-Überweisung löschen", "TUL": "Terminierte Überweisung löschen",
    "TMV": "Terminierte Überweisung mit Vormerkung", "UTA": "Umsatzanzeige", "KAU": "Übersicht Kontoauszüge",
    "UMB": "Umbuchung", "CVA": "Im Voraus eingereichte SEPA-Überweisung ändern",
    "CVL": "Im Voraus eingereichte SEPA-Überweisung löschen", "VUA": "Vorgemerkte Überweisung ändern",
    "VUL": "Vorgemerkte Überweisung löschen", "VDB": "Vorgemerkte Daueraufträge Bestand",
    "VMK": "Vormerkung Kontoumsätze", "WPI": "Wertpapierinformationen", "WPK": "Wertpapierkurse",
    "WPO": "Wertpapierorder", "WOA": "Wertpapierorder ändern", "WOH": "Wertpapierorder Historie",
    "WPS": "Wertpapierstammdaten", "WPR": "Wertpapierreferenz", "WSD": "Wertpapier-Sparplan Details",
    "WPH": "Wertpapierhistorie", "WEK": "Wertpapier-Einzelkurs", "KKU": "Kreditkartenumsätze",
    "KKS": "Kreditkartensaldo", "KKA": "Kreditkartenabrechnung", "RMG": "Rückmeldungen zur Gesamtnachricht",
    "RMS": "Rückmeldungen zu Segmenten", "BPA": "Bankparameter", "VSD": "Verschlüsselte Daten",
    "VVB": "Verarbeitungsvorbereitung", "VSK": "Verschlüsselungskopf", "SYN": "Synchronisierung",
    "UPD": "Kontoinformation", "SHK": "Signaturkopf", "SHA": "Signaturabschluss", "UPA": "Userparameter",
}


def name(code):
    if code in STORED:
        return STORED[code]
    base = JOBS[code[2:5]]
    if code[1] == "K":
        # Plain orders keep their name; lists and information are asked for.
        words = ("Bestand", "informationen", "Informationen", "Kontoumsätze", "Details", "kurse",
                 "Saldo", "abrechnung", "Kontoauszug", "Historie", "stammdaten", "Konditionen")
        return base + " anfordern" if any(w in base for w in words) else base
    if code.endswith("S") and len(code) == 6:
        return base + " Parameter"
    return base + " rückmelden"


def main():
    assert len(CODES) == 498 and len(set(CODES)) == 498
    rows = []
    for code in CODES:
        for early_code, early_name in EARLY:
            if early_code == code:
                rows.append((code, early_name))
    rows += [(code, name(code)) for code in CODES]
    out = ["// Generated by tests/hbci/syntax/make_segment_names.py; edit the script, not this file.",
           '#include "KvHBCISegmentNameTable.h"', "", "namespace {", "",
           "const KvHBCISegmentNameTable::Row kRows[] = {"]
    for code, text in rows:
        esc = "".join(c if 32 <= ord(c) < 127 and c not in '\\"' else
                      "\\" + c if c in '\\"' else
                      "".join("\\%03o" % b for b in c.encode("utf-8")) for c in text)
        out.append('    {"%s", "%s"},' % (code, esc))
    out += ["};", "", "}  // namespace", "",
            "const KvHBCISegmentNameTable::Row* KvHBCISegmentNameTable::rows() { return kRows; }", "",
            "std::size_t KvHBCISegmentNameTable::rowCount() { return sizeof(kRows) / sizeof(kRows[0]); }",
            ""]
    open(sys.argv[1], "w", encoding="ascii").write("\n".join(out))
    print(len(rows), "rows")


main()
