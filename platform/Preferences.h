// The user's preference domains and user defaults: one property-list file per domain at
// ~/Library/Preferences/<domain>.plist. Changes stay pending until the domain is saved.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/PropertyList.h"

namespace platform {

class Preferences {
public:
    Preferences() = delete;

    // A domain is named by a single file name: not empty, not "." or "..", no "/".
    static bool isValidDomainName(std::string_view name);
    // The domain's file; empty for a name that is not valid or when there is no home.
    static std::string pathForDomain(const std::string& domain);

    // The domain's values as a whole (the dictionary at its file's root), pending changes
    // first. Absent for an invalid name and when the file is missing, empty, cut off, not a
    // property list or has no dictionary at its root. The file is parsed for the caller,
    // who gets that parse itself: with setDomainValues, a read, a change in place and a
    // write back of a large value copy nothing.
    static std::optional<PropertyList> copyDomainValues(const std::string& domain);
    // Sets the domain's pending values after the caller changed `changedKey` of what
    // copyDomainValues gave: while the file still holds what was read, `values` (a
    // dictionary) are taken over whole, without a copy; when another program wrote it
    // since, the file as it is now with `changedKey` as in `values` (absent there: removed).
    // The file keeps the format it was read in. False for an invalid name or a value that
    // is not a dictionary.
    static bool setDomainValues(const std::string& domain, PropertyList&& values,
                                const std::string& changedKey);
    // Writes the domain's pending changes atomically, in the format its file was read in
    // (a new file is binary). True when saved or when nothing was pending; false for an
    // invalid name or when the write fails, which drops the changes and leaves the old
    // file whole.
    static bool appSynchronize(const std::string& domain);

    // Removes the whole domain at the next save. A name that is absent or not valid
    // removes nothing.
    static void removePersistentDomain(const std::optional<std::string>& name);
    // Saves every domain's pending changes and removals; true when all of them were
    // saved. A domain file that is already gone counts as removed.
    static bool synchronize();
};

}  // namespace platform
