// The installer package receipt tool: each receipt is "<id>.plist" (and, when the
// installer left one, "<id>.bom") in the receipt database folder.
//
//   pkgutil --pkgs                 the identifiers, one a line
//   pkgutil --pkg-info ID          what the receipt records
//   pkgutil --forget ID            removes the receipt
//
// "--receipts-db DIR" (first) reads another database folder; tests use it.
// Exit status 0 on success, 1 with a message otherwise.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"

namespace {

constexpr const char* kDefaultDatabase = "/var/db/receipts";
// identifiers() strips this ending from file names, while receiptPath() spells the same ending out
// for itself, so the two must change together.
constexpr std::string_view kReceiptSuffix = ".plist";

// Returns the failure status, so main() can pass the result straight on.
int usage() {
    std::cerr << "usage: pkgutil [--receipts-db DIR] (--pkgs | --pkg-info ID | --forget ID)\n";
    return 1;
}

// One name inside the database: nothing that could reach outside it.
bool isIdentifier(std::string_view id) {
    if (id.empty() || id == "." || id == "..") {
        return false;
    }
    return std::none_of(id.begin(), id.end(), [](char c) {
        // Plain char may be signed, which would make a UTF-8 byte such as 0xC3 negative and so
        // less than 0x20; the cast keeps such bytes allowed.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || byte < 0x20 || byte == 0x7f;
    });
}

// The identifier with every control byte shown as "?", for messages.
std::string printable(std::string_view id) {
    std::string out(id);
    std::replace_if(
        out.begin(), out.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f; },
        '?');
    return out;
}

// lstat does not follow links, so a symbolic link named like a receipt does not count as one, and
// neither does a folder. A path that cannot be examined gives false too.
bool isRegularFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class Database {
public:
    explicit Database(std::string folder) : m_folder(std::move(folder)) {}

    std::string receiptPath(std::string_view id) const { return m_folder + "/" + std::string(id) + ".plist"; }
    std::string bomPath(std::string_view id) const { return m_folder + "/" + std::string(id) + ".bom"; }

    std::optional<std::vector<std::string>> identifiers() const {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(m_folder.c_str()), &closedir);
        if (!dir) {
            // A folder that cannot be opened gives nullopt, with the reason in errno for
            // listIdentifiers(); a folder without receipts gives an empty list instead.
            return std::nullopt;
        }
        std::vector<std::string> ids;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string_view name(entry->d_name);
            // The name must be longer than the suffix, so a file called just ".plist" is passed
            // over. "com.example.tool.plist" has 22 characters, and dropping the last 6 leaves
            // "com.example.tool".
            if (name.size() > kReceiptSuffix.size() && name.ends_with(kReceiptSuffix)) {
                // A view into the directory entry, which the next readdir may overwrite;
                // emplace_back below makes the lasting copy.
                const std::string_view id = name.substr(0, name.size() - kReceiptSuffix.size());
                if (isIdentifier(id) && isRegularFile(receiptPath(id))) {
                    ids.emplace_back(id);
                }
            }
        }
        // readdir returns names in no set order; sorting makes the listing repeatable.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
};

// Checks the identifier and that its receipt exists; says why not.
bool checkReceipt(const Database& database, std::string_view id) {
    // Has to come before the file test: the id becomes part of a path, and one holding "/" could
    // name a file in another folder.
    if (!isIdentifier(id)) {
        std::cerr << "pkgutil: '" << printable(id) << "' is not a package identifier\n";
        return false;
    }
    if (!isRegularFile(database.receiptPath(id))) {
        std::cerr << "pkgutil: No receipt for '" << printable(id) << "' found at '" << database.folder()
                  << "'.\n";
        return false;
    }
    return true;
}

// A missing key and a value that yields no string both come back as empty text, so callers cannot
// tell them apart.
std::string stringEntry(const platform::PropertyList& receipt, const std::string& key) {
    const std::optional<platform::PropertyList> value = receipt.get(key);
    return value ? value->stringValue().value_or("") : "";
}

int listIdentifiers(const Database& database) {
    const std::optional<std::vector<std::string>> ids = database.identifiers();
    if (!ids) {
        std::cerr << "pkgutil: cannot read the receipt database " << database.folder() << ": "
                  << std::strerror(errno) << "\n";
        return 1;
    }
    for (const std::string& id : *ids) {
        std::cout << id << "\n";
    }
    return 0;
}

int showReceipt(const Database& database, std::string_view id) {
    if (!checkReceipt(database, id)) {
        return 1;
    }
    const std::optional<platform::PropertyList> receipt =
        platform::PropertyList::readDictionaryFile(database.receiptPath(id));
    if (!receipt) {
        // The id is printed as it stands because checkReceipt() has already turned away any with
        // control bytes.
        std::cerr << "pkgutil: the receipt for '" << id << "' cannot be read\n";
        return 1;
    }
    const std::string recorded = stringEntry(*receipt, "PackageIdentifier");
    // A receipt that records no identifier is shown under the one asked for, which is also its
    // file name.
    std::cout << "package-id: " << (recorded.empty() ? std::string(id) : recorded) << "\n"
              << "version: " << stringEntry(*receipt, "PackageVersion") << "\n"
              << "volume: /\n"
              << "location: " << stringEntry(*receipt, "InstallPrefixPath") << "\n";
    return 0;
}

int forgetReceipt(const Database& database, std::string_view id) {
    if (!checkReceipt(database, id)) {
        return 1;
    }
    const std::string bom = database.bomPath(id);
    // The bom goes first. If it cannot be removed, the receipt is still there, so the package
    // stays listed and --forget can be run again; with the receipt gone, checkReceipt() would
    // refuse the second attempt. ENOENT is accepted because a receipt may have no bom.
    if (::unlink(bom.c_str()) != 0 && errno != ENOENT) {
        std::cerr << "pkgutil: cannot remove " << bom << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    const std::string receipt = database.receiptPath(id);
    // Here a missing file is an error as well, since checkReceipt() has just seen it.
    if (::unlink(receipt.c_str()) != 0) {
        std::cerr << "pkgutil: cannot remove " << receipt << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    std::cout << "Forgot package '" << id << "' on '/'.\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string folder = kDefaultDatabase;
    // Erasing the option and its folder puts the command at args[0]: "--receipts-db", "/tmp/r",
    // "--pkgs" becomes "--pkgs" alone. In any later position the option is not recognised and the
    // call ends in usage().
    if (args.size() >= 2 && args[0] == "--receipts-db") {
        folder = std::string(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    const Database database(folder);
    // The argument counts are matched exactly, so a missing id or a surplus argument falls through
    // to usage().
    if (args.size() == 1 && args[0] == "--pkgs") {
        return listIdentifiers(database);
    }
    if (args.size() == 2 && args[0] == "--pkg-info") {
        return showReceipt(database, args[1]);
    }
    if (args.size() == 2 && args[0] == "--forget") {
        return forgetReceipt(database, args[1]);
    }
    return usage();
}
