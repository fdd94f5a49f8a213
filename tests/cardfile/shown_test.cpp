// A connection string as cardfile shows it: every secret libpq would read cut, in each
// spelling libpq takes, and the rest kept so that the clerk knows which database.
#include <gtest/gtest.h>

#include <string>

#include "apps/cardfile/store.h"

namespace cardfile {
namespace {

TEST(Shown, EverySecretLibpqReadsIsCut) {
    struct Case {
        const char* given;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://clerk:pw@db.example/cards", "postgresql://clerk@db.example/cards"},
        {"postgres://clerk:pw@db.example:5432/cards?sslmode=require",
         "postgres://clerk@db.example:5432/cards?sslmode=require"},
        {"postgresql:///cards?user=clerk&password=pw", "postgresql:///cards?user=clerk"},
        // libpq decodes a URI's keys: the key escaped is the same key.
        {"postgresql:///cards?%70assword=pw&user=clerk", "postgresql:///cards?user=clerk"},
        {"postgresql:///cards?pass%77ord=pw", "postgresql:///cards"},
        {"postgresql:///cards?sslpassword=pw&sslmode=verify-full", "postgresql:///cards?sslmode=verify-full"},
        {"postgresql:///cards?ssl%70assword=pw", "postgresql:///cards"},
        // Not a secret's key: kept as written.
        {"postgresql:///cards?application_name=pass%2Fword", "postgresql:///cards?application_name=pass%2Fword"},
        // key=value words as libpq reads them: quoted, spaced, escaped.
        {"postgresql:dbname=cards password=pw", "postgresql:dbname=cards"},
        {"postgresql:dbname=cards password = 'p w' user=clerk", "postgresql:user=clerk dbname=cards"},
        {"postgresql:password='it\\'s' sslpassword=x host=db", "postgresql:host=db"},
        {"postgresql:application_name='a b'", "postgresql:application_name='a b'"},
        // Words libpq cannot read might hold one: none of them shown.
        {"postgresql:dbname=cards password='unclosed", "postgresql:"},
        {"postgresql:nosuchkey=pw", "postgresql:"},
        // A file is a file.
        {"contacts.db", "contacts.db"},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutpassword(c.given), c.shown) << c.given;
}

}  // namespace
}  // namespace cardfile
