#!/usr/bin/env python3
"""Generated contacts for contacts.form: gencontacts.py [COUNT [SEED]] > contacts.csv

The same count and seed always give the same file. Names carry the accented letters
code page 437 holds, so that importing the file shows them on the PC's screen."""
import csv
import random
import sys

SURNAMES = ["Varne", "Lindqvist", "Okafor", "Brennan", "Müller", "Castañeda", "Dubois", "Nakamura", "Petrov",
            "Abernathy", "Quincy", "Haldane", "Ferreira", "Zelenko", "Ortiz", "Galloway", "Åkerlund", "Whitlock",
            "Iversen", "Béranger", "Kowalski", "Ashdown", "Renwick", "Tremblay", "Yilmaz", "Calloway", "Ngata"]
FIRST = ["Alden", "Marta", "Chidi", "Siobhan", "Jürgen", "Inés", "Élodie", "Kenji", "Anya", "Bram", "Cora",
         "Dmitri", "Esme", "Farid", "Greta", "Hollis", "Ida", "Jonas", "Katrin", "Luis", "Mireille", "Noor"]
COMPANIES = ["Brightwater Data Systems", "Cedar Hollow Mills", "Northgate Freight", "Amberline Press",
             "Kestrel Instruments", "Old Quarry Bakery", "Bluestem Insurance", "Harbor & Pike", ""]
STREETS = ["Linden Terrace", "Mill Road", "Orchard Lane", "Quarry Street", "Elm Avenue", "Harbor Way",
           "Prairie Drive", "Second Street", "Willow Court"]
CITIES = [("Cora", "IA"), ("Ashford", "CT"), ("Bellmont", "TX"), ("Dunmore", "PA"), ("Eastlake", "OH"),
          ("Fairhaven", "MA"), ("Glenrock", "WY"), ("Hollister", "CA"), ("Ivyton", "KY"), ("Juniper", "OR")]
NICKNAMES = ["", "", "ACE", "DOC", "SKIP", "RED", "BUZZ", "SUNNY"]
FIELDS = ["surname", "firstname", "company", "street", "street2", "city", "state", "postcode", "phone1", "phone2",
          "amount1", "amount2", "mailing", "since", "entered", "nickname", "note"]


def phone(r):
    return "(%03d) %03d-%04d" % (r.randint(200, 989), r.randint(200, 999), r.randint(0, 9999))


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1988
    r = random.Random(seed)
    w = csv.writer(sys.stdout, lineterminator="\r\n")
    w.writerow(FIELDS)
    for _ in range(count):
        city, state = r.choice(CITIES)
        a1 = r.randint(0, 500000)
        a2 = r.randint(0, a1)
        w.writerow([
            r.choice(SURNAMES), r.choice(FIRST) + (" " + r.choice("ABCDEFGHJKLMNPRSTW") + "." if r.random() < .3 else ""),
            r.choice(COMPANIES), "%d %s" % (r.randint(1, 9999), r.choice(STREETS)),
            "Suite %d" % r.randint(100, 999) if r.random() < .15 else "", city, state, "%05d" % r.randint(10000, 99999),
            phone(r), phone(r) if r.random() < .4 else "", "%d.%02d" % divmod(a1, 100), "%d.%02d" % divmod(a2, 100),
            r.choice("YN"), "%04d-%02d-%02d" % (r.randint(1975, 2025), r.randint(1, 12), r.randint(1, 28)),
            "1988-%02d-%02d" % (r.randint(1, 9), r.randint(1, 28)), r.choice(NICKNAMES),
            "Met at the %s fair, %d" % (r.choice(["county", "state", "trade", "book"]), r.randint(1979, 1988))
            if r.random() < .3 else ""])


main()
