// Money text over the whole 32-bit range.
#include <cstring>
#include <string>

#include <tesk/console/money.h>
#include "tests/console/fixture.h"

namespace tesk {
namespace {

// Pins the text of signed amounts in hundredths, from INT32_MIN up to the largest int32_t. The
// table checks that moneytext ends in a space or a minus sign and drcrtext in Dr or Cr. The second
// test shows that both write into one static buffer, so a returned pointer holds its text only
// until the next call to either.
TEST(Money, Table) {
    struct Case {
        int32_t amount;
        const char* money;
        const char* drcr;
    };
    const Case cases[] = {
        {0, "0.00 ", "0.00Dr"},
        {5, "0.05 ", "0.05Dr"},
        {-5, "0.05-", "0.05Cr"},
        {99, "0.99 ", "0.99Dr"},
        {-99, "0.99-", "0.99Cr"},
        {100, "1.00 ", "1.00Dr"},
        {-100, "1.00-", "1.00Cr"},
        {99999, "999.99 ", "999.99Dr"},
        {100000, "1,000.00 ", "1,000.00Dr"},
        {-123456, "1,234.56-", "1,234.56Cr"},
        {99999999, "999,999.99 ", "999,999.99Dr"},
        {100000000, "1,000,000.00 ", "1,000,000.00Dr"},
        {2147483647, "21,474,836.47 ", "21,474,836.47Dr"},
        {-2147483647, "21,474,836.47-", "21,474,836.47Cr"},
        {INT32_MIN, "21,474,836.48-", "21,474,836.48Cr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(moneytext(c.amount)), c.money) << c.amount;
        EXPECT_EQ(std::string(drcrtext(c.amount)), c.drcr) << c.amount;
    }
}

TEST(Money, StaticBuffersAreReused) {
    const char* first = moneytext(100);
    EXPECT_EQ(moneytext(-250), first);
    EXPECT_STREQ(first, "2.50-") << "the earlier text is gone";
    const char* wide = moneytext(INT32_MIN);
    // A longer amount starts earlier in the buffer, so first now points into the middle of the new
    // text and both reach the same terminator.
    EXPECT_EQ(wide + std::strlen(wide), first + std::strlen(first)) << "one buffer, ending in one place";
    const char* d = drcrtext(1);
    EXPECT_EQ(drcrtext(-1), d);
    EXPECT_STREQ(d, "0.01Cr");
    EXPECT_STREQ(first, "0.01-") << "drcrtext overwrote the buffer of moneytext";
}

}  // namespace
}  // namespace tesk
