// Feeds arbitrary bytes to the TIFF page reader. Every row it offers of a page it calls
// decodable must be that page's width of pixels and lie within the bytes given; reading
// them all must touch nothing else.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ui/TiffPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const unsigned char> file(data, size);
    const ui::TiffPages tiff(file);
    unsigned sum = 0;
    for (size_t page = 0; page < tiff.pages().size(); ++page) {
        const ui::TiffPage& p = tiff.pages()[page];
        if (!p.decodable) {
            if (!tiff.row(page, 0).empty()) {
                abort();
            }
            continue;
        }
        if (p.width == 0 || p.height == 0 || p.width > ui::TiffPages::kMaxSide ||
            p.height > ui::TiffPages::kMaxSide || (p.samplesPerPixel != 3 && p.samplesPerPixel != 4)) {
            abort();
        }
        for (uint32_t y = 0; y < p.height; ++y) {
            const std::span<const unsigned char> row = tiff.row(page, y);
            if (row.size() != size_t{p.width} * p.samplesPerPixel || row.data() < data ||
                row.data() + row.size() > data + size) {
                abort();
            }
            for (const unsigned char byte : row) {
                sum += byte;
            }
        }
        if (!tiff.row(page, p.height).empty()) {
            abort();
        }
    }
    // Keeps the reads of every row from being optimized away.
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
