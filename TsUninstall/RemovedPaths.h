// The dry run's stand-in for the removals that the run has made by the time it reaches an
// item: the standardized paths that earlier items remove, and whether one covers a path.
#pragma once

#include <set>
#include <string>

class RemovedPaths {
public:
    void add(const std::string& path) { m_paths.insert(path); }
    // Whether `path` or a folder above it is among them.
    bool covers(const std::string& path) const;

private:
    std::set<std::string> m_paths;
};
