// The record of the product bundle's identifier and version that a run keeps in the product
// folder before it removes anything, so that a run after an interruption, which finds the
// bundle gone, still knows what the product was.
#pragma once

#include <optional>
#include <string>

class ProductRecord {
public:
    // The record in `productDirectory`; none without one.
    explicit ProductRecord(std::optional<std::string> productDirectory);

    // Writes what the bundle's Contents/Info.plist says; a line says so when it cannot.
    void keep(const std::string& productBundle) const;
    // A text that the record keeps ("CFBundleIdentifier", "CFBundleVersion"); absent when
    // there is no record that nobody but root or this user could have written.
    std::optional<std::string> string(const char* key) const;

    // A text of the application's Contents/Info.plist, whose path is logged: empty when the
    // file does not exist, absent when it cannot be read or has no such text. For a bundle
    // that is gone, the text that the record keeps.
    std::optional<std::string> bundleInfoString(const std::string& appDirectory, const char* key) const;

private:
    std::optional<std::string> m_path;
};
