// The values a choice or lookup field allows: the form file's own list, or a searched
// field of another form, read from that form's database through its index.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formfile.h"
#include "store.h"

namespace cardfile {

class Allowed {
public:
    // A choice field's values.
    explicit Allowed(const Field& f);
    // A lookup field: the store holding the values and the column they are in.
    Allowed(std::unique_ptr<Store> store, size_t column);

    // Up to n values whose folded text is at or after the folded prefix, in that order.
    std::vector<std::string> from(const std::string& prefix, size_t n) const;
    // The value that is text in any case.
    std::optional<std::string> find(const std::string& text) const;
    // The first value that starts with prefix, in any case.
    std::optional<std::string> complete(const std::string& prefix) const;
    // Up to n values that share the longest start with text.
    std::vector<std::string> nearest(const std::string& text, size_t n) const;
    // For paging, by folded key: up to n values after it (or at it, with at), in order;
    // up to n values before it, the nearest first.
    std::vector<std::string> after(const std::string& key, size_t n, bool at) const;
    std::vector<std::string> before(const std::string& key, size_t n) const;

private:
    std::vector<std::string> sorted_;  // a choice field's values, in folded order
    std::unique_ptr<Store> store_;
    size_t column_ = 0;
};

// Whether s starts with prefix once both are case folded.
bool startsfolded(const std::string& s, const std::string& prefix);

}  // namespace cardfile
