// What libplist 2.2 lets through but cannot read back faithfully, or cannot read without
// running out of stack, checked before and after it parses: the shape and depth of an XML
// document, the depth and size of a binary file's tree and NUL bytes in its strings, and
// a parsed tree that holds something other than plain values. Also the node walk that the
// value type and these checks share. Only the property-list service includes this.
#pragma once

#include <plist/plist.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::plistcheck {

// Yes for one whole XML document: markup closed, elements balanced, arrays and
// dictionaries nested at most PropertyList::kMaxDepth deep, one root element, only space
// and comments around it.
bool isWholeXmlDocument(std::string_view text);

// No for a binary property list in which a string object holds a NUL, or whose offset
// table points outside the file.
bool binaryStringsHoldNoNul(std::string_view bytes);

// No for a binary property list whose tree is deeper than PropertyList::kMaxDepth, whose
// references lead outside its objects or round in a circle, or whose tree would hold more
// values than the file has bytes (objects named many times over). Walks the objects
// without recursion, each once.
bool binaryTreeIsBounded(std::string_view bytes);

// No when the parsed tree holds a string or key that is not UTF-8 or holds a NUL, or a
// <key> outside a dictionary. On the way it gives every array of the tree its item index:
// libplist 2.2 indexes an array only once something is appended to it; until then, as in
// every array it parses, each look-up walks from the first item, and one pass over a long
// list takes time that grows with its square.
bool holdsOnlyValuesIndexingArrays(plist_t root);

// A dictionary's entries in iteration order; the first of repeated keys (which a binary
// file can hold) wins.
std::vector<std::pair<std::string, plist_t>> dictEntries(plist_t dict);

}  // namespace platform::plistcheck
