/*
 * Builds audio-only AVI files in memory and prepares the payloads that go in them. FramesOf cuts
 * an elementary stream into codec frames with ffprobe, Grouped or Cut rearranges them into chunks,
 * and AudioAvi wraps those in headers, a movi list and an optional index. Lengths stand before
 * their contents, so inner parts are finished first and measured by the part around them.
 */
#include "AviBuilder.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ByteBuilder.h"

namespace avitest {

namespace {

// A chunk: its id, its length, its body and a pad byte to an even length.
Bytes Chunk(const char* id, const Bytes& body) {
    Bytes b;
    ddtest::AppendTag(b, id);
    // The length leaves out the pad byte: a 417-byte body is recorded as 417 but takes 8 + 417 + 1
    // = 426 bytes.
    ddtest::AppendLE(b, std::uint32_t(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}

Bytes List(const char* type, const Bytes& body) {
    Bytes b;
    ddtest::AppendTag(b, type);
    b.insert(b.end(), body.begin(), body.end());
    return Chunk("LIST", b);
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

Bytes AudioAvi(const std::vector<Bytes>& chunks, const AudioFormat& format, StreamHeader header,
               bool indexed) {
    std::uint32_t total = 0, largest = 0;
    for (const Bytes& c : chunks) {
        total += std::uint32_t(c.size());
        largest = std::max(largest, std::uint32_t(c.size()));
    }
    // perChunk is an average: at 24000 bytes/s and 48000 Hz, chunks of 1536 bytes last 1536 *
    // 48000 / 24000 = 3072 samples. The product needs 64 bits, as 96000 bytes times 48000 already
    // passes 32. The fallback of 1 avoids dividing by zero.
    const bool constant = header == StreamHeader::kConstant;
    // A variable header's chunk lasts as long as its share of the stream.
    const std::uint32_t perChunk =
        chunks.empty() || format.byteRate == 0
            ? 1
            : std::uint32_t(std::uint64_t(total) * format.rate / format.byteRate / chunks.size());
    Bytes avih;
    for (std::uint32_t v : {0u, format.byteRate, 0u, indexed ? 0x10u : 0u,
                            std::uint32_t(chunks.size()), 0u, 1u, largest, 0u, 0u, 0u, 0u, 0u, 0u})
        ddtest::AppendLE(avih, v, 4);
    // Scale * length / rate gives the duration in both forms, but for perChunk's rounding: 96000
    // bytes at 24000 a second last 4 s, as do 125 chunks of 1536 samples at 48000 Hz.
    Bytes strh;
    ddtest::AppendTag(strh, "auds");
    for (std::uint32_t v :
         {0u, 0u, 0u, 0u, constant ? 1u : perChunk, constant ? format.byteRate : format.rate, 0u,
          constant ? total : std::uint32_t(chunks.size()), largest, 0xFFFFFFFFu, constant ? 1u : 0u,
          0u, 0u})
        ddtest::AppendLE(strh, v, 4);
    Bytes strf;
    ddtest::AppendLE(strf, format.tag, 2);
    ddtest::AppendLE(strf, format.channels, 2);
    ddtest::AppendLE(strf, format.rate, 4);
    ddtest::AppendLE(strf, format.byteRate, 4);
    ddtest::AppendLE(strf, constant ? 1 : 0, 2);  // block align
    ddtest::AppendLE(strf, 0, 2);                 // bits per sample
    ddtest::AppendLE(strf, 0, 2);                 // no extra bytes
    const Bytes hdrl =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
    Bytes movi, idx1;
    for (const Bytes& c : chunks) {
        // Index offsets count from the movi list's type.
        ddtest::AppendTag(idx1, "00wb");
        ddtest::AppendLE(idx1, 0x10, 4);
        // Taken before the chunk is appended, so it points at the chunk's header: 4 for the first,
        // and 430 after a 417-byte chunk that takes 426.
        ddtest::AppendLE(idx1, std::uint32_t(4 + movi.size()), 4);
        ddtest::AppendLE(idx1, std::uint32_t(c.size()), 4);
        ddtest::Append(movi, Chunk("00wb", c));
    }
    Bytes body;
    ddtest::AppendTag(body, "AVI ");
    body = body + hdrl + List("movi", movi);
    // The index stays last, because AviChunksTest finds it by counting back from the end.
    if (indexed) body = body + Chunk("idx1", idx1);
    Bytes riff;
    ddtest::AppendTag(riff, "RIFF");
    ddtest::AppendLE(riff, std::uint32_t(body.size()), 4);
    return riff + body;
}

std::vector<Bytes> FramesOf(const std::string& path) {
    int status = 0;
    const std::string out = ddtest::RunOutput(
        "ffprobe -v error -show_packets -show_entries packet=pos,size -of compact=p=0 " +
            ddtest::Quote(path),
        &status);
    EXPECT_EQ(status, 0) << path;
    const Bytes stream = ddtest::ReadFile(path);
    std::vector<Bytes> frames;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // "size=768|pos=0", in ffprobe's order of the entries
        std::size_t size = 0, pos = stream.size();
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            if (field.rfind("size=", 0) == 0) size = std::stoul(field.substr(5));
            if (field.rfind("pos=", 0) == 0) pos = std::stoul(field.substr(4));
        }
        // A blank line leaves size at 0, and an entry without a position keeps pos at the stream's
        // end, so both are dropped here.
        if (size == 0 || pos + size > stream.size()) continue;
        frames.emplace_back(stream.begin() + long(pos), stream.begin() + long(pos + size));
    }
    return frames;
}

std::vector<Bytes> Grouped(const std::vector<Bytes>& frames, std::size_t per) {
    std::vector<Bytes> chunks;
    // per must be at least 1, or i would not advance. Seven frames at 3 a chunk give chunks of 3,
    // 3 and 1.
    for (std::size_t i = 0; i < frames.size(); i += per) {
        Bytes c;
        for (std::size_t j = i; j < i + per && j < frames.size(); ++j) ddtest::Append(c, frames[j]);
        chunks.push_back(c);
    }
    return chunks;
}

std::vector<Bytes> Cut(const std::vector<Bytes>& frames, std::size_t size) {
    Bytes all;
    for (const Bytes& f : frames) ddtest::Append(all, f);
    std::vector<Bytes> chunks;
    // size must be at least 1. Two 768-byte frames cut at 1000 give 1000 and 536 bytes, the second
    // frame split after its first 232.
    for (std::size_t at = 0; at < all.size(); at += size)
        chunks.emplace_back(all.begin() + long(at),
                            all.begin() + long(std::min(all.size(), at + size)));
    return chunks;
}

}  // namespace avitest
