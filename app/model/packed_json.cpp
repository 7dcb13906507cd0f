#include "model/packed_json.h"

#include <stdexcept>
#include <zlib.h>

namespace {

// A pack's first byte: its form.
constexpr char deflated = 'D';  // then the text's length (4 bytes, little-endian), then the deflate
constexpr char plainText = 'T'; // then the text

// Records are a few kilobytes: a 4 KiB window holds the dictionary and most of a record, and
// keeps each stream's own memory small.
constexpr int windowBits = 12;
constexpr size_t dictionaryLimit = size_t(1) << windowBits;
constexpr size_t maxDeflateRatio = 1032;

std::string plain(std::string text)
{
    text.insert(text.begin(), plainText);
    return text;
}

} // namespace

JsonPacker::JsonPacker(std::string dictionary)
    : m_dictionary(std::move(dictionary)), m_deflater(std::make_unique<z_stream_s>()),
      m_inflater(std::make_unique<z_stream_s>())
{
    if (m_dictionary.size() > dictionaryLimit)
        m_dictionary.erase(0, m_dictionary.size() - dictionaryLimit);
    *m_deflater = z_stream_s{};
    *m_inflater = z_stream_s{};
    // Raw deflate (negative window bits): no header or checksum, the pack's own length suffices.
    m_deflaterReady = deflateInit2(m_deflater.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -windowBits,
                                   5, Z_DEFAULT_STRATEGY)
        == Z_OK;
    m_inflaterReady = inflateInit2(m_inflater.get(), -windowBits) == Z_OK;
}

JsonPacker::~JsonPacker()
{
    if (m_deflaterReady)
        deflateEnd(m_deflater.get());
    if (m_inflaterReady)
        inflateEnd(m_inflater.get());
}

std::string JsonPacker::pack(const Json &value)
{
    std::string text = value.dump();
    if (!m_deflaterReady || text.size() > 0xFFFFFFFFu)
        return plain(std::move(text));
    z_stream_s &stream = *m_deflater;
    if (deflateReset(&stream) != Z_OK
        || deflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(m_dictionary.data()),
                                uInt(m_dictionary.size()))
            != Z_OK)
        return plain(std::move(text));
    const uLong bound = deflateBound(&stream, uLong(text.size()));
    std::string packed(5 + bound, '\0');
    packed[0] = deflated;
    for (int i = 0; i < 4; ++i)
        packed[size_t(1 + i)] = char((text.size() >> (8 * i)) & 0xFF);
    stream.next_in = reinterpret_cast<Bytef *>(text.data());
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data() + 5);
    stream.avail_out = uInt(bound);
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out >= text.size())
        return plain(std::move(text));
    packed.resize(5 + stream.total_out);
    packed.shrink_to_fit();
    return packed;
}

Json JsonPacker::unpack(std::string_view packed)
{
    if (!packed.empty() && packed.front() == plainText)
        return Json::parse(packed.substr(1));
    if (packed.size() < 5 || packed.front() != deflated || !m_inflaterReady)
        throw std::runtime_error("not a packed JSON value");
    size_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= size_t(static_cast<unsigned char>(packed[size_t(1 + i)])) << (8 * i);
    // Deflate never shrinks text more than about a thousand times: a larger length is no pack's.
    if (length > (packed.size() - 5) * maxDeflateRatio)
        throw std::runtime_error("not a packed JSON value");
    std::string text(length, '\0');
    z_stream_s &stream = *m_inflater;
    bool whole = inflateReset(&stream) == Z_OK
        && inflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(m_dictionary.data()),
                                uInt(m_dictionary.size()))
            == Z_OK;
    if (whole) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data() + 5));
        stream.avail_in = uInt(packed.size() - 5);
        stream.next_out = reinterpret_cast<Bytef *>(text.data());
        stream.avail_out = uInt(text.size());
        whole = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.total_out == length;
    }
    if (!whole)
        throw std::runtime_error("a packed JSON value does not inflate");
    return Json::parse(text);
}
