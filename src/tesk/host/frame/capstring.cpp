// The terminfo parameter language, interpreted here so that the frame writer needs no
// terminal library: a host that is given capabilities (or makes its own) links only this.
#include <tesk/host/frame/capstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tesk {

namespace {

// Where a conditional part that is not taken ends: at the %e or %; of its own level
// (%e only when wanted), past it.
size_t skippart(const std::string& cap, size_t i, bool toelse) {
    // Conditionals opened by %? since the start; a %; met at 0 closes the part being skipped, and
    // a higher count closes an inner one.
    int level = 0;
    while (i < cap.size()) {
        if (cap[i++] != '%' || i >= cap.size()) continue;
        const char op = cap[i++];
        if (op == '\'') {
            i = std::min(cap.size(), i + 2);  // a character constant may be any byte, % too
        } else if (op == '?') {
            level++;
        } else if (op == ';') {
            if (level-- == 0) return i;
        } else if (op == 'e' && toelse && level == 0) {
            return i;
        }
    }
    // With no end found this is the string's length, so run stops there.
    return i;
}

// Runs one capability string from left to right: run copies plain text and hands each % to step,
// which works on a stack of ints and returns where to go on. Parameters, stack and variables
// belong to the object, so a value stored by %P is gone at the next capparam call.
class Machine {
public:
    Machine(int a, int b) : params_{a, b} {}

    std::string run(const std::string& cap) {
        for (size_t i = 0; i < cap.size();) {
            if (cap[i] != '%') {
                out_ += cap[i++];
                continue;
            }
            if (++i >= cap.size()) break;
            i = step(cap, i);
        }
        return out_;
    }

private:
    static constexpr int stackmax = 32;

    // A push on a full stack is dropped and a pop from an empty one gives 0, so a malformed string
    // can't index outside stack_.
    void push(int v) {
        if (depth_ < stackmax) stack_[depth_++] = v;
    }
    int pop() { return depth_ > 0 ? stack_[--depth_] : 0; }

    // One operation, cap[i] its first character after the %; where the next begins.
    size_t step(const std::string& cap, size_t i) {
        const char op = cap[i++];
        switch (op) {
        case '%': out_ += '%'; break;
        case 'c': {
            const int c = pop();
            out_ += char(c == 0 ? 0x80 : c);  // a NUL would end the string where it is sent
            break;
        }
        case 'p':
            if (i < cap.size() && cap[i] >= '1' && cap[i] <= '9') push(params_[size_t(cap[i++] - '1')]);
            break;
        case 'P':
        case 'g':
            if (i < cap.size()) {
                const char v = cap[i++];
                int* var = v >= 'a' && v <= 'z'   ? &dynamic_[size_t(v - 'a')]
                           : v >= 'A' && v <= 'Z' ? &fixed_[size_t(v - 'A')]
                                                  : nullptr;
                // %P pops even when the letter names no variable, and %g then pushes 0, so the
                // stack depth stays as the string expects.
                if (op == 'P') {
                    const int value = pop();
                    if (var) *var = value;
                } else {
                    push(var ? *var : 0);
                }
            }
            break;
        case '\'':
            if (i < cap.size()) push(static_cast<unsigned char>(cap[i++]));
            if (i < cap.size() && cap[i] == '\'') i++;
            break;
        case '{': {
            int v = 0;
            while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') v = std::min(v * 10 + (cap[i++] - '0'), 1 << 24);
            if (i < cap.size() && cap[i] == '}') i++;
            push(v);
            break;
        }
        case 'l': push(0); break;  // the length of a string: the parameters here are numbers
        // Changes the parameters themselves, so it affects only later %p. With a = 4 and b = 9,
        // "%i%p1%d;%p2%d" gives "5;10".
        case 'i':
            params_[0]++;
            params_[1]++;
            break;
        case '!': push(!pop()); break;
        case '~': push(~pop()); break;
        case '?': break;
        case 't':
            // On zero, goes on after the %e of this level, where either the else part or another
            // condition with its own %t follows, or after %; when there is no %e.
            if (!pop()) i = skippart(cap, i, true);
            break;
        case 'e': i = skippart(cap, i, false); break;  // the part taken has ended
        case ';': break;
        default:
            // strchr also finds the terminating NUL, so a NUL byte in cap must be ruled out first.
            if (op != '\0' && std::strchr("+-*/m&|^=<>AO", op)) binary(op);
            else i = format(cap, i - 1);
            break;
        }
        return i;
    }

    void binary(char op) {
        // The operand pushed last comes off first: "%p1%p2%-" is the first parameter minus the
        // second.
        const long b = pop(), a = pop();
        long r = 0;
        switch (op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        case '/': r = b ? a / b : 0; break;
        case 'm': r = b ? a % b : 0; break;
        case '&': r = a & b; break;
        case '|': r = a | b; break;
        case '^': r = a ^ b; break;
        case '=': r = a == b; break;
        case '<': r = a < b; break;
        case '>': r = a > b; break;
        case 'A': r = a && b; break;
        case 'O': r = a || b; break;
        }
        push(int(r));
    }

    // %[[:]flags][width[.precision]][doxXs], as printf has it; anything else is dropped.
    size_t format(const std::string& cap, size_t i) {
        char flags[8] = {};
        size_t nflags = 0;
        // The colon lets - and + be flags; directly after the % step takes them as arithmetic.
        if (i < cap.size() && cap[i] == ':') i++;
        for (; i < cap.size() && cap[i] != '\0' && std::strchr("-+# ", cap[i]); i++)
            if (nflags < 5) flags[nflags++] = cap[i];
        if (i < cap.size() && cap[i] == '0') flags[nflags++] = cap[i++];  // zeros to the width
        int width = 0, precision = -1;
        while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') width = std::min(width * 10 + (cap[i++] - '0'), 64);
        if (i < cap.size() && cap[i] == '.') {
            precision = 0;
            for (i++; i < cap.size() && cap[i] >= '0' && cap[i] <= '9';)
                precision = std::min(precision * 10 + (cap[i++] - '0'), 64);
        }
        // Nothing is popped here, and the character that didn't fit is left for run to read.
        if (i >= cap.size() || cap[i] == '\0' || !std::strchr("doxXs", cap[i])) return i;
        const char conversion = cap[i] == 's' ? 'd' : cap[i];
        i++;
        char format[32];
        // "%.0d" prints nothing for 0, so an absent width or precision adds no digits. "%02d" has
        // flags "0" and width 2, is rebuilt as "%02d", and turns 5 into "05".
        std::snprintf(format, sizeof format, "%%%s%.0d%s%.0d%c", flags, width, precision >= 0 ? "." : "",
                      std::max(precision, 0), conversion);
        char text[160];
        const int n = std::snprintf(text, sizeof text, format, pop());
        out_.append(text, size_t(std::clamp(n, 0, int(sizeof text) - 1)));
        return i;
    }

    int params_[9] = {};
    int stack_[stackmax] = {};
    int depth_ = 0;
    int dynamic_[26] = {}, fixed_[26] = {};
    std::string out_;
};

}  // namespace

std::string nopadding(const char* cap) {
    std::string out;
    if (!cap) return out;
    for (size_t i = 0; cap[i]; i++) {
        if (cap[i] == '$' && cap[i + 1] == '<') {
            // An unclosed "$<" is kept as plain text. Otherwise i lands on the '>' and the loop's
            // increment steps past it.
            if (const char* close = std::strchr(cap + i, '>')) {
                i = size_t(close - cap);
                continue;
            }
        }
        out += cap[i];
    }
    return out;
}

std::string capparam(const std::string& cap, int a, int b) {
    if (cap.empty()) return {};
    // nopadding reads up to the first NUL, so the 0x80 that %c puts out for zero also keeps the
    // rest of the string here.
    const std::string out = Machine(a, b).run(cap);
    return nopadding(out.c_str());
}

}  // namespace tesk
