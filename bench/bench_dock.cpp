// The Dock-tile removal (TsUninstallImp::RemoveDockIconIfExists) on a Dock list of
// 10,000 tiles, one of them the product's, against its floor: one in-process libplist
// edit of the same file (read it, find the product's tile among the persistent apps,
// drop it, write the list back in its format) that also writes one line per tile to
// standard error, as ours logs one. For reference, a plistutil round trip of the file
// (plistutil -i dock -o other, then back). Binary, as the Dock writes its list, and XML.
// Each run starts from the same file, written afresh while the clock is stopped; ours
// logs through the real log sink, whose lines go to standard error; standard error is
// /dev/null for both sides while they run. The Dock is not told to quit. All of it
// happens in a temporary folder (HOME, TMPDIR and the bundle); plistutil comes from
// libplist-utils (scripts/setup).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "InterleavedRuns.h"
#include "TsUninstall/TsUninstallImp.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Services.h"
#include "platform/Shell.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::PlistFormat;
using platform::PropertyList;

constexpr int kTiles = 10000;
constexpr const char* kPlistutil = "/usr/bin/plistutil";

std::string g_base;
std::string g_productBundle;
size_t g_logLines = 0;

// Creates missing parent folders and truncates an existing file, so nothing of an earlier run's
// content remains.
void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The search resumes behind the inserted text, so a replacement containing `from` is not replaced
// again. `from` must not be empty: it would match at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// main points HOME at the "home" folder in this path, so g_base must be set first.
std::string dockFile() {
    return g_base + "/home/Library/Preferences/com.apple.dock.plist";
}

// Builds one tile entry. `guid` makes the entry distinct: 5000 gives GUID 105000 and
// "com.example.app5000". The product's tile gets an identifier of the same form, so only its label
// and URL set it apart from the others.
PropertyList tile(int guid, const std::string& label, const std::string& url) {
    PropertyList fileData = PropertyList::makeDictionary();
    fileData.set("_CFURLString", PropertyList::makeString(url));
    fileData.set("_CFURLStringType", PropertyList::makeInteger(15));
    PropertyList tileData = PropertyList::makeDictionary();
    tileData.set("file-data", fileData);
    tileData.set("file-label", PropertyList::makeString(label));
    tileData.set("file-type", PropertyList::makeInteger(41));
    tileData.set("bundle-identifier", PropertyList::makeString("com.example.app" + std::to_string(guid)));
    PropertyList entry = PropertyList::makeDictionary();
    entry.set("GUID", PropertyList::makeInteger(100000 + guid));
    entry.set("tile-data", tileData);
    entry.set("tile-type", PropertyList::makeString("file-tile"));
    return entry;
}

// The Dock's list: 10,000 application tiles, the product's in the middle.
PropertyList dockList() {
    PropertyList apps = PropertyList::makeArray();
    for (int i = 0; i < kTiles; ++i) {
        // With 10,000 tiles the product's has index 5000: 5,000 tiles come before it and 4,999
        // after.
        if (i == kTiles / 2) {
            // The URL is built from g_productBundle, so buildProductFolder must have run before
            // this list is made.
            apps.append(tile(i, "Tessarin 2019", "file://" + replaceAll(g_productBundle, " ", "%20") + "/"));
        } else {
            const std::string name = "Application " + std::to_string(i);
            apps.append(tile(i, name, "file:///Applications/" + replaceAll(name, " ", "%20") + ".app/"));
        }
    }
    PropertyList root = PropertyList::makeDictionary();
    root.set("autohide", PropertyList::makeBoolean(false));
    root.set("persistent-apps", apps);
    root.set("persistent-others", PropertyList::makeArray());
    root.set("tilesize", PropertyList::makeInteger(48));
    return root;
}

// The uninstaller bundle with its path list, and the product's bundle; gives the
// uninstaller, to be the main bundle.
std::shared_ptr<const platform::Bundle> buildProductFolder() {
    const std::string product = g_base + "/Applications/Tessarin 2019";
    const std::string uninstaller = product + "/Tessarin 2019 Uninstaller.app";
    // Kept in a global because the path list below and the Dock tile must name the same bundle.
    g_productBundle = product + "/Tessarin 2019.app";
    writeFile(g_productBundle + "/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleVersion</key>"
              "<string>19.4.2</string></dict></plist>");
    writeFile(uninstaller + "/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
              "<string>TsUninstall</string></dict></plist>");
    writeFile(uninstaller + "/Contents/Resources/PathList.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
              "<key>TESS_BUNDLE_DIR</key><string>" +
                  g_productBundle + "</string><key>REMOVE_LIST</key><dict><key>FILES</key><array><string>" +
                  g_productBundle +
                  "</string></array><key>DIRECTORIES</key><dict><key>REMOVE_IF_EMPTY</key><array><string>" +
                  g_base +
                  "/Library/Application Support/Orvane/</string></array></dict></dict>"
                  "<key>RECEIPT_LIST</key><array><string>com.orvane.tessarin2019.app</string></array>"
                  "</dict></plist>");
    // HOME and TMPDIR are pointed at these folders later, so both must exist before the first run.
    fs::create_directories(g_base + "/home/Library/Preferences");
    fs::create_directories(g_base + "/tmp");
    fs::permissions(g_base + "/tmp", fs::perms::owner_all);
    return std::make_shared<platform::Bundle>(uninstaller);
}

// One job object serves all iterations and is made before the loop, so its construction is not
// timed.
void removeDockIcon(benchmark::State& state, const std::string& bytes) {
    TsUninstallImp job;
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(dockFile(), bytes);
        // Cleared for each iteration, so the counter reported at the end is the line count of the
        // last removal, not a sum over all of them.
        g_logLines = 0;
        state.ResumeTiming();
        if (!job.RemoveDockIconIfExists()) {
            // Reporting an error and leaving the loop keeps a failed removal from passing as a
            // fast one: MedianReporter stores no median for runs with errors.
            state.SkipWithError("the product's tile was not removed");
            break;
        }
    }
    state.counters["log lines"] = static_cast<double>(g_logLines);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The floor's edit: the least a program that edits the list itself must do, with a line
// per tile on standard error. True when the product's tile was found and dropped.
bool libplistEdit(const std::string& path, const std::string& productUrl) {
    const std::string bytes = readFile(path);
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root == nullptr) {
        return false;
    }
    const bool binary = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
    // Walked with an iterator: a list read from the binary format has no index, and
    // asking for each item by its place would walk the list again every time.
    plist_t apps = plist_dict_get_item(root, "persistent-apps");
    std::optional<uint32_t> product;
    if (apps != nullptr && plist_get_node_type(apps) == PLIST_ARRAY) {
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(apps, &iterator);
        plist_t entry = nullptr;
        for (uint32_t place = 0;; ++place) {
            plist_array_next_item(apps, iterator, &entry);
            if (entry == nullptr) {
                break;
            }
            plist_t url = plist_access_path(entry, 3, "tile-data", "file-data", "_CFURLString");
            const char* text = url != nullptr ? plist_get_string_ptr(url, nullptr) : nullptr;
            if (text == nullptr) {
                continue;
            }
            std::fprintf(stderr, "%s\n", text);
            if (!product && productUrl == text) {
                product = place;
            }
        }
        std::free(iterator);
    }
    if (product) {
        plist_array_remove_item(apps, *product);
    }
    char* out = nullptr;
    uint32_t length = 0;
    if (binary) {
        plist_to_bin(root, &out, &length);
    } else {
        plist_to_xml(root, &out, &length);
    }
    plist_free(root);
    bool written = false;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        written = std::fwrite(out, 1, length, file) == length;
        written = std::fclose(file) == 0 && written;
    }
    if (binary) {
        plist_to_bin_free(out);
    } else {
        plist_to_xml_free(out);
    }
    return product.has_value() && written;
}

void libplistFloor(benchmark::State& state, const std::string& bytes) {
    const std::string productUrl = "file://" + replaceAll(g_productBundle, " ", "%20") + "/";
    const std::string path = g_base + "/floor-dock.plist";
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(path, bytes);
        state.ResumeTiming();
        if (!libplistEdit(path, productUrl)) {
            state.SkipWithError("the product's tile was not dropped");
            break;
        }
    }
}

// Standard error goes to /dev/null while it lives, the same for both sides.
class QuietStandardError {
public:
    QuietStandardError() : m_saved(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietStandardError() {
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved;
};

// Starts the tool directly, without a shell, so the paths need no quoting. The argument vector
// takes pointers to non-const characters, hence the local arrays and the string copies, which live
// until the child has been waited for.
bool runTool(const std::string& input, const std::string& output) {
    char program[] = "/usr/bin/plistutil";
    char in[] = "-i";
    char out[] = "-o";
    std::string inPath = input;
    std::string outPath = output;
    char* argv[] = {program, in, inPath.data(), out, outPath.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    // Waiting reaps the child and puts its whole run into the measured time. Only a normal exit
    // with status 0 counts as success; a child ended by a signal gives false.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void plistutilRoundTrip(benchmark::State& state, const std::string& bytes) {
    const std::string source = g_base + "/roundtrip-source.plist";
    const std::string other = g_base + "/roundtrip-other.plist";
    const std::string back = g_base + "/roundtrip-back.plist";
    // The source is written once, before timing starts, because the loop only reads it; the two
    // conversions write to the other files.
    writeFile(source, bytes);
    for (auto _ : state) {
        // Each iteration costs two process starts. The second conversion reads what the first
        // wrote, so it is not started when the first failed.
        if (!runTool(source, other) || !runTool(other, back)) {
            state.SkipWithError("plistutil failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!benchsupport::initializeInterleaved(argc, argv)) {
        return 2;
    }
    if (access(kPlistutil, X_OK) != 0) {
        std::fprintf(stderr, "bench_dock: %s is missing; scripts/setup installs libplist-utils\n",
                     kPlistutil);
        return 77;
    }
    char pattern[] = "/tmp/ts-bench-dock-XXXXXX";
    const char* base = mkdtemp(pattern);
    if (base == nullptr) {
        return 1;
    }
    g_base = base;
    std::shared_ptr<const platform::Bundle> uninstaller = buildProductFolder();
    setenv("HOME", (g_base + "/home").c_str(), 1);
    setenv("TMPDIR", (g_base + "/tmp").c_str(), 1);
    std::optional<platform::ScopedServices> quiet(
        platform::Services{.shellRunner = [](const std::string&) { return 0; },
                           .programRunner = [](const std::vector<std::string>&) { return 0; },
                           .logSink =
                               [](const std::string& line) {
                                   ++g_logLines;
                                   platform::writeToSystemLog(line);
                               },
                           .mainBundle = std::move(uninstaller)});

    const PropertyList list = dockList();
    const std::string binary = list.serialize(PlistFormat::Binary);
    const std::string xml = list.serialize(PlistFormat::Xml);
    std::printf("Dock list of %d tiles: %zu bytes binary, %zu bytes XML\n", kTiles, binary.size(),
                xml.size());

    const auto add = [](const char* name, auto&&... args) {
        benchmark::RegisterBenchmark(name, args...)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("RemoveDockIconIfExists/binary", removeDockIcon, binary);
    add("libplist edit/binary", libplistFloor, binary);
    add("plistutil round trip/binary", plistutilRoundTrip, binary);
    add("RemoveDockIconIfExists/XML", removeDockIcon, xml);
    add("libplist edit/XML", libplistFloor, xml);
    add("plistutil round trip/XML", plistutilRoundTrip, xml);
    benchsupport::MedianReporter reporter;
    {
        const QuietStandardError quietLog;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();

    std::printf("\nratios of the medians (real time):\n");
    reporter.printRatio("Dock, binary: ours / libplist edit", "RemoveDockIconIfExists/binary",
                        "libplist edit/binary", "<= 1.20");
    reporter.printRatio("Dock, XML: ours / libplist edit", "RemoveDockIconIfExists/XML", "libplist edit/XML",
                        "<= 1.20");
    reporter.printRatio("(reference) binary: ours / plistutil", "RemoveDockIconIfExists/binary",
                        "plistutil round trip/binary");
    reporter.printRatio("(reference) XML: ours / plistutil", "RemoveDockIconIfExists/XML",
                        "plistutil round trip/XML");

    quiet.reset();
    std::error_code error;
    fs::remove_all(g_base, error);
    return 0;
}
