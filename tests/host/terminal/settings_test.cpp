// The terminal host's settings from the environment: the Esc wait, the sound, the code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <tesk/host/terminal/internal/settings.h>

namespace tesk {
namespace {

// Sets (or, for nullptr, unsets) a variable for the length of a test.
class Env {
public:
    // Changes the process's own environment, which is where readsettings looks, and remembers the
    // previous state for the destructor. An empty value is set, not unset: the tables treat the
    // two as separate cases.
    Env(const char* name, const char* value) : name_(name) {
        // The old text is copied before setenv or unsetenv runs, because either may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name)) had_ = true, old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~Env() {
        // A variable that was set but empty comes back empty rather than vanishing, since had_ and
        // not the text decides.
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Milliseconds become microseconds, so "250" gives 250000. Unset and empty both take the default:
// 25000, or 100000 when SSH_CONNECTION holds something.
TEST(Settings, EscDelayFromTheEnvironmentWithALongerDefaultWhenRemote) {
    struct Case {
        const char* escdelay;
        const char* ssh;
        bool ok;
        int64_t micros;
    };
    // Both edges are tried from each side: 1 and 10000 pass, 0 and 10001 do not. The whole text
    // must be the number, so a unit or a leading space is refused, and twenty nines, too big for
    // 64 bits, must not wrap into range.
    const Case cases[] = {
        {nullptr, nullptr, true, 25000},
        {nullptr, "", true, 25000},
        {nullptr, "10.0.0.1 50000 10.0.0.2 22", true, 100000},
        {"", "10.0.0.1 50000 10.0.0.2 22", true, 100000},
        {"250", nullptr, true, 250000},
        {"5", "10.0.0.1 50000 10.0.0.2 22", true, 5000},  // the setting wins
        {"1", nullptr, true, 1000},
        {"10000", nullptr, true, 10000000},
        {"0", nullptr, false, 0},
        {"10001", nullptr, false, 0},
        {"-5", nullptr, false, 0},
        {"25ms", nullptr, false, 0},
        {"99999999999999999999", nullptr, false, 0},
        {" 25", nullptr, false, 0},
    };
    for (const Case& c : cases) {
        // SSH_CONNECTION is set or unset in every case, or running the tests over SSH would change
        // the expected default.
        Env e("TESK_ESCDELAY", c.escdelay), s("SSH_CONNECTION", c.ssh);
        Settings set;
        // gtest holds one capture of stderr at a time, so each is collected before the next case
        // begins.
        testing::internal::CaptureStderr();
        EXPECT_EQ(readsettings(set), c.ok) << (c.escdelay ? c.escdelay : "(unset)");
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.ok) {
            EXPECT_EQ(set.escdelay, c.micros) << (c.escdelay ? c.escdelay : "(unset)");
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find("TESK_ESCDELAY must be milliseconds from 1 to 10000"), std::string::npos) << err;
        }
    }
}

// Ours wins unless unset or empty: "0" beats a shared "1", while "" lets the shared "1" through.
// Ours must be exactly 1 or 0; the shared one also counts "yes" as on, and "0" or empty as off.
TEST(Settings, AccessibleFromOursOrTheSharedName) {
    struct Case {
        const char* ours;
        const char* shared;
        bool ok;
        bool on;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, false}, {"1", nullptr, true, true},     {"0", "1", true, false},
        {"", "1", true, true},           {nullptr, "yes", true, true},   {nullptr, "0", true, false},
        {nullptr, "", true, false},      {"yes", nullptr, false, false}, {"2", "1", false, false},
    };
    for (const Case& c : cases) {
        Env e("TESK_ACCESSIBLE", c.ours), s("ACCESSIBLE", c.shared);
        const std::string what = std::string(c.ours ? c.ours : "(unset)") + " " + (c.shared ? c.shared : "(unset)");
        Settings set;
        testing::internal::CaptureStderr();
        EXPECT_EQ(readsettings(set), c.ok) << what;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.ok) EXPECT_EQ(set.accessible, c.on) << what;
        else EXPECT_NE(err.find("TESK_ACCESSIBLE must be 1 or 0"), std::string::npos) << err;
    }
}

// Only the automatic choice depends on SSH; a named setting stands either way. Words match
// exactly, so capitals or a trailing space are refused.
TEST(Settings, SoundFromTheEnvironment) {
    struct Case {
        const char* value;
        bool ok;
        SoundSetting sound;
        // Rows that leave this out run with SSH_CONNECTION unset.
        const char* ssh = nullptr;  // SSH_CONNECTION
    };
    const Case cases[] = {
        {nullptr, true, SoundSetting::autodetect},
        // Over SSH the sound system is the far machine's: auto means the bell.
        {nullptr, true, SoundSetting::bell, "10.0.0.2 50000 10.0.0.1 22"},
        {"auto", true, SoundSetting::bell, "10.0.0.2 50000 10.0.0.1 22"},
        {"speaker", true, SoundSetting::speaker, "10.0.0.2 50000 10.0.0.1 22"},
        {"off", true, SoundSetting::off, "10.0.0.2 50000 10.0.0.1 22"},
        {"auto", true, SoundSetting::autodetect, ""},
        {"", true, SoundSetting::autodetect},
        {"auto", true, SoundSetting::autodetect},
        {"speaker", true, SoundSetting::speaker},
        {"bell", true, SoundSetting::bell},
        {"off", true, SoundSetting::off},
        {"on", false, {}},
        {"OFF", false, {}},
        {"off ", false, {}},
    };
    for (const Case& c : cases) {
        Env e("TESK_SOUND", c.value), remote("SSH_CONNECTION", c.ssh);
        Settings set;
        testing::internal::CaptureStderr();
        EXPECT_EQ(readsettings(set), c.ok) << (c.value ? c.value : "(unset)");
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.ok) {
            EXPECT_EQ(set.sound, c.sound) << (c.value ? c.value : "(unset)");
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find("TESK_SOUND must be auto, speaker, bell or off"), std::string::npos) << err;
        }
    }
}

TEST(Settings, CodePageFromTheEnvironment) {
    struct Case {
        const char* value;
        int page;  // 0: refused
    };
    // The text must match, not just its value: "0852" is refused though it reads as 852. The last
    // row is the terminal sequence that clears the screen.
    const Case cases[] = {
        {nullptr, 437}, {"", 437},    {"437", 437}, {"850", 850}, {"852", 852},   {"857", 857},
        {"860", 860},   {"863", 863}, {"865", 865}, {"866", 866}, {"737", 737},   {"1252", 0},
        {"0852", 0},    {"852 ", 0},  {"cp852", 0}, {"-1", 0},    {"\x1b[2J", 0},
    };
    for (const Case& c : cases) {
        Env e("TESK_CODEPAGE", c.value);
        Settings set;
        testing::internal::CaptureStderr();
        // A page of 0 doubles as the expected refusal.
        EXPECT_EQ(readsettings(set), c.page != 0) << (c.value ? c.value : "(unset)");
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.page) {
            EXPECT_EQ(set.codepage, c.page) << c.value;
            EXPECT_EQ(err, "");
        } else {
            // The match stops at the opening quote, so one string serves every refused value.
            EXPECT_NE(err.find("TESK_CODEPAGE must be 437, 850, 852, 857, 860, 863, 865, 866 or 737, not \""),
                      std::string::npos)
                << err;
            // Matters for the escape sequence row: echoed raw, the message itself would act on the
            // user's terminal.
            EXPECT_EQ(err.find('\x1b'), std::string::npos) << "the value is shown safely: " << err;
        }
    }
}

}  // namespace
}  // namespace tesk
