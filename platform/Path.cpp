/*
 * Works on path text alone: apart from looking up home folders, nothing here asks the file system,
 * so symbolic links are not followed and paths need not exist. Only standardize() expands "~" and
 * resolves "..", while the other functions just trim and split at slashes.
 */
#include "platform/Path.h"

#include <pwd.h>

#include <optional>
#include <vector>

#include "platform/FileManager.h"

namespace platform::path {
namespace {

std::optional<std::string> homeOf(std::string_view user) {
    if (user.empty()) {
        return FileManager::homeDirectory();
    }
    const std::string name(user);
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // The entry's strings live in `buffer`, so the folder is copied out before returning. An entry
    // too large for the buffer counts as an unknown user.
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

// "~" and "~user" at the start become that home folder; an unknown user stays as written.
std::string expandTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') {
        return std::string(path);
    }
    const size_t slash = path.find('/');
    // For "~ann/x" the slash is at 4, so the 3 characters after "~" are the user; "~/x" gives an
    // empty name, meaning the current home.
    const std::string_view user = path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1);
    const std::optional<std::string> home = homeOf(user);
    if (!home || home->empty()) {
        return std::string(path);
    }
    return *home + std::string(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
}

}  // namespace

std::string standardize(std::string_view input) {
    const std::string expanded = expandTilde(input);
    if (expanded.empty()) {
        return expanded;
    }
    const bool absolute = expanded.front() == '/';
    // These views point into `expanded`, which must stay unchanged until the result is joined.
    std::vector<std::string_view> parts;
    std::string_view rest(expanded);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." that was kept cannot be cancelled by the next one: "a/../../b" becomes
            // "../b", and "../.." stays whole. In an absolute path the surplus is dropped, so
            // "/a/../../b" becomes "/b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (absolute) {
                continue;  // "/.." is "/"
            }
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.push_back('/');
        }
        out.append(parts[i]);
    }
    if (out.empty()) {
        return ".";  // a relative path that cancels itself out names the current folder
    }
    return out;
}

std::string appendingComponent(std::string_view path, std::string_view component) {
    std::string base(path);
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    size_t start = 0;
    // Leading slashes are dropped, so an absolute component still lands below the base: "/a" and
    // "/b" give "/a/b".
    while (start < component.size() && component[start] == '/') {
        ++start;
    }
    const std::string_view tail = component.substr(start);
    if (base.empty()) {
        return std::string(tail);
    }
    if (tail.empty()) {
        return base;
    }
    // The root already ends in the separator.
    if (base == "/") {
        return base + std::string(tail);
    }
    return base + "/" + std::string(tail);
}

std::string deletingLastComponent(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        return "";
    }
    if (slash == 0) {
        return "/";
    }
    p.resize(slash);
    // Repeated separators before the removed component go too: "/a//b" is cut to "/a/" and then to
    // "/a".
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    return p;
}

std::string lastComponent(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    // Without this the root would yield the empty text after its slash.
    if (p == "/") {
        return p;
    }
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool isAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace platform::path
