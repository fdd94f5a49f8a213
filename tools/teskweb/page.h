// The page's files, built into the server so that it serves them from wherever it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PageFile {
    const char* type;  // its Content-Type
    const uint8_t* data;
    size_t size;
};

// The file of that name, or null.
const PageFile* pagefile(const std::string& name);
