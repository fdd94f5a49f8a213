// dBase tables (.dbf, with their memo files .dbt and .fpt), read and written. Text comes
// out as UTF-8 and every value as a CSV cell would be written, so that an import holds it
// to the same rules as a CSV file's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cardfile {

// What is wrong with a table, in words for the clerk.
struct DbfError {
    std::string reason;
};

struct DbfColumn {
    std::string name;  // as the table spells it (upper case, at most 10 characters)
    char type = 'C';
    int length = 0;
    int decimals = 0;
    bool readable = true;  // false: a kind of column no form field holds (pictures, OLE)
};

// UTF-8, as a code page number: what a .cpg file beside a table may name.
constexpr int utf8page = 65001;

// The code page of a language-driver byte: one of the PC's pages, a Windows page
// (1250-1257), or 0 for none or one we do not know.
int dbfcodepage(uint8_t driver);

// A table read record by record, never more than one held: every header field is checked
// against the others and against the file's size before a record is read.
class DbfReader {
public:
    // codepage: the page its text is in, or 0 to take the one the table names (a .cpg
    // file beside it, or its language-driver byte), 437 when it names none we know.
    // Throws DbfError.
    DbfReader(const std::string& path, int codepage);
    ~DbfReader();
    DbfReader(const DbfReader&) = delete;
    DbfReader& operator=(const DbfReader&) = delete;

    const std::vector<DbfColumn>& columns() const { return columns_; }
    int codepage() const { return codepage_; }
    long records() const { return long(count_); }
    // The next live record's cells, one per column (empty for an unreadable one), and
    // its number in the table, from 1; false after the last. Throws DbfError.
    bool next(std::vector<std::string>& cells, long& number);
    // Records marked deleted, skipped so far.
    long deleted() const { return deleted_; }

private:
    std::string text(const char* p, size_t n) const;
    std::string memo(const char* p, size_t n, long number, const DbfColumn& c);
    std::string cell(const DbfColumn& c, const char* p, long number);

    std::FILE* file_ = nullptr;
    std::FILE* memo_ = nullptr;
    uint32_t count_ = 0, at_ = 0;
    size_t recordlength_ = 0;
    int64_t memosize_ = 0;
    size_t memoblock_ = 512;
    enum class Memos { dbase3, dbase4, foxpro } memos_ = Memos::dbase3;
    int codepage_ = 437;
    std::vector<char32_t> chars_;  // each byte's character; empty for UTF-8
    long deleted_ = 0;
    std::vector<DbfColumn> columns_;
    std::vector<char> record_;
};

// A dBase III table written whole (and its .dbt beside it when a column is a memo), or
// nothing. Every row is measured first, then the files opened and the rows added again.
class DbfWriter {
public:
    // Columns of types C, N, D, L and M; a C column grows to the longest text measured.
    explicit DbfWriter(std::vector<DbfColumn> columns);
    ~DbfWriter();
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;
    // Cells as CSV writes them (dates YYYY-MM-DD, amounts 1234.56, yes/no Y or N).
    void measure(const std::vector<std::string>& cells);
    // The first character of what was measured that page `codepage` lacks, or 0.
    char32_t unshown(int codepage) const { return codepage == utf8page ? 0 : lacks_[page(codepage)]; }
    // codepage: a PC's page, or utf8page (then a .cpg file beside the table says so).
    bool open(const std::string& path, int codepage);
    bool add(const std::vector<std::string>& cells);
    bool commit();
    const std::string& reason() const { return reason_; }

private:
    static size_t page(int codepage);
    std::string encoded(const std::string& utf8) const;
    bool fail(const std::string& why);

    struct Files;
    std::unique_ptr<Files> files_;
    std::vector<DbfColumn> columns_;
    std::vector<size_t> chars_, bytes_;         // each column's longest text, in characters and in UTF-8
    std::vector<char32_t> lacks_;               // for each of the PC's pages, a character it lacks
    uint32_t pageblocks_ = 0, utf8blocks_ = 0;  // the memos' blocks, in a PC's page and in UTF-8
    int codepage_ = 437;
    uint32_t records_ = 0, written_ = 0, nextblock_ = 1;
    std::string cpg_, reason_;
};

}  // namespace cardfile
