/*
 * Matches a folder path against the rows of kTable and gives back the reason text of the row that
 * decides, or nothing. Paths are first cut into lower-case names, so rows and paths are compared
 * name by name, without regard to ASCII case. Overloads taking a string do that cutting and pass
 * on to those taking names, which expect them already lowered. The split rows are shared by the
 * lookups and run parallel to kTable, one index serving both.
 */
#include "platform/ProtectedFolders.h"

#include <algorithm>
#include <iterator>

#include "platform/ProtectedFoldersTable.h"  // generated from ProtectedFolders.txt

namespace platform::protectedfolders {
namespace {

using Components = std::vector<std::string>;

// A row's path matches exactly; a last name "*" stands for any one name.
bool matchesExactly(const Components& pattern, const Components& path) {
    if (pattern.size() != path.size()) {
        return false;
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != path[i] && !(pattern[i] == "*" && i + 1 == pattern.size())) {
            return false;
        }
    }
    return true;
}

// A path counts as its own prefix. A "*" in a row has no special meaning here, unlike in
// matchesExactly.
bool isPrefix(const Components& prefix, const Components& path) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The names of each row's path, made once.
const std::vector<Components>& rowComponents() {
    static const std::vector<Components> rows = [] {
        std::vector<Components> out;
        for (const Rule& rule : kTable) {
            // A Library row holds a bare name that libraryRule compares itself; its empty entry
            // only keeps later indexes in step with kTable.
            out.push_back(rule.kind == Kind::Library ? Components{} : loweredComponents(rule.path));
        }
        return out;
    }();
    return rows;
}

std::optional<std::string> exactRows(Kind kind, const Components& parts) {
    const std::vector<Components>& rows = rowComponents();
    for (size_t i = 0; i < std::size(kTable); ++i) {
        if (kTable[i].kind == kind && matchesExactly(rows[i], parts)) {
            return std::string(kTable[i].reason);
        }
    }
    return std::nullopt;
}

// The deepest tree or open row on the path decides: an open folder lets the trees around
// it reach nothing inside it, and the trees inside it protect again.
std::optional<std::string> treeRows(const Components& parts) {
    const Rule* deepest = nullptr;
    size_t depth = 0;
    const std::vector<Components>& rows = rowComponents();
    for (size_t i = 0; i < std::size(kTable); ++i) {
        const Rule& rule = kTable[i];
        if (rule.kind != Kind::Tree && rule.kind != Kind::Open) {
            continue;
        }
        const Components& row = rows[i];
        // An open row does not reach its own folder, only what lies below. With trees /a and
        // /a/b/c and /a/b open, /a/b is still decided by /a, /a/b/x is free, and /a/b/c is
        // protected again.
        const bool reaches = rule.kind == Kind::Tree ? isPrefix(row, parts)
                                                     : isPrefix(row, parts) && parts.size() > row.size();
        // The null test lets in a row with no names (the path "/"), whose size 0 never exceeds the
        // starting depth. On equal depth the earlier row stays.
        if (reaches && (deepest == nullptr || row.size() > depth)) {
            deepest = &rule;
            depth = row.size();
        }
    }
    if (deepest == nullptr || deepest->kind == Kind::Open) {
        return std::nullopt;
    }
    return std::string(parts.size() == depth ? deepest->reason : deepest->reasonInside);
}

// Only `name` is lowered, so a Library row matches only if the table has it in lower case.
const Rule* libraryRule(std::string_view name) {
    const std::string small = lowered(name);
    for (const Rule& rule : kTable) {
        if (rule.kind == Kind::Library && rule.path == small) {
            return &rule;
        }
    }
    return nullptr;
}

}  // namespace

std::span<const Rule> rules() {
    return kTable;
}

// Changes A to Z alone; the bytes of other UTF-8 characters pass through unchanged.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

std::vector<std::string> loweredComponents(std::string_view standardized) {
    Components parts;
    size_t start = 0;
    while (start < standardized.size()) {
        const size_t slash = standardized.find('/', start);
        const size_t end = slash == std::string_view::npos ? standardized.size() : slash;
        // Skips the empty pieces left by leading, doubled or trailing slashes: "/Library//Fonts/"
        // gives "library" and "fonts", and "/" gives no names.
        if (end > start) {
            parts.push_back(lowered(standardized.substr(start, end - start)));
        }
        start = end + 1;
    }
    return parts;
}

std::optional<std::string> systemProtectionOf(std::string_view standardized) {
    return systemProtectionOf(loweredComponents(standardized));
}

// An exact Folder row goes first, so its reason wins over that of a tree around it.
std::optional<std::string> systemProtectionOf(const Components& parts) {
    if (std::optional<std::string> why = exactRows(Kind::Folder, parts)) {
        return why;
    }
    if (std::optional<std::string> why = treeRows(parts)) {
        return why;
    }
    if (parts.size() == 2 && parts[0] == "library") {
        if (const Rule* rule = libraryRule(parts[1])) {
            return std::string(rule->reason);
        }
    }
    return std::nullopt;
}

std::optional<std::string> homePlaceOf(std::string_view standardized) {
    return homePlaceOf(loweredComponents(standardized));
}

std::optional<std::string> homePlaceOf(const Components& parts) {
    return exactRows(Kind::Homes, parts);
}

std::vector<Components> homesAbove(std::string_view standardized) {
    return homesAbove(loweredComponents(standardized));
}

std::vector<Components> homesAbove(const Components& parts) {
    std::vector<Components> homes;
    const std::vector<Components>& rows = rowComponents();
    for (size_t i = 0; i < std::size(kTable); ++i) {
        const Components& row = rows[i];
        // Only rows shorter than the path count, so a home is not above itself; this also keeps
        // the copy of leading names within `parts`.
        if (kTable[i].kind != Kind::Homes || row.size() >= parts.size()) {
            continue;
        }
        Components leading(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(row.size()));
        if (matchesExactly(row, leading)) {
            homes.push_back(std::move(leading));
        }
    }
    return homes;
}

bool isLibraryFolderName(std::string_view name) {
    return libraryRule(name) != nullptr;
}

}  // namespace platform::protectedfolders
