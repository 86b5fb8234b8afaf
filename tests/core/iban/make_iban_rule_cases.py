#!/usr/bin/env python3
"""Writes iban_rule_cases.tsv: a small bank directory and, per IBAN rule, cases with the outcome the
bank rule prescribes. Expected IBANs are computed here from bank code and account number
(98 - int(blz + kto10 + "131400") % 97), independently of the program's own standard IBAN.

Directory rows:  D <bank code> <rule or -> <method or -> <change mark> <follow-up or -> <deleted 0/1>
Case rows:       C <rule label> <bank code> <account as entered> <expected>
  expected: IBAN:<iban bank code>:<account>  (the IBAN is written in the fifth column)
            NIL (no IBAN, no error) | ACCOUNT (account error) | REFUSAL (refusal error)
"""
import pathlib


def method00_check(prefix9: str) -> str:
    """Check digit of method 00 (weights 2,1,2,… from the right, digit sums, modulus 10)."""
    total = 0
    for i, ch in enumerate(reversed(prefix9)):
        p = int(ch) * (2 if i % 2 == 0 else 1)
        total += p // 10 + p % 10
    return str((10 - total % 10) % 10)


def valid00(prefix: str) -> str:
    prefix9 = prefix.rjust(9, "0")
    return prefix9 + method00_check(prefix9)


def invalid00(prefix: str) -> str:
    good = valid00(prefix)
    return good[:-1] + str((int(good[-1]) + 1) % 10)


def iban(blz: str, kto: str) -> str:
    kto10 = kto.rjust(10, "0")
    check = 98 - int(blz + kto10 + "131400") % 97
    return f"DE{check:02d}{blz}{kto10}"


directory = []
cases = []


def bank(blz, rule, method=0, change_mark=0, follow_up="-", deleted=0):
    directory.append(("D", blz, "-" if rule is None else str(rule), "-" if method is None else str(method),
                      str(change_mark), follow_up, str(deleted)))


def case(label, blz, kto, expected, iban_blz=None, account=None):
    if expected == "IBAN":
        cases.append(("C", label, blz, kto, f"IBAN:{iban_blz}:{account}", iban(iban_blz, account)))
    else:
        cases.append(("C", label, blz, kto, expected, "-"))


V = valid00("123456789")      # a valid method-00 number
X = invalid00("123456789")    # the same with a wrong check digit

# Standard rule and the dispatcher.
bank("10000000", 0, 0)
case("0000", "10000000", V, "IBAN", "10000000", V)
case("0000 invalid", "10000000", X, "NIL")
bank("10000009", 0, 9)
case("0000 method 09", "10000009", "1", "IBAN", "10000009", "0000000001")
bank("10000012", 0, 12)
case("0000 method 12", "10000012", V, "NIL")
bank("10000001", 100, 0)
case("0001", "10000001", V, "NIL")
bank("10005800", 5800, 0)
case("rule 5800", "10005800", V, "NIL")
bank("10000002", 0, 0, 2, "10000003")
bank("10000003", 0, 0)
case("change mark 2", "10000002", V, "IBAN", "10000003", V)
bank("68052328", 0, 9)
case("68051310", "68051310", "12", "IBAN", "68052328", "0000000012")
case("unknown bank", "99999999", V, "REFUSAL")

# 0002
bank("72090000", 200, 0)
case("0002 method", "72090000", V, "IBAN", "72090000", V)
case("0002 8th is 6", "72090000", "1234567650", "REFUSAL")
case("0002 8th 8 9th 6", "72090000", "1234567861", "REFUSAL")
case("0002 short", "72090000", valid00("12345")[3:], "IBAN", "72090000", valid00("12345"))
case("0002 invalid", "72090000", X, "ACCOUNT")
bank("72090001", 200, 0, 2, "72090002")
bank("72090002", None, 0)
case("0002 rule test on follow-up", "72090001", V, "REFUSAL")
# 0003
bank("51010400", 300, 0)
case("0003 refused", "51010400", "6161604670", "REFUSAL")
case("0003 method", "51010400", V, "IBAN", "51010400", V)
# 0004
bank("10050000", 400, 0)
case("0004 table", "10050000", "135", "IBAN", "10050000", "0990021440")
case("0004 method", "10050000", V, "IBAN", "10050000", V)
case("0004 invalid", "10050000", X, "ACCOUNT")
# 0005
bank("10040000", 503, 0)
case("0005 table", "10040000", "7878", "IBAN", "10040000", "0267878700")
case("0005 method", "10040000", V, "IBAN", "10040000", V)
case("0005 invalid", "10040000", X, "ACCOUNT")
bank("10080900", 502, 9)
case("0005 refusing bank", "10080900", "998000000", "REFUSAL")
case("0005 refusing bank edge", "10080900", "999499999", "REFUSAL")
case("0005 refusing bank past", "10080900", "999500000", "IBAN", "10080900", "0999500000")
bank("10040001", 501, 9)
case("0005 version 01", "10040001", "1", "REFUSAL")
# 0006
bank("70150000", 600, 0)
case("0006 table", "70150000", "1111111", "IBAN", "70150000", "0020228888")
case("0006 invalid", "70150000", X, "ACCOUNT")
# 0007
bank("37050198", 700, 0)
case("0007 table 30000", "37050198", "30000", "IBAN", "37050198", "0009992959")
case("0007 table 3000000", "37050198", "3000000", "IBAN", "37050198", "0009992959")
case("0007 method", "37050198", V, "IBAN", "37050198", V)
# 0008
bank("50020201", 800, 0)
case("0008 method", "50020201", V, "IBAN", "50020200", V)
case("0008 invalid", "50020201", X, "ACCOUNT")
# 0009
bank("68351976", 900, 9)
case("0009 1116", "68351976", "1116000001", "IBAN", "68351557", "3047000001")
case("0009 other", "68351976", "22", "IBAN", "68351557", "0000000022")
# 0010
bank("50050222", 1000, 0)
case("0010 table", "50050222", "2000", "IBAN", "50050201", "0000222000")
case("0010 method", "50050222", V, "IBAN", "50050201", V)
case("0010 invalid", "50050222", X, "ACCOUNT")
# 0011
bank("32050000", 1100, 9)
case("0011 replaced", "32050000", "1000", "IBAN", "32050000", "0008010001")
# 0015
bank("37060193", 1500, 0)
bank("37060194", 1500, 0)
case("0015 table", "37060193", "94", "IBAN", "37060193", "3008888018")
case("0015 other bank", "37060194", V, "REFUSAL")
case("0015 method", "37060193", V, "IBAN", "37060193", V)
# 0016
bank("37060590", 1600, 0)
case("0016 table", "37060590", "300000", "IBAN", "37060590", "0018128012")
case("0016 invalid", "37060590", X, "ACCOUNT")
# 0017
bank("38060186", 1700, 0)
case("0017 table", "38060186", "100", "IBAN", "38060186", "2009090013")
# 0018
bank("39060180", 1800, 0)
case("0018 table", "39060180", "5435435430", "IBAN", "39060180", "0543543543")
# 0019
bank("50130100", 1900, 0)
case("0019 method", "50130100", V, "IBAN", "50120383", V)
# 0020
bank("50070010", 2000, 9)
case("0020 9999", "50070010", "9999", "IBAN", "50070010", "0092777202")
bank("50070011", 2000, 0)
case("0020 method", "50070011", V, "IBAN", "50070011", V)
case("0020 invalid", "50070011", X, "ACCOUNT")
bank("50070012", 2000, 12)
case("0020 method 12", "50070012", V, "NIL")
# 0021
bank("36020031", 2100, 0)
case("0021 valid", "36020031", valid00("123456"), "IBAN", "36020030", valid00("123456"))
case("0021 out of range", "36020031", "99999", "ACCOUNT")
case("0021 invalid", "36020031", invalid00("123456"), "ACCOUNT")
bank("36020032", 2100, 12)
case("0021 method 12", "36020032", "1234567", "NIL")
# 0022
bank("43060967", 2200, 9)
case("0022 replaced", "43060967", "1111111", "IBAN", "43060967", "2222200000")
bank("43060968", 2200, 0)
case("0022 invalid", "43060968", X, "ACCOUNT")
# 0023
bank("26590025", 2300, 9)
case("0023 replaced", "26590025", "700", "IBAN", "26590025", "1000700800")
# 0024
bank("36060295", 2400, 9)
case("0024 replaced", "36060295", "94", "IBAN", "36060295", "0000001694")
# 0025, 0051, 0052, 0053
bank("60050101", 2500, 9)
bank("60050102", 2500, 0)
case("0025 central method", "60050102", "17", "IBAN", "60050101", "0000000017")
bank("60050103", 5100, 0)
case("0051 replaced", "60050103", "333", "IBAN", "60050101", "7832500881")
bank("62030050", 5200, 0)
case("0052 replaced", "62030050", "7002703200", "IBAN", "60050101", "7406501175")
case("0052 no entry", "62030050", "1", "REFUSAL")
bank("55050000", 5300, 0)
case("0053 replaced", "55050000", "35100", "IBAN", "60050101", "7401555913")
case("0053 replaced leading zeros", "55050000", "0000035100", "IBAN", "60050101", "7401555913")
case("0053 no entry", "55050000", "1", "IBAN", "60050101", "0000000001")
# 0026, 0027
bank("35060190", 2600, 0)
case("0026 unchecked", "35060190", "55111", "IBAN", "35060190", "0000055111")
case("0026 invalid", "35060190", X, "ACCOUNT")
bank("32060362", 2700, 0)
case("0027 unchecked", "32060362", "3333", "IBAN", "32060362", "0000003333")
# 0028
bank("25050180", None, 9)
bank("25050299", 2800, 0)
case("0028 central", "25050299", X, "IBAN", "25050180", X)
# 0029
bank("51210800", 2900, 9)
case("0029 shifted", "51210800", "1230456789", "IBAN", "51210800", "0123456789")
# 0030
bank("13091054", 3000, 0)
case("0030 unchecked", "13091054", "1718190", "IBAN", "13091054", "0001718190")
case("0030 invalid", "13091054", X, "ACCOUNT")
# 0031-0035
bank("10020890", 3101, 9)
case("0031 short", "10020890", "12345", "IBAN", "10020890", "0000012345")
case("0031 08", "10020890", "0812345678", "ACCOUNT")
case("0031 branch", "10020890", "5380000001", "IBAN", "82020086", "5380000001")
case("0031 no branch", "10020890", "8000000001", "IBAN", "10020890", "8000000001")
bank("10020891", 3101, 9, deleted=1)
case("0031 deleted 0", "10020891", "12345", "ACCOUNT")
bank("10020892", 3100, 9)
case("0031 version 00", "10020892", "12345", "NIL")
bank("70020270", 3301, 0)
case("0033 replaced", "70020270", "7777777", "IBAN", "70020270", "5800522694")
bank("70020271", 3301, 9)
case("0033 other bank", "70020271", "1", "NIL")
bank("60020290", 3400, 9)
case("0034 replaced", "60020290", "500500500", "IBAN", "60020290", "4340111112")
bank("79020076", 3501, 9)
case("0035 replaced", "79020076", "9696", "IBAN", "79020076", "1490196966")
case("0035 08", "79020076", "0812345678", "ACCOUNT")
# 0036
bank("21050000", 3600, 9)
bank("21050170", 3600, 0)
case("0036 six digits", "21050170", "123456", "IBAN", "21050000", "0123456000")
case("0036 out of range", "21050170", "12345", "ACCOUNT")
# 0041
bank("62220000", 4100, 0)
case("0041 collecting", "62220000", "1", "IBAN", "50060400", "0000011404")
# 0042
bank("10000042", 4200, 9)
case("0042 no leading zero", "10000042", "1234567890", "REFUSAL")
case("0042 6th and 7th zero", "10000042", "0123400123", "REFUSAL")
case("0042 range", "10000042", "50462000", "IBAN", "10000042", "0050462000")
case("0042 6th not zero outside", "10000042", "51010000", "REFUSAL")
case("0042 method", "10000042", "0123405123", "IBAN", "10000042", "0123405123")
# 0044
bank("68050101", 4400, 0)
case("0044 replaced", "68050101", "202", "IBAN", "68050101", "0002282022")
# 0045, 0056
bank("10010111", 5600, 9)
case("0056 replaced", "10010111", "555", "IBAN", "10010111", "1600220800")
case("0056 short without entry", "10010111", "556", "ACCOUNT")
case("0056 ten digits", "10010111", "1234567890", "IBAN", "10010111", "1234567890")
bank("10010112", 4500, 9)
case("0045 method", "10010112", "556", "IBAN", "10010112", "0000000556")
# 0046, 0047
bank("31010833", None, 9)
bank("50033300", 4600, 0)
case("0046 bank code", "50033300", X, "IBAN", "31010833", X)
bank("31010834", 4700, 9)
case("0047 shifted", "31010834", "12345678", "IBAN", "31010834", "1234567800")
# 0049
bank("30060010", 4900, 9)
case("0049 replaced", "30060010", "936", "IBAN", "30060010", "0002310113")
case("0049 rotated", "30060010", "1234912345", "IBAN", "30060010", "9123451234")
# 0054 (method 12 rejects every number, so only unchecked accounts give an IBAN)
bank("21060237", 5401, 12)
case("0054 unchecked", "21060237", "624044", "IBAN", "21060237", "0000624044")
case("0054 11908", "21060237", "20111908", "IBAN", "21060237", "0020111908")
case("0054 11991", "21060237", "46211991", "IBAN", "21060237", "0046211991")
case("0054 11908 outside", "21060237", "20011908", "ACCOUNT")
bank("21060238", 5400, 12)
case("0054 version 00", "21060238", "624044", "ACCOUNT")
bank("21060239", 5400, 9)
case("0054 replaced", "21060239", "5005000", "IBAN", "21060239", "0000500500")
case("0054 replaced nine", "21060239", "1761070000", "IBAN", "21060239", "0176107000")

out = pathlib.Path(__file__).with_name("iban_rule_cases.tsv")
with out.open("w") as f:
    f.write("# Written by make_iban_rule_cases.py; do not edit.\n")
    for row in directory + cases:
        f.write("\t".join(row) + "\n")
print(f"{len(directory)} banks, {len(cases)} cases")
