// Writes a property list with one branch nested to a given depth, for the end-to-end runs
// that hand the real program such a file:
//   ts_deep_plist IN OUT xml|binary DEPTH
// OUT is the dictionary read from IN with one more entry, "deep", so that the whole file
// is DEPTH deep (support/BinaryPlistWriter.h).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/PropertyList.h"
#include "support/BinaryPlistWriter.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IN OUT xml|binary DEPTH\n", argv[0]);
        return 2;
    }
    const std::optional<platform::PropertyList> dictionary =
        platform::PropertyList::readDictionaryFile(argv[1]);
    const std::string format = argv[3];
    const long depth = std::strtol(argv[4], nullptr, 10);
    if (!dictionary || (format != "xml" && format != "binary") || depth < 2) {
        std::fprintf(stderr, "%s: no dictionary in %s, or a bad format or depth\n", argv[0], argv[1]);
        return 1;
    }
    const std::string bytes = testsupport::withDeepBranch(
        *dictionary, static_cast<size_t>(depth),
        format == "xml" ? platform::PlistFormat::Xml : platform::PlistFormat::Binary);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 0 : 1;
}
