#include "ui/TiffPages.h"

#include <algorithm>
#include <optional>

namespace ui {
namespace {

constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kBitsPerSample = 258;
constexpr uint16_t kCompression = 259;
constexpr uint16_t kPhotometricInterpretation = 262;
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kOrientation = 274;
constexpr uint16_t kSamplesPerPixel = 277;
constexpr uint16_t kRowsPerStrip = 278;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kPlanarConfiguration = 284;
constexpr uint16_t kPredictor = 317;
constexpr uint16_t kExtraSamples = 338;
constexpr uint16_t kSampleFormat = 339;

constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

constexpr uint32_t kPhotometricRgb = 2;
constexpr uint32_t kExtraAssociatedAlpha = 1;
constexpr uint32_t kExtraUnassociatedAlpha = 2;
constexpr uint32_t kExtraUnspecified = 0;

// More pages than any picture holds; with the cycle check, it bounds the walk of a file
// made to be long.
constexpr size_t kMaxPages = 64;

// Where a tag's values are; `inFile` says whether all of them lie in the file.
struct Entry {
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t at = 0;
    bool inFile = false;
};

uint64_t typeSize(uint16_t type) {
    // BYTE ASCII SHORT LONG RATIONAL SBYTE UNDEFINED SSHORT SLONG SRATIONAL FLOAT DOUBLE
    static constexpr uint64_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < std::size(kSizes) ? kSizes[type] : 0;
}

// Numbers in the file's byte order; every read is checked against the file's end.
class Bytes {
public:
    Bytes(std::span<const unsigned char> file, bool bigEndian) : m_file(file), m_bigEndian(bigEndian) {}

    bool has(uint64_t at, uint64_t length) const {
        return at <= m_file.size() && length <= m_file.size() - at;
    }
    std::optional<uint32_t> u16(uint64_t at) const {
        if (!has(at, 2)) {
            return std::nullopt;
        }
        const unsigned char* p = m_file.data() + at;
        return m_bigEndian ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
    }
    std::optional<uint32_t> u32(uint64_t at) const {
        const std::optional<uint32_t> first = u16(at);
        const std::optional<uint32_t> second = u16(at + 2);
        if (!first || !second) {
            return std::nullopt;
        }
        return m_bigEndian ? (*first << 16) | *second : (*second << 16) | *first;
    }
    // Value `index` of an entry of SHORT or LONG values.
    std::optional<uint32_t> value(const Entry& entry, uint32_t index) const {
        if (!entry.inFile || index >= entry.count) {
            return std::nullopt;
        }
        if (entry.type == kTypeShort) {
            return u16(entry.at + 2ULL * index);
        }
        if (entry.type == kTypeLong) {
            return u32(entry.at + 4ULL * index);
        }
        return std::nullopt;
    }

private:
    std::span<const unsigned char> m_file;
    bool m_bigEndian;
};

// The tags that decide whether and how a page is read.
struct Directory {
    std::optional<Entry> width, height, bitsPerSample, compression, photometric, stripOffsets, orientation,
        samplesPerPixel, rowsPerStrip, stripByteCounts, planarConfiguration, predictor, extraSamples,
        sampleFormat;

    std::optional<Entry>* slot(uint32_t tag) {
        switch (tag) {
            case kImageWidth:
                return &width;
            case kImageLength:
                return &height;
            case kBitsPerSample:
                return &bitsPerSample;
            case kCompression:
                return &compression;
            case kPhotometricInterpretation:
                return &photometric;
            case kStripOffsets:
                return &stripOffsets;
            case kOrientation:
                return &orientation;
            case kSamplesPerPixel:
                return &samplesPerPixel;
            case kRowsPerStrip:
                return &rowsPerStrip;
            case kStripByteCounts:
                return &stripByteCounts;
            case kPlanarConfiguration:
                return &planarConfiguration;
            case kPredictor:
                return &predictor;
            case kExtraSamples:
                return &extraSamples;
            case kSampleFormat:
                return &sampleFormat;
            default:
                return nullptr;
        }
    }
};

// A one-value tag, or `fallback` when the page leaves it out; nothing when it is there
// but cannot be read.
std::optional<uint32_t> single(const Bytes& bytes, const std::optional<Entry>& entry, uint32_t fallback) {
    return entry ? bytes.value(*entry, 0) : fallback;
}

// Whether each of the page's `samples` values of a per-sample tag is `wanted`; a single
// value stands for all, as writers may give one.
bool everySample(const Bytes& bytes, const std::optional<Entry>& entry, uint32_t samples, uint32_t wanted) {
    if (!entry || entry->count == 0) {
        return false;
    }
    for (uint32_t i = 0; i < samples; ++i) {
        if (bytes.value(*entry, std::min(i, entry->count - 1)) != wanted) {
            return false;
        }
    }
    return true;
}

// Fills in how `page` is read, or leaves it not decodable.
void describeLayout(const Bytes& bytes, const Directory& dir, TiffPage& page) {
    if (page.width == 0 || page.height == 0 || page.width > TiffPages::kMaxSide ||
        page.height > TiffPages::kMaxSide) {
        return;
    }
    const std::optional<uint32_t> samples = single(bytes, dir.samplesPerPixel, 1);
    if (samples != 3U && samples != 4U) {
        return;
    }
    if (!everySample(bytes, dir.bitsPerSample, *samples, 8) ||
        (dir.sampleFormat && !everySample(bytes, dir.sampleFormat, *samples, 1))) {
        return;
    }
    if (single(bytes, dir.compression, 1) != 1U || !dir.photometric ||
        single(bytes, dir.photometric, 0) != kPhotometricRgb ||
        single(bytes, dir.planarConfiguration, 1) != 1U || single(bytes, dir.predictor, 1) != 1U ||
        single(bytes, dir.orientation, 1) != 1U) {
        return;
    }
    bool associated = false;
    if (*samples == 3) {
        if (dir.extraSamples && dir.extraSamples->count != 0) {
            return;
        }
    } else if (dir.extraSamples) {
        const std::optional<uint32_t> extra = bytes.value(*dir.extraSamples, 0);
        if (dir.extraSamples->count != 1 ||
            (extra != kExtraAssociatedAlpha && extra != kExtraUnassociatedAlpha &&
             extra != kExtraUnspecified)) {
            return;
        }
        associated = extra == kExtraAssociatedAlpha;
    }
    const std::optional<uint32_t> rowsPerStrip = single(bytes, dir.rowsPerStrip, UINT32_MAX);
    if (!rowsPerStrip || *rowsPerStrip == 0 || !dir.stripOffsets || !dir.stripByteCounts) {
        return;
    }
    const uint32_t rows = std::min(*rowsPerStrip, page.height);
    const uint32_t strips = (page.height - 1) / rows + 1;
    if (dir.stripOffsets->count < strips || dir.stripByteCounts->count < strips) {
        return;
    }
    const uint64_t rowBytes = uint64_t{page.width} * *samples;
    std::vector<size_t> offsets;
    offsets.reserve(strips);
    for (uint32_t strip = 0; strip < strips; ++strip) {
        const uint64_t stripRows = std::min(rows, page.height - strip * rows);
        const std::optional<uint32_t> offset = bytes.value(*dir.stripOffsets, strip);
        const std::optional<uint32_t> length = bytes.value(*dir.stripByteCounts, strip);
        // A strip that claims to run past the file's end is a damaged file, even where the
        // rows needed would fit.
        if (!offset || !length || *length < stripRows * rowBytes || !bytes.has(*offset, *length)) {
            return;
        }
        offsets.push_back(*offset);
    }
    page.samplesPerPixel = *samples;
    page.associatedAlpha = associated;
    page.rowsPerStrip = rows;
    page.stripOffsets = std::move(offsets);
    page.decodable = true;
}

// The page whose directory is at `at`, and where the next directory is (0: none); nothing
// when the directory does not lie in the file.
std::optional<std::pair<TiffPage, uint32_t>> readDirectory(const Bytes& bytes, uint64_t at) {
    const std::optional<uint32_t> entries = bytes.u16(at);
    if (!entries || !bytes.has(at + 2, 12ULL * *entries + 4)) {
        return std::nullopt;
    }
    Directory dir;
    for (uint32_t i = 0; i < *entries; ++i) {
        const uint64_t field = at + 2 + 12ULL * i;
        // The whole directory lies in the file: these reads succeed.
        std::optional<Entry>* slot = dir.slot(bytes.u16(field).value_or(0));
        if (slot == nullptr) {
            continue;
        }
        Entry entry;
        entry.type = static_cast<uint16_t>(bytes.u16(field + 2).value_or(0));
        entry.count = bytes.u32(field + 4).value_or(0);
        const uint64_t length = uint64_t{entry.count} * typeSize(entry.type);
        entry.at = length <= 4 ? field + 8 : bytes.u32(field + 8).value_or(0);
        entry.inFile = typeSize(entry.type) != 0 && bytes.has(entry.at, length);
        *slot = entry;
    }
    TiffPage page;
    page.width = dir.width ? bytes.value(*dir.width, 0).value_or(0) : 0;
    page.height = dir.height ? bytes.value(*dir.height, 0).value_or(0) : 0;
    describeLayout(bytes, dir, page);
    return std::pair{std::move(page), bytes.u32(at + 2 + 12ULL * *entries).value_or(0)};
}

}  // namespace

TiffPages::TiffPages(std::span<const unsigned char> file) : m_file(file) {
    if (file.size() < 8 || !((file[0] == 'I' && file[1] == 'I') || (file[0] == 'M' && file[1] == 'M'))) {
        return;
    }
    const Bytes bytes(file, file[0] == 'M');
    if (bytes.u16(2) != 42U) {
        return;
    }
    std::vector<uint32_t> seen;
    uint32_t next = bytes.u32(4).value_or(0);
    while (next != 0 && m_pages.size() < kMaxPages &&
           std::find(seen.begin(), seen.end(), next) == seen.end()) {
        seen.push_back(next);
        std::optional<std::pair<TiffPage, uint32_t>> read = readDirectory(bytes, next);
        if (!read) {
            break;
        }
        m_pages.push_back(std::move(read->first));
        next = read->second;
    }
}

std::span<const unsigned char> TiffPages::row(size_t page, uint32_t y) const {
    if (page >= m_pages.size() || !m_pages[page].decodable || y >= m_pages[page].height) {
        return {};
    }
    const TiffPage& p = m_pages[page];
    const size_t length = size_t{p.width} * p.samplesPerPixel;
    const uint64_t at = p.stripOffsets[y / p.rowsPerStrip] + uint64_t{y % p.rowsPerStrip} * length;
    if (at > m_file.size() || length > m_file.size() - at) {
        return {};
    }
    return m_file.subspan(static_cast<size_t>(at), length);
}

}  // namespace ui
