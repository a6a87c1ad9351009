// The pages of a TIFF file, listed from its bytes, and the rows of those pages that are
// stored in the plain way the bundle's artwork uses: 8-bit RGB or RGBA, uncompressed, in
// strips. Reading such a page needs no image library, so the wizard's first page draws
// without loading one. Standard C++ only, so that a fuzzer can build this file alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ui {

struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    // Whether row() gives this page's pixels; otherwise another reader must decode it.
    bool decodable = false;
    // For a decodable page: 3 (red, green, blue) or 4 (and alpha) bytes per pixel.
    uint32_t samplesPerPixel = 0;
    // With 4 samples: the colour is already multiplied by the alpha.
    bool associatedAlpha = false;
    uint32_t rowsPerStrip = 0;
    std::vector<size_t> stripOffsets;  // each strip's rows lie in the file
};

class TiffPages {
public:
    // The largest side of a page that row() serves; larger ones are left to others.
    static constexpr uint32_t kMaxSide = 16384;

    // Lists the pages of `file`, which must outlive this object. Nothing at all for bytes
    // that are not a TIFF; the pages up to the first that cannot be read for a damaged one.
    explicit TiffPages(std::span<const unsigned char> file);

    const std::vector<TiffPage>& pages() const { return m_pages; }
    // Row `y` of a decodable page, samplesPerPixel bytes per pixel from the left; empty
    // for any other page or row.
    std::span<const unsigned char> row(size_t page, uint32_t y) const;

private:
    std::span<const unsigned char> m_file;
    std::vector<TiffPage> m_pages;
};

}  // namespace ui
