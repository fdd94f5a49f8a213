/*
 * Answers which values a choice or lookup field allows, for completing, checking and paging
 * through them. An Allowed has either a sorted list of its own or a store, and a null store_
 * selects the list. find, complete and nearest all build on from, and depend on its values coming
 * in folded order.
 */
#include "choices.h"

#include "fold.h"

#include <algorithm>

namespace cardfile {

// rfind from position 0 can match only at the very start, so the rest of s isn't searched.
bool startsfolded(const std::string& s, const std::string& prefix) { return fold(s).rfind(fold(prefix), 0) == 0; }

Allowed::Allowed(const Field& f) : sorted_(f.choices) {
    // Sorted by folded text because from, after and before compare that way; stable, so values
    // that fold alike stay in the form's order.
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

// Looking at one value is enough: in folded order, a value equal to text is the first at or after
// it.
std::optional<std::string> Allowed::find(const std::string& text) const {
    const std::vector<std::string> v = from(text, 1);
    if (!v.empty() && fold(v[0]) == fold(text)) return v[0];
    return std::nullopt;
}

std::optional<std::string> Allowed::complete(const std::string& prefix) const {
    // Values starting with the prefix come directly from the prefix's place on, so if the first
    // value there doesn't start with it, none does.
    const std::vector<std::string> v = from(prefix, 1);
    if (!v.empty() && startsfolded(v[0], prefix)) return v[0];
    return std::nullopt;
}

// Shortens the text from its end until something matches. With the choices Berlin and Bern,
// "Berne" finds nothing, then "Bern" finds Bern and the search stops there.
std::vector<std::string> Allowed::nearest(const std::string& text, size_t n) const {
    // The longest start of the text that some values share; failing any, the first ones.
    for (size_t k = text.size(); k > 0; k--) {
        if (k < text.size() && (uint8_t(text[k]) & 0xC0) == 0x80) continue;  // inside a character
        const std::string p = text.substr(0, k);
        std::vector<std::string> v = from(p, n);
        // from runs on past the values that share the prefix, so those are cut off here.
        v.erase(std::remove_if(v.begin(), v.end(), [&](const std::string& s) { return !startsfolded(s, p); }), v.end());
        if (!v.empty()) return v;
    }
    return from("", n);
}

// key must be folded already, as it is compared without folding. One value more than n is asked
// for, so that dropping the key's own value can still leave n.
std::vector<std::string> Allowed::after(const std::string& key, size_t n, bool at) const {
    std::vector<std::string> v;
    if (store_) v = store_->values(column_, key, n + 1);
    else
        for (const std::string& c : sorted_)
            if (v.size() < n + 1 && fold(c) >= key) v.push_back(c);
    if (!at && !v.empty() && fold(v[0]) == key) v.erase(v.begin());
    if (v.size() > n) v.resize(n);
    return v;
}

std::vector<std::string> Allowed::before(const std::string& key, size_t n) const {
    std::vector<std::string> out;
    if (!store_) {
        // Equal folded values are neighbours in the sorted list, so comparing with the last one
        // taken is enough to give each once.
        for (auto c = sorted_.rbegin(); c != sorted_.rend() && out.size() < n; ++c)
            if (fold(*c) < key && (out.empty() || fold(out.back()) != fold(*c))) out.push_back(*c);
        return out;
    }
    // Back through the records in the column's order, as the list of matches goes, each
    // value once and spelt as after() spells it.
    const std::vector<Criterion> all{{column_, ""}};
    Position from{key, 0};
    // Starting from key itself passes over records that hold exactly that value.
    std::string last = key;
    while (out.size() < n) {
        const std::vector<Match> page = store_->page(all, from, n, true);
        if (page.empty()) break;
        for (const Match& m : page) {
            // Moves on for skipped matches too, so the next page continues after this one. Going
            // back from "d" over c, b, b, a with n of 2 gives c, then b.
            from = m.at;
            if (out.size() == n || m.at.key == last || m.at.key.empty()) continue;
            last = m.at.key;
            const std::vector<std::string> v = store_->values(column_, last, 1);
            if (!v.empty()) out.push_back(v[0]);
        }
    }
    return out;
}

}  // namespace cardfile
