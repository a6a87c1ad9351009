/*
 * Builds binary property lists object by object, including shapes that a normal serializer would
 * not produce. Adding an object returns its index, and arrays and dictionaries refer to their
 * contents by such indices, which can also be filled in later. Nothing is encoded until the final
 * step lays out the header, the objects, their offset table and the trailer. A helper on top adds
 * a deeply nested array branch to a given dictionary, through this writer for binary and by text
 * replacement for XML.
 */
#include "support/BinaryPlistWriter.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

// Both widths are also written into the trailer, where a reader learns how to step through
// references and offsets.
constexpr size_t kRefSize = 4;
constexpr size_t kOffsetSize = 8;

void appendBigEndian(std::string& out, uint64_t value, size_t width) {
    // Goes from the highest byte down: 0x1234 with width 4 gives 00 00 12 34. Bits above the width
    // are dropped.
    for (size_t k = width; k-- > 0;) {
        out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
    }
}

// A marker with its length: in the low nibble when it fits, else as an integer object after it.
void appendMarker(std::string& out, unsigned char marker, size_t length) {
    // The nibble value 15 is reserved to say that a length follows, so 14 is the largest that
    // fits. A string of 3 bytes starts with 0x53, one of 15 bytes with 0x5F, 0x13 and the length
    // in eight bytes.
    if (length < 0x0F) {
        out.push_back(static_cast<char>(marker | length));
        return;
    }
    out.push_back(static_cast<char>(marker | 0x0F));
    // Marks an integer of 2^3 = 8 bytes.
    out.push_back(static_cast<char>(0x13));
    appendBigEndian(out, length, 8);
}

}  // namespace

size_t BinaryPlistWriter::add(Object object) {
    m_objects.push_back(std::move(object));
    return m_objects.size() - 1;
}

size_t BinaryPlistWriter::string(std::string_view ascii) {
    return add({0x50, std::string(ascii), {}, {}});
}

size_t BinaryPlistWriter::boolean(bool value) {
    return add({static_cast<unsigned char>(value ? 0x09 : 0x08), {}, {}, {}});
}

// The low nibble stays zero here, as the count is only known for certain when the bytes are
// written. Indices are not checked.
size_t BinaryPlistWriter::array(std::vector<size_t> members) {
    return add({0xA0, {}, std::move(members), {}});
}

size_t BinaryPlistWriter::dictionary(std::vector<std::pair<size_t, size_t>> entries) {
    return add({0xD0, {}, {}, std::move(entries)});
}

// Can name objects added later, or the array itself, so cycles are possible. An unknown index
// throws std::out_of_range.
void BinaryPlistWriter::setMembers(size_t array, std::vector<size_t> members) {
    m_objects.at(array).members = std::move(members);
}

void BinaryPlistWriter::addEntry(size_t dictionary, size_t key, size_t value) {
    m_objects.at(dictionary).entries.emplace_back(key, value);
}

size_t BinaryPlistWriter::value(const platform::PropertyList& value) {
    using Type = platform::PropertyList::Type;
    switch (value.type()) {
        case Type::String:
            return string(*value.stringValue());
        case Type::Boolean:
            return boolean(value == platform::PropertyList::makeBoolean(true));
        case Type::Array: {
            std::vector<size_t> members;
            for (size_t i = 0; i < value.size(); ++i) {
                members.push_back(this->value(*value.at(i)));
            }
            return array(std::move(members));
        }
        case Type::Dictionary: {
            // Added before its entries and then addressed by index, since adding nested objects
            // can reallocate the vector and would invalidate a reference.
            const size_t made = dictionary({});
            for (const std::string& key : value.keys()) {
                addEntry(made, string(key), this->value(*value.get(key)));
            }
            return made;
        }
        default:
            // Does not stop the caller, so an empty string stands in and the returned index stays
            // valid.
            ADD_FAILURE() << "BinaryPlistWriter writes no value of this kind";
            return string("");
    }
}

size_t BinaryPlistWriter::nestedArrays(size_t count, std::optional<size_t> innermost) {
    // Made from the inside out, each holding the one made before it.
    std::optional<size_t> inner = innermost;
    // A count of 3 without an innermost object gives [[[]]]. The count must be at least 1 unless
    // an innermost object is given, as otherwise there is no index to return.
    for (size_t i = 0; i < count; ++i) {
        inner = array(inner ? std::vector<size_t>{*inner} : std::vector<size_t>{});
    }
    return *inner;
}

std::string BinaryPlistWriter::bytes(size_t root) const {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const Object& object : m_objects) {
        // Offsets count from the start of the output, so the first object lies at 8, just after
        // the header.
        offsets.push_back(out.size());
        const unsigned char kind = object.marker & 0xF0;
        if (kind == 0xA0) {
            appendMarker(out, kind, object.members.size());
            for (const size_t member : object.members) {
                appendBigEndian(out, member, kRefSize);
            }
        } else if (kind == 0xD0) {
            appendMarker(out, kind, object.entries.size());
            // The format wants all key references first and then all value references, in the same
            // order, hence two loops.
            for (const auto& entry : object.entries) {
                appendBigEndian(out, entry.first, kRefSize);
            }
            for (const auto& entry : object.entries) {
                appendBigEndian(out, entry.second, kRefSize);
            }
        } else if (kind == 0x50) {
            appendMarker(out, kind, object.content.size());
            out += object.content;
        } else {
            out.push_back(static_cast<char>(object.marker));
            out += object.content;
        }
    }
    const uint64_t table = out.size();
    for (const uint64_t offset : offsets) {
        appendBigEndian(out, offset, kOffsetSize);
    }
    // The trailer is 32 bytes: 6 unused, 2 for the widths and three eight-byte numbers. Readers
    // locate it from the end of the data, so nothing may follow it.
    out.append(6, '\0');
    out.push_back(static_cast<char>(kOffsetSize));
    out.push_back(static_cast<char>(kRefSize));
    appendBigEndian(out, m_objects.size(), 8);
    appendBigEndian(out, root, 8);
    appendBigEndian(out, table, 8);
    return out;
}

std::string withDeepBranch(const platform::PropertyList& dictionary, size_t depth,
                           platform::PlistFormat format) {
    // The dictionary itself counts as the first level, so a depth of 5 means 4 arrays. The depth
    // must be at least 2.
    const size_t arrays = depth - 1;
    if (format == platform::PlistFormat::Binary) {
        BinaryPlistWriter writer;
        const size_t root = writer.value(dictionary);
        writer.addEntry(root, writer.string("deep"), writer.nestedArrays(arrays));
        return writer.bytes(root);
    }
    // Must match the serialized form of the marker string exactly, since the nested arrays are
    // spliced in as text in its place.
    constexpr std::string_view kPlaceholder = "<string>@deep branch@</string>";
    platform::PropertyList marked = dictionary;
    marked.set("deep", platform::PropertyList::makeString("@deep branch@"));
    std::string xml = marked.serialize(platform::PlistFormat::Xml);
    const size_t at = xml.find(kPlaceholder);
    EXPECT_NE(at, std::string::npos);
    std::string branch;
    // An opening tag of 7 characters and a closing one of 8 make 15 per array.
    branch.reserve(arrays * 15);
    for (size_t i = 0; i < arrays; ++i) {
        branch += "<array>";
    }
    for (size_t i = 0; i < arrays; ++i) {
        branch += "</array>";
    }
    return at == std::string::npos ? xml : xml.replace(at, kPlaceholder.size(), branch);
}

}  // namespace testsupport
