#pragma once

#include "model/json.h"

#include <memory>
#include <string>
#include <string_view>

struct z_stream_s;

// Holds JSON values compactly: each as its compact text, deflated against a preset dictionary
// of what such values usually say (their member names, their usual values), which a list of
// thousands of records keeps in about a third of the memory of the text. What is packed reads
// back to the same value (member order, 2 and 2.0 kept apart). A value that does not deflate is
// kept as its text.
//
// One packer makes and reads any number of packs; it keeps its two zlib streams from one value
// to the next. Not thread-safe.
class JsonPacker
{
public:
    // `dictionary`: text like the values to pack (at most 4 KiB are used).
    explicit JsonPacker(std::string dictionary);
    ~JsonPacker();
    JsonPacker(const JsonPacker &) = delete;
    JsonPacker &operator=(const JsonPacker &) = delete;

    std::string pack(const Json &value);
    // The value that `packed` (made by a packer with the same dictionary) holds. Throws
    // std::runtime_error for bytes that are no such pack.
    Json unpack(std::string_view packed);

private:
    std::string m_dictionary;
    std::unique_ptr<z_stream_s> m_deflater;
    std::unique_ptr<z_stream_s> m_inflater;
    bool m_deflaterReady = false;
    bool m_inflaterReady = false;
};
