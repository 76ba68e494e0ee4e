// divarado formats [--json]
#include <CLI/CLI.hpp>
#include <iostream>

#include "DivaradoDudurIzudod/EncoderFormats.h"
#include "Cli.h"
#include "FileInfo.h"
#include "Json.h"
#include "host/moxcore/String.h"

namespace divarado {

using DivaradoDudurIzudod::FileTypeInfo;
using DivaradoDudurIzudod::FormatVariantInfo;
using DivaradoDudurIzudod::ValueRange;

namespace {

// Describes the three lists in the order Run prints them, so the text has to change together with
// Run.
const char kFormatsHelpHead[] =
    "Usage: divarado formats [--json]\n"
    "\n"
    "Lists the file types the platform writes, with their names and extensions and the data\n"
    "formats it can encode into them, each with its variants (the stream descriptions the\n"
    "encoder writes, its channel counts and layouts, its sample rates and the bit rates of\n"
    "each bit-rate mode for 44100 Hz stereo, and whether it has the quality-driven mode);\n"
    "then the file types it reads, with the data formats each can hold; then the containers\n"
    "the demuxers read (read-only, and in order: such a stream cannot seek).\n"
    "\n";
const char kFormatsHelpTail[] =
    "\n"
    "Exit status: 0 on success, 2 on bad usage.\n";

// What the demuxers in front of the platform read; files are recognised by their content.
struct DemuxedType {
    const char* name;
    std::vector<std::string> extensions;
};
// A fixed list, unlike the other two, which Run asks of the library. An extension is no key here:
// mts and m2ts stand in both the transport stream and the AVCHD rows.
const DemuxedType kDemuxed[] = {
    {"MPEG-2 transport stream", {"ts", "m2ts", "mts"}},
    {"MPEG-2 program stream", {"mpg", "mpeg", "vob"}},
    {"AVCHD recording (spanning several files)", {"mts", "m2ts"}},
    {"AVI", {"avi"}},
};

std::string Text(const moxcore::UTF16String& s) {
    return moxcore::string::UTF16toStdString(s);
}

// Keeps only the lower end of each range, which is the whole value when both ends are equal. The
// divisor sets the unit: 128000 bit/s with 1000 gives 128, and sample rates pass 1 to stay in Hz.
// The cast drops any fraction.
std::vector<std::int64_t> Minima(const moxcore::Vector<ValueRange>& ranges, double divisor) {
    std::vector<std::int64_t> out;
    for (const ValueRange& r : ranges)
        out.push_back(static_cast<std::int64_t>(r.minimum / divisor));
    return out;
}

std::string List(const std::vector<std::int64_t>& values) {
    // A word instead of nothing, so that a label in the text output is not followed by a blank.
    if (values.empty()) return "none";
    std::string text;
    for (std::int64_t v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

// Takes only the label of each channel description, in channel order; other fields of the
// description do not reach the output.
std::vector<std::int64_t> Labels(const moxmediatypes::ChannelLayout& layout) {
    std::vector<std::int64_t> labels;
    for (const auto& d : layout) labels.push_back(d.label);
    return labels;
}

std::vector<std::string> Strings(const moxcore::Vector<moxcore::UTF8String>& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// The index is only for display and counts from 1.
void PrintVariant(const FormatVariantInfo& v, std::size_t index) {
    std::cout << "      variant " << index << ": " << OneLine(Text(v.description)) << '\n';
    std::cout << "        frames per packet " << v.framesPerPacket << ", flags " << v.formatFlags
              << ", bits " << v.bitsPerChannel << ", channels "
              << (v.channelsPerFrame ? std::to_string(v.channelsPerFrame) : "any") << '\n';
    // A variant with no encoder settings to show ends here, after its description and packet
    // figures, instead of printing a row of "none" lines. The JSON form has no such cut and gives
    // the empty lists.
    if (v.channelCounts.empty() && v.sampleRates.empty() && v.cbrBitRates.empty() &&
        v.ltaBitRates.empty() && v.constrainedVbrBitRates.empty() && !v.supportsVbr)
        return;
    std::cout << "        channel counts: "
              << List(std::vector<std::int64_t>(v.channelCounts.begin(), v.channelCounts.end()))
              << '\n';
    std::cout << "        channel layouts:";
    if (v.channelLayouts.empty()) std::cout << " none";
    for (const moxmediatypes::ChannelLayout& l : v.channelLayouts)
        std::cout << " [" << List(Labels(l)) << "]";
    // The leading line break ends the layouts line, which was written piece by piece.
    std::cout << "\n        sample rates (Hz): " << List(Minima(v.sampleRates, 1)) << '\n';
    std::cout << "        cbr (kbit/s):  " << List(Minima(v.cbrBitRates, 1000)) << '\n';
    std::cout << "        lta (kbit/s):  " << List(Minima(v.ltaBitRates, 1000)) << '\n';
    std::cout << "        cvbr (kbit/s): " << List(Minima(v.constrainedVbrBitRates, 1000)) << '\n';
    // As caps says it: the quality-driven mode has no bit rates to list.
    std::cout << "        vbr:           "
              << (v.supportsVbr ? "quality-driven, with no bit rate"
                                : "none: no quality-driven mode")
              << '\n';
}

// Gives the ranges as the library holds them, as pairs of minimum and maximum and without scaling.
// A cbr rate shown as 128 in the text is [128000, 128000] here when both ends are equal, so the
// two forms must not be compared number for number.
Json VariantJson(const FormatVariantInfo& v) {
    // Created as an array so that a variant without layouts gives [] and not null; the lists below
    // are started the same way.
    Json layouts = Json::array();
    for (const moxmediatypes::ChannelLayout& l : v.channelLayouts) layouts.push_back(Labels(l));
    const auto ranges = [](const moxcore::Vector<ValueRange>& r) {
        Json items = Json::array();
        for (const ValueRange& x : r) items.push_back({x.minimum, x.maximum});
        return items;
    };
    return {
        {"description", Text(v.description)},
        {"format_flags", v.formatFlags},
        {"frames_per_packet", v.framesPerPacket},
        {"channels_per_frame", v.channelsPerFrame},
        {"bits_per_channel", v.bitsPerChannel},
        {"channel_counts",
         std::vector<std::int64_t>(v.channelCounts.begin(), v.channelCounts.end())},
        {"channel_layouts", layouts},
        {"sample_rates", ranges(v.sampleRates)},
        {"cbr_bit_rates", ranges(v.cbrBitRates)},
        {"lta_bit_rates", ranges(v.ltaBitRates)},
        {"constrained_vbr_bit_rates", ranges(v.constrainedVbrBitRates)},
        {"vbr", v.supportsVbr},
    };
}

// The shape of "formats" depends on withVariants: objects with "format" and "variants" when true,
// plain code strings when false. Run passes true for the writable types and false for the readable
// ones, so a reader of the JSON has to handle each list in its own way.
Json TypeJson(const FileTypeInfo& t, bool withVariants) {
    Json formats = Json::array();
    for (const auto& f : t.formats) {
        if (!withVariants) {
            // FourCharCode keeps the padding, so 0x61616320 appears as "aac " with its trailing
            // space.
            formats.push_back(FourCharCode(f.formatID));
            continue;
        }
        Json variants = Json::array();
        for (const FormatVariantInfo& v : f.variants) variants.push_back(VariantJson(v));
        formats.push_back({{"format", FourCharCode(f.formatID)}, {"variants", variants}});
    }
    return {{"type", FourCharCode(t.fileType)},
            {"name", Text(t.name)},
            {"extensions", Strings(t.extensions)},
            {"formats", formats}};
}

// The heading of a file type, shared by the writable and readable lists: its code in quotes, its
// name, then its extensions in brackets. The code is quoted because it can end in spaces.
std::string TypeLine(const FileTypeInfo& t) {
    std::string ext;
    for (const auto& e : t.extensions) ext += (ext.empty() ? "" : ", ") + std::string(e);
    return "'" + FourCharCode(t.fileType) + "' " + Text(t.name) + " (" +
           (ext.empty() ? "no extensions" : ext) + ")";
}

// Asks the library for both lists first, then prints either one JSON object or the text, never a
// mix of the two.
int Run(bool json) {
    const moxcore::Vector<FileTypeInfo> writable = DivaradoDudurIzudod::GetWritableFileTypes();
    const moxcore::Vector<FileTypeInfo> readable = DivaradoDudurIzudod::GetReadableFileTypes();
    if (json) {
        Json w = Json::array(), r = Json::array(), d = Json::array();
        for (const FileTypeInfo& t : writable) w.push_back(TypeJson(t, true));
        for (const FileTypeInfo& t : readable) r.push_back(TypeJson(t, false));
        // The demuxed entries have no type code or formats, only a name and extensions. The two
        // flags are the same for each entry and tell a program what the heading of the text form
        // tells a person.
        for (const DemuxedType& t : kDemuxed)
            d.push_back({{"name", t.name},
                         {"extensions", t.extensions},
                         {"read_only", true},
                         {"in_order", true}});
        std::cout << JsonLine({{"writable", w}, {"readable", r}, {"demuxed", d}}) << '\n';
        return kExitSuccess;
    }
    std::cout << "Writable file types:\n";
    for (const FileTypeInfo& t : writable) {
        std::cout << "  " << TypeLine(t) << '\n';
        for (const auto& f : t.formats) {
            std::cout << "    '" << FourCharCode(f.formatID) << "': " << f.variants.size()
                      << " variant(s)\n";
            // Variants are stored from 0 and numbered from 1 in the text.
            for (std::size_t i = 0; i < f.variants.size(); ++i) PrintVariant(f.variants[i], i + 1);
        }
    }
    std::cout << "\nReadable file types:\n";
    for (const FileTypeInfo& t : readable) {
        std::string formats;
        // Each code brings its own leading space, so the list can follow the colon directly, as in
        // ": 'aac ' 'lpcm'".
        for (const auto& f : t.formats) formats += " '" + FourCharCode(f.formatID) + "'";
        std::cout << "  " << TypeLine(t) << ":" << (formats.empty() ? " no formats" : formats)
                  << '\n';
    }
    std::cout << "\nRead through the demuxers (read-only, in order):\n";
    for (const DemuxedType& t : kDemuxed) {
        std::string ext;
        for (const std::string& e : t.extensions) ext += (ext.empty() ? "" : ", ") + e;
        std::cout << "  " << t.name << " (" << ext << ")\n";
    }
    return kExitSuccess;
}

}  // namespace

// Registers the subcommand and returns it with the action that runs it. The action reads the flag
// only when called, so it must be called after the command line has been parsed.
Command AddFormats(CLI::App& parent) {
    // The flag lives on the heap because add_flag keeps a reference to it and writes it during
    // parsing, after this function has returned. The returned action holds the shared pointer, so
    // the Command must be kept until parsing is done.
    auto json = std::make_shared<bool>(false);
    CLI::App* app = parent.add_subcommand("formats");
    SetHelpText(*app, kFormatsHelpHead, kFormatsHelpTail);
    app->add_flag("--json", *json, "one JSON object instead of text");
    return {app, [json] { return Run(*json); }};
}

}  // namespace divarado
