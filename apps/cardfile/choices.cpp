#include "choices.h"

#include "fold.h"

#include <algorithm>

namespace cardfile {

bool startsfolded(const std::string& s, const std::string& prefix) { return fold(s).rfind(fold(prefix), 0) == 0; }

Allowed::Allowed(const Field& f) : sorted_(f.choices) {
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const std::string& a, const std::string& b) { return fold(a) < fold(b); });
}

Allowed::Allowed(std::unique_ptr<Store> store, size_t column) : store_(std::move(store)), column_(column) {}

std::vector<std::string> Allowed::from(const std::string& prefix, size_t n) const {
    if (store_) return store_->values(column_, prefix, n);
    const std::string key = fold(prefix);
    std::vector<std::string> out;
    for (const std::string& v : sorted_)
        if (out.size() < n && fold(v) >= key) out.push_back(v);
    return out;
}

std::optional<std::string> Allowed::find(const std::string& text) const {
    const std::vector<std::string> v = from(text, 1);
    if (!v.empty() && fold(v[0]) == fold(text)) return v[0];
    return std::nullopt;
}

std::optional<std::string> Allowed::complete(const std::string& prefix) const {
    const std::vector<std::string> v = from(prefix, 1);
    if (!v.empty() && startsfolded(v[0], prefix)) return v[0];
    return std::nullopt;
}

std::vector<std::string> Allowed::nearest(const std::string& text, size_t n) const {
    // The longest start of the text that some values share; failing any, the first ones.
    for (size_t k = text.size(); k > 0; k--) {
        if (k < text.size() && (uint8_t(text[k]) & 0xC0) == 0x80) continue;  // inside a character
        const std::string p = text.substr(0, k);
        std::vector<std::string> v = from(p, n);
        v.erase(std::remove_if(v.begin(), v.end(), [&](const std::string& s) { return !startsfolded(s, p); }), v.end());
        if (!v.empty()) return v;
    }
    return from("", n);
}

}  // namespace cardfile
